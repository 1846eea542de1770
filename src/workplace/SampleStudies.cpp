/*
 * Reads sample ECGs and their labels from files, plans them as studies of a fixed set of patients,
 * and registers them through the same storing functions a real registration uses. planSampleSet
 * does all the reading and checking and touches no database, so a bad file is found before
 * anything is stored. prepareSampleStudies then takes the finished plan and, study by study,
 * stores it, selects it in the work place model and closes it. The model's record, ECG container
 * and flags are shared by all these steps, so the studies must run one after another.
 */
#include "workplace/SampleStudies.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <fstream>

#include "archive/PatientForm.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/store/PatientStore.h"
#include "platform/MonitorDevice.h"
#include "shell/WorkstationState.h"
#include "workplace/AdditionalRegistrations.h"
#include "workplace/AnalysisRun.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk::workplace {

namespace {

// Samples per second of the CSV files. It is both the rate requested from the player and the
// divisor that turns a sample count into seconds, so the two must stay the same number.
constexpr int kRate = 250;

bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// The cardiomodule as a sample plays it: each channel gives its lead of the
// sample ECG, from the start, in the blocks the recording asks for.
class SamplePlayer : public platform::IMonitorDevice {
 public:
  // Keeps a reference and no copy, so the sample must outlive the player.
  explicit SamplePlayer(const SampleEcg& ecg) : m_ecg(ecg) {}
  bool start(const platform::MonitorRequest& request, int) override {
    m_leads = platform::channelLeads(request);
    m_at = 0;
    return true;
  }
  // Fills the buffer frame by frame, with one value per channel in each frame, and returns the
  // number of frames, not of values. A buffer of 24 values for 12 channels holds 2 frames; with 1
  // sample left, n is 1. Once the sample is used up it returns 0.
  int samples(std::span<std::int16_t> frames) override {
    const std::size_t channels = m_leads.size();
    if (channels == 0) return 0;
    const int n = std::min(static_cast<int>(frames.size() / channels), m_ecg.samples - m_at);
    for (int f = 0; f < n; ++f)
      for (std::size_t ch = 0; ch < channels; ++ch) {
        // The lead numbers from channelLeads count from 1, the array from 0.
        const auto& lead = m_ecg.leads[static_cast<std::size_t>(m_leads[ch] - 1)];
        const std::size_t i = static_cast<std::size_t>(m_at + f);
        // A lead shorter than the sample count is continued with zeros instead of being read past
        // its end.
        frames[static_cast<std::size_t>(f) * channels + ch] = i < lead.size() ? lead[i] : 0;
      }
    m_at += n;
    return n;
  }
  void stop() override {}
  std::string error() const override { return {}; }

 private:
  const SampleEcg& m_ecg;
  std::vector<int> m_leads;
  int m_at = 0;
};

std::chrono::year_month_day ymdOf(const QDate& d) {
  return std::chrono::year{d.year()} / std::chrono::month{static_cast<unsigned>(d.month())} /
         std::chrono::day{static_cast<unsigned>(d.day())};
}

}  // namespace

// The first line is skipped unread as the header, so the column order is taken on trust: column 1
// becomes leads[0], column 12 leads[11]. One bad row refuses the whole file, because a skipped row
// would shift all later samples in time.
std::optional<SampleEcg> readEcgCsv(const std::filesystem::path& csv, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<SampleEcg> {
    if (error) *error = csv.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(csv);
  if (!in) return fail("cannot be read");
  std::string line;
  if (!std::getline(in, line)) return fail("empty");
  SampleEcg ecg;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF file on the line, where it would be taken for
    // extra text after the twelfth number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Tested before the row is added, so a file of exactly kLeadBufferSamples rows is still
    // accepted.
    if (ecg.samples >= kLeadBufferSamples) return fail("longer than a record holds");
    const char* p = line.data();
    const char* end = p + line.size();
    for (int lead = 0; lead < 12; ++lead) {
      int v = 0;
      const auto [next, ec] = std::from_chars(p, end, v);
      // from_chars skips no blanks and takes no plus sign, so "5, 6" is refused at the second
      // column. The range test keeps the cast to 16 bits from changing a value. The row number
      // adds 2 because the header is row 1 and samples counts from 0: the first data row is
      // reported as 2.
      if (ec != std::errc() || v < -32768 || v > 32767) return fail("not twelve integers in row " + std::to_string(ecg.samples + 2));
      ecg.leads[static_cast<std::size_t>(lead)].push_back(static_cast<std::int16_t>(v));
      p = next;
      if (lead < 11) {
        if (p == end || *p != ',') return fail("not twelve columns in row " + std::to_string(ecg.samples + 2));
        ++p;
      }
    }
    if (p != end) return fail("more than twelve columns in row " + std::to_string(ecg.samples + 2));
    ++ecg.samples;
  }
  if (ecg.samples == 0) return fail("no samples");
  return ecg;
}

