#pragma once
// The widgets of the conclusion comparison reports of the patients window:
// the report window TForm11, the tactic and single-ECG comparison
// TFCompareTakt and the differences with the doctor TFDiffShowDoc, with the
// entries the patients window calls. The reports themselves are built by
// ComparisonReports.h and the finding lists by FindingFilter.h.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

#include <array>
#include <memory>

#include "conclusion/ui/ComparisonReports.h"
#include "conclusion/ui/ConclusionWindows.h"
#include "conclusion/ui/FindingFilter.h"

namespace talvesk::conclusionui {

// "Сравнение диагностики": the report lines, printable.
class TForm11 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm11(QWidget* parent = nullptr);
  void setLines(const std::vector<QString>& lines);
  // The report's lines as shown.
  QStringList lines() const;

  QPushButton* Button1;  // "Печать"
  QPushButton* Button2;  // "Выход"
  QTextEdit* mmo;
};

// One finding filter "Поиск по нарушениям": the section, group and finding
// lists over a chain.
class FindingFilterBox : public QWidget {
  Q_OBJECT
 public:
  FindingFilterBox(FindingFilterChain& chain, QWidget* parent = nullptr);
  // Rebuilds all three lists from the chain.
  void refresh();

  QComboBox* part;
  QComboBox* groups;
  QComboBox* result;

 private:
  FindingFilterChain& m_chain;
};

// What the report windows work with.
struct ReportContext {
  ConnectionSource workDatabase;
  app::IMessages& messages;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

class TFCompareTakt : public QDialog {
  Q_OBJECT
 public:
  TFCompareTakt(ReportContext context, const std::vector<FindingEntry>& entries, QWidget* parent = nullptr,
                ModalRunner runModal = execModal);
  // FormShow: the patient ids of the database, both filters at "все".
  void prepare();
  TForm11* report() const { return m_report; }

  QSpinBox* From;
  QSpinBox* ToN;
  std::array<QCheckBox*, 8> CGTaktika{};
  std::array<QCheckBox*, 6> CGCito{};
  FindingFilterBox* dynamicsFilter;  // cbResultPartDin, cbResultGroupsDin, cbResultDin
  FindingFilterBox* singleFilter;    // cbResultPart, cbResultGroups, cbResult
  QPushButton* RzButton2;            // "OK"
  QPushButton* RzButton1;            // "Отмена"

 private:
  void ok();
  ReportContext m_ctx;
  ModalRunner m_runModal;
  FindingFilterChain m_dynamics, m_single;
  TForm11* m_report = nullptr;
};

class TFDiffShowDoc : public QDialog {
  Q_OBJECT
 public:
  TFDiffShowDoc(ReportContext context, std::unique_ptr<DiffShowDocModel> model,
                const std::vector<FindingEntry>& entries, QWidget* parent = nullptr, ModalRunner runModal = execModal);
  // FormShow: the last processing and its ids; false when it cannot be read.
  bool prepare();
  TForm11* report() const { return m_report; }

  QLabel* LblLastObr;
  QSpinBox* RzNumericEdit1;
  QSpinBox* RzNumericEdit2;
  QButtonGroup* rgDoc;          // "Все", "Код текущей сильнее", "Код текущей слабее"
  QButtonGroup* RzRadioGroup1;  // "Динамика", "Отдельная ЭКГ"
  FindingFilterBox* filter;     // cbResultPart, cbResultGroups, cbResult
  QPushButton* RzButton1;       // "Продолжить"

 private:
  void proceed();
  ReportContext m_ctx;
  std::unique_ptr<DiffShowDocModel> m_model;
  ModalRunner m_runModal;
  FindingFilterChain m_chain;
  TForm11* m_report;
};

// The patients window's "Сравнение".
void showCompareTakt(app::WorkstationState& state, const std::vector<FindingEntry>& entries, QWidget* parent,
                     const ModalRunner& runModal = execModal);
// The patients window's "Сравнить с врачом" over the last batch result file
// (a name in the data folder; empty when none is known).
void showDiffShowDoc(app::WorkstationState& state, const std::vector<FindingEntry>& entries,
                     const std::string& lastRunFile, QWidget* parent, const ModalRunner& runModal = execModal);

}  // namespace talvesk::conclusionui
