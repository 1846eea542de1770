#pragma once
// The lead choice: twelve check boxes of the standard leads, "Выбрать все" and
// "Убрать все", one key per lead (1..9, A, B, C for V4..V6), and a one-lead
// mode in which a click on a lead is the choice. LeadsMaskModel holds the
// logic; LeadsMaskFrame shows it; LeadsDialog ("Выбор отведений") is the work
// place's dialog around the frame.

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "tracedraw/TraceTypes.h"

class QCheckBox;
class QPushButton;
class QAction;

namespace talvesk::app {
class IMessages;
}

namespace talvesk::trace {

class LeadsMaskModel {
 public:
  TLeadsMask Mask() const { return m_mask; }
  bool SingleLead() const { return m_single; }
  bool LeadsEnabled() const { return m_enabled; }
  bool selectButtonsEnabled() const { return !m_single; }

  void SetMask(TLeadsMask mask) { m_mask = mask; }
  // On: the mask keeps only its lowest standard lead (an empty mask stays empty).
  void SetSingleLead(bool on);
  void SetOnChoose(std::function<void()> f) { m_onChoose = std::move(f); }
  void SetLeadsEnabled(bool on) { m_enabled = on; }

  // A lead key or action (lead 1..12).
  void leadAction(int lead);
  // A click on check box `index` (0..11) that is now `checked`.
  void checkClicked(int index, bool checked);
  void selectAll() { SetMask(masks::kTwelve); }
  void deselectAll() { SetMask(0); }

  // The lead of a key: '1'..'9' leads 1..9, 'A', 'B', 'C' (either case) V4..V6.
  static std::optional<int> leadOfKey(char key);

 private:
  void chosen();
  TLeadsMask m_mask = 0;
  bool m_single = false, m_enabled = true;
  std::function<void()> m_onChoose;
};

// How the dialog's "Выбрать" ends: with the choice, with no choice (an empty
// mask confirmed), or not at all (the user went back to choose).
enum class LeadsDialogEnd { Ok, Cancel, StayOpen };
inline constexpr const char* kNoLeadQuestion = "Вы не выбрали ни одного отведения! Продолжить?";
// An empty mask asks kNoLeadQuestion through `messages` (choose among "OK"
// and "Отмена"): OK ends with Cancel, anything else keeps the dialog open.
LeadsDialogEnd endOfChoice(TLeadsMask mask, app::IMessages& messages);

class LeadsMaskFrame : public QWidget {
  Q_OBJECT
 public:
  explicit LeadsMaskFrame(QWidget* parent = nullptr);
  LeadsMaskModel& model() { return m_model; }
  void SetMask(TLeadsMask mask);
  void SetSingleLead(bool on);
  void SetLeadsEnabled(bool on);
  void UpdateChecks();
  QCheckBox* checkBox(int index) const { return m_checks[static_cast<std::size_t>(index)]; }
  QAction* leadAction(int lead) const { return m_actions[static_cast<std::size_t>(lead - 1)]; }
  QPushButton* selectAllButton() const { return m_selectAll; }
  QPushButton* deselectAllButton() const { return m_deselectAll; }

 signals:
  void chosen();

 private:
  LeadsMaskModel m_model;
  std::array<QCheckBox*, 12> m_checks{};
  std::array<QAction*, 12> m_actions{};
  QPushButton* m_selectAll = nullptr;
  QPushButton* m_deselectAll = nullptr;
};

class LeadsDialog : public QDialog {
  Q_OBJECT
 public:
  LeadsDialog(app::IMessages& messages, QWidget* parent = nullptr);
  LeadsMaskFrame* frame() const { return m_frame; }
  QPushButton* selectButton() const { return m_select; }
  void ok();

 private:
  app::IMessages& m_messages;
  LeadsMaskFrame* m_frame;
  QPushButton* m_select;
};

}  // namespace talvesk::trace
