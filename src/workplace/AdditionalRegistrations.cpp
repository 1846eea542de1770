/*
 * Runs an additional registration from the choice of leads to the display, and shows probes stored
 * earlier. BtnLong30sClick asks leadPlan once for the leads, then calls recordPass for each pass,
 * which records into the shared ECG container, saves and reloads the study, and for a probe fills
 * the buffers and shows mode 5. BtnInspClick takes the other way in, from a stored row through the
 * same container into the same probe buffer. Both change the current patient record and the public
 * state fields as they go.
 */
#include "workplace/AdditionalRegistrations.h"

#include <QByteArray>
#include <QVariant>

#include <algorithm>
#include <bit>

#include "archive/EcgSaver.h"
#include "archive/Failure.h"
#include "archive/LongLeadFolder.h"
#include "archive/StudyLoader.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "platform/MonitorDevice.h"
#include "shell/WorkstationState.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

namespace {

using archive::fail;

// Registration kind, the ecg TYPE of its probe and the record's TestECGType.
struct ProbeCode {
  int kind, type, testType;
};
// Kind 8, for example, is stored as TYPE 5 and shown as TestECGType 3. Kinds missing here count as
// no probe. The kinds that archive::probeKindOfType returns must be listed, because BtnInspClick
// dereferences the lookup without a test.
constexpr ProbeCode kProbeCodes[] = {
    {6, 2, 1},   {7, 4, 2},   {8, 5, 3},   {9, 6, 4},   {10, 7, 5},   {11, 10, 6},  {13, 3, 7},   {14, 8, 8},
    {15, 9, 9},  {16, 11, 10}, {17, 12, 11}, {20, 16, 15}, {21, 17, 16}, {24, 24, 24}, {25, 25, 25},
};

const ProbeCode* codeOfKind(int kind) {
  for (const ProbeCode& c : kProbeCodes)
    if (c.kind == kind) return &c;
  return nullptr;
}

// None of these is in kProbeCodes, so recordPass skips the clipping, the probe buffers and mode 5
// for them.
constexpr int kHolter3 = 12, kHolter12 = 18, kLong30 = 3, kLong60 = 4;

// Restarts the queue timer and lets the answer polling run again however the
// recording ends: a failed recording must not leave the queue stopped.
class RecordingGuard {
 public:
  // Holds references, so the function and the flags must outlive the guard; both live in or behind
  // m_ctx.
  RecordingGuard(const std::function<void(bool)>& timer, app::WorkplaceFlags& flags) : m_timer(timer), m_flags(flags) {
    if (m_timer) m_timer(false);
    m_flags.RecordingBusy = true;
  }
  ~RecordingGuard() {
    // Undone in reverse order: the busy flag falls before the timer starts, so its first tick does
    // not meet a raised flag.
    m_flags.RecordingBusy = false;
    if (m_timer) m_timer(true);
  }

 private:
  const std::function<void(bool)>& m_timer;
  app::WorkplaceFlags& m_flags;
};

// Closes the progress window on each way out of the block, including the early returns of a failed
// save.
class ProgressGuard {
 public:
  ProgressGuard(IRegistrationDialogs& dialogs, bool shown) : m_dialogs(dialogs), m_shown(shown) {
    if (m_shown) m_dialogs.showProgress(QStringLiteral("     Пожалуйста, ждите ...   "));
  }
  ~ProgressGuard() {
    if (m_shown) m_dialogs.hideProgress();
  }

 private:
  IRegistrationDialogs& m_dialogs;
  bool m_shown;
};

std::int16_t clipProbeSample(std::int16_t v) {
  if (v >= kProbeSampleLimit) return kProbeSampleLimit;
  if (v <= -kProbeSampleLimit) return -kProbeSampleLimit;
  return v;
}

// The twelve lead codes follow the samples of all 12 channels, low byte first. For k = 0 the
// offset is 12 * 15000 * 2 = 360000, and for k = 3 it is 360006. `k` counts from 0, and Samples
// has to reach past the code read.
int leadCodeOf(const TestRecording& t, int k) {
  const std::size_t at = (static_cast<std::size_t>(12) * kProbeBufferSamples + static_cast<std::size_t>(k)) * 2;
  return static_cast<std::int16_t>(t.Samples[at] | (t.Samples[at + 1] << 8));
}

}  // namespace

std::optional<int> probeTypeOfKind(int kind) {
  if (const ProbeCode* c = codeOfKind(kind)) return c->type;
  return std::nullopt;
}

std::optional<int> testEcgTypeOfKind(int kind) {
  if (const ProbeCode* c = codeOfKind(kind)) return c->testType;
  return std::nullopt;
}

bool isProbeKind(int kind) { return codeOfKind(kind) != nullptr; }

