#pragma once
// The findings filter of the archive: a menu of the conclusion's six parts,
// their answer groups and answers, built once from the knowledge base, and
// what a click on an entry makes of the findings condition of the list.
// The menu is plain data here; the window turns it into a popup menu.

#include <QString>

#include <bitset>
#include <vector>

#include "archive/SearchConditions.h"

namespace talvesk::archive {

// The lookups of the conclusion engine's knowledge base the menu needs.
class IFindingsKnowledge {
 public:
  virtual ~IFindingsKnowledge() = default;
  // Answer code at order position 1..115 (0 = none).
  virtual int orderCode(int position) const = 0;
  struct Answer {
    QString name;
    QString shortName;
    int kind = 0;   // 2: never offered for a search
    int part = 0;   // 1..7
    int group = 0;  // 1..45, 0 none
  };
  virtual Answer answer(int code) const = 0;
  struct Group {
    QString name;
    std::vector<int> members;  // up to eight codes, 0 = empty slot
  };
  virtual Group group(int number) const = 0;
};

inline constexpr int kOrderPositions = 115;
inline constexpr int kAnswerGroups = 45;
QString conclusionPartName(int part);  // 1..7

struct FindingsRecord {
  int part = 0;
  int group = 0;
  int code = 0;
  std::bitset<256> codes;
};

struct FindingsMenuEntry {
  QString objectName;
  QString caption;
  int record = -1;         // index into FindingsMenu::records, -1 none
  bool clickable = false;
  std::vector<FindingsMenuEntry> children;
};

struct FindingsMenu {
  std::vector<FindingsRecord> records;
  std::vector<FindingsMenuEntry> top;  // "все", then the six parts
};

FindingsMenu BuildResultMenu(const IFindingsKnowledge& kb);

// What a click on an entry gives: the label and the condition.
struct FindingsChoice {
  QString label;
  FindingsCondition condition;
  std::bitset<256> codes;  // handed to the catalogue
};
// `parentCaption` is the caption of the entry's parent (the part or group).
FindingsChoice ResultMenuClick(const FindingsMenu& menu, const FindingsMenuEntry& entry, const QString& parentCaption);

// The "все" entry among the top entries (name compared without regard to case), or null.
const FindingsMenuEntry* resetEntry(const FindingsMenu& menu);

}  // namespace talvesk::archive
