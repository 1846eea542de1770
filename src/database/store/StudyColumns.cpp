/*
 * Reads and writes single columns of table study, fills a record's header from the database, and
 * keeps the list of one patient's studies. PacientStudies must be filled by LoadPacientStudies
 * first; its other database methods then take a list index, turn it into a study id through idAt
 * and run one statement for that row. Blob columns go through readBlob and writeBlob, which share
 * the row and size checks. While the list is loaded, an optional reference file supplies earlier
 * grades and code sets, which are compared with the codes now stored. Failures come back as false
 * or nullopt, with the reason in the error text.
 */
#include "database/store/StudyColumns.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/CodePage.h"
#include "core/DbHelpers.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/StoreSql.h"

namespace talvesk::store {

using detail::exec;
using detail::setError;

namespace {

// Limit given to utf8Left for each difference text in the study list.
constexpr std::size_t kDiffLength = 100;
// Width for both comment columns, comment and comment_din; longer text is cut, not refused.
constexpr int kCommentWidth = 100;

// Blob columns of table study; the names are the program's own.
enum class Blob { Tpr, Stat, Din2, Rezdin, RezdinOp, Zakl };

// A column name cannot be bound as a parameter, so readBlob and writeBlob put it into the SQL
// text. Taking it from this closed enum keeps callers' strings out of the statement. A new blob
// column needs an enumerator and a case here.
const char* columnName(Blob b) {
  switch (b) {
    case Blob::Tpr: return "tpr";
    case Blob::Stat: return "stat";
    case Blob::Din2: return "din2";
    case Blob::Rezdin: return "rezdin";
    case Blob::RezdinOp: return "rezdin_op";
    case Blob::Zakl: return "zakl";
  }
  return "";
}

// The first out.size() bytes of a blob value; false when it is shorter.
bool copyBlob(const QVariant& value, const char* column, std::span<std::uint8_t> out, QString* error) {
  // NULL becomes an empty array and so fails the size check below as 0 bytes.
  const QByteArray b = value.isNull() ? QByteArray() : value.toByteArray();
  // A longer value is accepted and its tail ignored: for tpr, 2,900 stored bytes give the first
  // 2,824, while 2,823 are refused. The check comes before the copy, so a refused value leaves the
  // output buffer as it was.
  if (static_cast<std::size_t>(b.size()) < out.size()) {
    setError(error, QStringLiteral("Поле %1 содержит %2 байт вместо %3")
                        .arg(QString::fromLatin1(column))
                        .arg(b.size())
                        .arg(out.size()));
    return false;
  }
  std::copy_n(reinterpret_cast<const std::uint8_t*>(b.constData()), out.size(), out.begin());
  return true;
}

// The row of a study by id; false with the reason when there is none.
bool selectRow(db::Query& q, int studyId, QString* error) {
  // The statement must name its key :id, and its other parameters must be bound before this call.
  // On success the query stands on the row, ready for value().
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return false;
  if (q.next()) return true;
  setError(error, QStringLiteral("Исследование %1 не найдено").arg(studyId));
  return false;
}

bool readBlob(db::Connection& c, int studyId, Blob blob, std::span<std::uint8_t> out, QString* error) {
  db::Query q(c, db::SqlText::trusted(QStringLiteral("SELECT %1 FROM study WHERE id = :id")
                                          .arg(QString::fromLatin1(columnName(blob)))));
  // The order matters: the value may be read only after selectRow has moved the query onto a row.
  return selectRow(q, studyId, error) && copyBlob(q.value(0), columnName(blob), out, error);
}

// Runs an update of one study row; false when the row does not exist.
bool updateRow(db::Query& q, int studyId, QString* error) {
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return false;
  // An UPDATE that matches no row still executes without an error, so the affected-row count is
  // what reveals a missing study.
  if (q.rowsAffected() > 0) return true;
  setError(error, QStringLiteral("Исследование %1 не найдено").arg(studyId));
  return false;
}

// No length is checked here. The public callers pass spans of fixed extent, so the compiler
// already guarantees the size that readBlob will later ask for.
bool writeBlob(db::Connection& c, int studyId, Blob blob, std::span<const std::uint8_t> in, QString* error) {
  db::Query q(c, db::SqlText::trusted(QStringLiteral("UPDATE study SET %1 = :value WHERE id = :id")
                                          .arg(QString::fromLatin1(columnName(blob)))));
  q.bind(QStringLiteral("value"), detail::bytesOf(in));
  return updateRow(q, studyId, error);
}

// NULL reads as 0. Values above 255 keep only their low eight bits, so 300 would become 44.
std::uint8_t byteOf(const QVariant& v) { return static_cast<std::uint8_t>(v.toInt()); }

// The search starts at element 1 because element 0 is a grade or tactic; a grade of 5 must not
// pass for code 5.
bool contains(const CodeSet& set, std::uint8_t code) {
  return std::find(set.begin() + 1, set.end(), code) != set.end();
}

// The reference-conclusions file: a 16-byte header with the first and the
// last study id it covers at bytes 8 and 12, then 26-byte records of a study
// id and two code sets. A file that ends inside its header or a record is
// damaged and refused whole, whichever record a search would reach.
class ReferenceFile {
 public:
  // A record is 4 bytes of study id plus two sets of 11 bytes: 4 + 11 + 11 = 26.
  static constexpr std::size_t kHeader = 16, kRecord = 26;

