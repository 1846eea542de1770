/*
 * Turns a record into zero-padded channels of equal length and works out where each shown lead
 * sits, how much of it fits and how far it scrolls. Loading picks the lead mask, rate and duration
 * first, then allocates and fills the channels, computes their 25-sample block extremes, and
 * lastly selects the visible leads. That order matters, because the vertical layout reads the
 * extremes, and the scroll ranges read the layout, speed and amplitude. Baselines are kept in
 * sample units and become pixels only on request, so an amplitude change needs new scroll ranges
 * but no new layout.
 */
#include "tracedraw/TraceModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/PacientInfo.h"

namespace talvesk::trace {

namespace {

constexpr int kBlock = 25;
constexpr int kLargeAmplitude = 7000;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The scale factor f of the scroll and drawn-sample rules: 4, 2, 1, 0.5, 0.25.
double speedFactor(TScale s) { return 25.0 / speedMm(s); }

}  // namespace

// A value out of range is replaced by the default, not clamped to the nearest limit: a bar width
// of 61 becomes 20. The negated comparison for the pixel density also catches NaN. GridSize passes
// through unchanged.
TraceSettings TraceSettings::checked() const {
  TraceSettings s = *this;
  if (s.LeadCaptionsBarWidth < 10 || s.LeadCaptionsBarWidth > 60) s.LeadCaptionsBarWidth = 20;
  if (s.GridType < 0 || s.GridType > 2) s.GridType = 1;
  if (!(s.PixelPerCentimetr > 0)) s.PixelPerCentimetr = 50;
  return s;
}

// Words 0 and 15 are not read as leads, and numbers outside 1..15 are skipped. A mask keeps
// neither order nor duplicates, so code that needs the header's own order must read the header
// itself.
TLeadsMask leadsOfHeader(const std::array<std::int16_t, 16>& header) {
  TLeadsMask m = 0;
  for (int w = 1; w <= 12; ++w) {
    const int lead = header[static_cast<std::size_t>(w)];
    if (lead >= 1 && lead <= 15) m |= leadBit(lead);
  }
  return m;
}

// Starts with silent channels for the default leads, but selects none of them: the visible list
// and the baselines stay empty until ShowLeads runs.
TraceModel::TraceModel() {
  allocateChannels();
  buildBlockExtremes();
}

// ---- record ----

void TraceModel::LoadPacientECG(const TPacientInfo& record, int kind, const LoadExtras& extras) {
  const auto date = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(record.InputDate()));
  char text[64];
  std::snprintf(text, sizeof text, "№ %u от %02u.%02u.%04d", record.PacientNum, static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  m_caption = text;
  m_header = record.LeadList;
  // The marks are copied because extras only holds a span, so the caller's buffer need not outlive
  // the load.
  m_pacemaker.assign(extras.PacemakerMarks.begin(), extras.PacemakerMarks.end());
  m_breath = record.Breath;
  m_rows = 0;
  // Word 15 of the header is not a lead here: for the main ECG it selects the duration and the
  // lead set, and captionOf tests it again.
  const int source = m_header[15];
  switch (kind) {
    case 2: {
      m_viewKind = ViewKind::LongLeads;
      int lead = extras.DisplayMode == 8 ? record.LongLeadReg60 : record.LongLeadReg();
      m_subKind = lead >= 1 && lead <= 12 ? lead : 2;
      const int rate = record.LongLeadUnits > 0 ? record.LongLeadUnits : 250;
      const int type = record.LongLeadType();
      m_rows = 3;
      if (type == 2) {
        // Rows times seconds gives the length in the caption: 9 rows of 20 s make 3 minutes, and
        // in the branches below 6 and 3 rows of 10 s make 60 s and 30 s.
        m_frequency = 125, m_seconds = 20.0, m_available = masks::kI_V3, m_rows = 9;
        m_caption += " длит.3 мин";
      } else if (type == 1) {
        m_frequency = rate, m_seconds = 10.0, m_available = masks::kLimb, m_rows = 6;
        m_caption += " длит.1 мин";
      } else {
        m_frequency = rate, m_seconds = 10.0, m_available = masks::kStandard;
        m_caption += " длит.30 сек";
      }
      allocateChannels();
      const auto& area = record.LongLeads(type == 1 ? 1 : 0);
      const auto& src = Filtered ? area.Processed : area.Recorded;
      const std::size_t rowLen = static_cast<std::size_t>(10 * rate);
      // Channels here are consecutive rows of one long recording, so the leads in the mask only
      // act as row slots. At a rate of 250 a row is 2500 samples, and sample 100 of row 2 comes
      // from position 5100. Positions past the end of the source read as zero.
      for (std::size_t c = 0; c < m_channels.size(); ++c)
        for (std::size_t j = 0; j < m_channels[c].size() && j < rowLen; ++j) {
          const std::size_t at = c * rowLen + j;
          m_channels[c][j] = at < src.size() ? src[at] : std::int16_t{0};
        }
      break;
    }
    case 3: {
      m_viewKind = ViewKind::Probe;
      m_subKind = record.TestECGType();
      m_caption += " " + extras.AdditRegName;
      // Multiplying by ten moves these kinds out of the range for which captionOf takes names from
      // the header: 5 becomes 50 and gets the names from 13 on.
      if (record.TestNeb() > 0 && (m_subKind == 5 || m_subKind == 6 || (m_subKind >= 8 && m_subKind <= 11)))
        m_subKind *= 10;
      m_frequency = 250, m_seconds = 5.0;
      const int n = std::clamp(extras.ProbeLeadCount, 0, 12);
      // Sets bits 1 to n and clears bit 0: n = 3 gives 15, then 14. The mask must be final before
      // allocateChannels, which creates one channel per lead in it.
      m_available = static_cast<TLeadsMask>(((1u << (n + 1)) - 1) & ~1u);
      if (extras.AdditRegType == 21) m_available = masks::kLimb;
      allocateChannels();
      if (extras.ProbeSamples)
        for (std::size_t c = 0; c < m_channels.size() && c < 12; ++c) {
          const auto lead = extras.ProbeSamples->lead(static_cast<int>(c) + 1);
          std::copy_n(lead.begin(), std::min(lead.size(), m_channels[c].size()), m_channels[c].begin());
        }
      break;
    }
    case 4: {
      m_viewKind = ViewKind::LongLeads;
      m_rows = 3, m_subKind = 1, m_frequency = 250, m_seconds = 10.0, m_available = masks::kStandard;
      allocateChannels();
      const auto lead = record.WorkSamples().lead(1);
      for (std::size_t c = 0; c < m_channels.size(); ++c)
        for (std::size_t j = 0; j < m_channels[c].size(); ++j) {
          // One lead is cut into rows of 10 s at 250 samples per second, so row 1 starts at sample
          // 2500.
          const std::size_t at = c * 2500 + j;
          m_channels[c][j] = at < lead.size() ? lead[at] : std::int16_t{0};
        }
      break;
    }
    default: {
      m_viewKind = ViewKind::MainEcg;
      m_subKind = 0;
      m_frequency = 250;
      m_seconds = source == 0 ? 4.0 : source == 2 ? 5.2 : source == 3 ? 5.0 : double(record.RecordSeconds);
      // A record without a stored duration would otherwise get channels of no length.
      if (m_seconds == 0) m_seconds = 10.0;
      m_available = masks::kTwelve;
      if (source != 1) m_available = leadsOfHeader(m_header);
      if (source == 4) m_available = m_header[1] >= 1 && m_header[1] <= 15 ? leadBit(m_header[1]) : leadBit(1);
      allocateChannels();
      fillMainChannels(record);
      break;
    }
  }
  // The extremes must follow the filling of the channels and precede ShowLeads, whose layout reads
  // them.
  buildBlockExtremes();
  ShowLeads(m_available);
}

void TraceModel::fillMainChannels(const TPacientInfo& record) {
  const LeadSamples& src = Filtered ? record.WorkSamples() : record.MainSamples();
  for (std::size_t c = 0; c < m_channels.size(); ++c) {
    const int lead = m_channelLeads[c];
    if (lead < 1 || lead > kRecordLeads) continue;  // Nehb leads have no buffer of their own
    const auto s = src.lead(lead);
    std::copy_n(s.begin(), std::min(s.size(), m_channels[c].size()), m_channels[c].begin());
  }
}

void TraceModel::loadChannels(std::vector<int> leads, std::vector<std::vector<std::int16_t>> samples, int frequency) {
  m_viewKind = ViewKind::MainEcg;
  m_frequency = frequency > 0 ? frequency : 250;
  m_available = 0;
  // The mask has to be built before the list is moved away on the next statement.
  for (int l : leads) m_available |= leadBit(l);
  m_channelLeads = std::move(leads);
  m_channels = std::move(samples);
  m_samplesPerChannel = m_channels.empty() ? 0 : static_cast<int>(m_channels.front().size());
  // The first channel sets the length; others are cut or padded with zeros, because the layout
  // compares blocks of neighbouring leads and expects equal counts.
  for (auto& c : m_channels) c.resize(static_cast<std::size_t>(m_samplesPerChannel));
  m_seconds = double(m_samplesPerChannel) / m_frequency;
  buildBlockExtremes();
  ShowLeads(m_available);
}

// Discards all samples and leaves zeros. Channels follow ascending lead numbers, and
// m_channelLeads[c] names the lead of channel c, so both lists must change together.
void TraceModel::allocateChannels() {
  m_samplesPerChannel = roundEven(m_frequency * m_seconds);
  m_channelLeads.clear();
  for (int lead = 1; lead <= 15; ++lead)
    if (hasLead(m_available, lead)) m_channelLeads.push_back(lead);
  m_channels.assign(m_channelLeads.size(), std::vector<std::int16_t>(static_cast<std::size_t>(std::max(m_samplesPerChannel, 0)), 0));
}

// The last block may be short: 1310 samples give 53 blocks, the last of 10 samples. The mean is an
// integer division that truncates towards zero. Must run again whenever samples change.
void TraceModel::buildBlockExtremes() {
  const std::size_t n = m_channels.size();
  m_blockMax.assign(n, {});
  m_blockMin.assign(n, {});
  m_means.assign(n, 0);
  for (std::size_t c = 0; c < n; ++c) {
    const auto& s = m_channels[c];
    long long sum = 0;
    for (std::size_t b = 0; b < s.size(); b += kBlock) {
      const auto end = s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), b + kBlock));
      const auto [mn, mx] = std::minmax_element(s.begin() + static_cast<std::ptrdiff_t>(b), end);
      m_blockMax[c].push_back(*mx);
      m_blockMin[c].push_back(*mn);
    }
    for (auto v : s) sum += v;
    m_means[c] = s.empty() ? 0 : static_cast<int>(sum / static_cast<long long>(s.size()));
  }
}

