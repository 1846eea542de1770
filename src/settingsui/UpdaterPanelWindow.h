#pragma once
// The window "Обновление программ": the kept releases with their reinstall
// from the list's pop-up menu, the source of a new update and its start, and
// the automatic-update choice, written at once. The settings window shows it
// modally.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "tele/UpdaterPanel.h"

namespace talvesk::app {
class IMessages;
}

namespace talvesk::settingsui {

class TfmUpdaterPanel : public QDialog {
  Q_OBJECT

 public:
  TfmUpdaterPanel(std::filesystem::path programFolder, app::IMessages& messages,
                  tele::UpdaterPanelModel::Hooks hooks = {}, QWidget* parent = nullptr);
  ~TfmUpdaterPanel() override;

  tele::UpdaterPanelModel& model() { return *m_model; }

  QTreeWidget* lvReleases;
  QComboBox* cbAutoUpdate;
  QRadioButton* rbZVNServer;
  QRadioButton* rbCityArchive;
  QRadioButton* rbLocal;
  QLineEdit* edLocalFile;
  QPushButton* btnSelectLocalFile;
  QPushButton* btnStartUpdating;

 public slots:
  void cbAutoUpdateChange(int index);
  void rbZVNServerClick();
  void rbLocalClick();
  void btnSelectLocalFileClick();
  void btnStartUpdatingClick();
  void N1Click();

 private:
  void fillReleases();
  void show(const tele::UpdaterPanelModel::Outcome& outcome);

  app::IMessages& m_messages;
  platform::ProgramLauncher m_launcher;
  std::unique_ptr<tele::UpdaterPanelModel> m_model;
};

}  // namespace talvesk::settingsui
