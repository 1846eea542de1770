#pragma once
// Helpers of the conclusion window tests: a work database with one study, the
// record on it, a data folder and messages that answer every question with a
// prepared choice.

#include <QApplication>
#include <QDateTime>

#include <memory>

#include "StoreFixture.h"
#include "conclusion/ui/DecisionEditor.h"
#include "core/PacientInfo.h"
#include "shell/AppMessages.h"

namespace talvesk::test {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "test_conclusion_ui";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

struct ConclusionUiDb {
  ConclusionUiDb() {
    ensureApplication();
    const int patient = addPatient(c(), QStringLiteral("ИВАНОВ"));
    studyId = addStudy(c(), patient);
    record.PacientNum = static_cast<std::uint32_t>(studyId);
    lines.ZaklLines = {{"Ритм синусовый", 0}, {"Отклонение ЭОС влево", 1}};
  }
  db::Connection& c() { return base.db(); }

  // The editor's context on this database; the clock advances one minute per read.
  conclusionui::DecisionEditorContext context() {
    store::StoreSettings s;
    s.InstitutionName = QStringLiteral("ГКБ 1");
    s.now = [this] { return clock = clock.addSecs(60); };
    return {record,
            lines,
            messages,
            data.path(),
            settings,
            [this] { return doctor; },
            [this](QString* error) -> db::Connection* {
              if (gone) {
                if (error) *error = QStringLiteral("database gone");
                return nullptr;
              }
              return &c();
            },
            [this](const QString& name) {
              ++sourceOpens;
              QString error;
              db::ConnectionParams params;
              params.database = name;
              return db::Connection::open(params, &error);
            },
            s};
  }

  TemplateCopy base;
  TempDir data;
  int studyId = 0;
  TPacientInfo record;
  store::ZaklLineLists lines;
  app::RecordingMessages messages;
  conclusionui::DecisionEditorSettings settings;
  std::string doctor;
  bool gone = false;
  int sourceOpens = 0;
  QDateTime clock{QDate(2024, 3, 5), QTime(11, 59)};
};

}  // namespace talvesk::test
