/*
 * Takes a hospital referral from text to registration fields in three separate steps.
 * SaveCDAReferral parses the text, checks the set id and stores the copy; ReadCDAReferral fills a
 * TParusObject from such a file; FindReferralDoctor turns that object into form fields and asks
 * the caller's services for the doctor and the device. The steps share no state but the file and
 * the object, so the read has to come before the doctor search. Failures are returned to the
 * caller as a result code or a reason.
 */
#include "exchange/CdaReferral.h"

#include <QRegularExpression>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/Xml1251.h"
#include "exchange/XmlPaths.h"

namespace talvesk::exchange {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSetIdLength = 128;
constexpr char kIcd10System[] = "2.16.840.1.113883.6.90";

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// A document received as text names its encoding in its declaration only for
// the file: the text itself is Unicode. Its bytes on disk follow the
// declaration, so the file reads back as it came.
std::string fileBytesOfText(const QString& text) {
  // Only the start of the text is tried, and letter case is ignored, so encoding="Windows-1251"
  // counts too. The parser later reads these bytes by the same declaration, so the two must agree.
  static const QRegularExpression declared(
      QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']windows-1251["'])"),
      QRegularExpression::CaseInsensitiveOption);
  const std::string utf8 = text.toStdString();
  return declared.match(text).hasMatch() ? cp::utf8ToCp1251(utf8) : utf8;
}

// A missing element or attribute yields an empty string, as pugixml's null handles do.
QString attributeOf(pugi::xml_node e, const char* name) { return QString::fromUtf8(e.attribute(name).value()); }

}  // namespace

QString encounterOid(const QString& organisationNumber) {
  return QStringLiteral("1.2.643.5.1.13.") + organisationNumber + QStringLiteral(".1.1.594");
}

fs::path referralFolder(const fs::path& programDir) { return programDir / "Parus"; }

bool isSafeSetId(const std::string& id) {
  if (id.empty() || id.size() > kMaxSetIdLength || id.front() == '.') return false;
  bool someText = false;
  for (const char ch : id) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == ' ';
    if (!ok) return false;
    if (c != ' ') someText = true;
  }
  // Two dots are refused anywhere: "a.b" passes, "a..b" does not, and a run of blanks fails for
  // want of other text.
  return someText && id.find("..") == std::string::npos;
}

SavedReferral SaveCDAReferral(const QString& referral, const fs::path& programDir) {
  SavedReferral out;
  const std::string bytes = fileBytesOfText(referral);
  XmlDocument doc;
  if (!doc.read(bytes, &out.detail)) {
    out.result = SaveReferralResult::NotXml;
    return out;
  }
  const std::string setId = childPath(doc.tree(), "ClinicalDocument/setId").attribute("extension").value();
  out.detail = setId;
  // Asked before isSafeSetId, which would refuse an empty or blank id as well, so that the caller
  // can tell a missing id from a bad one.
  if (QString::fromStdString(setId).trimmed().isEmpty()) {
    out.result = SaveReferralResult::NoSetId;
    return out;
  }
  if (!isSafeSetId(setId)) {
    out.result = SaveReferralResult::UnsafeSetId;
    return out;
  }
  const fs::path folder = referralFolder(programDir);
  std::error_code ec;
  // The error code keeps this call from throwing; a folder that could not be made shows up as a
  // failed write below.
  fs::create_directories(folder, ec);
  const fs::path file = folder / (setId + ".xml");
  // The set id holds no separator; the copy stays in its folder all the same.
  if (file.parent_path() != folder || !logs::replaceFile(file, doc.bytes())) {
    out.result = SaveReferralResult::WriteFailed;
    out.detail = file.string();
    return out;
  }
  out.result = SaveReferralResult::Stored;
  out.file = file;
  return out;
}

