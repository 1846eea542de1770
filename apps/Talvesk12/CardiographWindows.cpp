/*
 * Puts together the download windows for two cardiograph families and registers how to make them.
 * Each window inherits first its settings or module, then WindowParts, then the device window,
 * whose constructor takes values from the bases before it. EntryEditor shows a downloaded record
 * in the patient fields and the trace and writes the edits back. The store that saves studies
 * comes from the work place and is made when first asked for. ConnectCardiograph prepares the
 * editor before it starts the connection.
 */
#include "CardiographWindows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QVBoxLayout>

#include <memory>

#include "archive/PatientEntry.h"
#include "archive/PatientForm.h"
#include "archive/ui/KatalogWindow.h"
#include "archive/ui/PatientEntryFrame.h"
#include "archive/ui/TalvLists.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "devices/CardiographSettings.h"
#include "devices/FerunComModule.h"
#include "devices/ui/RegFerun06Window.h"
#include "devices/ui/RegFerunWindow.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"
#include "workplace/CardiographStudies.h"
#include "workplace/trace/TraceView.h"
#include "workplace/ui/EcgWorkWindow.h"

namespace talvesk::cardiographs {

namespace {

// The entry frame over the trace view of the record shown.
class EntryEditor final : public devices::IFerunEntryEditor {
 public:
  // The lists, the frame and the trace are children of the panel and are deleted with it. The
  // lists come before the frame, which takes a reference to them.
  EntryEditor(app::WorkstationState& state, db::Connection& work) : m_state(state), m_work(work) {
    m_panel = new QWidget;
    auto* layout = new QVBoxLayout(m_panel);
    m_lists = new archive::TFTalvLists(m_panel);
    m_frame = new archive::TFrPacientInfoEdit(work, state.messages(), *m_lists, m_panel);
    m_trace = new trace::TraceView(m_panel);
    layout->addWidget(m_frame);
    layout->addWidget(m_trace, 1);
  }
  QWidget* widget() override { return m_panel; }
  // What the frame shows each time its window is shown: the layout, the
  // reference lists read afresh, and the recording time either typed in the
  // fields or, when the cardiograph gives it, only shown.
  void prepare(bool deviceTime) {
    m_frame->ApplySettings(archive::entryFrameSettings(m_state),
                           QString::fromStdString(m_state.Talv_DB().OwnerOrganization()));
    // A failed read of the lists is logged and the frame keeps the lists it had, so the connection
    // can still go ahead.
    archive::ReferenceLists lists;
    QString error;
    if (archive::fillReferenceLists(m_work, archive::entryFrameSettings(m_state).VvOtdel, &lists, &error))
      m_frame->setReferenceLists(std::move(lists));
    else
      MyExceptionLog().Add("(cardiograph entry lists) " + error.toStdString());
    // The edit fields and the labels swap places: typed times show EditDate and EditTime, device
    // times show lDate and lTime, which showRecord fills.
    m_frame->EditDate->setVisible(!deviceTime);
    m_frame->EditTime->setVisible(!deviceTime);
    m_frame->EditDate->setReadOnly(deviceTime);
    m_frame->EditTime->setReadOnly(deviceTime);
    m_frame->lDate->setVisible(deviceTime);
    m_frame->lTime->setVisible(deviceTime);
    m_frame->LblOwner->setVisible(!deviceTime);
  }
  void showRecord(const TPacientInfo& record) override {
    m_frame->ShowPacient(record, true);
    // Formatted as UTC, so the time zone of the computer does not shift the hours held in the
    // record.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(record.InputDate().time_since_epoch().count(), Qt::UTC);
    m_frame->lDate->setText(t.date().toString(QStringLiteral("dd.MM.yyyy")));
    m_frame->lTime->setText(t.time().toString(QStringLiteral("hh:mm:ss")));
    m_trace->setActive(false);
    m_trace->loadPacientECG(record, 1);
    m_trace->setActive(true);
  }
  void storeRecord(TPacientInfo& record) override {
    // The recording's time is the one in the frame's fields, not the clock's.
    archive::StoreOptions o;
    o.inputFromEdits = true;
    o.now = QDateTime::currentDateTime();
    // Taken from the same clock reading as now, so the two agree even when midnight at the end of
    // a year falls between the lines.
    o.currentYear = o.now.date().year();
    m_frame->StorePacient(record, o);
  }
  void focusField(devices::EntryField f) override {
    // Any field other than the day or the month of birth puts the cursor in the surname.
    const archive::EntryField field = f == devices::EntryField::BirthDay     ? archive::EntryField::BirthDay
                                      : f == devices::EntryField::BirthMonth ? archive::EntryField::BirthMonth
                                                                             : archive::EntryField::Surname;
    if (QWidget* w = m_frame->fieldOf(field)) w->setFocus();
  }

