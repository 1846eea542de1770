#pragma once
// The names of the lead codes 1 to 21 that the stored lead layouts use.

#include <string_view>

namespace talvesk {

inline constexpr std::string_view kLeadCodeNames[] = {"I",  "II",  "III", "AVR", "AVL", "AVF", "V1",
                                                      "V2", "V3",  "V4",  "V5",  "V6",  "CS2", "SM5",
                                                      "IS", "D",   "A",   "J",   "V7",  "V8",  "V9"};

// The name of a lead code; empty outside 1..21.
constexpr std::string_view LeadCodeName(int code) {
  return code >= 1 && code <= 21 ? kLeadCodeNames[code - 1] : std::string_view{};
}

}  // namespace talvesk
