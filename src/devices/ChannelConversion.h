#pragma once
// One downloaded cardiograph recording — eight channels (I, II, V1..V6) at
// 500 Hz — turned into the twelve leads at 250 Hz of a record image, and that
// image handed to the record of its list entry.

#include <cstdint>
#include <span>
#include <string>

#include "core/PacientInfo.h"

namespace talvesk::devices {

inline constexpr int kConvertedSamples = 2500;  // 10 s at 250 Hz
inline constexpr double kGainLow = 0.26, kGainHigh = 0.51;

// R(v): nearest integer, a half to the even neighbour, held to the int16
// range (a derived lead of two extreme channels would not fit otherwise).
std::int16_t roundSample(double v);

// First family: nine arrays of m samples one after the other (the status
// array last, not used); cIn = pairs of raw samples per channel.
RecordImageArea ConvertFirstFamily(std::span<const std::int16_t> buffer, std::uint32_t m, std::uint16_t cIn);
// Second family: frames of eight samples; the model chooses gain, chest
// reference and the spike filter's neighbours.
RecordImageArea ConvertSecondFamily(std::span<const std::int16_t> frames, std::uint16_t cIn, std::int16_t model);

// Lead codes 1..12 into the record's header, then the image into the record.
bool LoadConverted(TPacientInfo& target, const RecordImageArea& image, std::string* error = nullptr);

}  // namespace talvesk::devices
