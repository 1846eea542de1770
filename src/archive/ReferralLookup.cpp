/*
 * Fetches the referrals for a card number and turns them into values for the registration's
 * fields. Each referral is saved as a file, read from that file into the shared referral object
 * and completed with its doctor. A referral that fails is reported and passed over, so the others
 * still get their turn. The field values are only returned; applyReferral writes them into the
 * frame in a separate step.
 */
#include "archive/ReferralLookup.h"

#include "core/ErrorLog.h"
#include "database/Connection.h"
#include "database/store/StoreSql.h"

namespace talvesk::archive {

// The doctor lookup holds a reference to `work`, so the returned services must not outlive the
// connection. The number callback is moved in and kept by value.
exchange::ReferralServices referralServices(db::Connection& work, std::function<int()> cardiomoduleNumber) {
  exchange::ReferralServices s;
  s.doctorId = [&work](const QString& name, QString* error) -> std::optional<int> {
    int id = 0;
    if (!store::detail::lookupId(work, QStringLiteral("GET_DOCTOR_ID"), store::detail::columnText(name.toStdString(), 50),
                                 &id, error))
      return std::nullopt;
    return id;
  };
  s.cardiomoduleNumber = [number = std::move(cardiomoduleNumber)] { return number ? number() : -1; };
  return s;
}

// `parus` is reused for each referral and afterwards holds what the last read left in it.
ReferralLookupResult btnGetOrderClick(const ReferralLookup& l, exchange::TParusObject& parus) {
  ReferralLookupResult out;
  auto tell = [&](const QString& text) {
    if (l.message) l.message(text);
  };
  const QString card = l.card.trimmed();
  if (card.isEmpty()) {
    tell(QStringLiteral("Введите номер карты!"));
    return out;
  }
  exchange::AdapterSoap soap(l.service);
  QString error;
  const std::optional<QStringList> items = soap.GetWorkItems(card, &error);
  // No value means the request failed and is logged; an empty list is a normal answer without
  // referrals.
  if (!items) {
    MyExceptionLog().Add("(referrals) " + error.toStdString());
    tell(QStringLiteral("Направления не получены: ") + error);
    return out;
  }
  if (items->isEmpty()) {
    tell(QStringLiteral("Направление не найдено!"));
    return out;
  }
  for (const QString& item : *items) {
    const exchange::SavedReferral saved = exchange::SaveCDAReferral(item, l.programDir);
    switch (saved.result) {
      case exchange::SaveReferralResult::Stored: break;
      case exchange::SaveReferralResult::NoSetId: tell(QStringLiteral("Не указан идентификатор направления!")); continue;
      default:
        MyExceptionLog().Add("(referrals) a referral of card " + card.toStdString() + " was not stored: " +
                             saved.detail);
        continue;
    }
    // Set before the read, so the file and the fields can come from different referrals: if the
    // second of two is stored but cannot be read, `file` names the second and `fields` still holds
    // the first.
    out.file = saved.file;
    std::string why;
    if (!exchange::ReadCDAReferral(saved.file, parus, l.organisationNumber, &why)) {
      MyExceptionLog().Add("(referrals) " + why);
      continue;
    }
    exchange::ReferralPatientFields fields;
    // A failure here is only logged, and the fields are handed over all the same.
    if (!exchange::FindReferralDoctor(parus, l.oneString, l.services, fields, &why))
      MyExceptionLog().Add("(referrals) " + why);
    out.fields = fields;
  }
  return out;
}

void applyReferral(EntryValues& v, const exchange::ReferralPatientFields& f) {
  v.fio = f.fio;
  v.name = f.name;
  v.pantr = f.pantr;
  v.gender = f.gender;
  if (!f.birthFilled) return;
  v.birthYear = f.birthYear;
  v.birthMonth = f.birthMonth;
  v.birthDay = f.birthDay;
  v.doctor = f.doctor;
}

}  // namespace talvesk::archive
