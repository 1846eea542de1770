/*
 * Each Put here first runs CallPrevHandler and, when it has a result, ends by handing it to
 * OnSelections in the calling thread. The line filter and the accumulator give one selection for
 * each one they take once they are filled or switched on, while the averager stays silent until
 * its group is complete. The filter and the accumulator read back from the channel rings; the
 * averager computes from its own m_group. Finished blocks leave the accumulator only through
 * GetSelections, which copies them out under its locks.
 */
#include "monitor/SelectionFilters.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/CodePage.h"

namespace talvesk::monitor {
namespace {

// Halves go to the even neighbour (the rounding mode is never changed here).
std::int16_t roundEven(double v) { return static_cast<std::int16_t>(std::nearbyint(v)); }

// Keeps the low 16 bits in two's complement, low byte first: -2 is written as FE FF.
void putLE16(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void putLE32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

}  // namespace

TLineFilter::TLineFilter(TChanels* source, int filterLength) : TChanels(source), m_filterLength(filterLength) {
  SetBufferCapacity(filterLength);
}

void TLineFilter::Put(const TSelections& values) {
  CallPrevHandler(values);
  if (OnBeforePut) OnBeforePut();
  Store(values);
  {
    std::lock_guard lock(Lock());
    // Nothing is handed on until channel 0 holds a full window, so the mean never covers fewer
    // than m_filterLength samples.
    if (Count() == 0 || m_filterLength <= 0 || Chanel(0).Buffer.Count() < m_filterLength) return;
    m_out.assign(values.size(), 0);
    const int n = std::min<int>(Count(), static_cast<int>(values.size()));
    for (int j = 0; j < n; ++j) {
      const TChanelCyclicBuffer& b = Chanel(j).Buffer;
      int pos = b.WritePos();
      double sum = 0;
      for (int k = 0; k < m_filterLength; ++k) {
        // The write position is one past the newest sample, so the step back comes before the
        // read. Samples 1, 2, 3, 4 give 10 / 4 = 2.5, handed on as 2.
        b.StepBack(pos);
        sum += b.At(pos);
      }
      m_out[static_cast<std::size_t>(j)] = roundEven(sum / m_filterLength);
    }
  }
  if (OnSelections) OnSelections(m_out);
}

TAverager::TAverager(TChanels* source, int groupSize) : TChanels(source), m_groupSize(groupSize) {
  SetBufferCapacity(groupSize);
}

// Distances are measured from m_lastOut, the value this method chose last for the channel. With a
// last output of 100 and the group 90, 130, the distances are 10 and 30, so 130 is kept. On a tie
// the earlier sample stays.
void TAverager::PickExtremes(int channels) {
  for (int j = 0; j < channels; ++j) {
    const auto& g = m_group[static_cast<std::size_t>(j)];
    const int last = m_lastOut[static_cast<std::size_t>(j)];
    int best = 0;
    for (int k = 1; k < m_putCounter; ++k)
      if (std::abs(g[static_cast<std::size_t>(k)] - last) > std::abs(g[static_cast<std::size_t>(best)] - last)) best = k;
    m_lastOut[static_cast<std::size_t>(j)] = g[static_cast<std::size_t>(best)];
    m_out[static_cast<std::size_t>(j)] = g[static_cast<std::size_t>(best)];
  }
}

void TAverager::Put(const TSelections& values) {
  CallPrevHandler(values);
  if (OnBeforePut) OnBeforePut();
  Store(values);
  const int channels = std::min<int>(kMaxChanels, static_cast<int>(values.size()));
  if (m_putCounter < kMaxGroup)
    for (int j = 0; j < channels; ++j) m_group[static_cast<std::size_t>(j)][static_cast<std::size_t>(m_putCounter)] = values[static_cast<std::size_t>(j)];
  ++m_putCounter;
  if (m_putCounter < m_groupSize) return;

  m_out.assign(values.size(), 0);
  const int used = std::min(m_putCounter, kMaxGroup);
  // Both settings are read once, at the end of the group, so a change from another thread cannot
  // split the handling of one group.
  const bool pacemaker = m_pacemaker.load();
  const bool rate200 = m_rate.load() == 200;
  if (pacemaker) {
    PickExtremes(channels);
  } else if (!rate200) {
    for (int j = 0; j < channels; ++j) {
      double sum = 0;
      for (int k = 0; k < used; ++k) sum += m_group[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
      m_out[static_cast<std::size_t>(j)] = roundEven(sum / m_putCounter);
    }
  } else {
    // Both outputs weigh 2.5 samples. For 10, 20, 30, 40, 50 the three give (10 + 20 + 15) / 2.5 =
    // 18 and carry 15; the pair gives (15 + 40 + 50) / 2.5 = 42. Clearing the carry here keeps
    // older samples out of the new five.
    if (m_groupSize == 3) m_carry.fill(0.0);
    for (int j = 0; j < channels; ++j) {
      double sum = m_carry[static_cast<std::size_t>(j)];
      for (int k = 0; k < used; ++k) {
        const double v = m_group[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
        if (k == 2) {
          sum += v / 2;
          m_carry[static_cast<std::size_t>(j)] = v / 2;
        } else {
          sum += v;
        }
      }
      m_out[static_cast<std::size_t>(j)] = roundEven(sum / 2.5);
    }
  }
  m_putCounter = 0;
  if (OnSelections) OnSelections(m_out);
  // The sizes alternate in pacemaker mode too, which keeps two outputs for five inputs.
  if (rate200) {
    m_groupSize = m_groupSize == 3 ? 2 : 3;
    SetBufferCapacity(m_groupSize);
  }
}

TSelectionsAccumulator::TSelectionsAccumulator(TChanels* source, int capacity) : TChanels(source) {
  SetAccCapacity(capacity);
}

void TSelectionsAccumulator::SetAccCapacity(int n) {
  if (n == m_accCapacity) return;
  std::lock_guard lock(m_accLock);
  SetBufferCapacity(n);
  m_accCapacity = n;
}

// The zeros go into the rings only; OnSelections is not called. A full ring gets none, and without
// channels the loop ends at once.
void TSelectionsAccumulator::PadWithZeros() {
  std::lock_guard lock(m_accLock);
  const TSelections zeros(static_cast<std::size_t>(Count()), 0);
  while (Count() > 0 && Chanel(0).Buffer.Count() < m_accCapacity) Store(zeros);
}

void TSelectionsAccumulator::Put(const TSelections& values) {
  CallPrevHandler(values);
  if (!Accumulating.load()) return;
  if (OnBeforePut) OnBeforePut();
  {
    std::lock_guard lock(m_accLock);
    Store(values);
  }
  // Called after m_accLock is released: the mutex is not recursive, so a handler calling
  // GetSelections would otherwise deadlock.
  if (OnSelections) OnSelections(values);
}

std::vector<std::uint8_t> TSelectionsAccumulator::GetSelections(int n) const {
  std::lock_guard lock(m_accLock);
  if (n > m_accCapacity) throw std::runtime_error("SelectionsCount is above than accumulator capacity");
  if (n < 1) throw std::invalid_argument("at least one selection must be asked for");
  std::lock_guard chanels(Lock());
  std::vector<int> active;
  for (int i = 0; i < Count(); ++i)
    if (Chanel(i).Active) active.push_back(i);
  if (active.empty()) throw std::invalid_argument("no active channel to take selections from");
  const std::size_t k = active.size();
  const std::size_t rows = static_cast<std::size_t>(n);
  std::vector<std::uint8_t> block(2 + 30 * k + 2 * k * rows, 0);
  putLE16(block, 0, static_cast<std::int32_t>(k));
  const int bytes = 2 * m_accCapacity;
  std::vector<int> offsets;
  for (std::size_t i = 0; i < k; ++i) {
    const TChanel& c = Chanel(active[i]);
    const std::size_t h = 2 + 30 * i;
    // Converted before the cut, so 20 bytes are 20 whole characters; the unused rest stays zero.
    std::string name = cp::utf8ToCp1251(c.Name);
    if (name.size() > 20) name.resize(20);
    block[h] = static_cast<std::uint8_t>(name.size());
    for (std::size_t j = 0; j < name.size(); ++j) block[h + 1 + j] = static_cast<std::uint8_t>(name[j]);
    putLE32(block, h + 21, c.Range);
    putLE32(block, h + 25, c.Offset);
    block[h + 29] = 1;
    // Offsets count bytes, two per sample. With capacity 5, write position 4 and n = 4, 4 - 8 = -4
    // wraps to 6, and the rows are read at 6, 8, 0, 2.
    offsets.push_back((((c.Buffer.WritePos() - 2 * n) % bytes) + bytes) % bytes);
  }
  std::size_t at = 2 + 30 * k;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = 0; i < k; ++i) {
      const TChanelCyclicBuffer& b = Chanel(active[i]).Buffer;
      putLE16(block, at, b.At(offsets[i]));
      b.Advance(offsets[i]);
      at += 2;
    }
  }
  return block;
}

}  // namespace talvesk::monitor
