#pragma once
// Result documents the hospital system's service did not take are kept in a
// list, Parus/unsent.lst below the program folder (one path a line), and sent
// again before the next document goes: a service that was down for a while
// still receives every result, each in the state its file has then.

#include <filesystem>

#include "exchange/AdapterSoap.h"

namespace talvesk::exchange {

// Adds `document` to the list unless it is there already; false with the
// reason when the list cannot be written.
bool rememberUnsentDocument(const std::filesystem::path& programDir, const std::filesystem::path& document,
                            std::string* error = nullptr);
// The listed documents, in the order they failed.
std::vector<std::filesystem::path> unsentDocuments(const std::filesystem::path& programDir);

struct RetryOutcome {
  int sent = 0;
  int left = 0;  // still listed: the service refused them again
};
// Sends every listed document; those taken and those whose file is gone leave
// the list. Stops at the first refusal (the service is still down, and each
// try may wait out the time-out), keeping the rest and that one, now last.
RetryOutcome RetryUnsentDocuments(const std::filesystem::path& programDir, const HospitalServiceSettings& settings);

// SendCDAToAdapter, after the documents left from earlier; a document that is
// refused now joins the list.
bool SendCDAToAdapterKeepingUnsent(const std::filesystem::path& programDir, const std::filesystem::path& document,
                                   const HospitalServiceSettings& settings, QString* error = nullptr);

}  // namespace talvesk::exchange
