#pragma once
// A registration on a copy of the template database with a monitor library
// under a program folder's CommDll/: the services of the recording window
// with a fixed patient entry, its storing and its opening of the study.

#include <QDateTime>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestApplication.h"
#include "WorkplaceFixture.h"
#include "archive/PatientForm.h"
#include "core/IniFile.h"
#include "devices/CardiomoduleRegistration.h"
#include "devices/ui/MonitorWindowRun.h"

// The library a test's registrations load unless it names one.
#ifdef TALVESK_FAKE_KVX
#define TALVESK_DEFAULT_MONITOR_LIBRARY = TALVESK_FAKE_KVX
#define TALVESK_DEFAULT_DEVICE_CODE = 4
#else
#define TALVESK_DEFAULT_MONITOR_LIBRARY
#define TALVESK_DEFAULT_DEVICE_CODE
#endif

namespace talvesk::devices {

namespace fs = std::filesystem;

// The entry is taken an hour ago, so a registration made now is no study of that time.
inline const QDateTime kToday = QDateTime::currentDateTime().addSecs(-3600);

// A program folder with a monitor library under CommDll/ for device code `code`.
struct ProgramFolder {
  test::TempDir dir;
  IniFile ini;
  fs::path log;
  explicit ProgramFolder(int code, const char* library TALVESK_DEFAULT_MONITOR_LIBRARY) : ini(dir.path() / "ecg.ini") {
    ini.writeInteger("options", "cardiomodule", code);
    fs::create_directories(dir.path() / kMonitorLibraryFolder);
    if (library)
      fs::copy_file(library, dir.path() / kMonitorLibraryFolder / MonitorLibraryFile(code));
    log = dir.path() / "window.log";
    ::setenv("FAKE_KVX_LOG", log.c_str(), 1);
    ::unsetenv("FAKE_KVX_RESULT");
  }
  ~ProgramFolder() { ::unsetenv("FAKE_KVX_LOG"); }
  std::string windowLog() const {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

struct Registration {
  test::WorkplaceDb w;
  ProgramFolder program;
  RegistrationServices s;
  RegistrationSetup setup;
  RecordingGlobals g;
  std::vector<QString> messages;
  std::vector<int> modes;
  int firmwareReads = 0;

  explicit Registration(int code TALVESK_DEFAULT_DEVICE_CODE, const char* library TALVESK_DEFAULT_MONITOR_LIBRARY) : program(code, library) {
    test::ensureApplication();
    s.monitor.programDir = program.dir.path();
    s.monitor.settings = &program.ini;
    s.monitor.readFirmwareNumber = [this] { return ++firmwareReads == 1 ? -1 : 13; };
    s.monitor.wait = [](int) {};
    s.monitor.runWindow = runMonitorWindow;
    s.message = [this](const QString& m) { messages.push_back(m); };
    s.setWorkMode = [this](int m) { modes.push_back(m); };
    s.work = [this] { return &w.c(); };
    s.numbers = &w.numbers;
    s.dataPath = w.data.path();
    s.storeEntry = [this](TPacientInfo& record, QString* error) {
      archive::EntryValues v;
      v.fio = QStringLiteral("ГРОМОВ");
      v.name = QStringLiteral("ПЁТР");
      v.pantr = QStringLiteral("ИЛЬИЧ");
      v.birthYear = QStringLiteral("1961");
      v.birthMonth = QStringLiteral("4");
      v.birthDay = QStringLiteral("12");
      archive::StoreOptions o;
      o.now = kToday;
      o.currentYear = kToday.date().year();
      return archive::storePacient(v, record, w.c(), o, error);
    };
    s.openStudy = [this](int id, QString* error) {
      w.katalog.StudyNum = id;
      return w.loader->LoadStudy(w.c(), w.talv.Pacient(), id, w.ecg, error);
    };
  }
  RegistrationOutcome run() { return StartReg(s, setup, g, w.talv.Pacient(), w.ecg); }
  int rows(const char* table) {
    return test::count(w.c(), db::SqlText::trusted(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
  }
};

}  // namespace talvesk::devices