// Leads that are not available are dropped from the request. If none remain, the visible list and
// the baselines are both empty.
void TraceModel::ShowLeads(TLeadsMask mask) {
  const TLeadsMask m = m_available & mask;
  m_visible.clear();
  m_baselines.clear();
  m_shown = m;
  if (m != 0) {
    for (std::size_t c = 0; c < m_channelLeads.size(); ++c)
      if (hasLead(m, m_channelLeads[c])) m_visible.push_back(static_cast<int>(c));
    layoutLeads();
  }
  // The amplitude limits depend on the number of visible leads, so the current choice is checked
  // again: going to twelve leads at vs05 changes it to vs1. Going back to fewer leads does not
  // restore it.
  m_scanning = effectiveScanning(m_scanning);
  updateScrollRanges();
}

// Baselines in sample units: each lead sits below the previous one by the
// largest overlap of their 25-sample blocks plus a 6 mm gap. Blocks with an
// extent above 7000 units are left out (and flagged) so that one artefact does
// not push the leads off the page.
void TraceModel::layoutLeads() {
  m_largeAmplitude = false;
  const int n = VisibleLeadsCount();
  // The extra slot at index n is no baseline: it holds the lowest sample of the last lead, from
  // which pixelBaselines gets the total height.
  m_baselines.assign(static_cast<std::size_t>(n + 1), 0);
  if (n == 0) return;
  const int gap = roundEven(DotsPerCentimeter() / 10 * 6);
  const auto& max0 = m_blockMax[static_cast<std::size_t>(m_visible[0])];
  if (max0.empty()) return;
  int b0 = max0[0];
  // A single lead takes its overall maximum, but at least -1000, so the loop below can then only
  // raise the flag.
  if (n == 1) b0 = std::max<int>(-1000, *std::max_element(max0.begin(), max0.end()));
  for (std::size_t k = 1; k < max0.size(); ++k) {
    if (max0[k] > kLargeAmplitude) m_largeAmplitude = true;
    else if (max0[k] > b0) b0 = max0[k];
  }
  m_baselines[0] = b0 + 4;
  for (int j = 1; j < n; ++j) {
    const auto& mx = m_blockMax[static_cast<std::size_t>(m_visible[static_cast<std::size_t>(j)])];
    const auto& mn = m_blockMin[static_cast<std::size_t>(m_visible[static_cast<std::size_t>(j - 1)])];
    // The distance starts from block 0 and only grows: a maximum of 120 over a minimum of -80
    // gives 200, and a later block with 150 over -100 moves the baseline to 250 plus the gap.
    int d = mx[0] - mn[0];
    m_baselines[static_cast<std::size_t>(j)] = m_baselines[static_cast<std::size_t>(j - 1)] + d + gap;
    for (std::size_t k = 1; k < mx.size() && k < mn.size(); ++k) {
      const int e = mx[k] - mn[k];
      if (e > kLargeAmplitude) {
        m_largeAmplitude = true;
      } else if (e > d) {
        m_baselines[static_cast<std::size_t>(j)] = m_baselines[static_cast<std::size_t>(j - 1)] + e + gap;
        d = e;
      }
    }
  }
  const auto& last = m_blockMin[static_cast<std::size_t>(m_visible.back())];
  m_baselines[static_cast<std::size_t>(n)] = *std::min_element(last.begin(), last.end());
}

