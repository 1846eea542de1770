/*
 * Maps a tag from 1 to 6 to an analysis dump with its caption, and formats the captions that
 * identify a record. Both tag functions go through tableOf, so they accept the same tags.
 */
#include "workplace/DebugTables.h"

#include "core/PacientInfo.h"

namespace talvesk::workplace {

namespace {

struct TableKind {
  const char* caption;
  analysis::TextLines (*dump)(const analysis::WorkArea&);
};
// The row's position is the tag less one, so reordering rows changes what each tag shows.
const TableKind kTables[] = {
    {" Таблица фильтрации ", analysis::DumpRhythmTables},
    {" Углы изолинии ", analysis::DumpCycleUiz},
    {" Отказы распознавания ", analysis::DumpCycleClasses},
    {" Результаты распознавания (Pa_) ", analysis::DumpReferencePoints},
    {" Таблица зубцов Р ", analysis::DumpLeadParams},
    {" Таблица блокированных Р ", analysis::DumpPAmplitudes},
};

// The bound 6 is the row count of kTables and must change with it; tag 0 or 7 gives null.
const TableKind* tableOf(int tag) { return tag >= 1 && tag <= 6 ? &kTables[tag - 1] : nullptr; }

}  // namespace

std::string debugTableCaption(int tag) {
  const TableKind* t = tableOf(tag);
  return t ? t->caption : "";
}

std::optional<DebugTable> debugTable(int tag, const analysis::WorkArea& wa) {
  const TableKind* t = tableOf(tag);
  if (!t) return std::nullopt;
  return DebugTable{t->caption, t->dump(wa)};
}

analysis::RecordCaption recordCaption(const TPacientInfo& r) {
  return {static_cast<std::int32_t>(r.PacientNum), r.FIO(), r.BirthYear(), r.SexS()};
}

std::string paramTableCaption(const TPacientInfo& r) {
  return "Таблица параметров   " + std::to_string(r.PacientNum) + "  " + r.FIO() + "  " + std::to_string(r.BirthYear()) +
         "  " + r.SexS();
}

}  // namespace talvesk::workplace
