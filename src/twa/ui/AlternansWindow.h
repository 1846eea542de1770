#pragma once
// "Спектральный анализ альтернации PQRST": the alternans window of the study
// open in the work place. It starts the analysis by itself once it is on
// screen, shows the report, prints it landscape, keeps the thresholds in
// ecg.ini and appends the report of an earlier study of the patient. The
// behaviour lives in AlternansWindowModel.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>

#include "twa/ui/AlternansWindowModel.h"

class QComboBox;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;
class QWidget;

namespace talvesk::twa {

class TfmTWAAnalisys;
class TFHeart;

// Opens the window modally over the work place's open study.
void showAlternansWindow(IAlternansWorkplace& workplace, AlternansSession& session, QWidget* parent);

class TfmTWAAnalisys : public QDialog {
  Q_OBJECT
 public:
  TfmTWAAnalisys(IAlternansWorkplace& workplace, AlternansSession& session, QWidget* parent = nullptr);
  ~TfmTWAAnalisys() override;
  AlternansWindowModel& model() { return *m_model; }

  // The printer "Печатать" prints on (the office printer unless set).
  std::function<std::unique_ptr<QPrinter>()> makePrinter;
  // The list of other studies; nothing when closed without a choice. Unset:
  // the modal "Список ЭКГ".
  std::function<std::optional<OtherStudy>(const std::vector<OtherStudy>&)> chooseStudy;
  // Errors shown to the user (a message box unless set).
  std::function<void(const QString&)> showError;
  // What the user is told besides (a message box unless set).
  std::function<void(const QString&)> showInfo;

  QWidget* pnlProcessing;
  QLineEdit *edAR_Threshold, *edEAR_Threshold, *edRI_Threshold, *edS_Threshold;
  QPushButton *btnProcessTWA, *btnSaveSettings, *btnRevertSettings, *btnPrint, *btnHeartModel, *RzButton1;
  QProgressBar* gaugeProcessingProgress;
  QComboBox* cbProcessChannel;
  QTextBrowser* rvResults;

  void btnProcessTWAClick();
  void btnSaveSettingsClick();
  void btnRevertSettingsClick();
  bool btnPrintClick();
  void RzButton1Click();
  // "Портрет Сердца": the portrait, made once, shown modally with the list of other studies.
  void btnHeartModelClick();
  TFHeart* heart() { return FHeart; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormCreate();
  std::array<QString, 4> edits() const;
  void error(const QString& text);
  void info(const QString& text);
  std::unique_ptr<AlternansWindowModel> m_model;
  QTimer* Starter;
  TFHeart* FHeart = nullptr;
};

}  // namespace talvesk::twa
