/*
 * Runs the search dialog over CentreArchiveSearch: a patient search fills the upper list, choosing
 * a patient fills a check list of recordings, and the ticked ones are loaded. The widgets hold no
 * results of their own; a row's position in either list is the index passed back to the model, so
 * both must keep the model's order. Each showing starts from emptied fields and a reset model, and
 * each way of closing passes through done(), which clears the filters after a load. The free
 * functions build the connection data for the centre and handle the check list.
 */
#include "archive/ui/ArchiveSearchWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/DeviceProfile.h"
#include "tele/CentreProfile.h"

namespace talvesk::archive {

// Host and port come from the caller, the device data, zone and proxy from the profile on disk,
// read anew at each call. A profile whose device folder is empty counts as no registered device
// and gives nothing.
std::optional<CentreEndpoint> centreEndpointOf(const std::filesystem::path& programDir, const QString& host, int port,
                                               const settings::CentreMode& mode) {
  const std::optional<app::DeviceProfile> profile = app::ReadDeviceProfile(programDir, mode);
  if (!profile || profile->DeviceFolder.empty()) return std::nullopt;
  const app::DeviceProfile& d = *profile;
  CentreEndpoint e;
  e.host = host;
  e.port = port;
  e.device = {d.DeviceFolder, d.DeviceLogin, d.DevicePassword};
  e.zone = d.DeviceZone;
  e.proxy = tele::ReadProfileProxy(programDir, mode.expert);
  return e;
}

void fillCentreNameList(QListWidget* list, const std::vector<std::string>& names) {
  // Setting flags and check states would emit itemChanged for each new item; the blocker holds the
  // list's signals back while it is filled.
  const QSignalBlocker quiet(list);
  list->clear();
  for (const std::string& n : names) {
    auto* item = new QListWidgetItem(centreNameCaption(n), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

bool anyTicked(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) return true;
  return false;
}

TFPacSelect::TFPacSelect(CentreArchiveSearch::Services services, std::function<void()> clearAllFilters,
                         QWidget* parent)
    : QDialog(parent), m_model(std::move(services)), m_clearAllFilters(std::move(clearAllFilters)) {
  setObjectName(QStringLiteral("FPacSelect"));
  setWindowTitle(QStringLiteral("Поиск по архиву"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  edName = new QLineEdit(this);
  // The name is typed in upper case, as the centre keeps it.
  connect(edName, &QLineEdit::textEdited, this, [this](const QString& t) {
    // setText() moves the cursor to the end, so its place is kept for typing in the middle of a
    // name. The handler does not call itself, since textEdited is emitted for the user's edits and
    // not for setText().
    const int at = edName->cursorPosition();
    edName->setText(t.toUpper());
    edName->setCursorPosition(at);
  });
  cbSex = new QComboBox(this);
  cbSex->addItems({QStringLiteral("Ж"), QStringLiteral("М")});
  nGR = new QSpinBox(this);
  nGR->setRange(0, 9999);
  // The special text is shown at the minimum, so year 0 looks blank and stands for no year given.
  nGR->setSpecialValueText(QStringLiteral(" "));
  // Clicks land on the spin box's inner line edit and not on the spin box, so the filter has to
  // sit there.
  if (QLineEdit* year = nGR->findChild<QLineEdit*>()) year->installEventFilter(this);
  fields->addWidget(new QLabel(QStringLiteral("ФИО"), this), 0, 0);
  fields->addWidget(edName, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Пол"), this), 0, 2);
  fields->addWidget(cbSex, 0, 3);
  fields->addWidget(new QLabel(QStringLiteral("Г.р."), this), 0, 4);
  fields->addWidget(nGR, 0, 5);
  btnPacSearch = new QPushButton(QStringLiteral(" Поиск пациента "), this);
  fields->addWidget(btnPacSearch, 0, 6);
  layout->addLayout(fields);

  lvPac = new QTreeWidget(this);
  lvPac->setRootIsDecorated(false);
  lvPac->setHeaderLabels({QStringLiteral("Пациент"), QStringLiteral("Г.р."), QStringLiteral("Пол"), QStringLiteral("Адрес")});
  const int widths[] = {163, 49, 49, 203};
  for (int i = 0; i < 4; ++i) lvPac->header()->resizeSection(i, widths[i]);
  layout->addWidget(lvPac);
  RzButton1 = new QPushButton(QStringLiteral("Выбрать"), this);
  layout->addWidget(RzButton1);

  lblEcg = new QLabel(QStringLiteral("ЭКГ "), this);
  layout->addWidget(lblEcg);
  chStList = new QListWidget(this);
  layout->addWidget(chStList);
  auto* buttons = new QHBoxLayout;
  BtnSelectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
  BtnDeselectAll = new QPushButton(QStringLiteral("Снять выделение"), this);
  BtnSaveESelectedECGs = new QPushButton(QStringLiteral("Загрузить выбранные ЭКГ в базу"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QPushButton* b : {BtnSelectAll, BtnDeselectAll, BtnSaveESelectedECGs, BtnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(btnPacSearch, &QPushButton::clicked, this, [this] {
    // Index -1, the state after each showing, passes an empty gender to the search.
    const QString gender = cbSex->currentIndex() < 0 ? QString() : cbSex->currentText();
    // The old patients go before the search, so a failed one leaves the list empty and not filled
    // with rows the model may no longer hold.
    lvPac->clear();
    if (!m_model.search(edName->text(), gender, nGR->value())) return;
    for (const CentrePatient& p : m_model.patients()) {
      // Rows are added in the order of patients() and the tree is not sorted, which lets
      // listRecordings() hand a row number to the model.
      auto* row = new QTreeWidgetItem(lvPac, {p.name, p.birthYear, p.gender, p.address});
      row->setData(0, Qt::UserRole, p.id);
    }
  });
  connect(RzButton1, &QPushButton::clicked, this, [this] { listRecordings(); });
  connect(lvPac, &QTreeWidget::itemDoubleClicked, this, [this] { listRecordings(); });
  connect(chStList, &QListWidget::itemChanged, this, [this] { checkedChanged(); });
  connect(BtnSelectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < chStList->count(); ++i) chStList->item(i)->setCheckState(Qt::Checked);
    // Setting a state that an item already has emits no signal, so the button is brought up to
    // date here in any case.
    checkedChanged();
  });
  connect(BtnDeselectAll, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < chStList->count(); ++i) chStList->item(i)->setCheckState(Qt::Unchecked);
    checkedChanged();
  });
  connect(BtnSaveESelectedECGs, &QPushButton::clicked, this, [this] {
    // The model is given positions, not names: with the first and third recordings ticked it gets
    // 0 and 2.
    std::vector<int> ticked;
    for (int i = 0; i < chStList->count(); ++i)
      if (chStList->item(i)->checkState() == Qt::Checked) ticked.push_back(i);
    m_model.load(ticked);
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs at each showing, so one dialog object can be opened repeatedly without the previous patient
// or ticks.
void TFPacSelect::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  BtnSaveESelectedECGs->setEnabled(false);
  edName->clear();
  cbSex->setCurrentIndex(-1);
  nGR->setValue(0);
  lvPac->clear();
  chStList->clear();
  lblEcg->setText(QStringLiteral("ЭКГ "));
  m_model.reset();
  // Put off to the event loop, so that the selection is made after the show event has been dealt
  // with.
  QTimer::singleShot(0, nGR, [this] { nGR->selectAll(); });
}

void TFPacSelect::nGRClick() { nGR->selectAll(); }

bool TFPacSelect::eventFilter(QObject* watched, QEvent* event) {
  // After the field's own handling of the click, which places the cursor.
  if (event->type() == QEvent::MouseButtonRelease && watched == nGR->findChild<QLineEdit*>())
    QTimer::singleShot(0, nGR, [this] { nGRClick(); });
  // The click is only observed; the base class result lets it go on to the line edit.
  return QDialog::eventFilter(watched, event);
}

void TFPacSelect::listRecordings() {
  // With no current item the index is -1 and nothing happens. If the model then refuses the row,
  // the label and the recordings shown stay as they were.
  const int row = lvPac->indexOfTopLevelItem(lvPac->currentItem());
  if (row < 0) return;
  if (!m_model.choose(row)) return;
  lblEcg->setText(m_model.recordingsLabel());
  fillCentreNameList(chStList, m_model.recordings());
}

void TFPacSelect::checkedChanged() { BtnSaveESelectedECGs->setEnabled(anyTicked(chStList)); }

// accept(), reject() and the window's close button all end here. The loaded flag is read first,
// since slots on the dialog's closing signals run inside QDialog::done(), and the reset comes last
// because it drops the search state.
void TFPacSelect::done(int r) {
  const bool loaded = m_model.loaded();
  QDialog::done(r);
  if (loaded && m_clearAllFilters) m_clearAllFilters();
  m_model.reset();
}

}  // namespace talvesk::archive
