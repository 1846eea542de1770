#pragma once
// The widgets of the doctor's small windows on a study: the doctor codes
// TFDocCode, the urgent-case comment TFComment and the viewer TFDocDecision
// of the comparison ECG's doctor's conclusion, with the entries the work
// place and the consultation sending call. The decisions live in
// DoctorWindows.h; the widgets show them and hand every action on.

#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QTextEdit>

#include "conclusion/ui/ConclusionWindows.h"
#include "conclusion/ui/DecisionDocument.h"
#include "conclusion/ui/DoctorWindows.h"

namespace talvesk::conclusionui {

// What the windows on a study work with.
struct StudyWindowContext {
  TPacientInfo& record;  // the current record
  ConnectionSource workDatabase;
  app::IMessages& messages;
};

class TFDocCode : public QDialog {
  Q_OBJECT
 public:
  explicit TFDocCode(StudyWindowContext context, QWidget* parent = nullptr);
  // FormShow: the entries of the record's codes; the window at the right edge
  // of the screen, its bottom just above the work place's conclusion tabs.
  void prepare(int conclusionTabsHeight);

  QButtonGroup* RzRadioGroup1;  // six swatch entries, ids 0..5
  QButtonGroup* RzRadioGroup2;  // six tactic texts and "не определен", ids 0..6
  QPushButton* Button1;         // "OK"
  QPushButton* Button2;         // "Отмена"

 private:
  void ok();
  StudyWindowContext m_ctx;
};

class TFComment : public QDialog {
  Q_OBJECT
 public:
  TFComment(StudyWindowContext context, app::DoctorChoice& doctors, QWidget* parent = nullptr);
  // FormShow: an empty editor on the views' background.
  void prepare(int backgroundColour);

  QPushButton* RzBitBtnAlign2;  // "Сброс"
  QPushButton* BtnSave;
  QPushButton* BtnClose;
  QTextEdit* rvDoctorDecision;

 private:
  void save();
  StudyWindowContext m_ctx;
  app::DoctorChoice& m_doctors;
};

class TFDocDecision : public QDialog {
  Q_OBJECT
 public:
  explicit TFDocDecision(QWidget* parent = nullptr);
  // FormShow: the stored conclusion, read-only, in the work place's style sheet.
  void prepare(const std::string& conclusion, const StyleSheetSpec& sheet);

  QPushButton* BtnClose;
  QTextEdit* rvDoctorDecision;
};

// The work place's "doctor codes" of the current record; true when stored.
bool editDoctorCodes(app::WorkstationState& state, int conclusionTabsHeight, QWidget* parent,
                     const ModalRunner& runModal = execModal);
// The urgent-case comment of the current record (the consultation sending's
// urgent priority); true when saved.
bool editCitoComment(app::WorkstationState& state, QWidget* parent, const ModalRunner& runModal = execModal);
// A double click on a trace view of the work place: on its comparison view
// in a comparison display mode, the comparison ECG's doctor's conclusion.
void showComparisonDecision(app::WorkstationState& state, bool comparisonView, int displayMode, QWidget* parent,
                            const ModalRunner& runModal = execModal);

}  // namespace talvesk::conclusionui