// Lead n sits at bit n, and bit 0 is unused. Item 0 gives 2, item 1 gives 4, and item 6 (V1) is
// lead 7 and gives 2 + 4 + 128 = 134. Items outside 0..11 are clamped to the nearest end.
std::uint16_t longLeadMask(int item) {
  const int lead = std::clamp(item, 0, 11) + 1;
  if (lead <= 2) return static_cast<std::uint16_t>(1u << lead);
  return static_cast<std::uint16_t>((1u << 1) | (1u << 2) | (1u << lead));
}

// The context carries references to the loader, record, container and flags, so those must outlive
// this object.
AdditionalRegistrations::AdditionalRegistrations(RegistrationContext context) : m_ctx(std::move(context)) {}

// Settles the leads in three steps: kinds with fixed leads return at once, the kinds that break
// out take the stored test leads if UseLeadsMask is set, and otherwise the operator is asked.
// Nothing is returned when a dialog is cancelled or its answer is unusable.
std::optional<AdditionalRegistrations::Plan> AdditionalRegistrations::leadPlan(int kind) {
  Plan plan;
  switch (kind) {
    case kLong30:
    case kLong60: {
      // The dialog opens on item 1, which is lead II.
      const std::optional<int> item = m_ctx.dialogs->chooseLongLead(1);
      if (!item || *item < 0 || *item > 11) return std::nullopt;
      plan.mask = longLeadMask(*item);
      plan.visLead = *item;
      return plan;
    }
    case 8:
    case 9:
    case 20: plan.mask = regmask::kV1V3; return plan;
    case 21: plan.mask = regmask::kChest; return plan;
    case kHolter12: plan.mask = regmask::kAll; return plan;
    // The mask stays at its default here; BtnLong30sClick replaces it once it knows where the Nehb
    // electrodes are.
    case 7: plan.nehb = true; return plan;
    case 6:
    case 10:
    case 11:
    case kHolter3:
    case 13:
    case 24:
    case 25: break;
    default: plan.mask = regmask::kStandard; return plan;
  }
  if (m_ctx.UseLeadsMask) {
    // The stored test leads, without asking.
    const int n = static_cast<int>(m_ctx.TestLeads.size());
    // Plan starts with the standard leads, which would otherwise be mixed into the stored ones.
    // Leads 1, 2 and 3 give 2 + 4 + 8 = 14.
    plan.mask = 0;
    for (int lead : m_ctx.TestLeads)
      if (lead >= 1 && lead <= 12) plan.mask |= static_cast<std::uint16_t>(1u << lead);
    TestLeadsCount = n;
    ProbeChannelCount = n;
    return plan;
  }
  const IRegistrationDialogs::TestLeads answer = m_ctx.dialogs->chooseTestLeads(kind, kind != 6 && kind != 13);
  switch (answer.result) {
    case 1:
      plan.mask = regmask::kStandard;
      TestLeadsCount = ProbeChannelCount = 3;
      return plan;
    case 4:
      if (kind != kHolter3) return std::nullopt;  // offered for the 3-lead Holter only
      plan.mask = regmask::kIIV1V6;
      return plan;
    case 5:
      // Bits outside the twelve leads are dropped before counting, and fewer than three remaining
      // leads count as a cancel. A mask of 134 has three bits and passes.
      if (std::popcount(static_cast<unsigned>(answer.mask & regmask::kAll)) < 3) return std::nullopt;
      plan.mask = answer.mask & regmask::kAll;
      TestLeadsCount = ProbeChannelCount = std::popcount(static_cast<unsigned>(plan.mask));
      return plan;
    case 6:
      // The same answer means I, II, aVF for the 3-lead Holter and the Nehb leads for the other
      // kinds.
      if (kind == kHolter3) plan.mask = regmask::kIIIaVF;
      else plan.nehb = true;
      TestLeadsCount = ProbeChannelCount = 3;
      return plan;
    default: return std::nullopt;
  }
}