  // Reads the whole file into memory, so covers and find need no further file access. Call it
  // first: until it succeeds the object covers no id.
  bool open(const std::filesystem::path& file, QString* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(file, error);
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The header test must come first, because the unsigned subtraction would wrap for a shorter
    // file. 68 bytes pass as two records (16 + 2 x 26); 70 bytes are refused. A header without
    // records is accepted.
    if (m_bytes.size() < kHeader || (m_bytes.size() - kHeader) % kRecord != 0) return fail(file, error);
    m_first = int32At(8);
    m_last = int32At(12);
    return true;
  }
  // A cheap test on the header's range that spares the scan in find. An id inside the range may
  // still have no record.
  bool covers(int id) const { return id >= m_first && id <= m_last; }
  // The second code set of the study's record.
  std::optional<CodeSet> find(int id) const {
    // A linear scan that returns the first match, so the records need not be sorted by id.
    for (std::size_t p = kHeader; p + kRecord <= m_bytes.size(); p += kRecord) {
      if (int32At(p) != id) continue;
      CodeSet set{};
      // Skips the id and the first code set. In the first record, at byte 16, the second set
      // starts at 16 + 4 + 11 = 31 and ends at 41.
      std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(p + 4 + set.size()), set.size(), set.begin());
      return set;
    }
    return std::nullopt;
  }

 private:
  // A file that cannot be opened and one of the wrong length give the same message.
  static bool fail(const std::filesystem::path& file, QString* error) {
    setError(error, QStringLiteral("Файл предыдущей обработки %1 повреждён").arg(QString::fromStdString(file.string())));
    return false;
  }
  std::int32_t int32At(std::size_t p) const {
    // Builds a little-endian value from its highest byte down: bytes 01 02 00 00 give 0x0201 =
    // 513. The cast to an unsigned byte stops a negative char from spreading its sign over the
    // higher bits.
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<std::uint8_t>(m_bytes[p + static_cast<std::size_t>(k)]);
    return static_cast<std::int32_t>(v);
  }

  std::vector<char> m_bytes;
  // This starting range is empty, so covers answers false for any id before a file is opened.
  std::int32_t m_first = 0, m_last = -1;
};

}  // namespace

// Lists the codes that left the old set, then those that joined the new one. With old codes 5, 7
// and new codes 7, 9 the text names 5 after the minus and 9 after the plus. Position does not
// matter, the grades in byte 0 are not compared, and equal sets give an empty text.
std::string ZaklCodesDiff(const CodeSet& newSet, const CodeSet& oldSet, const AnswerNames& names) {
  std::string text;
  auto appendMissing = [&](const CodeSet& from, const CodeSet& other, const char* sign) {
    bool first = true;
    for (std::size_t k = 1; k < from.size(); ++k) {
      const std::uint8_t code = from[k];
      // 0 marks an empty place and is not a code, so it is never reported as added or removed.
      if (code == 0 || contains(other, code)) continue;
      // The sign is written once, before the first code of its group, and not at all for a group
      // without differences.
      if (first) text += sign;
      first = false;
      // Without a name function the code adds only its leading space, so the signs still show that
      // something changed.
      text += " " + (names ? names(code) : std::string());
    }
  };
  appendMissing(oldSet, newSet, " - ");
  appendMissing(newSet, oldSet, " + ");
  return text;
}

