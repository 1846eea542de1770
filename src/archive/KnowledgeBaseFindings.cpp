/*
 * Answers the findings menu's lookups from the referenced knowledge base, which must outlive this
 * object. Codes count from 1 and array positions from 0, so each lookup checks the range before
 * subtracting. Out-of-range codes give 0 or a default record, not an error.
 */
#include "archive/KnowledgeBaseFindings.h"

namespace talvesk::archive {

int KnowledgeBaseFindings::orderCode(int position) const {
  if (position < 1 || position > conclusion::kAnswerCapacity) return 0;
  return m_kb.order.order[static_cast<std::size_t>(position - 1)];
}

IFindingsKnowledge::Answer KnowledgeBaseFindings::answer(int code) const {
  Answer a;
  if (code < 1 || code > conclusion::kAnswerCapacity) return a;
  // Record i of the answer file is answer i; a short file lacks the rest.
  const auto i = static_cast<std::size_t>(code - 1);
  // The stored number must match as well; otherwise the text fields keep their defaults, while the
  // group is still filled in.
  if (i < m_kb.answers.size() && m_kb.answers[i].number == code) {
    const conclusion::AnswerRecord& r = m_kb.answers[i];
    a.name = QString::fromStdString(r.phrase);
    a.shortName = QString::fromStdString(r.shortName);
    a.kind = r.setMark;
    a.part = r.findingSection;
  }
  a.group = m_kb.order.answerGroup[i];
  return a;
}

IFindingsKnowledge::Group KnowledgeBaseFindings::group(int number) const {
  Group g;
  if (number < 1 || number > conclusion::kGroupCount) return g;
  const auto i = static_cast<std::size_t>(number - 1);
  g.name = QString::fromStdString(m_kb.order.groupNames[i]);
  g.members.assign(m_kb.order.groupMembers[i].begin(), m_kb.order.groupMembers[i].end());
  return g;
}

}  // namespace talvesk::archive
