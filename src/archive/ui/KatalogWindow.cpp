#include "archive/ui/KatalogWindow.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace talvesk::archive {

ConnectionSettings connectionSettings(const app::WorkstationState& state) {
  const auto& s = state.Settings();
  ConnectionSettings c;
  c.DataPath = QString::fromStdString(state.config().DataPath.string());
  c.WorkBase = QString::fromStdString(s.WorkBase);
  c.Address = QString::fromStdString(s.Address);
  c.Password = QString::fromStdString(s.DBAdminPassword);
  c.ViewArchive = s.ViewArchive;
  c.ViewServer = s.ViewServer;
  c.CONNECTION = s.CONNECTION;
  return c;
}

ListOptions listOptions(const app::WorkstationState& state) {
  const auto& s = state.Settings();
  ListOptions o;
  o.VyvodCard = s.VyvodCard;
  o.VvPalata = s.VvPalata;
  o.VvOtdel = s.VvOtdel;
  o.ShWork = s.ShWork;
  o.ShSource = s.ShSource;
  o.ShowConsultant = s.ShowConsultant;
  o.SenderColumn = state.config().commandLine.firstSwitch == "-A";
  return o;
}

KatalogModel::KatalogModel(app::WorkstationState& state)
    : m_state(state),
      m_connections(connectionSettings(state),
                    [&state](const QString& m) { state.messages().warning(m.toStdString()); }),
      m_loader(m_katalog, state.Talv_DB().Pacient(), state.config().DataPath) {
  QString error;
  if (!m_connections.openWork(&error)) state.messages().error(error.toStdString());
  m_connections.openCopyTarget();
  KatalogContext k{m_connections,
                   m_katalog,
                   m_numbers,
                   state.Talv_DB().Pacient(),
                   state.Talv_DB().Pacient4Di(),
                   state.CurrentECG(),
                   m_loader,
                   [&state](const QString& m) { state.messages().error(m.toStdString()); },
                   [this, &state](int mode) {
                     if (mode == static_cast<int>(app::TTalveskWorkMode::twmECGWork)) {
                       // A stored study opened from the list.
                       app::WorkplaceFlags& w = state.workplace();
                       w.EntryKind = 3;
                       w.OpenedFromArchive = true;
                       w.NewRegistration = false;
                       w.OpenStudyID = m_katalog.StudyNum;
                     }
                     state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(mode));
                   },
                   [] { QCoreApplication::quit(); }};
  m_controller = std::make_unique<KatalogController>(std::move(k));
  m_controller->model().setOptions(listOptions(state));
  m_controller->startedWithArchiveSwitch = state.config().commandLine.firstSwitch == "-A";
  m_controller->conditions().OnlyConsult = state.Settings().OnlyConsult;
  if (m_connections.work()) m_controller->RefreshStudyList(0);
}

TFKatalog::TFKatalog(app::WorkstationState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(state) {
  setObjectName(QStringLiteral("FKatalog"));
  setWindowTitle(QStringLiteral("Работа с архивом"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new KatalogView(m_model.controller(), this);
  layout->addWidget(m_view);
  m_view->refresh();
}

void TFKatalog::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  m_view->refresh();
}

void TFKatalog::SetDynamicsSelectMode(int mode) {
  m_model.controller().SetDynamicsSelectMode(mode != 0);
  m_view->refresh();
}

void TFKatalog::SetStudyNumber(int number) {
  m_model.controller().setStudyNumber(number);
  m_view->refresh();
}

void TFKatalog::LoadFilterLists() {
  m_model.controller().RefreshStudyList(0);
  m_view->refresh();
}

void TFKatalog::ClearAllFilters() {
  m_model.controller().clearAll();
  m_view->refresh();
}

void registerWindows(app::WindowRegistry& windows) {
  windows.registerWorkWindow(app::WorkWindow::Katalog, [](app::WorkstationState& state, QWidget* parent) {
    return new TFKatalog(state, parent);
  });
}

}  // namespace talvesk::archive