// The checks at the top also cover recordPass, which dereferences the dialogs, the launcher and,
// when no record function is set, the device.
bool AdditionalRegistrations::BtnLong30sClick(int kind, QString* error) {
  if ((!m_ctx.device && !m_ctx.record) || !m_ctx.dialogs || !m_ctx.launcher)
    return fail(error, QStringLiteral("Регистрация с кардиомодуля недоступна"));
  TestRequestKind = kind;
  // The old Holter folder goes before the leads are asked for, so it is gone even if the operator
  // then cancels. Errors of the removal land in `ec` and do not stop the registration.
  if (kind == kHolter3 || kind == kHolter12) {
    const fs::path folder = m_ctx.dataPath / archive::kLongLeadsFolder / (kind == kHolter3 ? "3" : "12");
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
      archive::ClearLongLeadsFolder(folder);
      fs::remove_all(folder, ec);
    }
  }
  const int repeats = kind == 10 || kind == 11 ? 3 : 1;
  // Asked once, so the passes of a test share the same leads.
  std::optional<Plan> plan = leadPlan(kind);
  if (!plan) return false;
  int nehbType = 0;
  if (plan->nehb) {
    // Type 2 stands for the chest electrodes and records V1 to V3; type 1 records the standard
    // leads and also applies when nehbOnChest is not set.
    nehbType = m_ctx.nehbOnChest && m_ctx.nehbOnChest() ? 2 : 1;
    plan->mask = nehbType == 1 ? regmask::kStandard : regmask::kV1V3;
  }
  m_lastMask = plan->mask;
  m_lastNehb = nehbType;

  for (int pass = 1; pass <= repeats; ++pass) {
    // Later passes get kinds of their own so that each is stored under its own TYPE: kind 10 runs
    // as 10, 14, 15 with TYPE 7, 8, 9, and kind 11 as 11, 16, 17 with TYPE 10, 11, 12.
    int s = kind;
    if (kind == 10 && pass > 1) s = pass == 2 ? 14 : 15;
    if (kind == 11 && pass > 1) s = pass == 2 ? 16 : 17;
    if (!recordPass(pass, s, *plan, nehbType, error)) return false;
    // Asked between passes, not after the last one. Stopping here counts as success, since the
    // passes made are already stored and shown.
    if (isProbeKind(s) && pass < repeats && !m_ctx.dialogs->continueTest()) return true;
  }
  if (!m_ctx.showViewMode) return true;
  if (kind == kHolter3) m_ctx.showViewMode(12);
  else if (kind == kHolter12) m_ctx.showViewMode(18);
  else if (kind == kLong30) m_ctx.showViewMode(7);
  else if (kind == kLong60) m_ctx.showViewMode(8);
  return true;
}

// Records, stores and shows one pass. A failure returns before the record's probe type and lead
// list are touched, but the container may already hold the new recording.
bool AdditionalRegistrations::recordPass(int pass, int s, const Plan& plan, int nehbType, QString* error) {
  AdditRegType = s;
  TPacientInfo& record = m_ctx.current;
  record.setTestNeb(plan.nehb ? 1 : 0);
  const bool probe = isProbeKind(s);
  {
    // The block ends before the save, so the queue timer runs again while the study is being
    // stored.
    RecordingGuard recording(m_ctx.queueTimer, m_ctx.flags);
    platform::MonitorRequest request;
    request.kind = s;
    request.leadMask = plan.mask;
    request.nehbType = nehbType;
    request.visLead = plan.visLead;
    request.seconds = s == kLong60 ? 60 : s == kLong30 ? 30 : probe ? 5 : 30;
    if (m_ctx.record) {
      QString why;
      if (!m_ctx.record(request, m_ctx.ecg, &why)) return fail(error, why);
    } else {
      std::string why;
      if (!platform::RecordFromMonitor(*m_ctx.device, request, m_ctx.ecg, &why))
        return fail(error, QString::fromStdString(why));
    }
  }

  LeadSamples& buffer = m_buffers.at(static_cast<std::size_t>(pass - 1));
  if (probe) {
    // One rule for the probe's samples: the stored row holds what the probe
    // buffer holds, each sample within ±10 mV.
    for (auto& lead : m_ctx.ecg.UnPackedECG)
      for (std::int16_t& v : lead) v = clipProbeSample(v);
    // Raised after the clipping and before SaveECG, because the row has to hold the clipped
    // samples.
    m_ctx.ecg.PackPending = true;
    // Kind 21 records the six chest leads whatever TestLeadsCount says. The clamp keeps the
    // channel number within the buffer's twelve.
    const int channels = s == 21 ? 6 : std::clamp(TestLeadsCount, 0, 12);
    for (int ch = 1; ch <= channels; ++ch)
      for (int i = 1; i <= kProbeShownSamples; ++i)
        buffer.at(ch, i - 1) = m_ctx.ecg.GetSample(static_cast<std::uint8_t>(ch), i);
  }

  {
    ProgressGuard progress(*m_ctx.dialogs, s == kHolter3 || s == kHolter12);
    db::Connection* c = m_ctx.work ? m_ctx.work() : nullptr;
    if (!c) return fail(error, QStringLiteral("Нет соединения с базой данных"));
    // A recording of the cardiomodule: the container is the source of the row.
    m_ctx.katalog.CardiographRecord = false;
    archive::EcgSaver saver(m_ctx.katalog, m_ctx.loader, *m_ctx.launcher);
    archive::SaveEcgRequest request;
    request.currentStudyId = static_cast<int>(record.PacientNum);
    request.reload = true;
    if (!saver.SaveECG(*c, record, m_ctx.ecg, request, nullptr, error)) return false;
  }
  // During the recording and the save this field was just 0 or 1; now it takes the Nehb type,
  // which can also be 2.
  record.setTestNeb(nehbType);

  if (probe) {
    m_probe = buffer;
    // `probe` is true only for kinds in the table, so the lookup has a value here.
    record.setTestECGType(*testEcgTypeOfKind(s));
    // The reload made the probe list the study's stored probes; the newest is last.
    if (!record.TestRecordings.empty()) {
      const TestRecording& last = record.TestRecordings.back();
      for (int k = 1; k <= 12; ++k) record.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(leadCodeOf(last, k - 1));
    }
    if (m_ctx.showViewMode) m_ctx.showViewMode(5);
  }
  return true;
}

