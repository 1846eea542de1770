/*
 * Keeps a lead choice as a bit mask and shows it as twelve check boxes with a key for each. Clicks
 * and keys go to the model first, then UpdateChecks copies the mask back to the boxes, so the
 * model is the one source of the state. In one-lead mode the frame then emits chosen, which the
 * dialog handles just like its select button: both end in ok(), where an empty mask needs a
 * confirmation.
 */
#include "workplace/trace/LeadsMask.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/AppMessages.h"

namespace talvesk::trace {

// Bits outside the twelve standard leads are ignored when the lowest is sought: leads 3 and 7
// leave lead 3. Turning the mode off does not bring the dropped leads back, and neither direction
// calls the choice callback.
void LeadsMaskModel::SetSingleLead(bool on) {
  m_single = on;
  if (on) {
    const int lowest = lowestLead(static_cast<TLeadsMask>(m_mask & masks::kTwelve));
    if (lowest != 0) m_mask = leadBit(lowest);
  }
}

// With several leads allowed, a click is only a step of the choice, so nothing is reported.
void LeadsMaskModel::chosen() {
  if (m_single && m_onChoose) m_onChoose();
}

// A key carries no checked state, so it toggles its lead by XOR. In one-lead mode the same key
// twice keeps the lead and reports the choice again.
void LeadsMaskModel::leadAction(int lead) {
  if (!m_enabled || lead < 1 || lead > 12) return;
  m_mask = m_single ? leadBit(lead) : static_cast<TLeadsMask>(m_mask ^ leadBit(lead));
  chosen();
}

// In one-lead mode `checked` is ignored: a click that unticks the chosen box still selects that
// lead, and the frame's UpdateChecks ticks the box again.
void LeadsMaskModel::checkClicked(int index, bool checked) {
  if (!m_enabled || index < 0 || index > 11) return;
  const int lead = index + 1;
  if (m_single) m_mask = leadBit(lead);
  else m_mask = checked ? static_cast<TLeadsMask>(m_mask | leadBit(lead)) : static_cast<TLeadsMask>(m_mask & ~leadBit(lead));
  chosen();
}

std::optional<int> LeadsMaskModel::leadOfKey(char key) {
  if (key >= '1' && key <= '9') return key - '0';
  if (key >= 'a' && key <= 'c') return 10 + (key - 'a');
  if (key >= 'A' && key <= 'C') return 10 + (key - 'A');
  return std::nullopt;
}

// The answer is an index into the two captions, so 0 is "OK". No answer at all counts as going
// back to the choice.
LeadsDialogEnd endOfChoice(TLeadsMask mask, app::IMessages& messages) {
  if (mask != 0) return LeadsDialogEnd::Ok;
  const auto answer = messages.ask(kNoLeadQuestion, {"OK", "Отмена"});
  return answer && *answer == 0 ? LeadsDialogEnd::Cancel : LeadsDialogEnd::StayOpen;
}

// ---- frame ----

LeadsMaskFrame::LeadsMaskFrame(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  m_deselectAll = new QPushButton(QStringLiteral("Убрать все"), this);
  m_selectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
  buttons->addWidget(m_deselectAll);
  buttons->addStretch();
  buttons->addWidget(m_selectAll);
  layout->addLayout(buttons);
  auto* grid = new QGridLayout;
  QFont font(QStringLiteral("Courier New"));
  font.setBold(true);
  static constexpr const char* kCaptions[12] = {"1. I",   "2. II",  "3. III", "4. AVR", "5. AVL", "6. AVF",
                                                "7. V1",  "8. V2",  "9. V3",  "a. V4",  "b. V5",  "c. V6"};
  static constexpr const char* kKeys = "123456789ABC";
  for (int i = 0; i < 12; ++i) {
    const auto name = standardLeadName(i + 1);
    // The length is passed along, so the name need not end in a zero byte.
    auto* box = new QCheckBox(QString::fromUtf8(name.data(), static_cast<int>(name.size())), this);
    box->setFont(font);
    // Four boxes a row: i = 6, which is lead 7, lands in row 1, column 2.
    grid->addWidget(box, i / 4, i % 4);
    m_checks[static_cast<std::size_t>(i)] = box;
    // clicked comes only from the user, not from setChecked, so UpdateChecks cannot start this
    // handler again. The boxes are refreshed before chosen goes out, so its receivers see the
    // final state.
    connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
      m_model.checkClicked(i, checked);
      UpdateChecks();
      if (m_model.SingleLead()) emit chosen();
    });
    auto* action = new QAction(QString::fromUtf8(kCaptions[i]), this);
    action->setShortcut(QKeySequence(QString(QChar(kKeys[i]))));
    // The lead keys work only while the focus is in the frame or one of its children, which leaves
    // digits and letters free elsewhere in the window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    m_actions[static_cast<std::size_t>(i)] = action;
    connect(action, &QAction::triggered, this, [this, i] {
      m_model.leadAction(i + 1);
      UpdateChecks();
      if (m_model.SingleLead()) emit chosen();
    });
  }
  layout->addLayout(grid);
  connect(m_selectAll, &QPushButton::clicked, this, [this] { SetMask(masks::kTwelve); });
  connect(m_deselectAll, &QPushButton::clicked, this, [this] { SetMask(0); });
}

