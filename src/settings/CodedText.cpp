#include "settings/CodedText.h"

namespace talvesk::settings {

std::string int16ArrayToText(std::span<const std::int16_t> words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::int16_t w = words[i];
    if (w <= 0) break;
    const int shift = (i % 2 == 0) ? kOddShift : kEvenShift;  // i = 0 is word 1
    out += static_cast<char>((w >> shift) & 0xFF);
  }
  return out;
}

std::vector<std::int16_t> textToInt16Array(std::string_view bytes, std::size_t words) {
  std::vector<std::int16_t> out(words, 0);
  for (std::size_t i = 0; i < words && i < bytes.size(); ++i) {
    const unsigned code = static_cast<unsigned char>(bytes[i]);
    if (code == 0) break;
    const int shift = (i % 2 == 0) ? kOddShift : kEvenShift;
    // Bits below and above the character are filler, so that equal letters do
    // not give equal words; bit 15 stays clear to keep every word positive.
    const unsigned low = (i * 5 + 3) & ((1u << shift) - 1);
    const unsigned highBits = 15 - shift - 8;
    const unsigned high = ((i * 3 + 1) & ((1u << highBits) - 1)) << (shift + 8);
    out[i] = static_cast<std::int16_t>(high | (code << shift) | low);
  }
  return out;
}

}  // namespace talvesk::settings