// nullopt means the query failed. A missing study and a NULL name both give an empty string, so a
// caller cannot tell these two apart.
std::optional<QString> GetParusXmlFileName(db::Connection& c, int studyId, QString* error) {
  db::Query q(c, "SELECT parusxmlfilename FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return std::nullopt;
  return q.next() ? q.value(0).toString() : QString();
}

bool SetParusXmlFileName(db::Connection& c, int studyId, const QString& name, QString* error) {
  constexpr int kColumnWidth = 50;
  // Refused before any statement runs, so the stored name stays. A name of 50 passes and one of 51
  // fails; cutting it would leave the name of a different file.
  if (name.size() > kColumnWidth) {
    setError(error, QStringLiteral("Имя файла %1 длиннее %2 символов").arg(name).arg(kColumnWidth));
    return false;
  }
  db::Query q(c, "UPDATE study SET parusxmlfilename = :name WHERE id = :id");
  q.bind(QStringLiteral("name"), name);
  return updateRow(q, studyId, error);
}

std::optional<int> GetStudyBase(db::Connection& c, int studyId, QString* error) {
  db::Query q(c, "SELECT base FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return std::nullopt;
  // A missing study and a NULL base both give 0; only a failed query gives nullopt.
  return q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
}

std::optional<std::string> LoadStoredProtocol(db::Connection& c, int studyId, QString* error) {
  db::Query q(c, "SELECT rtfzakl FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return std::nullopt;
  // An empty string stands for a missing study as well as for a study without a protocol.
  if (!q.next() || q.value(0).isNull()) return std::string();
  const QByteArray b = q.value(0).toByteArray();
  // The explicit length keeps zero bytes inside the protocol, which a plain C string conversion
  // would cut at. SaveStoredProtocol passes the length for the same reason.
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool SaveStoredProtocol(db::Connection& c, int studyId, const std::string& rtf, QString* error) {
  db::Query q(c, "UPDATE study SET rtfzakl = :RTFZakl WHERE id = :id");
  q.bind(QStringLiteral("RTFZakl"), QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  return updateRow(q, studyId, error);
}

// Only the two exact spellings compared below count as a refusal. A study with a NULL comment is
// not refused and gives true, while a missing study gives false and a failed query nullopt.
std::optional<bool> IsStudyNotRefused(db::Connection& c, int studyId, QString* error) {
  db::Query q(c, "SELECT comment FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return std::nullopt;
  if (!q.next()) return false;
  const QString comment = q.value(0).toString();
  return comment != QStringLiteral("отказ") && comment != QStringLiteral("ОТКАЗ");
}

std::optional<int> GetStudyPacientID(db::Connection& c, int studyId, QString* error) {
  db::Query q(c, "SELECT pacient_id FROM study WHERE id = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!exec(q, error)) return std::nullopt;
  // 0 stands for a missing study, and for a NULL patient as well.
  return q.next() ? q.value(0).toInt() : 0;
}

std::optional<QString> GetAreaName(db::Connection& c, int areaId, QString* error) {
  db::Query q(c, "SELECT name FROM area WHERE id = :id");
  q.bind(QStringLiteral("id"), areaId);
  if (!exec(q, error)) return std::nullopt;
  // An unknown area gives an empty name, not an error.
  return q.next() ? q.value(0).toString() : QString();
}

// The fixed extent of the span sets how many bytes the column must hold; the same goes for the
// other blob methods below.
bool LoadStudyTprByID(db::Connection& c, int studyId, std::span<std::uint8_t, kTprBytes> out, QString* error) {
  return readBlob(c, studyId, Blob::Tpr, out, error);
}

bool LoadStudyDin2ByID(db::Connection& c, int studyId, std::span<std::uint8_t, kDin2Bytes> out, QString* error) {
  return readBlob(c, studyId, Blob::Din2, out, error);
}

bool SaveStudyDin2ByID(db::Connection& c, int studyId, std::span<const std::uint8_t, kDin2Bytes> in,
                       QString* error) {
  return writeBlob(c, studyId, Blob::Din2, in, error);
}

// Both codes go into one statement, so neither can change without the other.
bool SaveStudyDoctorCodes(db::Connection& c, int studyId, std::int16_t code1, std::int16_t code2, QString* error) {
  db::Query q(c, "UPDATE study SET doctorcode = :code1, doctorcode2 = :code2 WHERE id = :id");
  q.bind(QStringLiteral("code1"), code1).bind(QStringLiteral("code2"), code2);
  return updateRow(q, studyId, error);
}

// Fills the record from two sources: the LOADDAN procedure for the patient and header data, then
// the study row for the pacing flag. Both must give a row, otherwise the result is false.
bool LoadDan(db::Connection& c, TPacientInfo& record, int studyId, LoadDanResult* result, QString* error) {
  db::StoredProc p(c, QStringLiteral("LOADDAN"));
  p.set(QStringLiteral("ID_S"), studyId);
  if (!p.open()) {
    setError(error, p.error());
    return false;
  }
  if (!p.next()) {
    setError(error, QStringLiteral("У исследования %1 нет данных пациента").arg(studyId));
    return false;
  }
  // Text fields are trimmed and put in upper case before they enter the record. Card and Source
  // further down bypass this helper and keep their stored form.
  auto text = [&](const char* output) {
    return cp::upperUtf8(p.value(QString::fromLatin1(output)).toString().trimmed().toStdString());
  };
  auto word = [&](const char* output) { return static_cast<std::int16_t>(p.value(QString::fromLatin1(output)).toInt()); };
  PatientHeader& h = record.Header();
  h.setWord(PatientHeader::DaysAfterInfarct, word("DNI"));
  record.setFIO(text("FIO"));
  // Full years from 1900 on stay as they are, and smaller values keep their last two digits:
  // "1985" gives 1985, "85" gives 85, "1899" gives 99. Text that is not a number gives 0.
  int birthYear = p.value(QStringLiteral("SGR")).toString().trimmed().toInt();
  if (birthYear < 1900) birthYear %= 100;
  h.setWord(PatientHeader::BirthYear, static_cast<std::int16_t>(birthYear));
  // Only 1 selects sMale; every other value, NULL included, gives sFemale.
  record.setSex(p.value(QStringLiteral("GENDER")).toInt() == 1 ? TSex::sMale : TSex::sFemale);
  h.setWord(PatientHeader::ADS, word("ADS"));
  h.setWord(PatientHeader::ADD, word("ADD1"));
  record.setPolicyNum(text("MIP_ID_NUM"));
  record.setWorkPlace(text("MR"));
  record.setAddress(text("ADRES"));
  record.setArea(text("UCAST"));
  h.setWord(PatientHeader::DiagnosCode1, word("KD1"));
  h.setWord(PatientHeader::DiagnosCode2, word("KD2"));
  record.setComment(text("Q"));
  h.setWord(PatientHeader::InterelectrodeDistance, word("RAST_EL"));
  h.setWord(PatientHeader::LongLeadReg, word("DLIT0"));
  h.setWord(PatientHeader::TestType, word("TM10"));
  h.setWord(PatientHeader::Constitution, word("KONS"));
  h.setWord(PatientHeader::MedicamentCode, word("MEDIK"));
  h.setWord(PatientHeader::Weight, word("VES"));
  h.setWord(PatientHeader::Height, word("ROST"));
  // The same output MR also fills the work place set above; here it goes to a separate field of
  // the record.
  record.WorkPlace2 = text("MR");
  record.Otdel = text("OTD");
  record.Card = p.value(QStringLiteral("CARD")).toString().toStdString();
  record.Source = p.value(QStringLiteral("SOURCE")).toString().toStdString();
  record.IDServ = p.value(QStringLiteral("IDSERV")).toInt();
  record.E200 = byteOf(p.value(QStringLiteral("E200")));
  record.E200_12 = byteOf(p.value(QStringLiteral("E200_12")));
  record.LongLeadReg60 = byteOf(p.value(QStringLiteral("LONGLEADREG60")));
  record.Long30 = byteOf(p.value(QStringLiteral("LONG30")));
  record.Long60 = byteOf(p.value(QStringLiteral("LONG60")));
  const QDate birthDate = p.value(QStringLiteral("GR")).toDate();
  std::string doctor = text("WRAC");

  // The flag is read straight from the study row, apart from the procedure's outputs.
  db::Query apm(c, "SELECT apmflag FROM study WHERE id = :id");
  if (!selectRow(apm, studyId, error)) return false;
  record.apmflag = byteOf(apm.value(0));
  // Built in a local value, so the caller's result changes only after every read has succeeded.
  LoadDanResult r;
  r.BirthDate = birthDate;
  r.Doctor = std::move(doctor);
  if (record.apmflag > 0) {
    r.ApmRecord = true;
    // Pacing class of each pacing-device flag; flags above 11 leave it.
    static constexpr std::array<int, 12> kPaceClass = {-1, 0, 2, 1, 3, 1, 2, 2, 2, 2, 3, 4};
    // The flag is the index: flag 4 gives class 3. Flag 12 lies past the table, so ApmRecord is
    // set but PaceClass keeps its default. Entry 0 is not reached, because this branch needs a
    // flag above 0.
    if (record.apmflag < kPaceClass.size()) r.PaceClass = kPaceClass[record.apmflag];
  }
  // Must stay after the last header write, so that the copy matches the header as loaded.
  record.HeaderCopy = record.Header();
  // A caller that needs only the record may pass null.
  if (result) *result = r;
  return true;
}

// ---------------------------------------------------------------------------
// PacientStudies

int PacientStudies::IndexOfStudy(int studyId) const {
  // Gives the first match or -1. idAt refuses -1, so an unchecked result passed on to a load or
  // save method ends in an error text and not in a wrong row.
  const auto it = std::find(PacientStudyIDs.begin(), PacientStudyIDs.end(), studyId);
  return it == PacientStudyIDs.end() ? -1 : static_cast<int>(it - PacientStudyIDs.begin());
}

// The one place where a list index becomes a study id. The methods below depend on it for their
// bounds check, and an empty list refuses every index.
std::optional<int> PacientStudies::idAt(int i, QString* error) const {
  if (i >= 0 && i < PacientStudyCount()) return PacientStudyIDs[static_cast<std::size_t>(i)];
  setError(error, QStringLiteral("Нет исследования с номером %1 в списке пациента").arg(i));
  return std::nullopt;
}

bool PacientStudies::LoadPacientStudies(db::Connection& c, int patientId, int currentStudyId,
                                        const std::optional<std::filesystem::path>& referenceFile,
                                        const AnswerNames& names, QString* error) {
  // COALESCE makes NULL count as 0; a bare comparison with NULL would drop such studies. The
  // current study is listed whatever its dlit and holtertype are. The id as second sort key gives
  // studies of the same moment a fixed order.
  db::Query q(c,
              "SELECT id, base, inputdatetime FROM study WHERE pacient_id = :pacient_id "
              "AND (id = :current OR (COALESCE(dlit, 0) <> 1 AND COALESCE(holtertype, 0) <> 1)) "
              "ORDER BY inputdatetime, id");
  q.bind(QStringLiteral("pacient_id"), patientId).bind(QStringLiteral("current"), currentStudyId);
  if (!exec(q, error)) return false;
  // Cleared only after the query has run, so a failed query leaves the previous list in place.
  PacientStudyIDs.clear();
  PacientStudyDates.clear();
  PacientStudyTexts.clear();
  while (q.next()) {
    if (q.value(1).toInt() == 1) BaseStudyIndex = PacientStudyCount();
    const QDateTime t = q.value(2).toDateTime();
    // The id, date and text are pushed together, because one index must reach the same study in
    // all the lists.
    PacientStudyIDs.push_back(q.value(0).toInt());
    PacientStudyDates.push_back(t);
    PacientStudyTexts.push_back(dateTimeToStamp({t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                                 t.time().minute(), t.time().second()}));
  }
  // -1 means that no reference grade is known. Both lists get their full length here, so they
  // match the ids even when no reference file is used.
  PacientStudyGrades.assign(PacientStudyIDs.size(), -1);
  PacientStudyDiffs.assign(PacientStudyIDs.size(), std::string());

  std::error_code ec;
  // Having no reference file is a normal case and ends in success. The error_code form keeps a
  // file system error from being thrown.
  if (!referenceFile || !std::filesystem::is_regular_file(*referenceFile, ec)) return true;
  ReferenceFile reference;
  // The study list is already filled at this point; false then concerns only the comparison.
  if (!reference.open(*referenceFile, error)) return false;
  for (int i = 0; i < PacientStudyCount(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!reference.covers(PacientStudyIDs[k])) continue;
    const std::optional<CodeSet> old = reference.find(PacientStudyIDs[k]);
    if (!old) continue;
    // Grades 0 to 2 stay and higher ones move up by 8, so 3 becomes 11. This is the scale of the
    // takt column, which LoadStudyDinZakl maps back.
    PacientStudyGrades[k] = static_cast<std::int16_t>((*old)[0] < 3 ? (*old)[0] : (*old)[0] + 8);
    CodeSet own{};
    // Takes the list index, not the id, so it works only because the ids are already in place. It
    // runs one more query for each study found in the file.
    if (!LoadStudyDinZakl(c, i, &own, error)) return false;
    // The stored codes are the new set and the file's codes the old one, so a plus marks what the
    // file lacks.
    PacientStudyDiffs[k] = cp::utf8Left(ZaklCodesDiff(own, *old, names), kDiffLength);
  }
  return true;
}

bool PacientStudies::LoadStudyTpr(db::Connection& c, int i, std::span<std::uint8_t, kTprBytes> out,
                                  QString* error) const {
  const auto id = idAt(i, error);
  // The && stops at an empty id, so it is not dereferenced and the text set by idAt remains the
  // reason. The other one-line blob methods follow the same pattern.
  return id && readBlob(c, *id, Blob::Tpr, out, error);
}

bool PacientStudies::LoadStudyCycles(db::Connection& c, int i, std::span<std::uint8_t, kX6Bytes> x6,
                                     std::span<std::uint8_t, kRRBytes> rr, std::uint8_t* cikl1, std::uint8_t* cikl2,
                                     QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  db::Query q(c, "SELECT x6, rr, cikl1, cikl2 FROM study WHERE id = :id");
  if (!selectRow(q, *id, error)) return false;
  // Both records are checked before either buffer changes.
  std::array<std::uint8_t, kX6Bytes> x6Read;
  // Local buffers hold both values until both have passed their size check. If rr is too short,
  // the caller's x6, rr and both cycle numbers stay unchanged.
  std::array<std::uint8_t, kRRBytes> rrRead;
  if (!copyBlob(q.value(0), "x6", x6Read, error) || !copyBlob(q.value(1), "rr", rrRead, error)) return false;
  std::copy(x6Read.begin(), x6Read.end(), x6.begin());
  std::copy(rrRead.begin(), rrRead.end(), rr.begin());
  *cikl1 = byteOf(q.value(2));
  *cikl2 = byteOf(q.value(3));
  return true;
}

bool PacientStudies::LoadStudyStat(db::Connection& c, int i, std::span<std::uint8_t, kStatBytes> out,
                                   QString* error) const {
  const auto id = idAt(i, error);
  return id && readBlob(c, *id, Blob::Stat, out, error);
}

std::optional<std::uint8_t> PacientStudies::LoadStudyConsulting(db::Connection& c, int i, int serialAnalysisMode,
                                                                QString* error) const {
  // Mode 2 answers 1 before the index is looked at, so even an index outside the list gives 1 and
  // no query runs.
  if (serialAnalysisMode == 2) return std::uint8_t{1};
  const auto id = idAt(i, error);
  if (!id) return std::nullopt;
  db::Query q(c, "SELECT consulting FROM study WHERE id = :id");
  if (!selectRow(q, *id, error)) return std::nullopt;
  return byteOf(q.value(0));
}

// The three outputs are written only after the procedure has given a row; on failure they keep
// their values.
bool PacientStudies::LoadOtv(db::Connection& c, int i, std::uint8_t* strok1, std::array<std::int16_t, 12>* leads,
                             std::uint8_t* ecgType, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  db::StoredProc p(c, QStringLiteral("LOADOTV"));
  p.set(QStringLiteral("ID_S"), *id);
  if (!p.open()) {
    setError(error, p.error());
    return false;
  }
  if (!p.next()) {
    setError(error, QStringLiteral("У исследования %1 нет основной ЭКГ").arg(*id));
    return false;
  }
  // Outputs are numbered from 1 and the array from 0: element 0 takes OT1 and element 11 takes
  // OT12.
  for (std::size_t k = 0; k < leads->size(); ++k)
    (*leads)[k] = static_cast<std::int16_t>(p.value(QStringLiteral("OT%1").arg(k + 1)).toInt());
  *strok1 = byteOf(p.value(QStringLiteral("STROK1")));
  *ecgType = byteOf(p.value(QStringLiteral("ECG_TYPE")));
  return true;
}

bool PacientStudies::LoadStudyZakl(db::Connection& c, int i, std::span<std::uint8_t, kZaklBytes> out,
                                   QString* error) const {
  const auto id = idAt(i, error);
  return id && readBlob(c, *id, Blob::Zakl, out, error);
}

// Reads the codes that SaveStudyDinZakl writes to z_d1..z_d10, with the grade taken from takt in
// byte 0.
bool PacientStudies::LoadStudyDinZakl(db::Connection& c, int i, CodeSet* codes, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  db::Query q(c,
              "SELECT takt, z_d1, z_d2, z_d3, z_d4, z_d5, z_d6, z_d7, z_d8, z_d9, z_d10 "
              "FROM study WHERE id = :id");
  if (!selectRow(q, *id, error)) return false;
  // Values below 3 are kept and the others lose 8, so 2 stays 2 and 11 becomes 3.
  const int takt = q.value(0).toInt();
  (*codes)[0] = static_cast<std::uint8_t>(takt < 3 ? takt : takt - 8);
  // takt is column 0 of the SELECT, so column k is z_dk and goes to byte k. Changing the column
  // order would shift the codes.
  for (int k = 1; k <= 10; ++k) (*codes)[static_cast<std::size_t>(k)] = byteOf(q.value(k));
  return true;
}

bool PacientStudies::LoadStudyDin2(db::Connection& c, int i, std::span<std::uint8_t, kDin2Bytes> out,
                                   QString* error) const {
  const auto id = idAt(i, error);
  return id && readBlob(c, *id, Blob::Din2, out, error);
}

bool PacientStudies::LoadStudyRezdin(db::Connection& c, int i, std::span<std::uint8_t, kRezdinBytes> out,
                                     QString* error) const {
  const auto id = idAt(i, error);
  return id && readBlob(c, *id, Blob::Rezdin, out, error);
}

bool PacientStudies::LoadStudyRezdinOp(db::Connection& c, int i, std::span<std::uint8_t, kRezdinBytes> out,
                                       QString* error) const {
  const auto id = idAt(i, error);
  return id && readBlob(c, *id, Blob::RezdinOp, out, error);
}

// Writes a different column group from SaveStudyDinZakl: z1..z10, with byte 0 going to cito and
// not to takt.
bool PacientStudies::SaveStudyZCodes(db::Connection& c, int i, const CodeSet& codes, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  db::Query q(c,
              "UPDATE study SET cito = :cito, z1 = :z1, z2 = :z2, z3 = :z3, z4 = :z4, z5 = :z5, z6 = :z6, "
              "z7 = :z7, z8 = :z8, z9 = :z9, z10 = :z10 WHERE id = :id");
  q.bind(QStringLiteral("cito"), codes[0]);
  // Builds the names z1 to z10, which must match the placeholders in the statement.
  for (int k = 1; k <= 10; ++k) q.bind(QStringLiteral("z%1").arg(k), codes[static_cast<std::size_t>(k)]);
  return updateRow(q, *id, error);
}

bool PacientStudies::SaveStudyTpr(db::Connection& c, int i, std::span<const std::uint8_t, kTprBytes> in,
                                  QString* error) const {
  const auto id = idAt(i, error);
  return id && writeBlob(c, *id, Blob::Tpr, in, error);
}

bool PacientStudies::SaveStudyCycles(db::Connection& c, int i, std::span<const std::uint8_t, kX6Bytes> x6,
                                     std::span<const std::uint8_t, kRRBytes> rr, std::uint8_t cikl1,
                                     std::uint8_t cikl2, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  // One statement for both blobs and both cycle numbers, so the row cannot end up with a mix of
  // old and new values.
  db::Query q(c, "UPDATE study SET x6 = :x6, rr = :rr, cikl1 = :cikl1, cikl2 = :cikl2 WHERE id = :id");
  q.bind(QStringLiteral("x6"), detail::bytesOf(x6))
      .bind(QStringLiteral("rr"), detail::bytesOf(rr))
      .bind(QStringLiteral("cikl1"), cikl1)
      .bind(QStringLiteral("cikl2"), cikl2);
  return updateRow(q, *id, error);
}

bool PacientStudies::SaveStudyStat(db::Connection& c, int i, std::span<const std::uint8_t, kStatBytes> in,
                                   QString* error) const {
  const auto id = idAt(i, error);
  return id && writeBlob(c, *id, Blob::Stat, in, error);
}

bool PacientStudies::SaveStudyDin2(db::Connection& c, int i, std::span<const std::uint8_t, kDin2Bytes> in,
                                   QString* error) const {
  const auto id = idAt(i, error);
  return id && writeBlob(c, *id, Blob::Din2, in, error);
}

// Byte 0 of the code set is not stored; the tactic comes from takt alone and is written as given.
// It must therefore already be on the column's scale, where LoadStudyDinZakl reads 11 as 3.
bool PacientStudies::SaveStudyDinZakl(db::Connection& c, int i, int takt, const QString& comment,
                                      const CodeSet& codes, bool withDoctorCode, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  // With the doctor's code, :takt stands twice in the statement and one bind serves both columns.
  // Without it, doctorcode keeps its value.
  db::Query q = withDoctorCode
                    ? db::Query(c,
                                "UPDATE study SET takt = :takt, comment_din = :comment, doctorcode = :takt, "
                                "z_d1 = :z1, z_d2 = :z2, z_d3 = :z3, z_d4 = :z4, z_d5 = :z5, z_d6 = :z6, "
                                "z_d7 = :z7, z_d8 = :z8, z_d9 = :z9, z_d10 = :z10 WHERE id = :id")
                    : db::Query(c,
                                "UPDATE study SET takt = :takt, comment_din = :comment, "
                                "z_d1 = :z1, z_d2 = :z2, z_d3 = :z3, z_d4 = :z4, z_d5 = :z5, z_d6 = :z6, "
                                "z_d7 = :z7, z_d8 = :z8, z_d9 = :z9, z_d10 = :z10 WHERE id = :id");
  // columnText replaces characters outside Windows-1251 and cuts the comment to 100 characters, so
  // long text is shortened and not refused.
  q.bind(QStringLiteral("takt"), takt)
      .bind(QStringLiteral("comment"), detail::columnText(comment.toStdString(), kCommentWidth));
  for (int k = 1; k <= 10; ++k) q.bind(QStringLiteral("z%1").arg(k), codes[static_cast<std::size_t>(k)]);
  return updateRow(q, *id, error);
}

// Writes the column that IsStudyNotRefused reads, so storing one of its two refusal words here
// marks the study as refused.
bool PacientStudies::SaveStudyComment(db::Connection& c, int i, const QString& text, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  db::Query q(c, "UPDATE study SET comment = :comment WHERE id = :id");
  q.bind(QStringLiteral("comment"), detail::columnText(text.toStdString(), kCommentWidth));
  return updateRow(q, *id, error);
}

bool PacientStudies::SaveStudyRezdin(db::Connection& c, int i, std::span<const std::uint8_t, kRezdinBytes> in,
                                     QString* error) const {
  const auto id = idAt(i, error);
  return id && writeBlob(c, *id, Blob::Rezdin, in, error);
}

// Has the same 117-byte size as rezdin but its own column; writing one leaves the other alone.
bool PacientStudies::SaveStudyRezdinOp(db::Connection& c, int i, std::span<const std::uint8_t, kRezdinBytes> in,
                                       QString* error) const {
  const auto id = idAt(i, error);
  return id && writeBlob(c, *id, Blob::RezdinOp, in, error);
}

bool PacientStudies::SetStudyBase(db::Connection& c, int i, int j, int selectedPacientId, QString* error) const {
  const auto id = idAt(i, error);
  if (!id) return false;
  // An index j outside the list, such as -1, clears the link by storing 0; otherwise the id of
  // study j is stored. Only i has to be a valid index.
  const int base = j >= 0 && j < PacientStudyCount() ? PacientStudyIDs[static_cast<std::size_t>(j)] : 0;
  // The patient condition keeps the update from touching a study that belongs to someone else.
  db::Query q(c, "UPDATE study SET base = :base WHERE id = :id AND pacient_id = :pacient_id");
  q.bind(QStringLiteral("base"), base).bind(QStringLiteral("id"), *id).bind(QStringLiteral("pacient_id"),
                                                                             selectedPacientId);
  // Uses exec and not updateRow, so true means that the statement ran, even if no row matched both
  // conditions.
  return exec(q, error);
}

}  // namespace talvesk::store
