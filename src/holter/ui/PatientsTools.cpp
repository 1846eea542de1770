// The patients window's long-recording commands (opening in the outside
// programs, copying, adding, commenting), its batch reprocessing and its tool
// commands (verification, symptoms, settings, the archive tool, the
// recorder's card).

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QSpinBox>

#include <chrono>

#include "copy/ui/CopyWindows.h"
#include "core/IniFile.h"
#include "holter/LongStudyAdd.h"
#include "holter/PatientsVerification.h"
#include "holter/StudySymptoms.h"
#include "holter/ui/PatientsDialogs.h"
#include "holter/ui/PatientsWindow.h"
#include "holter/ui/RecorderCardWindow.h"
#include "platform/ProgramLauncher.h"
#include "settings/EcgSettings.h"
#include "shell/WorkstationState.h"

namespace talvesk::holter {

namespace fs = std::filesystem;

namespace {

// The outside programs may work for a long time on a long recording; a
// program still running after this is taken as hung.
constexpr int kLongProgramWaitMs = 4 * 60 * 60 * 1000;
// The key under which RzBitBtn6Click registers the program's path and then runs it; both calls
// must use the same one.
const QString kArchiveTool = QStringLiteral("ArchiveTool");

}  // namespace

// Expects lvStudiesDlit and BtnCompareDoctor to exist already, and the tools layout to end with
// its stretch. The handlers connected here capture the window and use it as their context object,
// so they are disconnected when it is destroyed.
void TfmPatients::buildLongTools(QHBoxLayout* tools, QVBoxLayout* root) {
  // Tool bar: "Поверка", "Настройки", "Работа с архивом" and the recorder's card.
  const auto toolButton = [this, tools](const QString& caption) {
    auto* b = new QPushButton(caption, this);
    // With one button and the stretch the count is 2, so the new button goes in at index 1 and the
    // stretch moves to 2. The buttons thus stand in the order of the calls below.
    tools->insertWidget(tools->count() - 1, b);  // before the stretch
    return b;
  };
  RzBitBtn6 = toolButton(QStringLiteral("Работа с архивом"));
  RzBitBtn7 = toolButton(QStringLiteral("Поверка"));
  SetupVersion = toolButton(QStringLiteral("Настройки"));
  BtnSDCard = toolButton(QStringLiteral("SD-карта"));
  PMSDCard = new QMenu(this);
  PMSDCard->addAction(QStringLiteral("Начать запись"), this, [this] { StartRecorderProgram(m_state); });
  PMSDCard->addAction(QStringLiteral("Остановить запись"), this, [this] { StopRecorderRecording(m_state); });
  PMSDCard->addAction(QStringLiteral("Считать запись"), this, [this] {
    std::string error;
    // A null result means the window could not be made, and error then holds the text to show.
    // Otherwise it runs modally, and the long list is refreshed afterwards to take in what was
    // read from the card.
    std::unique_ptr<RecorderCardWindow> window = makeRecorderCardWindow(m_state, this, &error);
    if (!window) return m_state.messages().error(error);
    window->exec();
    ShowLongStudies();
  });
  // With a menu set, a press opens the menu, so the button needs no clicked handler of its own.
  BtnSDCard->setMenu(PMSDCard);
  BtnSDCard->setVisible(m_options.holterMode);  // the recorder is a Holter tool

  // The long list's popup menu.
  PMCopyStudy = new QMenu(this);
  PMCopyStudy->addAction(QStringLiteral("Скопировать исследование"), this, [this] { N7Click(); });
  PMCopyStudy->addAction(QStringLiteral("Добавить исследование"), this, [this] { N8Click(); });
  PMCopyStudy->addAction(QStringLiteral("Изменить комментарий"), this, [this] { N9Click(); });
  lvStudiesDlit->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling list the requested point is relative to the viewport, not to the whole widget.
  // Mapping it through the widget itself would shift the menu by the height of the header.
  connect(lvStudiesDlit, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PMCopyStudy->popup(lvStudiesDlit->viewport()->mapToGlobal(at)); });