// Shows the newest stored probe of the type. The shared container is refilled with it, so the
// recording it held before is replaced.
bool AdditionalRegistrations::BtnInspClick(int type, QString* error) {
  db::Connection* c = m_ctx.work ? m_ctx.work() : nullptr;
  if (!c) return fail(error, QStringLiteral("Нет соединения с базой данных"));
  TPacientInfo& record = m_ctx.current;
  db::Query q(*c,
              "SELECT id, ecgdata, lenghtsec, frequency, leads_count, \"TYPE\", neb FROM ecg "
              "WHERE study_id = :study AND \"TYPE\" = :type ORDER BY id");
  q.bind(QStringLiteral("study"), static_cast<int>(record.PacientNum)).bind(QStringLiteral("type"), type);
  if (!q.exec()) return fail(error, q.error());
  std::optional<std::vector<QVariant>> last;
  // Rows come in ascending id, so the last one kept is the newest. Its values are copied out
  // because the query moves on.
  while (q.next()) {
    std::vector<QVariant> row;
    for (int i = 0; i < 7; ++i) row.push_back(q.value(i));
    last = std::move(row);
  }
  // No probe of this type is not an error: `error` stays untouched, which tells this case from a
  // failed query.
  if (!last) return false;
  const std::vector<QVariant>& row = *last;
  const int id = row[0].toInt();
  const QByteArray data = row[1].toByteArray();
  const int seconds = row[2].toInt(), rate = row[3].toInt(), channels = row[4].toInt();
  if (const int kind = archive::probeKindOfType(row[5].toInt()); kind != 0) {
    AdditRegType = kind;
    record.setTestECGType(*testEcgTypeOfKind(kind));
  }
  record.setTestNeb(row[6].toInt() > 0 ? 1 : 0);

  TW12ECGObj& ecg = m_ctx.ecg;
  // The ranges are tested first, so the narrowing casts of the channel count behind them work on 1
  // to 12. The checks stop at the first failure, and the packed data is read only after the format
  // was accepted.
  if (channels < 1 || channels > 12 || seconds < 1 ||
      !ecg.SetECGFormat(static_cast<std::uint8_t>(channels), static_cast<std::uint16_t>(seconds),
                        static_cast<std::uint16_t>(std::max(0, rate))) ||
      ecg.ReadPacked(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                   static_cast<std::size_t>(data.size()))) == 0)
    return fail(error, QStringLiteral("Проба повреждена и не может быть показана"));
  ProbeChannelCount = channels;
  // Blanks the shown part first, so a short probe ends in a flat line: with 1000 samples, the last
  // 250 of the 1250 shown are zero.
  for (int ch = 1; ch <= channels; ++ch) std::fill_n(m_probe.lead(ch).begin(), kProbeShownSamples, std::int16_t{0});
  // A probe longer than the buffer shows its first part only.
  const int samples = std::min(ecg.SamplesCount, kProbeBufferSamples);
  for (int ch = 1; ch <= channels; ++ch)
    for (int k = 1; k <= samples; ++k) m_probe.at(ch, k - 1) = ecg.GetSample(static_cast<std::uint8_t>(ch), k);

  db::Query leads(*c, "SELECT ot1, ot2, ot3, ot4, ot5, ot6, ot7, ot8, ot9, ot10, ot11, ot12 FROM LoadOtvByID(:id)");
  leads.bind(QStringLiteral("id"), id);
  if (!leads.exec()) return fail(error, leads.error());
  // Without a row LeadList keeps its earlier codes. It counts from 1, the query's columns from 0.
  if (leads.next())
    for (int k = 1; k <= 12; ++k) record.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(leads.value(k - 1).toInt());
  if (m_ctx.showViewMode) m_ctx.showViewMode(5);
  return true;
}

}  // namespace talvesk::workplace
