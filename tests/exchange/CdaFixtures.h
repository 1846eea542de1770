#pragma once
// Small HL7 CDA referrals as the hospital system sends them, built by the
// tests with what each case needs.

#include <string>

namespace talvesk::test {

struct ReferralSpec {
  std::string setId = "REF-1";
  bool withSetId = true;
  std::string family = "Сидоров", given = "Пётр", suffix = "Ильич";
  std::string genderCode = "M";
  std::string birthTime = "19610203";
  std::string authorFamily = "Кузнецова", authorGiven = "Мария", authorSuffix = "Олеговна";
  bool authorWithPatientOid = true;  // the referral's author carries an id under the patient OID
  std::string organisation = "7730418862091";
  std::string card = "MH-4711";
  std::string addrInner = "<city>Тверь</city><streetAddressLine>ул. Мира, 5</streetAddressLine>";
  std::string diagnoses = "<code code=\"I20.8\" codeSystem=\"2.16.840.1.113883.6.90\"/>";
  int version = 1;
};

std::string referralText(const ReferralSpec& s = {});

}  // namespace talvesk::test
