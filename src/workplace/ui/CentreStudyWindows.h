#pragma once
// The work place's windows of the studies kept at the centre:
// "Исследования, хранимые на сервере", where the user ticks which of the
// patient's missing measurements come into the local database, and
// "Загрузка ЭКГ", which shows the background load of the two latest with its
// stages and closes itself when the load is over.

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workplace/CentreComparisons.h"

namespace talvesk::workplace {

class TFStudyOnServerList : public QDialog {
  Q_OBJECT
 public:
  // The names are listed oldest first; `load` gets the ticked ones in list
  // order when "Загрузить выбранные ЭКГ в базу" is pressed (also none).
  TFStudyOnServerList(const std::vector<std::string>& names,
                      std::function<void(const std::vector<std::string>&)> load, QWidget* parent = nullptr);

  QListWidget* chStList = nullptr;
  QPushButton *btnLoad = nullptr, *btnSelectAll = nullptr, *btnDeselectAll = nullptr, *btnCancel = nullptr;
  // The names in the order listed.
  const std::vector<std::string>& names() const { return m_names; }

 private:
  void ticked();
  std::vector<std::string> m_names;
  std::function<void(const std::vector<std::string>&)> m_load;
};

// Bar percentages of the stage animations after `n` ticks (halves to even).
int checkingPercent(int n);  // 3.85 a tick, 100 from the 26th
int listPercent(int n);      // 2.5 a tick, 100 from the 40th

class TFECGLoadProcessing : public QDialog {
  Q_OBJECT
 public:
  // `loadLatest` imports the latest measurements of the list handed over
  // (on this thread); `step` advances the list bar. `closed` runs when the
  // window closes, whichever way.
  using LoadLatest = std::function<void(int serverPatientId, const std::vector<std::string>& missing,
                                        const std::function<void(int count)>& prepare,
                                        const std::function<void()>& step)>;
  TFECGLoadProcessing(CentreBackgroundLoad::Input input, LoadLatest loadLatest, std::function<void()> closed,
                      QWidget* parent = nullptr);
  ~TFECGLoadProcessing() override;

  QLabel *lblChecking = nullptr, *lblCheckingComplete = nullptr, *lblList = nullptr, *lblListComplete = nullptr;
  QProgressBar *pbChecking = nullptr, *pbList = nullptr;
  QWidget *pnlChecking = nullptr, *pnlConnect = nullptr, *pnlList = nullptr, *pnlLoad = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer CloseTimer, CheckingTimer, ListTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  std::unique_ptr<CentreBackgroundLoad> m_worker;
  LoadLatest m_loadLatest;
  std::function<void()> m_closed;
  int m_checkingTicks = 0, m_listTicks = 0;
  int m_step = 0;
};

class EcgWorkView;

// The work place's buttons of the centre's studies: "Пред. ЭКГ" with its
// menu of the earlier ECGs (local and at the centre) and "Загрузить", and the
// background load when the dynamics view is first chosen with
// AutoLoadECGFromServer. Made by the work place window over its view.
class CentreStudyButtons : public QObject {
  Q_OBJECT
 public:
  using InputSource = std::function<std::optional<CentreBackgroundLoad::Input>()>;
  CentreStudyButtons(EcgWorkView& view, WorkplaceCentreStudies& studies, InputSource backgroundInput);

  QPushButton *BtnPredECG = nullptr, *btnLoadECG = nullptr;
  QMenu* PMPredECG = nullptr;
  // Rebuilds the menu; asks the centre once the current event is handled
  // while the list is pending.
  void FillPredECGItems();
  // The background load window, modal; returns when it has closed.
  void ShowLoadProcessing();
  // The work place is shown again: the centre's list is asked for anew.
  void shown();

 private:
  void rebuild(const std::vector<PredEcgItem>& items);
  void chosen(int tag);
  void loadButton();

  EcgWorkView& m_view;
  WorkplaceCentreStudies& m_studies;
  InputSource m_input;
  bool m_dynamicsAfterSelection = false;
};

}  // namespace talvesk::workplace
