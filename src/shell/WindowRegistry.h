#pragma once
// The windows of other subsystems that the main form and the main menu open:
// the work windows of the working modes and the dialogs of the menu. Each is
// made on first use by the factory registered for it; until its subsystem
// registers one, a placeholder frame with the window's name stands in.
// Every factory gets the workstation's shared state, which the window keeps for
// its work. The program registers each subsystem's windows before the start;
// the frame itself knows none of them.
// Modal windows run through a replaceable runner, so tests never wait.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/WorkModes.h"

namespace talvesk::app {

class WorkstationState;

// The menu's dialogs (shown modally).
enum class MenuDialog { Journal, Statistic, Setup, CompareDiagnostic, DoctorSelect, CardiographChoice };
// A main-menu command that a subsystem carries out without a window of its own.
enum class MenuCommand { Synchronyze };
std::string menuDialogTitle(MenuDialog d);

// Optional interfaces a registered work window may implement.
class ICardiographListWindow {
 public:
  virtual ~ICardiographListWindow() = default;
  virtual int ConnectCardiograph() = 0;  // 0 no link, 1 no recordings, 2 list read
};
class IKatalogWindow {
 public:
  virtual ~IKatalogWindow() = default;
  virtual void SetDynamicsSelectMode(int mode) = 0;
  virtual void SetStudyNumber(int number) = 0;
  // The doctor, area and department filter lists from the connected database.
  virtual void LoadFilterLists() = 0;
  // Every filter of the study list off.
  virtual void ClearAllFilters() = 0;
};

class WindowRegistry {
 public:
  using WorkFactory = std::function<QWidget*(WorkstationState& state, QWidget* parent)>;
  using DialogFactory = std::function<QDialog*(WorkstationState& state, QWidget* parent)>;
  using ModalRunner = std::function<int(QDialog&)>;
  using CommandHandler = std::function<void(WorkstationState& state, QWidget* parent)>;

  WindowRegistry();

  void registerWorkWindow(WorkWindow w, WorkFactory f) { m_workFactories[w] = std::move(f); }
  void registerDialog(MenuDialog d, DialogFactory f) { m_dialogFactories[d] = std::move(f); }
  void registerCommand(MenuCommand c, CommandHandler h) { m_commands[c] = std::move(h); }
  // Runs the command; false when no subsystem registered it.
  bool runCommand(MenuCommand c, WorkstationState& state, QWidget* parent);
  // Replaces QDialog::exec (tests record the call and return at once).
  void setModalRunner(ModalRunner r) { m_runner = std::move(r); }
  // What a placeholder's own button does (the main form returns to the menu).
  void setPlaceholderClose(std::function<void(WorkWindow)> f) { m_placeholderClose = std::move(f); }

  // A window made elsewhere (the main menu) that the registry hands out from now on.
  void adopt(WorkWindow w, QWidget* window) { m_windows[w] = window; }

  bool exists(WorkWindow w) const;
  QWidget* window(WorkWindow w) const;
  QWidget* create(WorkWindow w, WorkstationState& state, QWidget* parent);
  int runModal(QDialog& dialog) { return m_runner(dialog); }
  // Creates the dialog on first use and shows it modally; its result.
  int showDialog(MenuDialog d, WorkstationState& state, QWidget* parent);

  // Frees every window made here (the end of the run).
  void clear();

 private:
  std::map<WorkWindow, WorkFactory> m_workFactories;
  std::map<MenuDialog, DialogFactory> m_dialogFactories;
  std::map<MenuCommand, CommandHandler> m_commands;
  std::map<WorkWindow, QPointer<QWidget>> m_windows;
  std::map<MenuDialog, QPointer<QDialog>> m_dialogs;
  ModalRunner m_runner;
  std::function<void(WorkWindow)> m_placeholderClose;
};

// The stand-in of a window whose subsystem is not there: the window's name in
// an empty frame, and a button back to the main menu.
class PlaceholderWindow : public QDialog {
  Q_OBJECT
 public:
  PlaceholderWindow(const QString& title, QWidget* parent, std::function<void()> onClose = {});
  QString title() const { return m_title; }

 private:
  QString m_title;
};

}  // namespace talvesk::app