// ---- settings and rules ----

void TraceModel::setSettings(const TraceSettings& s) {
  m_settings = s.checked();
  // The gap between leads depends on the pixels per centimetre, which the settings can change, so
  // the layout precedes the scroll ranges.
  layoutLeads();
  updateScrollRanges();
}

TScale TraceModel::effectiveScale(TScale v) const {
  const bool full = m_graphMode == TECGGraphMode::gmFull;
  // Long rows ignore the requested speed and get the one that fits a whole row into the picture:
  // 20 s at 12.5 mm/s, or 10 s at 25 mm/s, is 250 mm, the full width. A half picture takes half
  // the speed.
  if (m_viewKind == ViewKind::LongLeads) {
    if (full) return m_frequency == 125 ? TScale::hs12_5 : TScale::hs25;
    return m_frequency == 125 ? TScale::hs6_25 : TScale::hs12_5;
  }
  if (v == TScale::hs6_25 && (!full || !(m_seconds > 10.0))) return TScale::hs12_5;
  return v;
}

TScanning TraceModel::effectiveScanning(TScanning v) const {
  const int n = VisibleLeadsCount();
  if (n == 12 && (v == TScanning::vs05 || v == TScanning::vs025)) return TScanning::vs1;
  if (n == 6 && v == TScanning::vs025) return TScanning::vs05;
  if (n == 1 && v == TScanning::vs4) return TScanning::vs2;
  return v;
}

