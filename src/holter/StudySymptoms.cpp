#include "holter/StudySymptoms.h"

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::holter {

bool SaveStudySymptoms(db::Connection& work, int studyId, int anam1, int anam2, QString* error) {
  db::Query q(work, "UPDATE study SET anam1 = :a1, anam2 = :a2 WHERE id = :id");
  q.bind(QStringLiteral("a1"), anam1).bind(QStringLiteral("a2"), anam2).bind(QStringLiteral("id"), studyId);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

}  // namespace talvesk::holter