 private:
  app::WorkstationState& m_state;
  db::Connection& m_work;
  QWidget* m_panel = nullptr;
  archive::TFTalvLists* m_lists = nullptr;
  archive::TFrPacientInfoEdit* m_frame = nullptr;
  trace::TraceView* m_trace = nullptr;
};

// Whether the program may be closed, as a download says.
std::function<void(bool)> closeSwitch(app::WorkstationState& state) {
  // Holds a reference to the state, which has to outlive each window that keeps the returned
  // function.
  return [&state](bool allowed) {
    if (allowed)
      state.modes().EnableClose();
    else
      state.modes().DisableClose();
  };
}

IniFile ecgIni(app::WorkstationState& state) { return IniFile(state.config().SettingsDir / "ecg.ini"); }

// What both windows keep: the editor, and the work place's storing made on
// the first save.
struct WindowParts {
  WindowParts(app::WindowRegistry& windows, app::WorkstationState& state, db::Connection& work,
              workplace::CardiographStudyStore::Family family)
      : editor(std::make_unique<EntryEditor>(state, work)), m_windows(windows), m_state(state), m_family(family) {}
  // Gives null when the work window cannot be made or is of another class. The store stays empty
  // then, so the next save tries again; once made, the same store serves all later saves.
  devices::IDownloadedStudyStore* workplaceStore() {
    if (!store) {
      auto* place = dynamic_cast<workplace::TFECGWork*>(m_windows.create(app::WorkWindow::ECGWork, m_state, nullptr));
      if (!place) return nullptr;
      store = std::make_unique<workplace::CardiographStudyStore>(
          place->model(), [] { return QDateTime::currentDateTime(); }, m_family);
    }
    return store.get();
  }
  // Made in the constructor and not on demand, because the device window's base is constructed
  // from *editor.
  std::unique_ptr<EntryEditor> editor;
  std::unique_ptr<devices::IDownloadedStudyStore> store;

