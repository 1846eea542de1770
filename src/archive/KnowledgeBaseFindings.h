#pragma once
// The findings menu's view of the conclusion engine's knowledge base: the
// writing order, and per answer its phrase, short name, set mark (the serial
// set's answers are never searched for), finding section and answer group.

#include "archive/FindingsFilter.h"
#include "conclusion/KnowledgeBase.h"

namespace talvesk::archive {

class KnowledgeBaseFindings : public IFindingsKnowledge {
 public:
  // Reads `kb` while the menu is built; it is not kept afterwards.
  explicit KnowledgeBaseFindings(const conclusion::KnowledgeBase& kb) : m_kb(kb) {}

  int orderCode(int position) const override;
  Answer answer(int code) const override;
  Group group(int number) const override;

 private:
  const conclusion::KnowledgeBase& m_kb;
};

}  // namespace talvesk::archive
