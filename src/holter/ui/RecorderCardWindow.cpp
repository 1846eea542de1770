#include "holter/ui/RecorderCardWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

#include "platform/ProgramLauncher.h"
#include "core/IniFile.h"
#include "holter/RecorderLink.h"
#include "shell/AppMessages.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WorkstationState.h"

namespace talvesk::holter {
namespace {

enum Column { ColId, ColAddress, ColSize, ColPatient, ColDate, ColTime, ColDuration, ColLeads };

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RecorderCardWindow::RecorderCardWindow(std::unique_ptr<RecorderCardModel> model, app::IMessages& messages,
                                       QWidget* parent)
    : QDialog(parent), m_model(std::move(model)), m_messages(messages) {
  setWindowTitle(QStringLiteral("Записи на SD карте"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(QStringLiteral(" Фрагменты: "), this);
  auto* boxLayout = new QVBoxLayout(box);
  m_list = new QTreeWidget(box);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Адрес"), QStringLiteral("Размер (бл.)"),
                           QStringLiteral("Пациент"), QStringLiteral("Дата"), QStringLiteral("Время"),
                           QStringLiteral("Длит."), QStringLiteral("Отв.")});
  m_list->setColumnWidth(ColId, 80);
  m_list->setColumnWidth(ColPatient, 350);
  m_list->setColumnWidth(ColDate, 90);
  m_list->setColumnWidth(ColTime, 70);
  // The start sector and the size travel with the row; they are not shown.
  m_list->setColumnHidden(ColAddress, true);
  m_list->setColumnHidden(ColSize, true);
  boxLayout->addWidget(m_list);
  layout->addWidget(box);
  m_read = new QPushButton(QStringLiteral("Считать запись"), this);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_read);
  bottom->addWidget(m_progress, 1);
  layout->addLayout(bottom);
  resize(820, 420);
  connect(m_read, &QPushButton::clicked, this, [this] { readSelectedFragment(); });
  fillList();
}

void RecorderCardWindow::fillList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_list->setUpdatesEnabled(false);
  m_list->clear();
  for (std::size_t i = 0; i < m_model->rows().size(); ++i) {
    const FragmentRow& r = m_model->rows()[i];
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(ColId, QString::number(r.number));
    item->setText(ColAddress, QString::number(r.startSector));
    item->setText(ColSize, QString::number(r.lengthSectors));
    item->setText(ColPatient, q(r.patient));
    item->setText(ColDate, q(r.date));
    item->setText(ColTime, q(r.time));
    item->setText(ColDuration, q(r.duration));
    item->setText(ColLeads, q(r.leads));
    item->setData(ColId, Qt::UserRole, static_cast<qulonglong>(i));
  }
  m_list->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void RecorderCardWindow::showEvent(QShowEvent* event) {
  m_progress->setValue(0);
  QDialog::showEvent(event);
}

void RecorderCardWindow::readSelectedFragment() {
  QTreeWidgetItem* item = m_list->currentItem();
  if (!item || m_model->busy()) return;
  const auto row = static_cast<std::size_t>(item->data(ColId, Qt::UserRole).toULongLong());
  // The window keeps handling its messages while it reads; a second read
  // must not start meanwhile.
  m_read->setEnabled(false);
  ConversionHooks hooks;
  hooks.progress = [this](int percent) { m_progress->setValue(percent); };
  hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  try {
    const RecorderCardModel::ReadResult r = m_model->readFragment(row, hooks);
    m_lastFolder = r.studyFolder;
    m_read->setEnabled(true);
    if (r.outcome == RecorderCardModel::ReadOutcome::Converted) accept();
  } catch (const std::exception& e) {
    m_read->setEnabled(true);
    m_messages.error(e.what());
  }
}

std::unique_ptr<RecorderCardWindow> makeRecorderCardWindow(app::WorkstationState& state, QWidget* parent,
                                                           std::string* error) {
  const app::WorkstationConfig& config = state.config();
  const IniFile ini(config.SettingsDir / "ecg.ini");
  const std::string disk = ini.readString("options", "DiskName", "");
  try {
    if (disk.empty()) throw std::runtime_error("не задан диск карты регистратора ([options] DiskName в ecg.ini)");
    QString why;
    db::Connection* connection = app::workConnection(state, &why);
    if (!connection) throw std::runtime_error(why.toStdString());
    store::StoreSettings settings;
    settings.SerialAnalis = state.Settings().SerialAnalis;
    const std::filesystem::path programFolder = config.ProgramDir;
    auto viewer = [programFolder](const std::filesystem::path& folder) {
      platform::ProgramLauncher launcher(programFolder);
      launcher.run(QStringLiteral("Tembrix.exe"), {QStringLiteral("/P") + QString::fromStdString(folder.string()) + "/"});
    };
    auto model = std::make_unique<RecorderCardModel>(std::make_unique<RecorderCard>(openCardVolume(disk)), *connection,
                                                     RecorderCardPaths{config.ProgramDir, config.DataPath}, settings,
                                                     viewer);
    model->fill();
    return std::make_unique<RecorderCardWindow>(std::move(model), state.messages(), parent);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

void StopRecorderRecording(app::WorkstationState& state) {
  using namespace std::chrono_literals;
  app::IMessages& messages = state.messages();
  try {
    const RecorderAddress where = readRecorderAddress(state.config().SettingsDir);
    // A recorder that connects but does not answer ends the command after
    // this long.
    const auto link = connectRecorder(where, 5000ms);
    StopRecording(*link, [&](const std::string& text) { messages.information(text); },
                  [] { std::this_thread::sleep_for(100ms); });
  } catch (const std::exception& e) {
    messages.error(e.what());
  }
}

void StartRecorderProgram(app::WorkstationState& state) {
  platform::ProgramLauncher launcher(state.config().ProgramDir);
  const auto r = launcher.run(QStringLiteral("KVXMobile.exe"), {"0", "1", "2", "1"});
  if (!r.started) state.messages().error(r.error.toStdString());
}

}  // namespace talvesk::holter