bool TraceModel::setScale(TScale v) {
  const TScale e = effectiveScale(v);
  // Compares after the rules, so a refused request can count as no change: asking for hs6_25 on a
  // 10 s record already at hs12_5 returns false.
  if (e == m_scale) return false;
  m_scale = e;
  updateScrollRanges();
  return true;
}

bool TraceModel::setScanning(TScanning v) {
  const TScanning e = effectiveScanning(v);
  if (e == m_scanning) return false;
  m_scanning = e;
  updateScrollRanges();
  return true;
}

// Stepping relies on the enumerators being ordered from slow to fast without gaps;
// updateScrollRanges indexes its divisors by the same order.
bool TraceModel::ScaleUp() {
  return m_scale != TScale::hs100 && setScale(static_cast<TScale>(static_cast<int>(m_scale) + 1));
}
// Stepping stops at hs12_5, so hs6_25 is reached only through setScale.
bool TraceModel::ScaleDown() {
  return m_scale != TScale::hs12_5 && m_scale != TScale::hs6_25 &&
         setScale(static_cast<TScale>(static_cast<int>(m_scale) - 1));
}
bool TraceModel::ScanningUp() {
  return m_scanning != TScanning::vs025 && setScanning(static_cast<TScanning>(static_cast<int>(m_scanning) + 1));
}
bool TraceModel::ScanningDown() {
  return m_scanning != TScanning::vs4 && setScanning(static_cast<TScanning>(static_cast<int>(m_scanning) - 1));
}