 private:
  app::WindowRegistry& m_windows;
  app::WorkstationState& m_state;
  workplace::CardiographStudyStore::Family m_family;
};

// The module, loaded before the window that reads through it.
struct FerunModuleHolder {
  // A module that does not load is logged and does not stop the window from being built. The port
  // number is read either way.
  explicit FerunModuleHolder(app::WorkstationState& state) {
    std::string error;
    const IniFile ini = ecgIni(state);
    const auto library = state.config().ProgramDir / "CommDll" / "libFerunCom.so";
    if (!module.load(library.string(), devices::ferunDevicePaths(ini), error))
      MyExceptionLog().Add("(FerunCom) " + error);
    port = devices::ReadPortNum(ini);
  }
  devices::FerunComModule module;
  std::uint8_t port = 0;
};

// Bases are constructed in the order written here and destroyed in reverse. The module is
// therefore loaded before TFRegFerun receives its object, and is not destroyed until TFRegFerun is
// gone. Moving the bases would break both.
class FerunListWindow final : private FerunModuleHolder,
                              private WindowParts,
                              public devices::TFRegFerun,
                              public app::ICardiographListWindow {
 public:
  // With port 0 the window gets a null object even if the module is loaded.
  FerunListWindow(app::WindowRegistry& windows, app::WorkstationState& state, db::Connection& work, QWidget* parent)
      : FerunModuleHolder(state),
        WindowParts(windows, state, work, workplace::CardiographStudyStore::Family::First),
        TFRegFerun(port == 0 ? nullptr : module.comm(), port, *editor, parent) {
    // Keeps this a top-level window even when a parent is given; without the flag a widget with a
    // parent is drawn inside it.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Работа с кардиографом"));
    warn = [&state](const QString& t) { state.messages().warning(t.toStdString()); };
    ReturnToMenu = [&state] { state.setTalveskWorkMode(app::TTalveskWorkMode::twmMainMenu); };
    setCloseAllowed = closeSwitch(state);
    // Hands over a function instead of a store, so the work place window is not created until a
    // study is to be saved.
    TFRegFerun::studyStore = [this] { return workplaceStore(); };
  }
  int ConnectCardiograph() override {
    // This family's recording time is typed by the user, so the date and time fields are shown for
    // editing.
    editor->prepare(false);
    const int r = ConnectFerun();
    // The device window's own prepare, not the editor's. It runs whatever the result was, and the
    // result is returned unchanged.
    prepare();
    return r;
  }
};

// The second family's control object is not part of the program: no class
// can be made, so the window says there is no link to the cardiograph.
std::unique_ptr<devices::IFerun06Control> noControlObject(const std::string&) { return nullptr; }

// A base of its own, so that model and port have their values before TFRegFerun06 is constructed
// from them.
struct Ferun06Settings {
  explicit Ferun06Settings(app::WorkstationState& state) {
    const IniFile ini = ecgIni(state);
    port = devices::ReadSecondFamilyPortNum(ini, model);
  }
  std::int16_t model = devices::kFerun06;
  std::uint8_t port = 0;
};

class Ferun06ListWindow final : private Ferun06Settings,
                                private WindowParts,
                                public devices::TFRegFerun06,
                                public app::ICardiographListWindow {
 public:
  Ferun06ListWindow(app::WindowRegistry& windows, app::WorkstationState& state, db::Connection& work, QWidget* parent)
      : Ferun06Settings(state),
        WindowParts(windows, state, work, workplace::CardiographStudyStore::Family::Second),
        TFRegFerun06(noControlObject, model, port, *editor, parent) {
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Работа с кардиографом"));
    warn = [&state](const QString& t) { state.messages().warning(t.toStdString()); };
    inform = [&state](const QString& t) { state.messages().information(t.toStdString()); };
    toMainMenu = [&state] { state.setTalveskWorkMode(app::TTalveskWorkMode::twmMainMenu); };
    openStudyInArchive = [&state](int study) {
      // The study number is put into the current patient before the mode changes, so that it is
      // already there when the archive opens.
      state.Talv_DB().Pacient().PacientNum = static_cast<std::uint32_t>(study);
      state.setTalveskWorkMode(app::TTalveskWorkMode::twmKatalog);
    };
    setCloseAllowed = closeSwitch(state);
    ViewServer = state.Settings().ViewServer;
    TFRegFerun06::studyStore = [this] { return workplaceStore(); };
  }
  int ConnectCardiograph() override {
    // For these two models the recording time is only shown; for any other it is typed in.
    editor->prepare(model == devices::kFerun06 || model == devices::kFerun06TM);
    const int r = ConnectFerun06();
    if (r == 0 && !download().error().empty()) MyExceptionLog().Add("(Ferun06) " + download().error());
    return r;
  }
};

}  // namespace

// Both functions registered here keep a reference to the registry and use it later to create the
// work place window. Without a work database they return null instead of a window, and the error
// text is not passed on.
void registerWindows(app::WindowRegistry& windows) {
  windows.registerWorkWindow(app::WorkWindow::FerunList, [&windows](app::WorkstationState& state, QWidget* parent) -> QWidget* {
    QString error;
    db::Connection* work = app::workConnection(state, &error);
    if (!work) return nullptr;
    return new FerunListWindow(windows, state, *work, parent);
  });
  windows.registerWorkWindow(app::WorkWindow::Ferun06List, [&windows](app::WorkstationState& state, QWidget* parent) -> QWidget* {
    QString error;
    db::Connection* work = app::workConnection(state, &error);
    if (!work) return nullptr;
    return new Ferun06ListWindow(windows, state, *work, parent);
  });
}

}  // namespace talvesk::cardiographs
