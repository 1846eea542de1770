#pragma once
// The analysis tables of the work place's debug menu, for inspecting a
// measurement: each menu item's tag (1..6) names one dump of the work area
// the last analysis left, with the caption its window takes.

#include <optional>
#include <string>

#include "analysis/Dumps.h"

namespace talvesk {
class TPacientInfo;
}

namespace talvesk::workplace {

struct DebugTable {
  std::string caption;
  analysis::TextLines lines;
};
// The caption of table `tag`: " Таблица фильтрации " for 1 ... " Таблица
// блокированных Р " for 6; empty for another tag.
std::string debugTableCaption(int tag);
// Nothing for a tag outside 1..6 (the window then shows an empty memo).
std::optional<DebugTable> debugTable(int tag, const analysis::WorkArea& wa);

// Who the parameter table is about, and its window caption:
// "Таблица параметров   " followed by number, name, birth year and sex, two blanks apart.
analysis::RecordCaption recordCaption(const TPacientInfo& r);
std::string paramTableCaption(const TPacientInfo& r);

}  // namespace talvesk::workplace