// A new duration reallocates the channels, so the loaded samples are lost and the traces are zero
// until the next load. The selection of shown leads is kept.
void TraceModel::setSeconds(double s) {
  if (s == m_seconds) return;
  m_seconds = s;
  allocateChannels();
  buildBlockExtremes();
  ShowLeads(m_shown);
}

void TraceModel::setFrequency(int f) {
  if (f == m_frequency || f <= 0) return;
  m_frequency = f;
  allocateChannels();
  buildBlockExtremes();
  ShowLeads(m_shown);
}

// ---- geometry ----

void TraceModel::setPictureSize(int width, int height, double fixedDotsPerCm) {
  m_width = width, m_height = height, m_fixedDpc = fixedDotsPerCm;
  layoutLeads();
  updateScrollRanges();
}

// A device resolution wins over the fixed grid, and that over fitting to the width. A full picture
// 1291 pixels wide with bars of 20 gives 1250 / 25 = 50; a half has one bar and 12.5 cm, so 646
// pixels also give 50.
double TraceModel::DotsPerCentimeterFor(int width, TECGGraphMode mode) const {
  if (m_fixedDpc > 0) return m_fixedDpc;
  if (m_settings.GridSize == 1) return m_settings.PixelPerCentimetr;
  const int bar = m_settings.LeadCaptionsBarWidth;
  if (mode == TECGGraphMode::gmFull) return (width - 2.0 * bar - 1) / 25.0;
  return (width - double(bar) - 1) / 12.5;
}

double TraceModel::DotsPerCentimeter() const { return DotsPerCentimeterFor(m_width, m_graphMode); }

double TraceModel::pixelsPerUnit() const { return DotsPerCentimeter() / (mvPerCm(m_scanning) * 100.0); }

// The reference count is what fills the width at 25 mm/s in a full picture and at 12.5 mm/s in a
// half. With a fixed grid of 50 pixels per centimetre, bars of 20 and a width of 1291, a full
// picture at 250 samples per second holds 1250 * 250 / 125 = 2500, the same as the fitted case.
int TraceModel::samplesPerScreen() const {
  const bool fixed = m_fixedDpc > 0 || m_settings.GridSize == 1;
  if (!fixed) return 2500;
  const double dpc = m_fixedDpc > 0 ? m_fixedDpc : m_settings.PixelPerCentimetr;
  const bool full = m_graphMode == TECGGraphMode::gmFull;
  const int bars = m_settings.LeadCaptionsBarWidth * (full ? 2 : 1);
  return static_cast<int>(std::trunc((m_width - bars - 1) * double(m_frequency) / (dpc * (full ? 2.5 : 1.25))));
}