std::optional<SampleLabels> readEcgLabels(const std::filesystem::path& csv, std::string* error) {
  std::filesystem::path json = csv;
  json.replace_extension(".json");
  auto fail = [&](const std::string& why) -> std::optional<SampleLabels> {
    if (error) *error = json.string() + ": " + why;
    return std::nullopt;
  };
  QFile file(QString::fromStdString(json.string()));
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot be read");
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  if (doc.isNull()) return fail("not JSON: " + parse.errorString().toStdString());
  const QJsonObject labels = doc.object().value(QStringLiteral("labels")).toObject();
  // The age is written as a number or as the text of one.
  const QJsonValue age = labels.value(QStringLiteral("age"));
  bool ok = age.isDouble();
  // A number that is not whole, such as 45.5, gives the default -1 and is refused by the range
  // test below. For text, ok tells a real 0 from a failed conversion, which also returns 0.
  int years = age.toInt(-1);
  if (age.isString()) years = age.toString().trimmed().toInt(&ok);
  if (!ok || years < 0 || years > 130) return fail("no age in labels");
  const QString sex = labels.value(QStringLiteral("sex")).toString().trimmed().toLower();
  SampleLabels out;
  out.age = years;
  if (sex == QStringLiteral("male")) out.sex = TSex::sMale;
  else if (sex == QStringLiteral("female")) out.sex = TSex::sFemale;
  else return fail("no sex in labels");
  return out;
}

// Works in three steps that depend on each other: the patient is stored and fills the record, the
// leads are played into the container, and the registration is saved from both. Each step returns
// 0 on failure, so 0 is never a valid study id here.
int registerSampleStudy(db::Connection& c, TPacientInfo& record, TW12ECGObj& container, const SamplePatient& patient,
                        const SampleEcg& sample, const store::StoreSettings& settings, store::StudyNumbers* numbers,
                        QString* error) {
  // The entry frame's fields as the nurse types them.
  std::string surname, name, patronymic;
  TPacientInfo::SplitFIO(patient.fio, surname, name, patronymic);
  archive::EntryValues v;
  v.input = patient.recorded;
  v.fio = QString::fromStdString(surname);
  v.name = QString::fromStdString(name);
  v.pantr = QString::fromStdString(patronymic);
  v.birthYear = QString::number(static_cast<int>(patient.birth.year()));
  v.birthMonth = QString::number(static_cast<unsigned>(patient.birth.month()));
  v.birthDay = QString::number(static_cast<unsigned>(patient.birth.day()));
  v.gender = patient.sex == TSex::sFemale ? 1 : 0;
  archive::StoreOptions entry;
  // The sample's own recording time stands in for the present, so the study is dated in the past
  // and not at the moment of preparation.
  entry.inputFromEdits = true;
  entry.now = patient.recorded;
  entry.currentYear = patient.recorded.date().year();
  if (!archive::storePacient(v, record, c, entry, error)) return 0;

  // The rest ECG of all twelve leads, recorded for as many whole seconds as the sample holds.
  platform::MonitorRequest request;
  request.kind = 0;
  request.leadMask = regmask::kAll;
  // Whole division drops the last part of a second: 2570 samples ask for 10 seconds, and the
  // remaining 70 are not requested. Fewer than 250 samples give 0 and are refused below.
  request.seconds = sample.samples / kRate;
  request.rate = kRate;
  if (request.seconds < 1) {
    fail(error, QStringLiteral("ЭКГ короче секунды"));
    return 0;
  }
  SamplePlayer player(sample);
  std::string why;
  if (!platform::RecordFromMonitor(player, request, container, &why)) {
    fail(error, QString::fromStdString(why));
    return 0;
  }

  store::EcgRow row;
  if (!store::ecgRowOf(container, 0, patient.recorded, &row, error)) return 0;
  const std::vector<store::EcgRow> rows{row};
  store::SaveInfoResult result;
  if (!store::SaveRegistration(c, record, {}, settings, store::insertRowsForNewStudy(c, rows), numbers, &result, error))
    return 0;
  return result.studyId;
}

