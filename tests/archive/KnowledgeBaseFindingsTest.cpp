/*
 * Checks how the answers of a conclusion knowledge base become a menu of findings, and how a click
 * in that menu becomes a filter condition. The first two tests share one base loaded from disk;
 * the third fills a small base by hand so that the grouping can be set exactly. Both menu tests
 * follow the same path: base, KnowledgeBaseFindings, BuildResultMenu, and then a look at the
 * entries. Codes, order positions and groups count from one, while the arrays of the base count
 * from zero.
 */
#include <gtest/gtest.h>

#include <set>

#include "archive/KnowledgeBaseFindings.h"

namespace talvesk::archive {
namespace {

// The static local is loaded on the first call and then reused, so the files are read once per
// run. It is handed out as const because two tests depend on the same object.
const conclusion::KnowledgeBase& builtBase() {
  static const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(TALVESK_US_DIR);
  return kb;
}

// Searches one level only, not the grandchildren. The pointer refers into the parent's own list,
// so it is valid only while the menu lives and is not changed.
const FindingsMenuEntry* child(const FindingsMenuEntry& parent, const QString& caption) {
  for (const auto& e : parent.children)
    if (e.caption == caption) return &e;
  return nullptr;
}

TEST(KnowledgeBaseFindingsTest, AnswersOfTheBuiltBase) {
  ASSERT_TRUE(builtBase().complete());
  const KnowledgeBaseFindings kb(builtBase());
  const auto sinus = kb.answer(4);
  EXPECT_EQ(sinus.name, QStringLiteral("Синусовый ритм"));
  EXPECT_EQ(sinus.shortName, QStringLiteral("Синус.ритм"));
  EXPECT_EQ(sinus.part, 1);
  EXPECT_EQ(sinus.kind, 0);
  EXPECT_EQ(sinus.group, 0);
  EXPECT_EQ(kb.answer(28).kind, 2);  // the comparison's paced-rate line
  EXPECT_EQ(kb.answer(98).part, 3);
  EXPECT_EQ(kb.orderCode(1), 50);  // the paced rhythm leads the writing order
  EXPECT_EQ(kb.orderCode(0), 0);
  // Position 0 lies before the first place and 116 is outside the filled order; both give code 0,
  // which callers use as the end mark.
  EXPECT_EQ(kb.orderCode(116), 0);
  EXPECT_EQ(kb.answer(0).name, QString());
  EXPECT_EQ(kb.answer(116).part, 0);
}

// Every statement the conclusion can write is offered once, under a part,
// and a part's "<все>" selects exactly its statements.
TEST(KnowledgeBaseFindingsTest, TheMenuOffersEveryWrittenStatementOnce) {
  const KnowledgeBaseFindings kb(builtBase());
  const FindingsMenu menu = BuildResultMenu(kb);
  ASSERT_EQ(menu.top.size(), 7u);
  // A multiset keeps duplicates, so a statement offered under two parts makes the comparison below
  // fail. A plain set would hide it.
  std::multiset<int> offered;
  for (const auto& r : menu.records)
    if (r.code != 0) offered.insert(r.code);
  std::multiset<int> written;
  // The walk ends at the first position without a code, so a base that leaves places unused at the
  // end is still handled. Kind 2 answers, such as code 28 above, are not expected in the menu.
  for (int j = 1; j <= kOrderPositions && kb.orderCode(j) > 0; ++j)
    if (kb.answer(kb.orderCode(j)).kind != 2) written.insert(kb.orderCode(j));
  // Without this check two empty sets would compare equal and the test would prove nothing.
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(offered, written);

  const FindingsMenuEntry& rhythm = menu.top[1];
  EXPECT_EQ(rhythm.caption, QStringLiteral("Нарушения ритма"));
  ASSERT_GE(rhythm.children.size(), 3u);
  EXPECT_EQ(rhythm.children[0].caption, QStringLiteral("<все>"));
  EXPECT_EQ(rhythm.children[1].caption, QStringLiteral("Ритм электрокардиостимулятора"));  // first in the writing order
  EXPECT_EQ(rhythm.children[2].caption, QStringLiteral("Фибрилляция предсердий"));
  const FindingsMenuEntry* sinus = child(rhythm, QStringLiteral("Синусовый ритм"));
  ASSERT_NE(sinus, nullptr);
  const FindingsChoice one = ResultMenuClick(menu, *sinus, rhythm.caption);
  EXPECT_EQ(one.label, QStringLiteral("Синусовый ритм"));
  EXPECT_EQ(one.condition.ResultFilterCodes, std::vector<int>{4});

  const FindingsMenuEntry& repolarisation = menu.top[4];
  const FindingsChoice all = ResultMenuClick(menu, repolarisation.children[0], repolarisation.caption);
  EXPECT_EQ(all.label, QStringLiteral("Нарушения реполяризации"));
  EXPECT_EQ(all.condition.ResultFilterCodes, (std::vector<int>{39, 42, 52, 78, 97}));
  EXPECT_EQ(all.condition.ResultFilterGroup, 97);
  EXPECT_NE(child(menu.top[6], QStringLiteral("Норма")), nullptr);
}

// The answer groups of the writing-order file: a group's members sit under it
// in the part that reaches the group first.
TEST(KnowledgeBaseFindingsTest, GroupsComeFromTheWritingOrderFile) {
  conclusion::KnowledgeBase base;
  base.answers.resize(20);
  // Code i lives at index i - 1, so code 12 is element 11.
  for (int i = 1; i <= 20; ++i) base.answers[static_cast<std::size_t>(i - 1)].number = static_cast<conclusion::i16>(i);
  auto answer = [&base](int code, const char* phrase, const char* shortName, int part, int group) {
    auto& a = base.answers[static_cast<std::size_t>(code - 1)];
    a.phrase = phrase;
    a.shortName = shortName;
    a.findingSection = static_cast<conclusion::i16>(part);
    base.order.answerGroup[static_cast<std::size_t>(code - 1)] = static_cast<conclusion::i16>(group);
  };
  answer(12, "Экстрасистолия", "ЭС", 1, 3);
  answer(14, "Бигеминия", "", 6, 3);
  answer(15, "Тригеминия", "", 1, 0);
  // Code 14 of part 6 comes first in the writing order, yet the group must appear under part 1.
  // The parts are therefore gone through in their own order, and part 1 reaches group 3 through
  // code 12.
  base.order.order[0] = 14;
  base.order.order[1] = 12;
  base.order.order[2] = 15;
  base.order.groupNames[2] = "Экстрасистолы";
  base.order.groupMembers[2] = {12, 14, 0, 0, 0, 0, 0, 0};

  const KnowledgeBaseFindings kb(base);
  EXPECT_EQ(kb.group(3).name, QStringLiteral("Экстрасистолы"));
  EXPECT_EQ(kb.group(3).members, (std::vector<int>{12, 14, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(kb.group(46).members.empty());
  const FindingsMenu menu = BuildResultMenu(kb);
  const FindingsMenuEntry* group = child(menu.top[1], QStringLiteral("Экстрасистолы"));
  ASSERT_NE(group, nullptr);
  // One entry stands ahead of the two members. The members follow the group's own list, 12 then
  // 14, and not the writing order, 14 then 12.
  ASSERT_EQ(group->children.size(), 3u);
  EXPECT_EQ(group->children[1].caption, QStringLiteral("Экстрасистолия (ЭС)"));
  // An empty short name adds no brackets to the caption.
  EXPECT_EQ(group->children[2].caption, QStringLiteral("Бигеминия"));
  EXPECT_EQ(child(menu.top[6], QStringLiteral("Экстрасистолы")), nullptr);
}

}  // namespace
}  // namespace talvesk::archive
