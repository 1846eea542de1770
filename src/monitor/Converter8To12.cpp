/*
 * Turns each selection of eight inputs into twelve leads inside Put. Limb and chest leads come
 * from short input histories, or in bipolar mode V1 to V3 from differences of the newest values;
 * the electrode check then zeroes leads through Blank, and the result goes into the rings under
 * the channel lock. The result listeners run after that lock is released. Histories, hold counters
 * and zero runs carry over from one Put to the next, so selections must arrive in stream order.
 */
#include "monitor/Converter8To12.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace talvesk::monitor {
namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4. Nothing
// is clamped, so the argument must already fit 16 bits.
std::int16_t roundEven(double v) { return static_cast<std::int16_t>(std::nearbyint(v)); }

// Lead indexes (0-based, converter order).
enum : int { kI, kII, kIII, kAVR, kAVL, kAVF, kV1, kV2, kV3, kV4, kV5, kV6 };

// The status word's bit of each input: the inverse of bit k -> input
// {0, 4, 5, 6, 3, 1, 7, 2}[k].
constexpr std::array<int, 8> kInputStatusBit = {0, 5, 7, 4, 1, 2, 3, 6};

}  // namespace

TSelectionsConverter8To12::TSelectionsConverter8To12(TChanels* source, MonitorRings& rings)
    : TChanels(source), m_rings(rings), m_leadValues(kLeads, 0) {
  SetBufferCapacity(1024);
  SetChanelCount(kLeads);
  static constexpr std::array<const char*, kLeads> kNames = {"I",  "II", "III", "aVr", "aVl", "aVf",
                                                             "V1", "V2", "V3",  "V4",  "V5",  "V6"};
  for (int j = 0; j < kLeads; ++j) {
    TChanel& c = Chanel(j);
    c.Name = kNames[static_cast<std::size_t>(j)];
    c.Range = 200;
    c.Offset = 0;
  }
}

void TSelectionsConverter8To12::AssignChanels(const TChanels&) {}

bool TSelectionsConverter8To12::ElectrodeReportedOff(int input) const {
  return (m_rings.LastElectrodeStatus.load() >> kInputStatusBit[static_cast<std::size_t>(input)]) & 1u;
}

// The weights 1, 1.7 and 1 add up to 3.7, so a steady signal keeps its height, while a lone 37 in
// the middle becomes 17 before w is taken off.
std::int16_t TSelectionsConverter8To12::ChestLead(const std::array<std::int16_t, 5>& x, int w) {
  return static_cast<std::int16_t>(roundEven((1.7 * x[2] + x[1] + x[3]) / 3.7) - w);
}

// Zeroes the leads computed from the input. Inputs 0 and 1 also feed w, hence every chest lead; in
// bipolar mode they blank nothing, and inputs 2 to 4 each enter two of the differences.
void TSelectionsConverter8To12::Blank(int input) {
  auto zero = [this](std::initializer_list<int> leads) {
    for (int l : leads) m_leadValues[static_cast<std::size_t>(l)] = 0;
  };
  const bool bipolar = BipolarMode.load();
  switch (input) {
    case 0:
      if (!bipolar) zero({kI, kIII, kAVR, kAVL, kAVF, kV1, kV2, kV3, kV4, kV5, kV6});
      break;
    case 1:
      if (!bipolar) zero({kII, kIII, kAVR, kAVL, kAVF, kV1, kV2, kV3, kV4, kV5, kV6});
      break;
    case 2: bipolar ? zero({kV1, kV2}) : zero({kV1}); break;
    case 3: bipolar ? zero({kV1, kV3}) : zero({kV2}); break;
    case 4: bipolar ? zero({kV2, kV3}) : zero({kV3}); break;
    case 5: zero({kV4}); break;
    case 6: zero({kV5}); break;
    case 7: zero({kV6}); break;
    default: break;
  }
}

