// Saves registrations into a database one after another, each a patient, a
// study and two ECG rows in one transaction, and prints "saved <n>" after each
// commit. The storing tests kill it in the middle of the run.
//
//   talvesk_store_saver <database file> <count>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "StoreFixture.h"

int main(int argc, char** argv) {
  using namespace talvesk;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database file> <count>\n", argv[0]);
    return 2;
  }
  try {
    auto connection = test::openDatabase(QString::fromLocal8Bit(argv[1]));
    if (!connection) return 1;
    const int total = std::atoi(argv[2]);
    const store::StoreSettings settings = test::testSettings();
    TPacientInfo record;
    for (int n = 1; n <= total; ++n) {
      using namespace std::chrono;
      const auto when = test::at(2024, 3, 5) + seconds{10 * n};
      test::fillRecord(record, "ПЕТРОВ" + std::to_string(n) + " ПЁТР ПЕТРОВИЧ", year{1950} / 3 / 14, TSex::sMale,
                       when);
      const QDateTime qwhen = QDateTime(QDate(2024, 3, 5), QTime(10, 30)).addSecs(10 * n);
      const store::EcgRow ecgRows[] = {test::sampleEcgRow(qwhen), test::sampleEcgRow(qwhen)};
      QString error;
      if (!store::SaveRegistration(*connection, record, {}, settings,
                                   store::insertRowsForNewStudy(*connection, ecgRows), nullptr, nullptr, &error)) {
        std::fprintf(stderr, "save %d failed: %s\n", n, error.toUtf8().constData());
        return 1;
      }
      std::printf("saved %d\n", n);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
