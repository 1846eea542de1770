#pragma once
// "Поиск по архиву": the window of the search of the consultation centre's
// archive (CentreArchiveSearch does the work). Modal; its load button closes
// it. Closing it after a load clears the archive window's filters.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <functional>

#include "archive/CentreArchiveSearch.h"
#include "settings/CentreProfileFolder.h"

namespace talvesk::archive {

// The centre as the profile below the program folder reaches it now (the
// expert profile in expert mode): the first device's login and key, its zone
// and the profile's proxy; nothing without a registered device or, in expert
// mode, without a Servers folder.
std::optional<CentreEndpoint> centreEndpointOf(const std::filesystem::path& programDir, const QString& host, int port,
                                               const settings::CentreMode& mode = {});

// A check list of measurement names ("dd.MM.yy hh:mm"), none ticked; and
// whether any of its items is ticked.
void fillCentreNameList(QListWidget* list, const std::vector<std::string>& names);
bool anyTicked(const QListWidget* list);

class TFPacSelect : public QDialog {
  Q_OBJECT
 public:
  // `clearAllFilters` runs when the window closes after a load.
  TFPacSelect(CentreArchiveSearch::Services services, std::function<void()> clearAllFilters,
              QWidget* parent = nullptr);

  CentreArchiveSearch& model() { return m_model; }
  // A click on the year field selects its whole text, ready to be typed over.
  void nGRClick();

  QLineEdit* edName = nullptr;
  QComboBox* cbSex = nullptr;
  QSpinBox* nGR = nullptr;
  QTreeWidget* lvPac = nullptr;
  QListWidget* chStList = nullptr;
  QLabel* lblEcg = nullptr;
  QPushButton *btnPacSearch = nullptr, *RzButton1 = nullptr, *BtnSelectAll = nullptr, *BtnDeselectAll = nullptr,
              *BtnSaveESelectedECGs = nullptr, *BtnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void listRecordings();
  void checkedChanged();

  CentreArchiveSearch m_model;
  std::function<void()> m_clearAllFilters;
};

}  // namespace talvesk::archive
