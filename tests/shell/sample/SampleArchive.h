#pragma once
// A subsystem's archive window as every subsystem builds one, kept small: the
// logic in a plain class over the workstation state, the widget that shows it,
// and the one registration function the program calls. It lives outside the
// frame and is registered from outside it, the way the program does.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"

namespace talvesk::sample {

// The window's behaviour, testable without a screen.
class SampleArchive {
 public:
  explicit SampleArchive(app::WorkstationState& state) : m_state(state) {}

  app::WorkstationState& state() { return m_state; }
  void selectStudy(int number) { m_studyNumber = number; }
  int studyNumber() const { return m_studyNumber; }
  // "Архив: запись N", and the archive mode as the state had it when asked.
  std::string caption() const;
  bool katalogModeActive() const { return m_state.modes().KatalogModeActive(); }
  // The window's close: back to the main menu through the shared working mode.
  void close() { m_state.setTalveskWorkMode(app::TTalveskWorkMode::twmMainMenu); }

 private:
  app::WorkstationState& m_state;
  int m_studyNumber = 0;
};

class TFSampleArchive : public QWidget, public app::IKatalogWindow {
  Q_OBJECT
 public:
  TFSampleArchive(app::WorkstationState& state, QWidget* parent);

  SampleArchive& model() { return m_model; }
  QLabel* LblCaption;
  QPushButton* BtnBack;

  // IKatalogWindow
  void SetDynamicsSelectMode(int) override {}
  void SetStudyNumber(int number) override;
  void LoadFilterLists() override {}
  void ClearAllFilters() override {}

 private:
  SampleArchive m_model;
};

// The subsystem's one registration line in the program.
void registerWindows(app::WindowRegistry& windows);

}  // namespace talvesk::sample
