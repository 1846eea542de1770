#pragma once
// The hospital system's patient in the registration's entry frame: a start-up
// patient file (the "-STARTXML" start or the card lookup) or a referral (the
// "-PARUS" start). A field that receives a value is locked; one left empty
// stays editable; the gender is always set and locked.

#include <QString>

#include <optional>

#include "exchange/CdaReferral.h"
#include "exchange/StartXml.h"

namespace talvesk::archive {

struct EntryPreset {
  // Each set field is shown; locked when not empty.
  std::optional<QString> fio, name, pantr, card, address, doctor, otdel, area, workPlace, policy;
  std::optional<QString> birthYear, birthMonth, birthDay;  // locked when above 0
  std::optional<QString> diagnosis;                        // a typed first diagnosis; locked when not empty
  int gender = 0;                                          // 0 "М", 1 "Ж"
  std::optional<int> constitution;                         // locked (a named constitution)
  std::optional<int> medicCode;                            // a known medication, locked
  int ads = 0, add = 0;                                    // each locked when above 0
  bool pacemaker = false;
};

// The start-up patient: the name split into surname, name and patronymic
// unless `oneString`; the birth date "DD.MM.YYYY"; the area from Palata with
// `vvPalata`, else from Area; the texts trimmed and upper-cased where the
// frame keeps capitals.
EntryPreset presetFromStartXml(const exchange::StartXmlObject& o, bool oneString, bool vvPalata);

// The referral's patient, as FindReferralDoctor gave its fields: name,
// gender, birth date (each part when above 0) and the referring doctor, then
// the encounter's card number, the address and the diagnosis code.
EntryPreset presetFromReferral(const exchange::TParusObject& o, const exchange::ReferralPatientFields& f,
                               bool oneString);

}  // namespace talvesk::archive