  // The batch tools: the patient's run always, the rest in research mode.
  auto* row = new QHBoxLayout;
  RzButton2 = new QPushButton(QStringLiteral("Обработка всех ЭКГ пациента"), this);
  RzProgressBar2 = new QProgressBar(this);
  Button3 = new QPushButton(QStringLiteral("Обработка группы пациентов"), this);
  RzProgressBar1 = new QProgressBar(this);
  Button5 = new QPushButton(QStringLiteral("Предыд. обработки"), this);
  RzBitBtn3 = new QPushButton(QStringLiteral("Показать различия"), this);
  // No new button is made here: this is a second name for the existing one, which is why it is
  // missing from the row below.
  RzBitBtn4 = BtnCompareDoctor;  // "Сравнить с врачом"
  RzButton6 = new QPushButton(QStringLiteral("Перезагрузить US\\"), this);
  for (QProgressBar* p : {RzProgressBar1, RzProgressBar2}) {
    p->setRange(0, 100);
    p->setValue(0);
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{RzButton2, RzProgressBar2, Button3, RzProgressBar1, Button5, RzBitBtn3, RzButton6})
    row->addWidget(w);
  // These tools are hidden rather than left out, so the progress hooks in batch() can set
  // RzProgressBar1 in either mode.
  for (QWidget* w : std::initializer_list<QWidget*>{Button3, RzProgressBar1, Button5, RzBitBtn3, RzButton6})
    w->setVisible(m_options.researchMode);
  root->addLayout(row);

  // Brings back the previous run chosen in an earlier session; TFSelectResult writes this key.
  const IniFile ini(m_state.config().DataPath / "ecg.ini");
  m_batch.PredzFile = QString::fromStdString(ini.readString("options", "predzfile"));

  AddTvenTimer = new QTimer(this);
  // The timer is only prepared here; openLongStudy starts it once a recording has been opened.
  AddTvenTimer->setInterval(1000);
  connect(AddTvenTimer, &QTimer::timeout, this, [this] { AddTvenTimerTimer(); });