int storeSampleStudy(db::Connection& c, const SamplePatient& patient, const SampleEcg& sample, QString* error) {
  TPacientInfo record;
  TW12ECGObj container;
  return registerSampleStudy(c, record, container, patient, sample, store::StoreSettings{}, nullptr, error);
}

// ---- the sample set ----

const std::vector<SampleSetPatient>& sampleSet() {
  // Three patients come back: their later ECGs can be compared with the
  // earlier ones and make a series. The others show the range of the
  // records: a normal ECG, a bundle branch block, an AV block, tachycardias,
  // extrasystoles, a long QT, a hypertrophy.
  static const std::vector<SampleSetPatient> set = {
      {"СОКОЛОВ", "НИКОЛАЙ", "ПЕТРОВИЧ", {{"cinc_E07501", 300, 0}, {"cinc_E07502", 160, 30}, {"cinc_JS20002", 20, 60}}},
      {"МОРОЗОВА", "ВАЛЕНТИНА", "ИВАНОВНА", {{"cinc_E07503", 240, 20}, {"cinc_E07505", 60, 40}}},
      {"ВОЛКОВ", "АЛЕКСАНДР", "СЕРГЕЕВИЧ", {{"cinc_JS20001", 200, 10}, {"cinc_E07500", 0, 150}}},
      {"ЛЕБЕДЕВА", "ОЛЬГА", "НИКОЛАЕВНА", {{"cinc_E07518", 45, 50}}},
      {"КУЗЬМИН", "ДМИТРИЙ", "АНДРЕЕВИЧ", {{"cinc_E07509", 30, 70}}},
      {"НОВИКОВ", "ГРИГОРИЙ", "ДЕНИСОВИЧ", {{"cinc_JS20018", 14, 25}}},
      {"БЕЛОВА", "ЗИНАИДА", "ГРИГОРЬЕВНА", {{"cinc_E07513", 10, 55}}},
      {"ЕГОРОВ", "ИГОРЬ", "ВИКТОРОВИЧ", {{"cinc_E07514", 7, 35}}},
      {"КОЗЛОВА", "ТАТЬЯНА", "МИХАЙЛОВНА", {{"cinc_JS20012", 3, 45}}},
      {"ПАВЛОВ", "ЮРИЙ", "ИЛЬИЧ", {{"cinc_E07504", 0, 90}}},
      {"ФЕДОРОВА", "НИНА", "КУЗЬМИНИЧНА", {{"cinc_E07519", 0, 30}}},
  };
  return set;
}

// Tries each day of a window as the birth date and keeps those that give the right age at all the
// dates. The lists run in parallel, so empty lists or lists of unequal length give nothing.
std::optional<std::chrono::year_month_day> birthDateForAges(std::span<const QDate> dates, std::span<const int> ages) {
  if (dates.empty() || dates.size() != ages.size()) return std::nullopt;
  // Every day from a little over ages[0] + 1 years to a little under ages[0]
  // years before the first date, tried with the age rule of the measurement.
  const QDate first = dates[0];
  // The first date alone bounds the window; the margins cover leap days. For age 40 it runs from
  // 15008 to 14598 days before that date, which is 411 days to try.
  const qint64 from = first.toJulianDay() - 366LL * (ages[0] + 1) - 2, to = first.toJulianDay() - 365LL * ages[0] + 2;
  std::vector<QDate> fit;
  for (qint64 day = from; day <= to; ++day) {
    const QDate b = QDate::fromJulianDay(day);
    bool all = true;
    for (std::size_t i = 0; i < dates.size() && all; ++i)
      all = PatientAge(dates[i].year(), dates[i].month(), dates[i].day(), b.year(), b.month(), b.day()) == ages[i];
    if (all) fit.push_back(b);
  }
  if (fit.empty()) return std::nullopt;
  // The days were collected in ascending order, so this is the middle one; of two fitting days it
  // takes the later.
  return ymdOf(fit[fit.size() / 2]);
}

