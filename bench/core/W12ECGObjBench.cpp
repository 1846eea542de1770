// Packing and unpacking a 60 s 12-lead record at 250 samples per second.
// Throughput is counted in bytes of 16-bit samples of the whole 12-lead record
// (12 x 15000 x 2 = 360,000 bytes per pass), for both directions: what
// unpacking produces and what packing consumes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/W12ECGObj.h"

namespace {

using talvesk::TW12ECGObj;

constexpr std::uint16_t kSeconds = 60;
constexpr std::uint16_t kRate = 250;
constexpr std::int64_t kRecordBytes = 12LL * kSeconds * kRate * 2;

// An ECG-like record: baseline drift, a beat every 0.8 s, noise.
void fillRecord(TW12ECGObj& ecg) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (std::size_t l = 0; l < ecg.UnPackedECG.size(); ++l) {
    auto& lead = ecg.UnPackedECG[l];
    for (std::size_t i = 0; i < lead.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double beat = std::exp(-std::pow(std::fmod(t, 0.8) - 0.3, 2) / 0.0008);
      lead[i] = static_cast<std::int16_t>(60 * std::sin(0.6 * t + l) + (40.0 + 10.0 * l) * 3 * beat + noise(rng));
    }
  }
  ecg.PackPending = true;
}

void BM_Pack(benchmark::State& state) {
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, kSeconds, kRate);
  fillRecord(ecg);
  for (auto _ : state) {
    ecg.Pack();
    benchmark::DoNotOptimize(ecg.PackedECG[0].data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_Pack);

void BM_UnPack(benchmark::State& state) {
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, kSeconds, kRate);
  fillRecord(ecg);
  ecg.Pack();
  for (auto _ : state) {
    ecg.UnPack();
    benchmark::DoNotOptimize(ecg.UnPackedECG[0].data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_UnPack);

// The whole read of a blob: allocation of every buffer, copy, unpacking.
void BM_ReadPacked(benchmark::State& state) {
  TW12ECGObj src;
  src.SetECGFormat(12, kSeconds, kRate);
  fillRecord(src);
  std::vector<std::uint8_t> blob;
  src.WritePacked(blob);
  TW12ECGObj ecg;
  ecg.SetECGFormat(12, kSeconds, kRate);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ecg.ReadPacked(blob));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_ReadPacked);

// One lead through the vectorised and the one-at-a-time kernels.
template <bool Vectorised>
void BM_UnPackLead(benchmark::State& state) {
  TW12ECGObj ecg;
  ecg.SetECGFormat(1, kSeconds, kRate);
  fillRecord(ecg);
  ecg.Pack();
  std::vector<std::int16_t> out(ecg.UnPackedECG[0].size());
  for (auto _ : state) {
    if constexpr (Vectorised)
      talvesk::w12::UnPackLead(ecg.PackedECG[0], out);
    else
      talvesk::w12::UnPackLeadScalar(ecg.PackedECG[0], out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size() * 2));
}
BENCHMARK(BM_UnPackLead<true>)->Name("BM_UnPackLead/vectorised");
BENCHMARK(BM_UnPackLead<false>)->Name("BM_UnPackLead/scalar");

}  // namespace