void TSelectionsConverter8To12::Put(const TSelections& values) {
  m_rings.NullControl = false;
  CallPrevHandler(values);
  if (OnBeforePut) OnBeforePut();
  if (values.size() != static_cast<std::size_t>(kInputs)) throw std::runtime_error("wrong input selections number");

  auto& L = m_leadValues;
  if (!BipolarMode.load()) {
    for (int r = 0; r < 2; ++r) {
      auto& row = m_referenceHistory[static_cast<std::size_t>(r)];
      std::rotate(row.begin(), row.begin() + 1, row.end());
      row[4] = values[static_cast<std::size_t>(r)];
    }
    auto smooth = [](const std::array<std::int16_t, 5>& y) {
      return static_cast<int>(roundEven((0.5 * y[0] + y[1] + 2.0 * y[2] + y[3] + 0.5 * y[4]) / 5.0));
    };
    // Both limb inputs are measured against the same reference, so a third of their sum is the
    // mean limb potential the chest leads refer to: 300 and 600 give 300.
    const int w = (smooth(m_referenceHistory[0]) + smooth(m_referenceHistory[1])) / 3;  // truncates toward zero
    for (int i = 0; i < kInputs; ++i) {
      auto& row = m_inputHistory[static_cast<std::size_t>(i)];
      std::rotate(row.begin(), row.begin() + 1, row.end());
      row[4] = values[static_cast<std::size_t>(i)];
    }
    // The middle sample is used, so these leads run two selections behind the input and stay
    // aligned with the centred chest filter.
    const int lI = m_inputHistory[0][2];
    const int lII = m_inputHistory[1][2];
    L[kI] = static_cast<std::int16_t>(lI);
    L[kII] = static_cast<std::int16_t>(lII);
    L[kIII] = static_cast<std::int16_t>(lII - lI);
    L[kAVR] = static_cast<std::int16_t>(-(lI + lII) / 2);
    L[kAVL] = static_cast<std::int16_t>(lI - lII / 2);
    L[kAVF] = static_cast<std::int16_t>(lII - lI / 2);
    for (int k = 0; k < 6; ++k) L[static_cast<std::size_t>(kV1 + k)] = ChestLead(m_inputHistory[static_cast<std::size_t>(2 + k)], w);
  } else {
    L[kV1] = static_cast<std::int16_t>(values[3] - values[2]);
    L[kV2] = static_cast<std::int16_t>(values[4] - values[2]);
    L[kV3] = static_cast<std::int16_t>(values[4] - values[3]);
    for (int k = 3; k < 6; ++k) L[static_cast<std::size_t>(kV1 + k)] = ChestLead(m_inputHistory[static_cast<std::size_t>(2 + k)], 0);
  }

  if (m_checkSwitch && m_checkSwitch->load() == 1) {
    const int threshold = m_rings.RangeThreshold.load();
    for (int i = 0; i < kInputs; ++i) {
      const int v = values[static_cast<std::size_t>(i)];
      auto& hold = m_holdCounters[static_cast<std::size_t>(i)];
      auto& zeros = m_zeroRunCounters[static_cast<std::size_t>(i)];
      bool blank = false;
      if (hold > 0) {
        ++hold;
        blank = true;
      }
      // The triggering selection counts as 1, so 49 are blanked; on the 50th the hold ends, and
      // the test below starts a new one at once if the value is still out of range.
      if (hold == kHoldSelections) {
        hold = 0;
        m_rings.BandControlUp = std::abs(v) >= threshold;
        blank = false;
      }
      if (v == 0 && !ElectrodeReportedOff(i) && !m_rings.BandControlUp.load())
        ++zeros;
      else
        zeros = 0;
      // Blanking starts with the 251st zero in a row.
      if (zeros > kZeroRunBlank) {
        blank = true;
        m_rings.NullControl = true;
      }
      if (std::abs(v) >= threshold && hold == 0) {
        hold = 1;
        blank = true;
        m_rings.BandControlUp = true;
      }
      if (blank) Blank(i);
    }
    if (m_commonOff && m_commonOff->load() != 0) std::fill(L.begin(), L.end(), std::int16_t{0});
    if (m_marks)
      for (int p = 0; p < kInputs; ++p)
        if (static_cast<std::uint16_t>((*m_marks)[static_cast<std::size_t>(p)].load()) >= 15) Blank(m_markInputs[static_cast<std::size_t>(p)]);
  }

  {
    std::lock_guard lock(Lock());
    Store(L);
    const std::int64_t written = ++m_rings.RingWriteCount;
    // Positions run from 1 to 22500: write 22500 lands on 22500, write 22501 on 1.
    const int pos = static_cast<int>((written - 1) % MonitorRings::kRingLength) + 1;
    m_rings.RingPos = pos;
    int row = 0;
    const std::uint32_t shown = m_rings.ShownLeadSet.load();
    for (int j = 0; j < kLeads; ++j)
      if (shown & (1u << (j + 1))) m_rings.Lead(++row, pos) = L[static_cast<std::size_t>(j)];
    m_rings.RingRow = row;
    for (int k = 0; k < kInputs; ++k) m_rings.Raw(k, pos) = values[static_cast<std::size_t>(k)];
  }
  if (OnSelections) OnSelections(L);
  ++m_rings.SelectionCount;
  const std::int64_t converted = ++m_rings.ConverterSampleCount;
  if (OnAnalyzeSelection) OnAnalyzeSelection();
  if (OnAnalyzeWindow && converted % kAnalysisWindow == 0) OnAnalyzeWindow();
}

}  // namespace talvesk::monitor
