#pragma once
// The record's own storage steps that need no database: packing its samples
// into the ten fixed areas of PackedLeads, taking a cardiograph's record
// image, and removing its temporary file.

#include <cstdint>
#include <span>
#include <string>

#include "core/PacientInfo.h"

namespace talvesk::store {

// Samples per lead that one packed area holds (313 sign bytes and 2,500
// magnitude bytes fill its 2,813 bytes).
inline constexpr int kPackedAreaSamples = 2500;

// Packs leads I, II, V1..V6, aVR and aVF of MainSamples into the ten areas of
// PackedLeads (area k at k x 2,813 bytes, k from 0), each from a running value
// of 0, so the first step is the first sample clamped to 255. Bytes of an area
// beyond the packed samples are zero. A recording longer than an area holds is
// packed up to its first 2,500 samples per lead and the result is false with
// the reason.
bool PackECG(TPacientInfo& record, std::string* error = nullptr);

// Takes a cardiograph window's 379,262-byte record image: the area from
// WorkSamplesCopy on, the recorded lead count into LeadList[0], the source
// device into LeadList[15], the samples into MainSamples and WorkSamples, and
// the envelope computed again. An image of another size changes nothing; the
// result is then false with the reason, as it is when the envelope cannot
// take every sample.
bool LoadRecordImage(TPacientInfo& record, std::span<const std::uint8_t> image, std::string* error = nullptr);

// Removes "d<PacientNum>.dta" of the record folder when it exists and empties
// the current conclusion document. False with the reason when the file stays.
bool DeleteTempFile(TPacientInfo& record, std::string* error = nullptr);

}  // namespace talvesk::store
