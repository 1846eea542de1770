#pragma once
// HL7 CDA referrals of the hospital system: the check and store of a referral
// fetched by card number (Parus/<setId>.xml beside the program), the read of a
// referral file into the program's TParusObject, and the patient, doctor and
// device the registration takes from it.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace talvesk::exchange {

// What a referral gives the registration and, later, the result document.
struct TParusObject {
  QString Family, Given, Suffix;
  QString GenderCode;  // "F" female, anything else male
  QString BirthTime;   // YYYYMMDD in its first eight characters
  QString AuthorFamily, AuthorGiven, AuthorSuffix;
  int DoctorID = 0;      // the referring doctor's row of table doctor
  int DeviceNumber = 0;  // the attached cardiomodule, -1 when none answered
  QString EncounterID;   // the card number
  QString Address;
  QString DiagnosisCode;  // ICD-10
};

// The encounter OID of an organisation: "1.2.643.5.1.13.", the 13-digit
// organisation number and ".1.1.594".
QString encounterOid(const QString& organisationNumber);

// The folder of the stored referral copies below the program folder.
std::filesystem::path referralFolder(const std::filesystem::path& programDir);

// A set id the copy may be named after: letters of the Latin alphabet, digits,
// ".", "_", "-" and blanks (kept as they are), at most 128 characters, not
// starting with "." and holding something but blanks. Anything else (a
// separator, "..", a control character) would let the hospital system name a
// file outside the folder.
bool isSafeSetId(const std::string& setId);

enum class SaveReferralResult { Stored, NoSetId, UnsafeSetId, NotXml, WriteFailed };
struct SavedReferral {
  SaveReferralResult result = SaveReferralResult::NotXml;
  std::filesystem::path file;  // the stored copy; empty unless Stored
  std::string detail;          // the set id or the reason
};

// Stores a referral received as text: Parus/<setId>.xml (the set id as read,
// blanks kept), created or overwritten, in the encoding its declaration
// names (UTF-8 without one). The message "Не указан идентификатор
// направления!" for a referral without a set id is the caller's to show.
SavedReferral SaveCDAReferral(const QString& referral, const std::filesystem::path& programDir);

// Reads a referral file into `o`, replacing every field but DoctorID and
// DeviceNumber; a missing or unreadable file leaves them all empty (false).
bool ReadCDAReferral(const std::filesystem::path& file, TParusObject& o, const QString& organisationNumber,
                     std::string* error = nullptr);

// The registration's patient fields a referral fills.
struct ReferralPatientFields {
  QString fio, name, pantr;  // with OneString the whole name in fio
  int gender = 0;            // 0 "М", 1 "Ж"
  QString birthYear, birthMonth, birthDay;
  QString doctor;
  bool birthFilled = false;  // false: the birth time was unreadable and the steps after it did not run
};

struct ReferralServices {
  // GET_DOCTOR_ID for a doctor's name; nothing (and the reason) on a database error.
  std::function<std::optional<int>(const QString& name, QString* error)> doctorId;
  // The attached cardiomodule's number, -1 when none answers.
  std::function<int()> cardiomoduleNumber;
};

// Name, gender, birth date and referring doctor of `o` as the registration's
// fields, then DoctorID through GET_DOCTOR_ID and DeviceNumber of the
// cardiomodule into `o`. A birth time without eight leading digits stops
// after name and gender (false, with the reason); so does a database error
// after the birth date and the doctor's name.
bool FindReferralDoctor(TParusObject& o, bool oneString, const ReferralServices& services,
                        ReferralPatientFields& fields, std::string* error = nullptr);

}  // namespace talvesk::exchange
