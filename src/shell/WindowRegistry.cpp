#include "shell/WindowRegistry.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvesk::app {
namespace {

QString titleOf(WorkWindow w) {
  switch (w) {
    case WorkWindow::MainMenu: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmMainMenu));
    case WorkWindow::RegCM: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmCardiomodule));
    case WorkWindow::FerunList: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmFerunList));
    case WorkWindow::Ferun06List: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmFerun06List));
    case WorkWindow::Katalog: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmKatalog));
    case WorkWindow::ECGWork: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmECGWork));
    case WorkWindow::Patients: return QString::fromStdString(workModeTitle(TTalveskWorkMode::twmPatients));
    case WorkWindow::CustomForm: return QStringLiteral("Окно");
  }
  return {};
}

}  // namespace

std::string menuDialogTitle(MenuDialog d) {
  switch (d) {
    case MenuDialog::Journal: return "Журнал регистрации";
    case MenuDialog::Statistic: return "Статистика";
    case MenuDialog::Setup: return "Настройки";
    case MenuDialog::CompareDiagnostic: return "Сравнение диагностики";
    case MenuDialog::DoctorSelect: return "Выбор врача";
    case MenuDialog::CardiographChoice: return "Выбор кардиографа";
  }
  return "";
}

PlaceholderWindow::PlaceholderWindow(const QString& title, QWidget* parent, std::function<void()> onClose)
    : QDialog(parent), m_title(title) {
  setObjectName("PlaceholderWindow");
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  auto* inner = new QVBoxLayout(frame);
  auto* label = new QLabel(title, frame);
  label->setAlignment(Qt::AlignCenter);
  QFont f = label->font();
  f.setPointSize(f.pointSize() + 6);
  label->setFont(f);
  inner->addWidget(label);
  layout->addWidget(frame, 1);
  auto* back = new QPushButton(QStringLiteral("Закрыть"), this);
  back->setObjectName("BtnClose");
  layout->addWidget(back, 0, Qt::AlignRight);
  connect(back, &QPushButton::clicked, this, [this, onClose] {
    if (onClose) onClose();
    else if (isModal()) reject();
    else close();
  });
}

WindowRegistry::WindowRegistry() : m_runner([](QDialog& d) { return d.exec(); }) {}

bool WindowRegistry::exists(WorkWindow w) const {
  auto it = m_windows.find(w);
  return it != m_windows.end() && !it->second.isNull();
}

QWidget* WindowRegistry::window(WorkWindow w) const {
  auto it = m_windows.find(w);
  return it == m_windows.end() ? nullptr : it->second.data();
}

QWidget* WindowRegistry::create(WorkWindow w, WorkstationState& state, QWidget* parent) {
  if (exists(w)) return window(w);
  QWidget* made = nullptr;
  if (auto it = m_workFactories.find(w); it != m_workFactories.end()) made = it->second(state, parent);
  if (made == nullptr) {
    std::function<void()> onClose;
    if (m_placeholderClose) onClose = [this, w] { m_placeholderClose(w); };
    made = new PlaceholderWindow(titleOf(w), parent, onClose);
    made->setWindowFlag(Qt::Window);
  }
  m_windows[w] = made;
  return made;
}

int WindowRegistry::showDialog(MenuDialog d, WorkstationState& state, QWidget* parent) {
  QPointer<QDialog>& slot = m_dialogs[d];
  if (slot.isNull()) {
    QDialog* made = nullptr;
    if (auto it = m_dialogFactories.find(d); it != m_dialogFactories.end()) made = it->second(state, parent);
    if (made == nullptr) made = new PlaceholderWindow(QString::fromStdString(menuDialogTitle(d)), parent);
    slot = made;
  }
  return runModal(*slot);
}

bool WindowRegistry::runCommand(MenuCommand c, WorkstationState& state, QWidget* parent) {
  const auto it = m_commands.find(c);
  if (it == m_commands.end() || !it->second) return false;
  it->second(state, parent);
  return true;
}

void WindowRegistry::clear() {
  for (auto& [w, p] : m_windows) delete p.data();
  for (auto& [d, p] : m_dialogs) delete p.data();
  m_windows.clear();
  m_dialogs.clear();
}

}  // namespace talvesk::app