std::optional<std::vector<PlannedSample>> planSampleSet(const std::filesystem::path& ecgFolder, const QDateTime& preparedAt,
                                                        QString* error) {
  auto refuse = [error](const std::string& why) -> std::optional<std::vector<PlannedSample>> {
    fail(error, QString::fromStdString(why));
    return std::nullopt;
  };
  // Seconds are dropped, so the planned recording times fall on whole minutes.
  const QDateTime at(preparedAt.date(), QTime(preparedAt.time().hour(), preparedAt.time().minute()));
  std::vector<PlannedSample> plan;
  for (const SampleSetPatient& p : sampleSet()) {
    const std::string fio = std::string(p.surname) + ' ' + p.name + ' ' + p.patronymic;
    std::vector<PlannedSample> own;
    std::vector<QDate> dates;
    std::vector<int> ages;
    for (const SampleSetStudy& s : p.studies) {
      PlannedSample planned;
      planned.csv = ecgFolder / (std::string(s.record) + ".csv");
      std::string why;
      const auto labels = readEcgLabels(planned.csv, &why);
      // The ECG is read only when the labels were, so one test covers both failures, why holds the
      // reason of the one that failed, and labels can be dereferenced after it.
      auto ecg = labels ? readEcgCsv(planned.csv, &why) : std::nullopt;
      if (!ecg) return refuse(why);
      if (!own.empty() && labels->sex != own.front().patient.sex) return refuse(fio + ": " + s.record + " is of the other sex");
      planned.ecg = std::move(*ecg);
      planned.patient.fio = fio;
      planned.patient.sex = labels->sex;
      // With 160 days and 30 minutes before a preparation at 10:15, the study is dated 160 days
      // earlier at 09:45. Shortly after midnight the minutes can reach into the previous day,
      // which is why the date for the age is taken from the result.
      planned.patient.recorded = at.addDays(-s.daysBefore).addSecs(-60LL * s.minutesBefore);
      dates.push_back(planned.patient.recorded.date());
      ages.push_back(labels->age);
      own.push_back(std::move(planned));
    }
    const auto birth = birthDateForAges(dates, ages);
    if (!birth) return refuse(fio + ": the ages of the records cannot be one patient's at their dates");
    // The birth date depends on all of the patient's studies, so they wait in own until it is
    // known and only then join the plan.
    for (PlannedSample& s : own) {
      s.patient.birth = *birth;
      plan.push_back(std::move(s));
    }
  }
  // Two studies of one signal would compare an ECG with itself.
  for (std::size_t i = 0; i < plan.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (plan[i].ecg.leads == plan[k].ecg.leads)
        return refuse(plan[i].csv.filename().string() + " holds the signal of " + plan[k].csv.filename().string());
  // Puts the studies of all patients in one time order, so a patient's earlier ECG is registered
  // before the later one it can be compared with. Equal times keep the order of the set.
  std::stable_sort(plan.begin(), plan.end(),
                   [](const PlannedSample& a, const PlannedSample& b) { return a.patient.recorded < b.patient.recorded; });
  return plan;
}

bool prepareSampleStudies(WorkplaceModel& model, const std::vector<PlannedSample>& plan, std::vector<int>* studyIds,
                          QString* error) {
  WorkplaceContext& ctx = model.context();
  for (const PlannedSample& s : plan) {
    const QString record = QString::fromStdString(s.csv.stem().string()) + QStringLiteral(": ");
    QString why;
    TPacientInfo& r = model.current();
    // The model's record is reused for each study; clearing it keeps the previous patient's values
    // out of the next registration.
    r.Clear();
    store::StoreSettings settings;
    settings.SerialAnalis = model.options().SerialAnalis;
    settings.InstitutionName = model.options().InstitutionName;
    // The record, the container and the study numbers are the model's own, so the selection below
    // works on what was just registered.
    const int id = registerSampleStudy(model.connection(), r, ctx.ecg, s.patient, s.ecg, settings, &ctx.numbers, &why);
    if (id == 0) return fail(error, record + why);
    // The work place opens after the recording with the fresh registration.
    ctx.flags.EntryKind = 1;
    ctx.flags.NewRegistration = true;
    ctx.flags.OpenedFromArchive = false;
    ctx.flags.LegacyRecordMode = false;
    // An exception from the selection becomes an ordinary failure that names the record.
    try {
      model.SelectPacient(id, true);
    } catch (const std::exception& e) {
      return fail(error, record + QString::fromStdString(e.what()));
    }
    if (model.BtnExitClick() != WorkplaceModel::ExitResult::Closed)
      return fail(error, record + QStringLiteral("исследование не сохранено"));
    model.FormClose();
    // Added only once the study has been closed, so after a failure the list holds just the
    // studies that went all the way through.
    if (studyIds) studyIds->push_back(id);
  }
  return true;
}

}  // namespace talvesk::workplace
