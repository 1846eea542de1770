// The doctor's conclusion history: whatever the Decision column holds (a
// history document, a consultation answer, an older document or damage).
//
// Input: a 16-bit length and that many bytes of the new conclusion, then the
// column's value.
// Properties: loading gives the current edition's document; the edition menu
// stays bounded; adding an edition to the value as loaded either is refused
// or gives a history whose current document is the new conclusion, with every
// earlier edition (an older value as edition 1) readable as before; and the
// history written reads back as written: one more edition added to it is
// counted one higher, and keeps every edition it had.

#include <QDateTime>

#include "FuzzSupport.h"
#include "database/store/DecisionHistory.h"

using namespace talvesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string document = in.bytes(in.u16());
  const auto rest = in.rest();
  const std::string value(rest.begin(), rest.end());

  const store::LoadedDecision loaded = store::readDecisionValue(value);
  FUZZ_CHECK(loaded.history == value, "the value is kept as loaded");
  if (loaded.editions && *loaded.editions > 0)
    FUZZ_CHECK(loaded.document == store::decisionEdition(value, *loaded.editions), "the current edition is loaded");
  FUZZ_CHECK(store::decisionMenuItems(loaded.editions.value_or(0)).size() <= store::kMaxDecisionEditions + 1u,
             "the edition menu is bounded");

  const store::EditionStamp stamp{QStringLiteral("ГКБ №1"), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 9)),
                                  std::nullopt};
  std::string history, error;
  int editions = 0;
  if (!store::addDecisionEdition(loaded.history, document, stamp, &history, &editions, &error)) return 0;
  FUZZ_CHECK(editions >= 1 && editions <= store::kMaxDecisionEditions, "the count is bounded");
  const store::LoadedDecision after = store::readDecisionValue(history);
  FUZZ_CHECK(after.editions == editions, "the new count is read back");
  FUZZ_CHECK(after.document == document, "the new conclusion is the current edition");
  const bool isHistory = store::isXmlValue(value) && loaded.editions.has_value();
  if (value.empty()) {
    FUZZ_CHECK(editions == 1, "a first conclusion is edition 1");
  } else if (!isHistory) {
    FUZZ_CHECK(editions == 2 && store::decisionEdition(history, 1) == value, "the older value is edition 1");
  } else {
    for (int k = 1; k < editions; ++k)
      FUZZ_CHECK(store::decisionEdition(history, k) == store::decisionEdition(value, k),
                 "edition " + std::to_string(k) + " reads as before");
  }
  std::string next;
  int more = 0;
  if (!store::addDecisionEdition(history, "again", stamp, &next, &more, &error)) {
    FUZZ_CHECK(editions == store::kMaxDecisionEditions, "a written history takes a further edition: " + error);
    return 0;
  }
  FUZZ_CHECK(more == editions + 1, "the written count is read as written");
  FUZZ_CHECK(store::readDecisionValue(next).editions == more, "the count written again reads back");
  for (int k = 1; k <= editions; ++k)
    FUZZ_CHECK(store::decisionEdition(next, k) == store::decisionEdition(history, k),
               "edition " + std::to_string(k) + " survives a further edition");
  return 0;
}
