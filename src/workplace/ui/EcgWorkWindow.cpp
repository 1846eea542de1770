#include "workplace/ui/EcgWorkWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "archive/ui/KatalogWindow.h"

namespace talvesk::workplace {

namespace {

// The archive's comparison choice: the patient's earlier studies, chosen by
// the user through the program's choice box.
class KatalogChooser final : public IComparisonChooser {
 public:
  KatalogChooser(archive::TFKatalog& katalog, app::IMessages& messages) : m_katalog(katalog), m_messages(messages) {}
  std::vector<int> candidates() override {
    m_ids.clear();
    archive::KatalogController& k = m_katalog.model().controller();
    if (!k.SetDynamicsSelectMode(true)) return m_ids;
    for (int row = 0; row < k.model().rowCount(); ++row) m_ids.push_back(k.model().studyIdAt(row));
    return m_ids;
  }
  std::optional<int> choose() override {
    std::vector<std::string> items;
    const archive::StudyListModel& m = m_katalog.model().controller().model();
    for (int row = 0; row < static_cast<int>(m_ids.size()); ++row) {
      const archive::StudyRow* r = m.rowAt(row);
      items.push_back(r ? (r->input.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral("  ") + r->comment).toStdString()
                        : std::to_string(m_ids[static_cast<std::size_t>(row)]));
    }
    const auto i = m_messages.choose("Выбор ЭКГ для сравнения", items);
    if (!i || *i < 0 || *i >= static_cast<int>(m_ids.size())) return std::nullopt;
    return m_ids[static_cast<std::size_t>(*i)];
  }
  void leave() override {
    if (m_katalog.model().controller().DinMode()) m_katalog.SetDynamicsSelectMode(0);
  }

 private:
  archive::TFKatalog& m_katalog;
  app::IMessages& m_messages;
  std::vector<int> m_ids;
};

}  // namespace

TFECGWork::TFECGWork(app::WorkstationState& state, archive::TFKatalog& katalog, QWidget* parent)
    : QWidget(parent, Qt::Window), m_state(state) {
  setWindowTitle(QStringLiteral("Рабочее место ЭКГ"));
  m_chooser = std::make_unique<KatalogChooser>(katalog, state.messages());
  archive::KatalogModel& k = katalog.model();
  const app::WorkstationConfig& cfg = state.config();
  WorkplaceContext ctx{[&k] { return k.connections().work(); }, k.loader(), k.katalogState(), k.numbers(),
                       state.Talv_DB(), state.CurrentECG(), state.workplace(), state.knowledgeBase(),
                       cfg.DataPath, cfg.SettingsDir / "ecg.ini"};
  ctx.chooser = m_chooser.get();
  ctx.setWorkMode = [&state](int m) { state.setTalveskWorkMode(static_cast<app::TTalveskWorkMode>(m)); };
  ctx.message = [&state](const QString& m) { state.messages().error(m.toStdString()); };
  ctx.askYesNo = [&state](const QString& q) { return state.messages().choose(q.toStdString(), {"Да", "Нет"}) == 0; };
  ctx.closeWindow = [this] { close(); };
  ctx.singleRecordMode = cfg.SingleRecordMode;
  ctx.workMode = [&state] { return static_cast<int>(state.TalveskWorkMode()); };
  WorkplaceOptions options = readWorkplaceOptions(cfg.SettingsDir / "ecg.ini");
  options.InstitutionName = QString::fromStdString(state.Talv_DB().OwnerOrganization());
  m_model = std::make_unique<WorkplaceModel>(std::move(ctx), options);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new EcgWorkView(*m_model, this);
  layout->addWidget(m_view);
  m_view->listIds = [&k]() {
    std::vector<int> ids;
    archive::KatalogController& c = k.controller();
    if (c.listMode() == 0 && !c.hideEmptyRecords) return ids;  // the study numbers decide
    for (int row = 0; row < c.model().rowCount(); ++row) ids.push_back(c.model().studyIdAt(row));
    return ids;
  };
}

TFECGWork::~TFECGWork() = default;

void TFECGWork::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  m_view->select(m_state.workplace().OpenStudyID, true);
}

void TFECGWork::closeEvent(QCloseEvent* e) {
  if (m_view->busy()) {
    e->ignore();
    return;
  }
  m_model->FormClose();
  QWidget::closeEvent(e);
}

void registerWindows(app::WindowRegistry& windows) {
  windows.registerWorkWindow(app::WorkWindow::ECGWork, [&windows](app::WorkstationState& state, QWidget* parent) {
    auto* katalog = dynamic_cast<archive::TFKatalog*>(windows.create(app::WorkWindow::Katalog, state, nullptr));
    return katalog ? static_cast<QWidget*>(new TFECGWork(state, *katalog, parent))
                   : static_cast<QWidget*>(new app::PlaceholderWindow(QStringLiteral("Рабочее место ЭКГ"), parent));
  });
}

}  // namespace talvesk::workplace
