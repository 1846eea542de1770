#pragma once
// The entry frame's "Получить направления по номеру карты": the hospital
// system's referrals waiting for a card number, each stored as a file and read
// into the referral object, the last one's patient and doctor filling the
// registration's fields.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

#include "archive/PatientForm.h"
#include "exchange/AdapterSoap.h"
#include "exchange/CdaReferral.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

// GET_DOCTOR_ID on `work` in a short transaction of its own, and the number of
// the attached cardiomodule through `cardiomoduleNumber` (-1 when it is empty).
exchange::ReferralServices referralServices(db::Connection& work, std::function<int()> cardiomoduleNumber);

struct ReferralLookup {
  QString card;                                  // the typed card number
  exchange::HospitalServiceSettings service;
  std::filesystem::path programDir;              // Parus/ below it
  QString organisationNumber;
  bool oneString = false;
  exchange::ReferralServices services;
  std::function<void(const QString&)> message;  // a message box with OK
};

struct ReferralLookupResult {
  std::filesystem::path file;  // the last stored copy: the registration's exchange file; empty when none
  std::optional<exchange::ReferralPatientFields> fields;  // what the last referral read gave the fields
};

// Asks the service for the card's referrals and, in the answer's order, stores
// each, reads it into `parus` (the program's one referral object) and fills the
// fields from it. "Введите номер карты!" for an empty card and "Направление не
// найдено!" for a card without referrals; a referral without a set id gets
// "Не указан идентификатор направления!" and is skipped, as is one whose set
// id would name a file outside the folder. A service that cannot be reached
// or fails is logged and told in one message.
ReferralLookupResult btnGetOrderClick(const ReferralLookup& lookup, exchange::TParusObject& parus);

// The fields a referral fills, written into the frame's values.
void applyReferral(EntryValues& v, const exchange::ReferralPatientFields& f);

}  // namespace talvesk::archive
