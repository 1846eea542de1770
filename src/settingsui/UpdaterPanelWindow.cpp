/*
 * Shows the program update dialog, which lists the kept versions, starts an update from one of
 * three sources and sets the automatic update choice. The work is done by the model: the slots
 * collect what the controls hold, call it, and pass its outcome to show(), which reports through
 * the message interface. The constructor creates the model before the controls, because the
 * release list and the automatic choice are read from it.
 */
#include "settingsui/UpdaterPanelWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "shell/AppMessages.h"

namespace talvesk::settingsui {

// programFolder is used twice: the launcher gets it in the initialiser list, and the body then
// moves it into the model. The move has to stay last, or the launcher would receive an emptied
// path. The messages object is held by reference and must outlive the dialog.
TfmUpdaterPanel::TfmUpdaterPanel(std::filesystem::path programFolder, app::IMessages& messages,
                                 tele::UpdaterPanelModel::Hooks hooks, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_launcher(programFolder) {
  setObjectName("fmUpdaterPanel");
  setWindowTitle(QString::fromUtf8(tele::kUpdaterCaption));
  m_model = std::make_unique<tele::UpdaterPanelModel>(std::move(programFolder), m_launcher, std::move(hooks));

  auto* layout = new QVBoxLayout(this);
  auto* kept = new QGroupBox(QStringLiteral("Сохранённые версии"), this);
  auto* keptLayout = new QVBoxLayout(kept);
  lvReleases = new QTreeWidget(kept);
  lvReleases->setObjectName("lvReleases");
  lvReleases->setColumnCount(4);
  lvReleases->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Тип "),
                               QStringLiteral("Дата выпуска")});
  lvReleases->setRootIsDecorated(false);
  lvReleases->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvReleases->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvReleases->setColumnWidth(2, 122);
  lvReleases->setColumnWidth(3, 122);
  // The ID and Name columns are hidden but still filled, because N1Click() takes the release name
  // from column 1 of the current row.
  lvReleases->hideColumn(0);
  lvReleases->hideColumn(1);
  lvReleases->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lvReleases, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Установить данную версию"), this, &TfmUpdaterPanel::N1Click);
    // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
    // the tree widget, whose header would shift the menu.
    menu.exec(lvReleases->viewport()->mapToGlobal(at));
  });
  keptLayout->addWidget(lvReleases);
  layout->addWidget(kept);

  auto* source = new QGroupBox(QStringLiteral("Источник обновления"), this);
  auto* sourceLayout = new QGridLayout(source);
  rbZVNServer = new QRadioButton(QStringLiteral("Сервер обновлений"), source);
  rbCityArchive = new QRadioButton(QStringLiteral("Сервер Городской архив"), source);
  rbLocal = new QRadioButton(QStringLiteral("Файл"), source);
  edLocalFile = new QLineEdit(source);
  edLocalFile->setReadOnly(true);
  btnSelectLocalFile = new QPushButton(QStringLiteral("..."), source);
  sourceLayout->addWidget(rbZVNServer, 0, 0, 1, 3);
  sourceLayout->addWidget(rbCityArchive, 1, 0, 1, 3);
  sourceLayout->addWidget(rbLocal, 2, 0);
  sourceLayout->addWidget(edLocalFile, 2, 1);
  sourceLayout->addWidget(btnSelectLocalFile, 2, 2);
  btnStartUpdating = new QPushButton(QStringLiteral("Начать обновление"), source);
  sourceLayout->addWidget(btnStartUpdating, 3, 0, 1, 3);
  layout->addWidget(source);
  connect(rbZVNServer, &QRadioButton::clicked, this, &TfmUpdaterPanel::rbZVNServerClick);
  // Both server sources share one slot, since for either of them the file field and its button
  // have to be disabled.
  connect(rbCityArchive, &QRadioButton::clicked, this, &TfmUpdaterPanel::rbZVNServerClick);
  connect(rbLocal, &QRadioButton::clicked, this, &TfmUpdaterPanel::rbLocalClick);
  connect(btnSelectLocalFile, &QPushButton::clicked, this, &TfmUpdaterPanel::btnSelectLocalFileClick);
  connect(btnStartUpdating, &QPushButton::clicked, this, &TfmUpdaterPanel::btnStartUpdatingClick);

  auto* automatic = new QHBoxLayout;
  automatic->addWidget(new QLabel(QStringLiteral("Автоматическое обновление"), this));
  cbAutoUpdate = new QComboBox(this);
  cbAutoUpdate->setObjectName("cbAutoUpdate");
  for (const auto& choice : settings::kAutoUpdateChoices) cbAutoUpdate->addItem(QString::fromUtf8(choice.text));
  // A row's position is the choice number in both directions, here and in cbAutoUpdateChange(), so
  // the items must keep the order of kAutoUpdateChoices.
  cbAutoUpdate->setCurrentIndex(m_model->autoUpdateChoice());
  automatic->addWidget(cbAutoUpdate, 1);
  layout->addLayout(automatic);
  connect(cbAutoUpdate, &QComboBox::activated, this, &TfmUpdaterPanel::cbAutoUpdateChange);

  rbZVNServer->setChecked(true);
  // setChecked() does not emit clicked, so the slot is called by hand to bring the file controls
  // into line with the preselected server.
  rbZVNServerClick();
  fillReleases();
}

