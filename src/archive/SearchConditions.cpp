/*
 * Normalises what the condition controls hold and sorts it into values the list query can test.
 * The functions share no state and do not call each other. An id or year of -1 means that the
 * condition is not set.
 */
#include "archive/SearchConditions.h"

#include "core/PacientInfo.h"

namespace talvesk::archive {

int SetSearchFilter(SearchConditions& s, const TFilter& f) {
  s.filter = f;
  s.filter.Name = f.Name.trimmed().toUpper();
  const TFilter& t = s.filter;
  const FindingsCondition& r = s.findings;
  const bool some = t.OtdelId != -1 || t.AreaId != -1 || t.DoctorId != -1 || t.BirthYear != -1 || t.Gender != -1 ||
                    t.StartOn != 0 || t.EndOn != 0 || r.ResultFilterGroup != 0 || r.ResultFilterItem != 0 ||
                    !s.CardFilter.isEmpty() || s.Talvesk3Only ||
                    (r.ResultFilterGroup == 0 && !r.ResultFilterCodes.empty());
  if (some) return 1;
  return t.Name.isEmpty() ? 0 : 3;
}

BirthYearInput parseBirthYear(const QString& text, int currentYear) {
  BirthYearInput in;
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    in.year = -1;
    return in;
  }
  bool ok = false;
  int v = t.toInt(&ok);
  if (!ok) {
    in.error = QStringLiteral("Должно быть число!");
    return in;
  }
  // The century rule runs before the range check, so a typed 85 is judged by its full year, while
  // a negative number skips the rule and gets the warning.
  if (v >= 0 && v < 100) v = TPacientInfo::twoDigitCentury(v, currentYear);
  if (v < 1880 || v > 2100) {
    in.warning = QStringLiteral("Задан некорректный год рождения");
    return in;
  }
  in.year = v;
  return in;
}

int referenceId(int entryIndex, const QString& shownText, const QString& entryText, int entryId) {
  int id = 0;
  if (entryIndex != 0) id = shownText != entryText ? -2 : entryId;
  // This test overrides the id found above: a cleared text gives -1 even when a real entry is
  // still chosen.
  if (shownText.isEmpty()) return -1;
  if (shownText != entryText) return -2;
  return id;
}

}  // namespace talvesk::archive
