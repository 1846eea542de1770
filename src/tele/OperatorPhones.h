#pragma once
// The operators' phone numbers a study sent for consultation may carry:
// tel.xml in the data folder (UTF-8), /Root/Count the number of operators
// added so far and /Root/Items/Item<k> each with OperatorFIO and PhoneNumber,
// k 0 for the first and then the count at the time of adding. A list entry is
// an item's OperatorFIO and PhoneNumber texts in document order joined with
// ";" (any other child adds an empty part).

#include <filesystem>
#include <string>
#include <vector>

namespace talvesk::tele {

inline constexpr const char* kPhoneListFile = "tel.xml";

// The entries of the list; none when the file is missing. False (and
// `error`) for a file that cannot be read or has no /Root/Items.
bool ReadOperatorPhones(const std::filesystem::path& dataPath, std::vector<std::string>& entries,
                        std::string* error = nullptr);

enum class AddPhoneResult { Added, BadNumber, NoName, FileError };
// The user's message for a refusal: "Номер введен неправильно!", "Введите ФИО!".
const char* AddPhoneMessage(AddPhoneResult r);
// Adds an operator (texts UTF-8, stored as typed). The trimmed number must be
// "+7" and ten more characters, the trimmed name not empty; a refusal leaves
// the file as it was, and so does a file that cannot be read (FileError, with
// `error`).
AddPhoneResult AddOperatorPhone(const std::filesystem::path& dataPath, const std::string& fio,
                                const std::string& number, std::string* error = nullptr);

}  // namespace talvesk::tele