  connect(RzButton2, &QPushButton::clicked, this, [this] { RzButton2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
  connect(RzButton6, &QPushButton::clicked, this, [this] { RzButton6Click(); });
  connect(RzBitBtn7, &QPushButton::clicked, this, [this] { RzBitBtn7Click(); });
  connect(SetupVersion, &QPushButton::clicked, this, [this] { SetupVersionClick(); });
  connect(RzBitBtn6, &QPushButton::clicked, this, [this] { RzBitBtn6Click(); });
}

// Created on first use and then shared by the long-recording opener and the archive tool, so the
// time limit of 14,400,000 ms, or four hours, holds for both.
platform::ProgramLauncher& TfmPatients::launcher() {
  if (!m_launcher) {
    m_launcher = std::make_unique<platform::ProgramLauncher>(m_state.config().ProgramDir);
    m_launcher->setTimeoutMs(kLongProgramWaitMs);
  }
  return *m_launcher;
}

// Also created on first use. The import callback captures the window and leaves the new study's id
// in m_importedStudy, where AddTvenTimerTimer looks for it.
LongRecordingOpener& TfmPatients::opener() {
  if (!m_opener) {
    m_opener = std::make_unique<LongRecordingOpener>(
        launcher(), m_state.config().ProgramDir, [this](const fs::path& folder, QString* error) {
          if (!m_services.importTven) {
            if (error) *error = QStringLiteral("Импорт фрагмента недоступен");
            return false;
          }
          // Reset before the import, so that a failed one cannot leave the id of an earlier study
          // behind.
          m_importedStudy = 0;
          return m_services.importTven(m_state, folder, &m_importedStudy, error);
        });
  }
  return *m_opener;
}

// ---- long recordings ----

void TfmPatients::openLongStudy() {
  const LongStudyRow* row = selectedLongStudy();
  if (!row || !m_model) return;
  // Events are handled while the program runs, and a list refilled in that time could leave the
  // row pointer dangling; the code below uses the copy.
  const LongStudyRow copy = *row;
  m_model->SelectedStudyID = copy.studyId;
  setEnabled(false);  // the programs are awaited with the events running
  QString error;
  const bool ok = opener().open(copy.folder.toStdString(), &error);
  // Enabled again before the result is looked at, so the window is usable after a failure as well.
  setEnabled(true);
  if (!ok) return report(error);
  // Reached only after a successful open; from here the ticks look for a fragment to import.
  AddTvenTimer->start();
  RestoreSelection();
}

// A tick has three outcomes: true means a study was imported, false with a text is an error to
// report, and false without one means there is nothing to do until the next tick.
void TfmPatients::AddTvenTimerTimer() {
  QString error;
  if (opener().tick(&error)) {
    // Started for the usual work (fewer than two command-line parameters),
    // the list shows the new study; otherwise the program is a viewer's
    // helper and the work place opens it.
    if (m_state.config().commandLine.params.size() < 2) {
      ShowPatientStudies();
    } else if (m_importedStudy > 0 && m_model) {
      // An imported id of 812 opens study 812, while 0 means the import named no study and nothing
      // is opened.
      openShortStudy(m_importedStudy);
    }
  } else if (!error.isEmpty()) {
    report(error);
  }
}

// The folder is taken from the row before a dialog runs, so later changes to the list do not
// matter. A copyLongStudy hook, when set, takes the place of the window's own dialog; the other
// commands with m_dialogs hooks follow the same pattern.
void TfmPatients::N7Click() {
  const LongStudyRow* row = selectedLongStudy();
  if (!row) return;
  const fs::path folder = row->folder.toStdString();
  if (m_dialogs.copyLongStudy) return m_dialogs.copyLongStudy(folder);
  copying::TFCopyECGToDisk dialog(folder, &m_state.messages(), this);
  dialog.exec();
}

// An empty source means the choice was cancelled, and nothing is added. The file dialog signals
// this with an empty path, which is turned into an unset optional so that both ways of choosing
// look alike.
void TfmPatients::N8Click() {
  if (!m_model) return;
  std::optional<fs::path> source;
  if (m_dialogs.chooseAddFolder) {
    source = m_dialogs.chooseAddFolder();
  } else {
    const QString dir = QFileDialog::getExistingDirectory(this, QString(), QDir::currentPath());
    if (!dir.isEmpty()) source = fs::path(dir.toStdString());
  }
  if (!source) return;
  const AddLongStudyResult r = AddLongStudy(m_model->work(), *source, m_state.config().ProgramDir / "dlit");
  // Only Added leaves the switch and reaches the reload below. A folder without a patient file
  // ends the command without a message.
  switch (r.kind) {
    case AddLongStudyResult::NoPatientFile: return;
    case AddLongStudyResult::AlreadyPresent:
      return m_state.messages().information("Исследование уже присутствует в базе!");
    case AddLongStudyResult::Failed: return report(r.error);
    case AddLongStudyResult::Added: break;
  }
  LoadPatientList();
  m_state.messages().information("Добавление завершено!");
}

// An unset optional means cancelled, whereas an empty text is a valid edit and is written like any
// other.
void TfmPatients::N9Click() {
  const LongStudyRow* row = selectedLongStudy();
  if (!row || !m_model) return;
  const fs::path folder = row->folder.toStdString();
  const QString current = ReadRecordingComment(folder);
  std::optional<QString> edited;
  if (m_dialogs.editComment) {
    edited = m_dialogs.editComment(current);
  } else {
    TFChangeDlitComment dialog(current, this);
    if (dialog.exec() == QDialog::Accepted) edited = dialog.edComment->text();
  }
  if (!edited) return;
  QString error;
  if (!WriteRecordingComment(folder, *edited, &error)) return report(error);
  // Reached only when the comment was written, so the list is not reloaded after a failure.
  ShowLongStudies();
}

// ---- batch reprocessing ----

std::optional<BatchReprocessing> TfmPatients::batch() {
  // Returns nothing without a model; the callers rely on this when they use m_model after checking
  // the result. The hooks capture the window, so the returned object must not outlive it.
  if (!m_model) return std::nullopt;
  BatchHooks hooks;
  hooks.processStudy = [this](int id, QString* error) {
    // Without the service a study counts as failed, with a text for the user, instead of an empty
    // function being called.
    if (!m_services.processStudy) {
      if (error) *error = QStringLiteral("Обработка исследований недоступна");
      return false;
    }
    return m_services.processStudy(m_state, m_model->work(), id, error);
  };
  hooks.showNumber = [this](int id) {
    if (edNumber) edNumber->setText(QString::number(id));
    // Lets the number and the bars repaint during a long run. Clicks and keys stay queued, so the
    // user cannot start another command from inside this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  hooks.studyProgress = [this](int p) { RzProgressBar2->setValue(p); };
  hooks.patientProgress = [this](int p) { RzProgressBar1->setValue(p); };
  return BatchReprocessing(m_model->work(), m_state.config().DataPath, m_batch, std::move(hooks));
}

// BatchProcessing sits in the window's m_batch rather than in the temporary object, so a run
// started from the other batch button is seen here too.
void TfmPatients::RzButton2Click() {
  std::optional<BatchReprocessing> b = batch();
  if (!b || m_batch.BatchProcessing) return;
  RzButton2->setEnabled(false);
  QString error;
  const bool ok = b->runPatient(m_model->currentPatient(), &error);
  RzButton2->setEnabled(true);
  if (!ok) report(error);
  // Runs after a failure as well, since studies processed before the error may already have new
  // results.
  ShowPatientStudies();
}

void TfmPatients::Button3Click() {
  std::optional<BatchReprocessing> b = batch();
  if (!b || m_batch.BatchProcessing) return;
  std::optional<PatientsWindowDialogs::GroupRange> range;
  // The range stays unset when the user cancels, whether it comes from the hook or from the
  // dialog.
  if (m_dialogs.groupRange) {
    range = m_dialogs.groupRange();
  } else {
    TFPacGroup dialog(this);
    if (dialog.exec() == QDialog::Accepted)
      range = PatientsWindowDialogs::GroupRange{dialog.From->value(), dialog.ToN->value(), dialog.CheckBox1->isChecked()};
  }
  if (!range) {
    // Cancelling also drops the overwrite choice, so a tick from an earlier group run does not
    // stay in the shared state.
    m_batch.OverwriteDoctorCodes = false;
    return;
  }
  Button3->setEnabled(false);
  std::optional<QString> elapsed;
  QString error;
  const bool ok = b->runGroup(range->from, range->to, range->overwriteDoctorCodes, &elapsed, &error);
  Button3->setEnabled(true);
  // An error takes precedence over the elapsed time, which is shown only for a successful run that
  // filled it in.
  if (!ok) report(error);
  else if (elapsed) m_state.messages().information(elapsed->toStdString());
  ShowPatientStudies();
}

// The dialog changes m_batch directly, so its choices hold however it is closed and the result of
// exec() is not needed.
void TfmPatients::Button5Click() {
  TFSelectResult dialog(m_state.config().DataPath, m_batch, this);
  dialog.exec();
}

void TfmPatients::RzBitBtn3Click() {
  if (m_batch.PredzFile.isEmpty()) return m_state.messages().information("Выберите файл предыдущей обработки!");
  if (m_batch.LastRunFile.isEmpty()) return m_state.messages().information("Неизвестен файл последней обработки!");
  // The comparison of two runs itself is not part of this window yet.
  m_state.messages().information("Сравнение результатов обработки недоступно");
}

void TfmPatients::RzBitBtn4Click() {
  if (m_batch.LastRunFile.isEmpty()) m_state.messages().information("Неизвестен файл последней обработки!");
}

void TfmPatients::RzButton6Click() { m_state.LoadKnowledgeBase(); }

// ---- tool commands ----

void TfmPatients::RzBitBtn7Click() {
  IniFile ini(m_state.config().DataPath / "ecg.ini");
  // A missing key counts as cardiomodule 2.
  const int cardiomodule = ini.readInteger("Options", "cardiomodule", 2);
  // The firmware number of the cardiomodule (-1 unknown).
  const int firmware = m_services.firmwareNumber ? m_services.firmwareNumber(m_state) : -1;
  // The verification works on this local copy. The steps refer to it by reference, so they must
  // not be kept after this method returns.
  VerificationFlags flags;
  flags.WorkEntryKind = m_state.workplace().EntryKind;
  VerificationSteps steps;
  // Without the recording service the step yields 0.
  steps.record = [this] { return m_services.verificationRecording ? m_services.verificationRecording(m_state) : 0; };
  // The work place's flags are set before the work mode changes, so the ECG work place finds them
  // ready when it opens.
  steps.showWorkplace = [this, &flags] {
    app::WorkplaceFlags& w = m_state.workplace();
    w.RecordingBusy = flags.RecordingActive;  // the work place clears it when it closes
    w.EntryKind = flags.WorkEntryKind;
    w.NewRegistration = false;
    w.OpenedFromArchive = false;
    m_state.setTalveskWorkMode(app::TTalveskWorkMode::twmECGWork);
  };
  using namespace std::chrono;
  const QDate d = QDate::currentDate();
  // The year must be a chrono type for the slashes to build a date: year{2024} / 3 / 5 is 5 March
  // 2024, while plain integers would simply be divided.
  const local_days today{year{d.year()} / d.month() / d.day()};
  RunPatientsVerification(ini, cardiomodule, firmware, flags, m_state.Talv_DB().Pacient(), m_state.CurrentECG(), steps,
                          today);
}

// An id below 1 means that no short study is selected.
void TfmPatients::BtnAnamnezClick() {
  const int id = selectedShortStudy();
  if (id < 1 || !m_model) return;
  // Both numbers stay 0 when the study is not among the model's rows, and the dialog then opens
  // with its "none" line ticked.
  int a1 = 0, a2 = 0;
  for (const ShortStudyRow& r : m_model->shortStudies())
    if (r.studyId == id) {
      a1 = r.anam1;
      a2 = r.anam2;
    }
  std::optional<std::pair<int, int>> chosen;
  if (m_dialogs.editSymptoms) {
    chosen = m_dialogs.editSymptoms(a1, a2);
  } else {
    TFAnamnez dialog(a1, a2, this);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.symptoms();
  }
  // Cancelling leaves the study untouched, but a chosen (0, 0) is a real answer and is saved,
  // which removes the stored symptoms.
  if (!chosen) return;
  QString error;
  if (!SaveStudySymptoms(m_model->work(), id, chosen->first, chosen->second, &error)) return report(error);
  // The id is noted before the list is refilled, so that RestoreSelection can return to the same
  // study.
  m_model->SelectedStudyID = id;
  ShowPatientStudies();
  RestoreSelection();
}

// Without the service the button does nothing.
void TfmPatients::SetupVersionClick() {
  if (m_services.showSettings) m_services.showSettings(m_state, this);
}

// The ECG and Holter lists have different archive programs but share one launcher key, so the path
// is set again on each click, just before the run.
void TfmPatients::RzBitBtn6Click() {
  const settings::EcgSettings& s = m_state.Settings();
  const std::string& program = longGroup() ? s.ArchiveToolHolterProgram : s.ArchiveToolEcgProgram;
  launcher().setProgramPath(kArchiveTool, QString::fromStdString((m_state.config().ProgramDir / program).string()));
  // Keeps the user from starting other commands in this window until run() returns.
  setEnabled(false);
  const platform::ProgramLauncher::Result r = launcher().run(kArchiveTool, {});
  setEnabled(true);
  // Only a program that did not start is reported; how a started one ended is not looked at.
  if (!r.started) report(r.error);
}

}  // namespace talvesk::holter