int TraceModel::drawnSamples() const {
  const double o = samplesPerScreen();
  const bool full = m_graphMode == TECGGraphMode::gmFull;
  double n = 0;
  switch (m_scale) {
    case TScale::hs6_25: n = 4 * o; break;
    case TScale::hs12_5: n = full ? 2 * o : o; break;
    case TScale::hs25: n = full ? o : o / 2; break;
    case TScale::hs50: n = full ? o / 2 : o / 4; break;
    case TScale::hs100: n = full ? o / 4 : o / 8; break;
  }
  int drawn = std::min(roundEven(n), m_samplesPerChannel);
  // When the leads scroll vertically, the trace is shortened by the caption bar's width times the
  // speed factor: for a bar of 20 that is 20 samples at hs25 and 10 at hs50.
  if (verticalBarShown()) drawn -= roundEven(m_settings.LeadCaptionsBarWidth * speedFactor(m_scale));
  return std::max(drawn, 0);
}

double TraceModel::pixelsPerSample() const {
  // At 50 pixels per centimetre, 25 mm/s and 250 samples per second a sample is 0.5 pixels wide,
  // so 2500 samples take 1250.
  return DotsPerCentimeter() * speedMm(m_scale) / (10.0 * m_frequency);
}

int TraceModel::firstDrawnSample() const {
  // Converts millimetres of paper to samples: with 2500 per screen, position 25 at 25 mm/s is 25 *
  // 250 / 25 = sample 250.
  return roundEven(m_scrollPos * (samplesPerScreen() / 10.0) / speedMm(m_scale));
}

int TraceModel::traceLeftEdge() const {
  return m_graphMode == TECGGraphMode::gmHalfRight ? 0 : m_settings.LeadCaptionsBarWidth;
}

void TraceModel::updateScrollRanges() {
  const bool full = m_graphMode == TECGGraphMode::gmFull;
  int range = 0;
  if (m_settings.GridSize != 1 && !(m_fixedDpc > 0)) {
    static constexpr std::array<int, 4> kDiv{40, 20, 10, 5};
    // The fastest speed needs the fractional divisor 2.5 and is handled apart, so the table has no
    // entry for it and must not be indexed with it.
    range = m_scale == TScale::hs100 ? static_cast<int>(std::trunc(m_samplesPerChannel / 2.5))
                                     : m_samplesPerChannel / kDiv[static_cast<std::size_t>(m_scale)];
  } else {
    // Here x is the seconds per reference screen. With 2500 samples at 250 per second, x is 10 and
    // 15000 samples at hs25 give 1500 mm, as the table does.
    const double x = double(samplesPerScreen()) / m_frequency;
    const double d = x * speedFactor(m_scale);
    range = d > 0 ? static_cast<int>(std::trunc(m_samplesPerChannel / d)) : 0;
  }
  // Subtracts the paper already visible, 25 cm or 12.5 cm, leaving the distance that can be
  // scrolled: 1500 mm becomes 1250 in a full picture.
  range -= full ? 250 : 125;
  if (range > 0) {
    m_scrollMax = range;
    m_scrollPos = std::min(m_scrollPos, range);
  } else {
    m_scrollMax = m_scrollPos = 0;
  }
  // Vertical extent of the laid-out leads.
  m_vMax = 0;
  const int n = VisibleLeadsCount();
  if (n > 0 && m_height > 0) {
    const auto& mins = m_blockMin[static_cast<std::size_t>(m_visible.back())];
    int low = 0;
    for (std::size_t k = 1; k < mins.size(); ++k) low = std::min<int>(low, mins[k]);
    // A last baseline of 900 and a low of -100 at 0.5 pixels per unit need 505 pixels with the
    // margin; in a height of 400 without reserve, 105 remain to scroll. Any positive rest also
    // makes verticalBarShown true, which changes drawnSamples and pixelBaselines.
    const int extent =
        roundEven((m_baselines[static_cast<std::size_t>(n - 1)] - low) * pixelsPerUnit() + 5) + m_topReserve - m_height;
    if (extent > 0) m_vMax = extent;
  }
  m_vPos = std::clamp(m_vPos, 0, m_vMax);
}

