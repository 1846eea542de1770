#pragma once
// The symptoms of a study: anam1 and anam2 of its row, symptom numbers 1..4
// of the symptoms list (0 none).

#include <QString>

namespace talvesk::db {
class Connection;
}

namespace talvesk::holter {

bool SaveStudySymptoms(db::Connection& work, int studyId, int anam1, int anam2, QString* error);

}  // namespace talvesk::holter