void LeadsMaskFrame::SetMask(TLeadsMask mask) {
  m_model.SetMask(mask);
  UpdateChecks();
}

void LeadsMaskFrame::SetSingleLead(bool on) {
  m_model.SetSingleLead(on);
  // Both buttons set masks that are not a single lead, so they are off in one-lead mode.
  m_selectAll->setEnabled(!on);
  m_deselectAll->setEnabled(!on);
  UpdateChecks();
}

// The handlers emit chosen in one-lead mode without asking whether the model took the input, so
// boxes and actions must be disabled along with the model.
void LeadsMaskFrame::SetLeadsEnabled(bool on) {
  m_model.SetLeadsEnabled(on);
  for (auto* b : m_checks) b->setEnabled(on);
  for (auto* a : m_actions) a->setEnabled(on);
}

void LeadsMaskFrame::UpdateChecks() {
  for (int i = 0; i < 12; ++i) {
    // setChecked emits toggled when the state changes; the blocker keeps a refresh from looking
    // like a change to listeners.
    const QSignalBlocker block(m_checks[static_cast<std::size_t>(i)]);
    m_checks[static_cast<std::size_t>(i)]->setChecked(hasLead(m_model.Mask(), i + 1));
  }
}

// ---- dialog ----

LeadsDialog::LeadsDialog(app::IMessages& messages, QWidget* parent) : QDialog(parent, Qt::Tool), m_messages(messages) {
  setWindowTitle(QStringLiteral("Выбор отведений"));
  auto* layout = new QVBoxLayout(this);
  m_frame = new LeadsMaskFrame(this);
  layout->addWidget(m_frame);
  auto* row = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  m_select = new QPushButton(QStringLiteral("Выбрать"), this);
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  m_select->setDefault(true);
  row->addWidget(cancel);
  row->addStretch();
  row->addWidget(m_select);
  layout->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_select, &QPushButton::clicked, this, &LeadsDialog::ok);
  // In one-lead mode a click on a lead thus closes the dialog without the select button.
  connect(m_frame, &LeadsMaskFrame::chosen, this, &LeadsDialog::ok);
  resize(315, 151);
}

// The mask is not returned here; after an accept the caller reads it from the frame's model.
void LeadsDialog::ok() {
  switch (endOfChoice(m_frame->model().Mask(), m_messages)) {
    case LeadsDialogEnd::Ok: accept(); break;
    case LeadsDialogEnd::Cancel: reject(); break;
    case LeadsDialogEnd::StayOpen: break;
  }
}

}  // namespace talvesk::trace
