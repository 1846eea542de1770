#pragma once
// Two small batch operations: the sent mark of every study of a database set
// at once (all sent, or all to be sent again), and the domain lists of the
// consultation server's registered devices and experts.

#include "converter/ConverterRun.h"

namespace talvesk::converter {

// Operations 13 (sent = true) and 14: every study of the database of
// `folder` gets `send` 1 or 0.
RunResult setSentMarks(const QString& folder, bool sent, const ConverterSetup& setup, IConverterUi& ui);

// Operation 19: the domains ("/ROOT/Zone" of each Data.xml) of the
// sub-folders of `serverFolder`/Devices and /Experts, each list without
// duplicates and sorted, written as deviceZones.txt and expertZones.txt into
// the program folder (Windows-1251, lines ended by CR LF).
RunResult collectDomains(const QString& serverFolder, const ConverterSetup& setup, IConverterUi& ui);

}  // namespace talvesk::converter