void TraceModel::setTopReserve(int px) {
  px = std::max(px, 0);
  if (px == m_topReserve) return;
  m_topReserve = px;
  updateScrollRanges();
}

void TraceModel::setScrollPosition(int pos) { m_scrollPos = std::clamp(pos, 0, m_scrollMax); }
void TraceModel::setVerticalPosition(int pos) { m_vPos = std::clamp(pos, 0, m_vMax); }

std::vector<int> TraceModel::pixelBaselines(ComparisonLink* link, BaselineRole role) const {
  const int n = VisibleLeadsCount();
  std::vector<int> px(static_cast<std::size_t>(n), 0);
  if (n == 0) return px;
  const double k = pixelsPerUnit();
  const double dpc = DotsPerCentimeter();
  const double span = (m_baselines[static_cast<std::size_t>(n - 1)] - m_baselines[static_cast<std::size_t>(n)]) * k;
  const double room = m_height - m_textHeight - m_topReserve;
  // The spare height is shared among the leads, but each gets at most half a centimetre. With room
  // 600, span 400, four leads and 50 pixels per centimetre, step is 50 and is cut to 25, and top
  // becomes 25. A negative step pushes several leads closer together. With a vertical scroll bar
  // neither is applied.
  double step = (room - span) / n;
  if (n == 1 && step < 0) {
    px[0] = roundEven(m_baselines[0] * k) + m_topReserve;
  } else {
    double top = 0;
    if (step > dpc / 2) {
      top = std::min((step - dpc / 2) * n, dpc / 2);
      step = dpc / 2;
    }
    for (int i = 0; i < n; ++i)
      px[static_cast<std::size_t>(i)] =
          m_topReserve + (verticalBarShown() ? roundEven(m_baselines[static_cast<std::size_t>(i)] * k)
                                             : roundEven(m_baselines[static_cast<std::size_t>(i)] * k + i * step + top));
  }
  // Storing needs a third lead; with fewer, the link keeps its former value. Use replaces only the
  // first baseline.
  if (link && role == BaselineRole::Store && n > 2) link->baseline = px[2];
  if (link && role == BaselineRole::Use) px[0] = link->baseline;
  return px;
}

double TraceModel::levelOf(int baselinePx, int sample) const {
  // Pixels grow downwards, so positive samples are subtracted: baseline 200 and sample 100 at 0.5
  // pixels per unit give 150. The vertical scroll position is applied here and not in
  // pixelBaselines.
  return baselinePx - sample * pixelsPerUnit() - m_vPos;
}

// The index counts shown leads, not channels, and must be below the visible count. All rows of a
// long recording carry the same lead name, since they are parts of one lead.
std::string TraceModel::captionOf(int shownIndex) const {
  const int c = m_visible[static_cast<std::size_t>(shownIndex)];
  const int lead = m_channelLeads[static_cast<std::size_t>(c)];
  if (m_viewKind == ViewKind::LongLeads) return std::string(leadName(m_subKind));
  if (m_viewKind == ViewKind::Probe) {
    const int s = m_subKind;
    if (s == 15) return std::string(leadName(16 + shownIndex));
    if (s == 1 || (s >= 3 && s <= 11) || s == 16 || s == 24 || s == 25)
      return std::string(leadName(m_header[static_cast<std::size_t>(std::min(shownIndex + 1, 15))]));
    return std::string(leadName(13 + shownIndex));
  }
  if (lead == 6 && m_header[15] == 6) return "AVF";
  return std::string(leadName(NehbCaptions == 1 ? 12 + lead : lead));
}

}  // namespace talvesk::trace
