#pragma once
// The statements of the study list: one for each list source, put together
// only from the program's own text; every value a user typed travels as a
// named parameter.

#include <QString>
#include <QVariant>

#include <map>

#include "archive/SearchConditions.h"

namespace talvesk::archive {

struct ListQuery {
  QString text;                       // trusted statement text
  std::map<QString, QVariant> params; // named parameters
};

// The condition on the ten conclusion codes, joined with "and" to the
// others; empty when there is none. Adds its parameters.
QString findingsCondition(const FindingsCondition& f, const QString& alias, std::map<QString, QVariant>& params);

// Mode 1: the search conditions.
ListQuery conditionsQuery(const SearchConditions& s);
// Mode 0 with empty records hidden: every study, only the consultation condition.
ListQuery allStudiesQuery(const SearchConditions& s);
// Mode 3: the studies of one patient, newest first.
ListQuery patientQuery(const SearchConditions& s, int pacientId);
// Mode 4: every study of the patients with at least `n` studies.
ListQuery atLeastQuery(int n, const FindingsCondition& f);
// Generator mode: the studies whose ids lie in [first, last].
ListQuery idRangeQuery(int first, int last);
// The comparison chooser: the other studies of the patient of `studyId` made
// before it, without refused ones and without `excludedId`.
ListQuery dynamicsQuery(int studyId, int excludedId);

}  // namespace talvesk::archive
