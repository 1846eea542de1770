/*
 * Fills an EntryPreset from a start-up patient file or from a referral. Both paths share datePart,
 * which leaves an unusable date part unset, while most text fields are set even when empty. The
 * caller's oneString decides in both whether the name stays whole in fio or is spread over fio,
 * name and pantr.
 */
#include "archive/HospitalPreset.h"

#include "archive/PatientEntry.h"
#include "core/CodePage.h"
#include "core/PacientInfo.h"

namespace talvesk::archive {

namespace {

QString capitals(const QString& s) { return QString::fromStdString(cp::upperUtf8(s.trimmed().toStdString())); }

// A number part of a date, when it is one above 0.
std::optional<QString> datePart(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v <= 0) return std::nullopt;
  // Printing the number again drops leading zeros: "05" becomes "5", while "00" and text that is
  // no number give nothing.
  return QString::number(v);
}

void setName(EntryPreset& p, const QString& full, bool oneString) {
  // In this form name and pantr stay unset, and runs of spaces in the full name shrink to one.
  if (oneString) {
    p.fio = full.simplified();
    return;
  }
  std::string s, n, pn;
  TPacientInfo::SplitFIO(full.toStdString(), s, n, pn);
  p.fio = QString::fromStdString(s);
  p.name = QString::fromStdString(n);
  p.pantr = QString::fromStdString(pn);
}

}  // namespace

EntryPreset presetFromStartXml(const exchange::StartXmlObject& o, bool oneString, bool vvPalata) {
  EntryPreset p;
  setName(p, o.Fio, oneString);
  // Only "F" and "Ж" give 1; an empty or unknown value gives 0.
  p.gender = o.Pol == QLatin1String("F") || o.Pol == QStringLiteral("Ж") ? 1 : 0;
  p.card = o.Amcart.trimmed();
  p.address = o.Address.trimmed();
  // "DD.MM.YYYY": characters 7 to 10, 4 and 5, 1 and 2.
  p.birthYear = datePart(o.Birthday.mid(6, 4));
  // mid() past the end of a short text gives an empty string, which datePart turns into an unset
  // field.
  p.birthMonth = datePart(o.Birthday.mid(3, 2));
  p.birthDay = datePart(o.Birthday.mid(0, 2));
  p.doctor = capitals(o.Doctor);
  p.otdel = capitals(o.Otdel);
  p.area = capitals(vvPalata ? o.Palata : o.Area);
  p.workPlace = capitals(o.Workplace);
  p.policy = capitals(o.Policy);
  p.diagnosis = o.Diagnosys.trimmed();
  const QString constitution = capitals(o.Constitution);
  if (!constitution.isEmpty()) {
    // An empty text leaves the field unset, while a text other than these two names gives 0.
    p.constitution = constitution == QStringLiteral("ГИПЕРСТЕНИК") ? 1 : constitution == QStringLiteral("АСТЕНИК") ? 2 : 0;
  }
  // The record keeps a medication by its number in the frame's list.
  const QString medic = o.Medic.trimmed().toLower();
  // Counting starts at 1, so entry 0 of the list is never matched. The comparison is exact,
  // against the trimmed lower-case text, and an unknown name leaves medicCode unset.
  for (int n = 1; n < static_cast<int>(kMedicamentNames.size()) && !medic.isEmpty(); ++n)
    if (kMedicamentNames[static_cast<std::size_t>(n)] == medic) p.medicCode = n;
  p.ads = o.ADS;
  p.add = o.ADD;
  p.pacemaker = o.IWR > 0;
  return p;
}

EntryPreset presetFromReferral(const exchange::TParusObject& o, const exchange::ReferralPatientFields& f,
                               bool oneString) {
  EntryPreset p;
  p.fio = f.fio.simplified();
  if (!oneString) {
    p.fio = f.fio.trimmed();
    p.name = f.name.trimmed();
    p.pantr = f.pantr.trimmed();
  }
  p.gender = f.gender;
  p.card = o.EncounterID.trimmed();
  p.address = o.Address.trimmed();
  // The doctor hangs on the same flag as the birth date; without it all four fields stay unset.
  if (f.birthFilled) {
    p.birthYear = datePart(f.birthYear);
    p.birthMonth = datePart(f.birthMonth);
    p.birthDay = datePart(f.birthDay);
    p.doctor = f.doctor;
  }
  p.diagnosis = o.DiagnosisCode.trimmed();
  return p;
}

}  // namespace talvesk::archive