TfmUpdaterPanel::~TfmUpdaterPanel() = default;

// The four strings follow the column order set in the constructor: ID, Name, type, release date.
// Painting is off during the refill so that half-built lists are not drawn.
void TfmUpdaterPanel::fillReleases() {
  lvReleases->setUpdatesEnabled(false);
  lvReleases->clear();
  for (const tele::ReleaseRow& r : m_model->releases())
    lvReleases->addTopLevelItem(new QTreeWidgetItem(
        {QString::fromStdString(r.id), QString::fromStdString(r.name), QString::fromStdString(r.kind),
         QString::fromStdString(r.date)}));
  lvReleases->setUpdatesEnabled(true);
}

void TfmUpdaterPanel::cbAutoUpdateChange(int index) { m_model->chooseAutoUpdate(index); }

void TfmUpdaterPanel::rbZVNServerClick() {
  edLocalFile->setEnabled(false);
  btnSelectLocalFile->setEnabled(false);
}

void TfmUpdaterPanel::rbLocalClick() {
  edLocalFile->setEnabled(true);
  btnSelectLocalFile->setEnabled(true);
}

void TfmUpdaterPanel::btnSelectLocalFileClick() {
  // A native file dialog can change the process's current directory. It is put back afterwards so
  // that relative paths used elsewhere keep their meaning.
  const QString current = QDir::currentPath();
  const QString file =
      QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("Архив новых версий (*.zip)"));
  QDir::setCurrent(current);
  // Cancelling the dialog gives an empty name, and the file chosen earlier is then kept.
  if (!file.isEmpty()) edLocalFile->setText(file);
}

// An outcome can carry a warning and an error together, and the warning is then shown first. With
// both texts empty nothing appears.
void TfmUpdaterPanel::show(const tele::UpdaterPanelModel::Outcome& outcome) {
  if (!outcome.warning.empty()) m_messages.warning(outcome.warning);
  if (!outcome.error.empty()) m_messages.error(outcome.error);
}

void TfmUpdaterPanel::btnStartUpdatingClick() {
  // The maker's server is the fallback when neither of the other two buttons is checked. The file
  // path is passed on for every source and is empty if no file was chosen.
  const tele::UpdateSource source = rbLocal->isChecked()         ? tele::UpdateSource::File
                              : rbCityArchive->isChecked() ? tele::UpdateSource::CityArchive
                                                           : tele::UpdateSource::MakerServer;
  if (source == tele::UpdateSource::CityArchive) QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto outcome = m_model->StartUpdating(source, edLocalFile->text().toStdString());
  // Override cursors form a stack, so this restore must run under the same condition as the call
  // that set the cursor.
  if (source == tele::UpdateSource::CityArchive) QApplication::restoreOverrideCursor();
  show(outcome);
}

void TfmUpdaterPanel::N1Click() {
  QTreeWidgetItem* row = lvReleases->currentItem();
  if (row == nullptr) return;
  // ask() gives the position of the chosen answer, so 0 is "Да" and any other result leaves the
  // installed version alone.
  if (m_messages.ask(tele::kReinstallQuestion, {"Да", "Нет"}) != 0) return;
  show(m_model->Reinstall(row->text(1).toStdString()));
}

}  // namespace talvesk::settingsui
