/*
 * Builds the findings menu and turns a clicked entry into a search condition. BuildResultMenu
 * creates records, each with a set of answer codes, and entries that refer to them by index.
 * ResultMenuClick follows that index back to the codes, so an entry has to be used with the menu
 * it was built in. Record 0 holds the empty set, which stands for no restriction.
 */
#include "archive/FindingsFilter.h"

#include <array>

namespace talvesk::archive {

// Accepts 1 to 7 and gives an empty string for other numbers. The menu itself asks for parts 1 to
// 6 only.
QString conclusionPartName(int part) {
  static const std::array<const char*, 7> names = {"Нарушения ритма",         "Нарушения проводимости",
                                                   "Инфаркты, рубцы",         "Нарушения реполяризации",
                                                   "Гипертрофии",             "Прочее",
                                                   "Улучшения"};
  return part >= 1 && part <= 7 ? QString::fromUtf8(names[static_cast<std::size_t>(part - 1)]) : QString();
}

namespace {

// These two captions also serve as keys: their entries have no record, and ResultMenuClick
// recognises them by comparing the text.
const QString kNorm = QStringLiteral("Норма");
const QString kRefused = QStringLiteral("Отказ");

FindingsMenuEntry entry(const QString& name, const QString& caption, int record, bool clickable) {
  return {name, caption, record, clickable, {}};
}

}  // namespace

// Each part is built in two passes. The first appends its records in the knowledge base's order,
// the second makes entries from them. The entries need final indexes, because the index is both
// their record and part of their object name.
FindingsMenu BuildResultMenu(const IFindingsKnowledge& kb) {
  FindingsMenu m;
  m.records.push_back({});
  m.top.push_back(entry(QStringLiteral("miPartAll"), QStringLiteral("все"), 0, true));
  // Shared by all parts, so a group appears once, in the part where one of its codes is met first.
  // Slot 0 is unused, as group numbers start at 1.
  std::array<bool, kAnswerGroups + 1> placed{};
  for (int k = 1; k <= 6; ++k) {
    // Kept as an index, not a reference, because the push_back calls below may move the records.
    const int partRecord = static_cast<int>(m.records.size());
    m.records.push_back({k, 0, 0, {}});
    const std::size_t firstOfPart = m.records.size();
    for (int j = 1; j <= kOrderPositions; ++j) {
      const int d = kb.orderCode(j);
      // The code sets have 256 bits, so a code above 255 would make bitset::set throw.
      if (d <= 0 || d > 255) continue;
      const auto a = kb.answer(d);
      if (a.part != k || a.kind == 2) continue;
      const int g = a.group;
      if (g == 0) {
        FindingsRecord r{k, 0, d, {}};
        r.codes.set(static_cast<std::size_t>(d));
        m.records.push_back(r);
        m.records[static_cast<std::size_t>(partRecord)].codes.set(static_cast<std::size_t>(d));
      } else if (g > 0 && g <= kAnswerGroups && !placed[static_cast<std::size_t>(g)]) {
        placed[static_cast<std::size_t>(g)] = true;
        const std::size_t groupIndex = m.records.size();
        m.records.push_back({k, g, 0, {}});
        for (int member : kb.group(g).members) {
          if (member <= 0 || member > 255) continue;
          m.records[static_cast<std::size_t>(partRecord)].codes.set(static_cast<std::size_t>(member));
          m.records[groupIndex].codes.set(static_cast<std::size_t>(member));
          FindingsRecord r{k, g, member, {}};
          r.codes.set(static_cast<std::size_t>(member));
          m.records.push_back(r);
        }
      }
    }
    FindingsMenuEntry part = entry(QStringLiteral("miPart%1").arg(k), conclusionPartName(k), partRecord, false);
    part.children.push_back(entry(QStringLiteral("miGroupsAll%1").arg(k), QStringLiteral("<все>"), partRecord, true));
    // A record with both group and code set is a member; it is skipped here and becomes a child of
    // its group in the inner loop.
    for (std::size_t i = firstOfPart; i < m.records.size(); ++i) {
      const FindingsRecord& r = m.records[i];
      const int pos = static_cast<int>(i);
      if (r.group == 0 && r.code != 0) {
        part.children.push_back(entry(QStringLiteral("miGroups%1").arg(pos), kb.answer(r.code).name, pos, true));
      } else if (r.group != 0 && r.code == 0) {
        FindingsMenuEntry g = entry(QStringLiteral("miGroups%1").arg(pos), kb.group(r.group).name, pos, false);
        g.children.push_back(entry(QStringLiteral("miResAll%1").arg(pos), QStringLiteral("<все>"), pos, true));
        for (std::size_t s = i + 1; s < m.records.size(); ++s) {
          const FindingsRecord& member = m.records[s];
          if (member.group != r.group || member.code == 0) continue;
          const auto a = kb.answer(member.code);
          const QString caption = a.shortName.isEmpty() ? a.name : a.name + QStringLiteral(" (") + a.shortName + ")";
          g.children.push_back(entry(QStringLiteral("miRes%1").arg(s), caption, static_cast<int>(s), true));
        }
        part.children.push_back(std::move(g));
      }
    }
    // Both entries carry record -1 and the same object name, so their captions are all that tells
    // them apart.
    if (k == 6) {
      const QString name = QStringLiteral("miGroups%1").arg(m.records.size());
      part.children.push_back(entry(name, kNorm, -1, true));
      part.children.push_back(entry(name, kRefused, -1, true));
    }
    m.top.push_back(std::move(part));
  }
  return m;
}

// Record -1 or an index out of range leaves the code set empty. The label is then "Все" unless the
// caption is one of the two special ones. One code gives the entry's own caption, several give the
// parent's.
FindingsChoice ResultMenuClick(const FindingsMenu& menu, const FindingsMenuEntry& e, const QString& parentCaption) {
  FindingsChoice c;
  if (e.record >= 0 && e.record < static_cast<int>(menu.records.size()))
    c.codes = menu.records[static_cast<std::size_t>(e.record)].codes;
  const std::size_t count = c.codes.count();
  if (e.caption == kNorm || e.caption == kRefused)
    c.label = e.caption;
  else
    c.label = count == 0 ? QStringLiteral("Все") : count == 1 ? e.caption : parentCaption;
  for (int code = 1; code <= kOrderPositions; ++code)
    if (c.codes.test(static_cast<std::size_t>(code))) c.condition.ResultFilterCodes.push_back(code);
  // The loop runs upwards, so back() is the highest code: codes 12 and 30 give the list {12, 30}
  // and group 30.
  c.condition.ResultFilterGroup = c.condition.ResultFilterCodes.empty() ? 0 : c.condition.ResultFilterCodes.back();
  c.condition.ResultFilterItem = 0;
  // The two special entries replace the list built above, while c.codes stays empty for them.
  if (c.label == kNorm) {
    c.condition.ResultFilterCodes = {41, 0};
    c.condition.ResultFilterGroup = 41;
  } else if (c.label == kRefused) {
    c.condition.ResultFilterCodes = {0};
    c.condition.ResultFilterGroup = 0;
  }
  return c;
}

// The pointer leads into menu.top and holds only while that vector is unchanged.
const FindingsMenuEntry* resetEntry(const FindingsMenu& menu) {
  for (const auto& e : menu.top)
    if (e.objectName.compare(QStringLiteral("miPartAll"), Qt::CaseInsensitive) == 0) return &e;
  return nullptr;
}

}  // namespace talvesk::archive
