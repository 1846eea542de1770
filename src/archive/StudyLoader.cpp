/*
 * Loads one study from the database into the patient record, the ECG container and the loader's
 * own layout state. LoadStudy first reads the study and its main ECG row and test-unpacks that row
 * in a scratch container; only then does it replace the record step by step. The order counts: the
 * layout code found in step 9 shapes the lead order in step 11, and pacemaker spikes are added to
 * samples already copied. A failure after the checks returns with the earlier steps already
 * applied. The helpers above it decode the little-endian blobs and write the long-lead folders.
 */
#include "archive/StudyLoader.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <cstring>

#include "archive/Failure.h"
#include "archive/LongLeadFolder.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/DecisionHistory.h"
#include "database/store/StudyColumns.h"

namespace talvesk::archive {
namespace fs = std::filesystem;

namespace {

// Samples per channel in a stored probe. probeElement and storedProbe both work out their byte
// offsets from it, so changing it changes the stored layout.
constexpr int kProbeSamples = 15000;
constexpr int kProbeClearSamples = 1250;

// This is a view, not a copy: the byte array must live as long as the span is used. A temporary
// passed within one call expression lives long enough.
std::span<const std::uint8_t> bytesOf(const QByteArray& b) {
  return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

// The sign comes from the final cast: bytes FF FF join to 65535 and become -1.
std::int16_t le16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before shifting, so the top byte never shifts into the sign bit
// of an int.
std::int32_t le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The 12 lead codes of a leads blob (missing bytes are 0).
std::array<int, 12> leadCodes(const QByteArray& blob) {
  std::array<int, 12> codes{};
  for (int k = 0; k < 12 && k < blob.size(); ++k) codes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(blob[k]);
  return codes;
}

// Fixed codes used instead of the stored ones when the class code is 7 or the main row has type
// 19. The zeros mark channels without a lead.
constexpr std::array<int, 12> kSixLeadCodes = {5, 6, 8, 11, 0, 0, 0, 0, 0, 0, 0, 0};

// An ECG row as loading uses it.
struct EcgRowData {
  int id = 0;
  int type = 0;
  QByteArray leads;
  int seconds = 0;
  int channels = 0;
  int rate = 0;
  QByteArray data;
  QByteArray qrsData;
  int neb = 0;
  int breath = 0;
  int visLead = -1;
  QDateTime input;
};

EcgRowData rowOf(const db::Query& q) {
  EcgRowData r;
  r.id = q.value(QStringLiteral("id")).toInt();
  r.type = q.value(QStringLiteral("TYPE")).toInt();
  r.leads = q.value(QStringLiteral("leads")).toByteArray();
  r.seconds = q.value(QStringLiteral("lenghtsec")).toInt();
  r.channels = q.value(QStringLiteral("leads_count")).toInt();
  r.rate = q.value(QStringLiteral("frequency")).toInt();
  r.data = q.value(QStringLiteral("ecgdata")).toByteArray();
  r.qrsData = q.value(QStringLiteral("qrsdata")).toByteArray();
  r.neb = q.value(QStringLiteral("neb")).toInt();
  r.breath = q.value(QStringLiteral("breath")).toInt();
  const QVariant vis = q.value(QStringLiteral("vislead"));
  // Null must not fall to 0, because the long-lead query accepts any vislead above -1 and so
  // treats 0 as a real lead code.
  r.visLead = vis.isNull() ? -1 : vis.toInt();
  r.input = q.value(QStringLiteral("inputdatetime")).toDateTime();
  return r;
}

// A macro lets the list join the neighbouring string literals at compile time. rowOf reads these
// columns by name, so both must change together.
#define ECG_COLUMNS "id, \"TYPE\", leads, lenghtsec, leads_count, frequency, ecgdata, qrsdata, neb, breath, vislead, inputdatetime"

// Rows of a statement with the study (or row) id bound as :id.
bool selectRows(db::Connection& c, db::SqlText sql, int id, std::vector<EcgRowData>* rows, QString* error) {
  db::Query q(c, std::move(sql));
  q.bind(QStringLiteral("id"), id);
  if (!q.exec()) return fail(error, q.error());
  rows->clear();
  while (q.next()) rows->push_back(rowOf(q));
  return true;
}

// Formats the container for a row and unpacks it; false when the row's shape
// is refused or its data is shorter than the shape needs.
bool unpackRow(TW12ECGObj& ecg, const EcgRowData& row, int channels) {
  // The shape is checked before the narrowing casts below. A refused row sets an all-zero format
  // rather than leaving that of the row unpacked before.
  if (channels < 1 || channels > 12 || row.seconds < 1) {
    ecg.SetECGFormat(0, 0, 0);
    return false;
  }
  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(channels), static_cast<std::uint16_t>(row.seconds),
                        static_cast<std::uint16_t>(std::max(0, row.rate))))
    return false;
  return ecg.ReadPacked(bytesOf(row.data)) > 0;
}

// A row of type 18 is unpacked as two channels whatever its leads_count says; LoadStudy computes a
// further lead from the copied ones.
int formatChannels(const EcgRowData& row) { return row.type == 18 ? 2 : row.channels; }

QString damaged(int studyId, const QString& why) {
  return QStringLiteral("ЭКГ исследования %1 повреждена и не может быть открыта: %2").arg(studyId).arg(why);
}

// The sample count a row's ECG has at the container's rate.
int samplesOf(const TW12ECGObj& ecg) { return ecg.SamplesCount; }

// Printing reads the layout of the study from the record image, where a
// cardiograph's image carries it: the class code in the source-device word,
// the twelve lead codes and then the layout code as a 32-bit integer in the
// further bytes. Without this the print of a loaded study would show the
// layout of whatever record was there before.
void copyLayoutToImage(TPacientInfo& info, int classCode, int layoutCode) {
  RecordImageArea& image = info.ImageArea();
  image.SourceDevice = static_cast<std::int16_t>(classCode);
  // Writes the lowest bytes of v first: layout code 6 written as 4 bytes becomes 6, 0, 0, 0.
  auto put = [&image](std::size_t at, std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) image.Extra[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  // Lead k takes bytes 2(k - 1) and the next one, so lead 12 ends at byte 23. LeadList is counted
  // from 1 here because its slot 0 holds the layout code.
  for (std::size_t k = 1; k <= 12; ++k) put(2 * (k - 1), static_cast<std::uint16_t>(info.LeadList[k]), 2);
  put(RecordImageArea::kLeadCountInExtra, static_cast<std::uint32_t>(layoutCode), 4);
}

}  // namespace

std::vector<SpikeRecord> parseSpikeRecords(std::span<const std::uint8_t> bytes) {
  std::vector<SpikeRecord> out;
  // The bound admits whole records only: a shorter tail is ignored and an empty blob gives an
  // empty list.
  for (std::size_t at = 0; at + kSpikeRecordSize <= bytes.size(); at += kSpikeRecordSize) {
    const std::uint8_t* p = bytes.data() + at;
    SpikeRecord s;
    // The nine amplitudes fill bytes 0 to 17, with row r and column c at 6r + 2c, so
    // amplitude[2][1] is at bytes 14 and 15. Bytes 18 to 23 are not read, and the position follows
    // at 24.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s.amplitude[r][c] = le16(p + 6 * r + 2 * c);
    s.position = le32(p + 24);
    out.push_back(s);
  }
  return out;
}

// Adds the spike amplitudes to the three leads in place and sets a mark at each sample that was
// changed. As it adds, a second call on the same samples would double the spikes, so LoadStudy
// calls it once, on freshly copied leads.
void addPacemakerSpikes(std::span<const SpikeRecord> spikes, int samples,
                        const std::array<std::span<std::int16_t>, 3>& leads, std::span<std::uint8_t> marks) {
  // The last sample a spike may reach is within every buffer. The stored
  // position is compared with `last - 2`, never moved by 2 itself: a position
  // near INT_MAX must not wrap round to a small one.
  std::size_t room = marks.size();
  for (const auto& lead : leads) room = std::min(room, lead.size());
  const int last = static_cast<int>(std::min<std::size_t>(room, static_cast<std::size_t>(std::max(samples, 0))));
  for (std::size_t j = 0; j < 3; ++j) {
    for (const SpikeRecord& s : spikes) {
      const int p = s.position;
      if (p <= 2) continue;
      // Ending the loop here relies on positions being in ascending order; early ones are only
      // skipped. With last = 5000, positions 3 to 4997 are used, and the highest touches 0-based
      // samples 4995 to 4997.
      if (p >= last - 2) break;
      for (std::size_t r = 0; r < 3; ++r) {
        const std::int16_t a = s.amplitude[r][j];
        // The first zero amplitude ends the spike for this lead, so later rows are not added even
        // if they hold values. Only samples that receive something are marked.
        if (a == 0) break;
        // Offsets -1 .. +1 around 1-based sample p: 0-based p - 2 .. p.
        const auto at = static_cast<std::size_t>(p - 2) + r;
        leads[j][at] = static_cast<std::int16_t>(leads[j][at] + a);
        marks[at] = 1;
      }
    }
  }
}

// Translates the TYPE of a probe row into the kind kept in the record's probe list. The pairs
// follow no formula (2 gives 6, 3 gives 13), so a new type needs its own case; an unlisted type
// gives 0.
int probeKindOfType(int type) {
  switch (type) {
    case 2: return 6;
    case 3: return 13;
    case 4: return 7;
    case 5: return 8;
    case 6: return 9;
    case 7: return 10;
    case 8: return 14;
    case 9: return 15;
    case 10: return 11;
    case 11: return 16;
    case 12: return 17;
    case 16: return 20;
    case 17: return 21;
    case 24: return 24;
    case 25: return 25;
    default: return 0;
  }
}

// Several row types share one test type: 7, 8 and 9 all give 5. For a type outside 2 to 12 there
// is no value, and LoadStudy then leaves the record's test type as it is.
std::optional<int> testEcgTypeOfProbe(int type) {
  if (type == 2 || type == 3) return 1;
  if (type == 4) return 2;
  if (type == 5) return 3;
  if (type == 6) return 4;
  if (type >= 7 && type <= 9) return 5;
  if (type >= 10 && type <= 12) return 6;
  return std::nullopt;
}

StudyLoader::StudyLoader(KatalogState& state, const TPacientInfo& current, fs::path dataPath)
    : m_state(state), m_current(current), m_dataPath(std::move(dataPath)) {}

namespace {

// The long-lead folder of one kind (3 or 12 leads) for the study's latest long row.
bool writeLongLeadFolder(db::Connection& c, KatalogState& state, const fs::path& dataPath, int studyId,
                         int pacientId, int leads, QString* error) {
  // The fixed files are written even when the study has no matching row, with a day count of 0 in
  // uid.dta and an empty exchange file, so they do not keep the contents of an earlier study.
  const fs::path folder = dataPath / kLongLeadsFolder / std::to_string(leads);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code of the creation is not looked at; what counts is whether the folder exists
  // afterwards, so one that was already there is fine.
  if (!fs::is_directory(folder, ec))
    return fail(error, QStringLiteral("Не удалось создать папку %1").arg(QString::fromStdString(folder.string())));

  IniFile ini;
  // The settings are collected in memory and go to disk in one piece through writeWholeFile below.
  ini.setAutoSave(false);
  if (!writePatientSection(c, pacientId, ini, error)) return false;
  ini.writeInteger("Common", "LeadsCount", leads);

  std::vector<EcgRowData> rows;
  // The 3-lead query also demands that vislead is unset, because rows of type 1 with a vislead are
  // the single long leads that LoadStudy reads itself. Descending id with FIRST 1 picks the latest
  // row.
  const bool ok = leads == 3
                      ? selectRows(c,
                                   "SELECT FIRST 1 " ECG_COLUMNS " FROM ecg WHERE study_id = :id AND \"TYPE\" = 1 "
                                   "AND leads_count = 3 AND (vislead IS NULL OR vislead = -1) ORDER BY id DESC",
                                   studyId, &rows, error)
                      : selectRows(c,
                                   "SELECT FIRST 1 " ECG_COLUMNS " FROM ecg WHERE study_id = :id AND \"TYPE\" = 1 "
                                   "AND leads_count = 12 ORDER BY id DESC",
                                   studyId, &rows, error);
  if (!ok) return false;
  const EcgRowData* row = rows.empty() ? nullptr : &rows.front();
  int& rowId = leads == 3 ? state.LongLead3EcgID : state.LongLead12EcgID;
  if (row) {
    if (row->rate == 250) {
      ini.writeInteger("Common", "RegistratorType", 11);
      ini.writeInteger("Common", "RegistratorClass", 1);
    }
    rowId = row->id;
  }
  std::string why;
  const std::string image = ini.serialize();
  if (!writeWholeFile(folder / "Pacient.dta", {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, &why))
    return fail(error, QString::fromStdString(why));

  const auto uid = uidRecord(state.UidKind, studyId, row ? toDayCount(row->input) : 0.0);
  if (!writeWholeFile(folder / "uid.dta", uid, &why)) return fail(error, QString::fromStdString(why));

  DeleteTmpFiles(folder);
  if (row) {
    db::Query files(c, "SELECT filename, filedata FROM tmpfiles WHERE id_ecg = :id ORDER BY id");
    files.bind(QStringLiteral("id"), row->id);
    if (!files.exec()) return fail(error, files.error());
    while (files.next()) {
      const std::string name = plainFileName(files.value(0).toString().toStdString());
      if (name.empty()) continue;  // a stored name that is not a plain file name is never written
      if (!writeWholeFile(folder / name, bytesOf(files.value(1).toByteArray()), &why))
        return fail(error, QString::fromStdString(why));
    }
  }

  HolFields hol;
  hol.lastByte = 1;
  hol.withLeadCodes = true;
  if (row) {
    hol.hour = row->input.time().hour();
    hol.minute = row->input.time().minute();
    hol.seconds = row->seconds;
    // This procedure takes the id of the ECG row, unlike LOADOTV in LoadStudy, which takes the
    // study id.
    db::StoredProc otv(c, QStringLiteral("LOADOTVBYID"));
    otv.set(QStringLiteral("ID_S"), row->id);
    if (!otv.open()) return fail(error, otv.error());
    if (otv.next())
      for (int k = 0; k < 3; ++k)
        hol.leadCodes[static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(otv.value(QStringLiteral("OT%1").arg(k + 1)).toInt());
  }
  if (!writeWholeFile(folder / "hol.dta", holRecord(state.HolRecord, hol), &why))
    return fail(error, QString::fromStdString(why));
  // The file name tells the rate apart: 200 goes to tqz.dta, while another rate, or no row at all,
  // goes to tqzn.dta. The packed bytes are written as stored, without unpacking.
  const char* exchange = row && row->rate == 200 ? "tqz.dta" : "tqzn.dta";
  if (!writeWholeFile(folder / exchange, row ? bytesOf(row->data) : std::span<const std::uint8_t>(), &why))
    return fail(error, QString::fromStdString(why));
  return true;
}

// Copies one long-lead row into the record's single-lead area and the three channel buffers.
void takeLongLead(const EcgRowData& row, TW12ECGObj& ecg, LongLeadArea& area,
                  std::array<std::vector<std::int16_t>, 3>& channels, int channelSamples) {
  unpackRow(ecg, row, row.channels);
  ecg.VisLead = static_cast<std::int16_t>(row.visLead);
  const int n = samplesOf(ecg);
  const auto codes = leadCodes(row.leads);
  // Looks for the channel whose lead code equals the row's vislead: codes 2, 8, 11 with vislead 8
  // choose channel 2. If no code matches, channel 1 is used.
  int chosen = 1;
  for (int k = 0; k < 12; ++k)
    if (codes[static_cast<std::size_t>(k)] == row.visLead) {
      chosen = k + 1;
      break;
    }
  // The area is cleared first, so a recording shorter than the area ends in zeros and not in
  // samples of the one before. GetSample counts from 1 and the buffers from 0.
  std::fill(area.Recorded.begin(), area.Recorded.end(), std::int16_t{0});
  for (int i = 1; i <= std::min(n, kLongLeadSamples); ++i)
    area.Recorded[static_cast<std::size_t>(i - 1)] = ecg.GetSample(static_cast<std::uint8_t>(chosen), i);
  for (int ch = 0; ch < 3; ++ch) {
    auto& buffer = channels[static_cast<std::size_t>(ch)];
    buffer.assign(static_cast<std::size_t>(channelSamples), 0);
    for (int i = 1; i <= std::min(n, channelSamples); ++i)
      buffer[static_cast<std::size_t>(i - 1)] = ecg.GetSample(static_cast<std::uint8_t>(ch + 1), i);
  }
}

// A probe as the record's probe list keeps it: 12 channels of 15000 int16
// samples one after the other, the 12 lead codes (int16) and the channel
// count (int32), little-endian.
TestRecording probeElement(const EcgRowData& row) {
  TestRecording t;
  t.Kind = static_cast<std::int16_t>(probeKindOfType(row.type));
  // A container of its own keeps the one LoadStudy was given untouched while the probe list is
  // built.
  TW12ECGObj own;
  unpackRow(own, row, row.channels);
  const int n = std::min(samplesOf(own), kProbeSamples);
  auto put16 = [&](std::size_t at, std::int16_t v) {
    t.Samples[at] = static_cast<std::uint8_t>(v);
    t.Samples[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  };
  // Each channel has a fixed place of 15000 samples, so channel 2 starts at byte 30000 however
  // short the recording is. Longer recordings are cut at that length.
  for (int ch = 1; ch <= std::min(row.channels, 12); ++ch)
    for (int i = 1; i <= n; ++i)
      put16((static_cast<std::size_t>(ch - 1) * kProbeSamples + static_cast<std::size_t>(i - 1)) * 2,
            own.GetSample(static_cast<std::uint8_t>(ch), i));
  // The codes follow the samples at byte 12 * 15000 * 2 = 360000 and take 24 bytes, which puts the
  // channel count at 360024.
  const std::size_t codesAt = static_cast<std::size_t>(12) * kProbeSamples * 2;
  const auto codes = leadCodes(row.leads);
  for (int k = 0; k < 12; ++k) put16(codesAt + 2 * static_cast<std::size_t>(k), static_cast<std::int16_t>(codes[static_cast<std::size_t>(k)]));
  const auto count = static_cast<std::uint32_t>(row.channels);
  for (int b = 0; b < 4; ++b) t.Samples[codesAt + 24 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(count >> (8 * b));
  return t;
}

}  // namespace

// Reads back the layout that probeElement writes, giving one row of samples for each channel. The
// caller says how many samples it wants, held between 0 and 15000.
StoredProbe storedProbe(const TestRecording& probe, int samples) {
  StoredProbe p;
  p.kind = probe.Kind;
  const std::vector<std::uint8_t>& b = probe.Samples;
  auto get16 = [&b](std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
  };
  const std::size_t codesAt = static_cast<std::size_t>(12) * kProbeSamples * 2;
  // A probe too short for the samples, 24 bytes of codes and 4 bytes of count is returned with
  // only its kind set. This test must precede the first get16, which does no bounds check.
  if (b.size() < codesAt + 28) return p;
  for (std::size_t k = 0; k < 12; ++k) p.leadCodes[k] = get16(codesAt + 2 * k);
  std::uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = (count << 8) | b[codesAt + 24 + static_cast<std::size_t>(i)];
  const int n = std::clamp(samples, 0, kProbeSamples);
  // The count comes from stored bytes, so it is capped at the 12 channels the layout holds. Rows
  // beyond the count are not filled.
  for (std::size_t ch = 0; ch < std::min<std::size_t>(count, 12); ++ch) {
    p.rows[ch].resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) p.rows[ch][static_cast<std::size_t>(i)] = get16((ch * kProbeSamples + static_cast<std::size_t>(i)) * 2);
  }
  return p;
}

// The record passed in need not be the current one: state that belongs to the current study, such
// as the probe kinds and the probe list, is filled only when the ids agree.
bool StudyLoader::LoadStudy(db::Connection& c, TPacientInfo& info, int studyId, TW12ECGObj& ecg, QString* error) {
  if (!m_state.KatalogReady) return fail(error, QStringLiteral("Архив ещё не открыт"));
  // The sign is tested before the cast, since -1 as an unsigned number would be 4294967295 and
  // could equal a stored number by chance.
  const bool isCurrent = studyId >= 0 && static_cast<std::uint32_t>(studyId) == m_current.PacientNum;

  // An id below 1 is not looked up: the patient data and input date are cleared and the call
  // succeeds.
  if (studyId < 1) {
    if (isCurrent) m_state.ProbeKinds = 0;
    info.TestRecordings.clear();
    m_layout.Spikes.clear();
    m_state.StudyNum = studyId;
    info.ClearPacient();
    info.ClearInputDate();
    QString ignored;
    store::LoadDecision(c, info, &ignored);  // a study without a conclusion is no failure
    return true;
  }

  // ---- read and check before anything changes ----
  db::Query study(c, "SELECT pacient_id, apmflag, inputdatetime, fromip, idfrom FROM study WHERE id = :id");
  study.bind(QStringLiteral("id"), studyId);
  if (!study.exec()) return fail(error, study.error());
  if (!study.next()) return fail(error, QStringLiteral("Указанного исследования не существует!"));
  const int pacientId = study.value(0).toInt();
  const QDateTime input = study.value(2).toDateTime();
  const QString fromIp = study.value(3).toString();
  const int idFrom = study.value(4).toInt();

  // The types listed here and those of the two queries in step 12 do not overlap: type 1 is a long
  // lead, and other types above 1 are probes. A type added to this list must also be excluded
  // there, or its row would be loaded twice.
  std::vector<EcgRowData> mainRows;
  if (!selectRows(c,
                  "SELECT FIRST 1 " ECG_COLUMNS " FROM ecg WHERE study_id = :id "
                  "AND \"TYPE\" IN (0, 13, 14, 15, 18, 19) ORDER BY id",
                  studyId, &mainRows, error))
    return false;
  // A study may have no main ECG; it is still loaded, without the main-row steps.
  const EcgRowData* mainRow = mainRows.empty() ? nullptr : &mainRows.front();
  if (mainRow) {
    const int channels = formatChannels(*mainRow);
    // A scratch container takes the trial unpacking, so a damaged row is reported while the
    // caller's container and record still hold what they had. The same row is unpacked again in
    // step 11.
    TW12ECGObj check;
    if (channels < 1 || channels > 12)
      return fail(error, damaged(studyId, QStringLiteral("число отведений %1").arg(channels)));
    if (!unpackRow(check, *mainRow, channels))
      return fail(error, damaged(studyId, check.LastError().empty() ? QStringLiteral("данные короче записи")
                                                                    : QString::fromStdString(check.LastError())));
    // Step 11 copies this many samples into each lead buffer and depends on this limit.
    if (samplesOf(check) > kLeadBufferSamples)
      return fail(error, damaged(studyId, QStringLiteral("%1 отсчётов в отведении").arg(samplesOf(check))));
  }

  // ---- 2..4 ----
  if (isCurrent) m_state.ProbeKinds = 0;
  info.TestRecordings.clear();
  m_layout.Spikes.clear();
  m_state.StudyNum = studyId;

  // ---- 5 header ----
  m_layout.PacientID = pacientId;
  store::LoadDanResult dan;
  if (!store::LoadDan(c, info, studyId, &dan, error)) return false;
  {
    // The day and month come from the birth date; the year keeps the header's
    // rule. A patient stored without a birth date has none here either, not
    // the day and month of the study loaded before.
    const std::int16_t year = info.Header().word(PatientHeader::BirthYear);
    const QDate& b = dan.BirthDate;
    info.setBirthday(b.isValid() ? std::chrono::year{b.year()} / b.month() / b.day()
                                 : std::chrono::year{0} / 1 / 1);
    // Puts back the year saved above, so the header's year stands and not the one passed to
    // setBirthday.
    info.Header().setWord(PatientHeader::BirthYear, year);
  }
  // The referring doctor is the study's own: a record that kept the one of the
  // study loaded before would show it in the protocol and store it back into
  // this study when its data are edited.
  info.setDoctor(dan.Doctor);
  m_layout.ReferralCode21 = info.DiagnosCode1() == 21 || info.DiagnosCode2() == 21;
  m_layout.Pacemaker = false;
  m_layout.PacemakerKind = 0;
  info.setConstitution(info.Header().word(PatientHeader::Constitution));

  // ---- 6 pacemaker ----
  if (mainRow) {
    info.Neb = static_cast<std::int16_t>(mainRow->neb);
    info.Breath = mainRow->breath;
  }
  if (info.apmflag > 0) {
    m_layout.Pacemaker = true;
    m_layout.PacemakerKind = dan.PaceClass.value_or(0);
  }

  // ---- 7 long-lead folders ----
  if (info.E200 == 1 && !writeLongLeadFolder(c, m_state, m_dataPath, studyId, pacientId, 3, error)) return false;
  if (info.E200_12 == 1 && !writeLongLeadFolder(c, m_state, m_dataPath, studyId, pacientId, 12, error)) return false;
  info.HeaderCopy = info.Header();

  // ---- 8 input time ----
  info.OriginDatabase = fromIp.toStdString();
  info.OriginStudyID = idFrom;
  if (input.isValid()) {
    const QDate d = input.date();
    const QTime t = input.time();
    // The date and time are taken as local wall-clock values with no time-zone conversion, and
    // fractions of a second are dropped.
    info.setInputDate(std::chrono::local_days(std::chrono::year{d.year()} / d.month() / d.day()) +
                      std::chrono::hours(t.hour()) + std::chrono::minutes(t.minute()) +
                      std::chrono::seconds(t.second()));
  } else {
    info.ClearInputDate();  // never the input time of the study loaded before
  }
  // Copied after both branches, so a study without an input time has a cleared copy as well.
  info.InputTimeCopy = info.InputTime();

  // ---- 9 lead layout ----
  int layoutCode = 0;
  {
    db::StoredProc otv(c, QStringLiteral("LOADOTV"));
    otv.set(QStringLiteral("ID_S"), studyId);
    if (!otv.open()) return fail(error, otv.error());
    // Slots 1 to 12 hold lead codes, slot 0 the layout code and slot 15 the class code. Filling
    // with 0 first means that a study without a layout row shows no leads of the one before.
    info.LeadList.fill(0);
    if (otv.next()) {
      layoutCode = otv.value(QStringLiteral("STROK1")).toInt();
      const int classCode = otv.value(QStringLiteral("ECG_TYPE")).toInt();
      for (int k = 1; k <= 12; ++k)
        info.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(otv.value(QStringLiteral("OT%1").arg(k)).toInt());
      info.LeadList[15] = static_cast<std::int16_t>(classCode);
      // Class 7 replaces both the stored codes and the layout code. Slot 0 and the record image
      // are written after this, so they carry the replaced values.
      if (classCode == 7) {
        layoutCode = 4;
        for (int k = 1; k <= 12; ++k) info.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(kSixLeadCodes[static_cast<std::size_t>(k - 1)]);
      }
      info.LeadList[0] = static_cast<std::int16_t>(layoutCode);
      copyLayoutToImage(info, classCode, layoutCode);
    }
    // Counts the codes above 0 in slots 1 to 12; the end iterator lies one past slot 12. The fixed
    // codes of class 7 give 4.
    m_layout.ActiveLeadCount =
        static_cast<int>(std::count_if(info.LeadList.begin() + 1, info.LeadList.begin() + 13, [](std::int16_t v) { return v > 0; }));
  }

  // ---- 10 conclusion codes ----
  {
    db::StoredProc codes(c, QStringLiteral("LOADDGNCODES"));
    codes.set(QStringLiteral("ID_S"), studyId);
    if (!codes.open()) return fail(error, codes.error());
    // Cleared first, so a study without codes does not keep those of the last one. Slot 0 is CITO
    // and slots 1 to 10 are Z1 to Z10.
    info.ConclusionResult.fill(0);
    if (codes.next()) {
      info.ConclusionResult[0] = static_cast<std::uint8_t>(codes.value(QStringLiteral("CITO")).toInt());
      for (int k = 1; k <= 10; ++k)
        info.ConclusionResult[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(codes.value(QStringLiteral("Z%1").arg(k)).toInt());
    }
  }

  // ---- 11 main ECG ----
  LeadSamples& main = info.MainSamples();
  // This uses the sample count in force before setSamplesPerLead changes it below. Leads that
  // receive no channel stay at 0.
  for (int lead = 1; lead <= 12; ++lead) std::fill_n(main.lead(lead).begin(), info.SamplesPerLead(), std::int16_t{0});
  if (mainRow) {
    std::array<int, 12> codes = mainRow->type == 19 ? kSixLeadCodes : leadCodes(mainRow->leads);
    if (mainRow->type == 19)
      for (int k = 1; k <= 12; ++k) info.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(codes[static_cast<std::size_t>(k - 1)]);
    m_layout.LeadOrder = codes;
    info.RecordSeconds = mainRow->seconds;
    const int n = mainRow->channels;
    // For 12 channels with layout 6 the order lists leads 7 to 9 before 4 to 6. It does not steer
    // the copy below, where channel k of a 12-channel row goes straight to lead k.
    if (n == 12 && layoutCode == 6) {
      m_layout.LeadOrder[3] = 7, m_layout.LeadOrder[4] = 8, m_layout.LeadOrder[5] = 9;
      m_layout.LeadOrder[6] = 4, m_layout.LeadOrder[7] = 5, m_layout.LeadOrder[8] = 6;
    }
    // Layout 6 gives mode 1 only when the seventh entry is 0; a 12-channel row has 4 there after
    // the swap and gets 0. Layouts up to 3 give 5, including 0, which stands when no layout row
    // was found.
    m_layout.LeadSetMode = (layoutCode == 6 && m_layout.LeadOrder[6] == 0) ? 1 : (layoutCode <= 3 ? 5 : 0);
    m_layout.MainChannels = n;
    unpackRow(ecg, *mainRow, formatChannels(*mainRow));
    ecg.SetStrok(static_cast<std::uint8_t>(layoutCode));
    const int N = samplesOf(ecg);
    info.setSamplesPerLead(N);
    // The container may hold fewer channels than the row states, as with type 18, so the smaller
    // number limits the copy.
    const int stored = std::min<int>(n, ecg.Header.LeadsCount);
    for (int k = 1; k <= stored; ++k) {
      // With codes 5, 6, 8, 11 the third channel goes to lead 8.
      const int lead = n == 12 ? k : m_layout.LeadOrder[static_cast<std::size_t>(k - 1)];
      if (lead < 1 || lead > 12) continue;  // a channel without a lead code has no place
      auto dst = main.lead(lead);
      for (int i = 1; i <= N; ++i) dst[static_cast<std::size_t>(i - 1)] = ecg.GetSample(static_cast<std::uint8_t>(k), i);
    }
    // Lead 6 is the difference of leads 11 and 1, so this has to follow the copy. A lead that no
    // channel filled counts as 0 because all were cleared above.
    if (mainRow->type == 18)
      for (int i = 0; i < N; ++i) main.at(6, i) = static_cast<std::int16_t>(main.at(11, i) - main.at(1, i));

    // Marks are cleared even without a pacemaker, so those of an earlier study do not lie over
    // these samples.
    std::fill(m_layout.PacemakerMarks.begin(), m_layout.PacemakerMarks.end(), std::uint8_t{0});
    if (info.apmflag > 0) {
      std::string why;
      const fs::path spikesFile = m_dataPath / "Peism_pok.dta";
      if (!writeWholeFile(spikesFile, bytesOf(mainRow->qrsData), &why)) return fail(error, QString::fromStdString(why));
      m_layout.Spikes = parseSpikeRecords(bytesOf(mainRow->qrsData));
      addPacemakerSpikes(m_layout.Spikes, N, {main.lead(1), main.lead(2), main.lead(3)}, m_layout.PacemakerMarks);
    }
  }
  if (info.E200 == 1) m_layout.ChannelCount = 3;
  // When both flags are set, 12 stands because it is assigned last.
  if (info.E200_12 == 1) m_layout.ChannelCount = 12;

  // ---- 12 long leads and probes ----
  if (!info.GroupeLoad) {
    std::vector<EcgRowData> rows;
    // The 30-second long lead (kind 0, area 0) and the 60-second one (kind 1, area 1).
    struct LongLeadKind {
      // The buffer lengths are the duration at 250 samples a second: 30 s gives 7500 and 60 s
      // gives 15000.
      int seconds, kind, channelSamples;
      // A reference, so takeLongLead fills the layout's own buffers and not copies.
      std::array<std::vector<std::int16_t>, 3>& channels;
    };
    for (const LongLeadKind& k : {LongLeadKind{30, 0, 7500, m_layout.Long30Channels},
                                  LongLeadKind{60, 1, 15000, m_layout.Long60Channels}}) {
      db::Query q(c,
                  "SELECT FIRST 1 " ECG_COLUMNS " FROM ecg WHERE study_id = :id AND \"TYPE\" = 1 "
                  "AND lenghtsec = :seconds AND vislead IS NOT NULL AND vislead > -1 ORDER BY id DESC");
      q.bind(QStringLiteral("id"), studyId).bind(QStringLiteral("seconds"), k.seconds);
      if (!q.exec()) return fail(error, q.error());
      if (!q.next()) continue;
      // The kind belongs to the record being loaded, not always to the current one.
      info.setLongLeadType(k.kind);
      // The caller's container is reused here and for the first probe, so afterwards it need not
      // hold the main ECG; those samples live in the record.
      takeLongLead(rowOf(q), ecg, info.LongLeads(k.kind), k.channels, k.channelSamples);
    }
    if (!selectRows(c,
                    "SELECT " ECG_COLUMNS " FROM ecg WHERE study_id = :id AND \"TYPE\" > 1 "
                    "AND \"TYPE\" NOT IN (13, 14, 15, 18, 19) ORDER BY id",
                    studyId, &rows, error))
      return false;
    if (!rows.empty()) {
      const EcgRowData& first = rows.front();
      if (const auto t = testEcgTypeOfProbe(first.type)) info.setTestECGType(*t);
      info.setTestNeb(first.neb >= 1 ? 1 : 0);
      unpackRow(ecg, first, first.channels);
      for (int ch = 1; ch <= 3; ++ch) std::fill_n(m_layout.ProbeSamples.lead(ch).begin(), kProbeClearSamples, std::int16_t{0});
      // A probe that is too long is cut to the buffer, whereas an overlong main ECG is refused.
      const int N = std::min(samplesOf(ecg), kLeadBufferSamples);
      for (int ch = 1; ch <= std::min<int>(first.channels, ecg.Header.LeadsCount); ++ch)
        for (int i = 1; i <= N; ++i) m_layout.ProbeSamples.at(ch, i - 1) = ecg.GetSample(static_cast<std::uint8_t>(ch), i);
    }
    if (isCurrent)
      for (const EcgRowData& row : rows) {
        // Each probe type sets the bit of its own number, so type 4 adds 16. The range test keeps
        // the shift within the 32 bits.
        if (row.type >= 0 && row.type < 32) m_state.ProbeKinds |= 1u << row.type;
        info.TestRecordings.push_back(probeElement(row));
        // A row without a rate counts as 250 a second, so 10 seconds give 2500. With several
        // probes the value of the last row stays.
        m_layout.AnalysisSampleCount = row.seconds * (row.rate > 0 ? row.rate : 250);
      }
  }

  // ---- 13 doctor's conclusion ----
  QString ignored;
  // The result is not checked, so a study whose conclusion cannot be read still counts as loaded.
  store::LoadDecision(c, info, &ignored);
  return true;
}

}  // namespace talvesk::archive
