#pragma once
// Helpers of the storing tests on top of those of the database tests: records
// of test patients, a fixed clock and a main ECG row.

#include <QDateTime>

#include <chrono>
#include <string_view>

#include "DatabaseTestSupport.h"
#include "core/PacientInfo.h"
#include "database/store/PatientStore.h"
#include "database/store/StoreContext.h"

namespace talvesk::test {

// The first column of the first row as a number.
int count(db::Connection& c, db::SqlText sql, const Values& params = {});

std::chrono::local_seconds at(int y, int mo, int d, int h = 10, int mi = 30, int s = 0);

// A record of one registration: full name, birth date (day and month 1 for a
// birth year alone), gender and input time.
void fillRecord(TPacientInfo& r, std::string_view fio, std::chrono::year_month_day birth, TSex sex,
                std::chrono::local_seconds input);

// Settings with the clock fixed on 05.03.2024 12:00:00.
store::StoreSettings testSettings();

// The main ECG row of a registration: 10 s of a small sine in every lead.
store::EcgRow sampleEcgRow(const QDateTime& when);

}  // namespace talvesk::test
