#pragma once
// Texts the program keeps scrambled as arrays of 16-bit words (the owner
// organisation in nast.nsi and nast_new.nsi, the managers-server key in
// password.nsi). Word k (counting from 1) carries one character: shifted right
// by kOddShift when k is odd and by kEvenShift when k is even, its low 8 bits
// are the character code. The text ends at the array's end or at the first word
// that is 0 or negative. The character codes are bytes of whatever code page
// the caller stored (the nast texts are DOS 866).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::settings {

inline constexpr int kOddShift = 3;
inline constexpr int kEvenShift = 5;

// Raw character bytes.
std::string int16ArrayToText(std::span<const std::int16_t> words);
// The coding of the arrays: `words` elements, the text cut to fit, the rest 0.
// A zero byte cannot be coded and ends the text.
std::vector<std::int16_t> textToInt16Array(std::string_view bytes, std::size_t words);

}  // namespace talvesk::settings