bool ReadCDAReferral(const fs::path& file, TParusObject& o, const QString& organisationNumber, std::string* error) {
  // These two do not come from the file, so they are carried over the reset; FindReferralDoctor
  // sets them.
  const int doctor = o.DoctorID, device = o.DeviceNumber;
  o = TParusObject{};
  o.DoctorID = doctor;
  o.DeviceNumber = device;
  XmlDocument doc;
  std::string why;
  if (readXmlFile(doc, file, &why) != XmlFileState::Read)
    return fail(error, "the referral " + file.string() + " cannot be read" + (why.empty() ? "" : ": " + why));
  const pugi::xml_node top = doc.tree();
  auto text = [&](const char* path) { return QString::fromStdString(elementText(childPath(top, path))); };
  const std::string patient = "ClinicalDocument/recordTarget/patientRole/patient/";
  o.Family = text((patient + "name/family").c_str());
  o.Given = text((patient + "name/given").c_str());
  o.Suffix = text((patient + "name/suffix").c_str());
  o.GenderCode = attributeOf(childPath(top, patient + "administrativeGenderCode"), "code");
  o.BirthTime = attributeOf(childPath(top, patient + "birthTime"), "value");
  o.AuthorFamily = text("ClinicalDocument/author/assignedAuthor/assignedPerson/name/family");
  o.AuthorGiven = text("ClinicalDocument/author/assignedAuthor/assignedPerson/name/given");
  o.AuthorSuffix = text("ClinicalDocument/author/assignedAuthor/assignedPerson/name/suffix");
  const std::string oid = encounterOid(organisationNumber).toStdString();
  for (pugi::xml_node id : childPaths(top, "ClinicalDocument/componentOf/encompassingEncounter/id"))
    if (id.attribute("root").value() == oid) {
      // The first id under the organisation's OID wins. Without a match the card number stays
      // empty and the read still succeeds.
      o.EncounterID = attributeOf(id, "extension");
      break;
    }
  o.Address = text("ClinicalDocument/recordTarget/patientRole/addr");
  for (pugi::xml_node code :
       childPaths(top, "ClinicalDocument/component/structuredBody/component/section/entry/observation/code"))
    if (std::string_view(code.attribute("codeSystem").value()) == kIcd10System) {
      o.DiagnosisCode = attributeOf(code, "code");
      break;
    }
  return true;
}

bool FindReferralDoctor(TParusObject& o, bool oneString, const ReferralServices& services,
                        ReferralPatientFields& f, std::string* error) {
  f = ReferralPatientFields{};
  if (oneString) {
    f.fio = o.Family + QLatin1Char(' ') + o.Given + QLatin1Char(' ') + o.Suffix;
  } else {
    f.fio = o.Family;
    f.name = o.Given;
    f.pantr = o.Suffix;
  }
  f.gender = o.GenderCode == QLatin1String("F") ? 1 : 0;
  static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}"));
  if (!eightDigits.match(o.BirthTime).hasMatch())
    return fail(error, "the referral's birth time \"" + o.BirthTime.toStdString() + "\" is not YYYYMMDD");
  // The year passes through a number and loses leading zeros; month and day stay text, so "03"
  // keeps its zero. Characters after the eighth, such as a time, are ignored.
  f.birthYear = QString::number(o.BirthTime.left(4).toInt());
  f.birthMonth = o.BirthTime.mid(4, 2);
  f.birthDay = o.BirthTime.mid(6, 2);
  // Set before the doctor lookup, so a failure with this flag true came from the lookup.
  f.birthFilled = true;
  const QString doctor = o.AuthorFamily + QLatin1Char(' ') + o.AuthorGiven + QLatin1Char(' ') + o.AuthorSuffix;
  f.doctor = QString::fromStdString(cp::upperUtf8(doctor.trimmed().toStdString()));
  if (services.doctorId) {
    QString why;
    const std::optional<int> id = services.doctorId(f.doctor, &why);
    if (!id) return fail(error, "GET_DOCTOR_ID: " + why.toStdString());
    o.DoctorID = *id;
  }
  // Reached only when the doctor lookup did not fail; after a failed one the old device number
  // stays.
  o.DeviceNumber = services.cardiomoduleNumber ? services.cardiomoduleNumber() : -1;
  return true;
}

}  // namespace talvesk::exchange
