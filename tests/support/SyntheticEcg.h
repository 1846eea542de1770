#pragma once
// Synthetic 12-lead ECGs with a known answer, for every analysis test.
//
// Eight leads are "measured" (I, II, V1..V6) and the other four derived from I
// and II as the acquisition does: III = II - I, aVR = -(I + II) / 2,
// aVL = I - II / 2, aVF = II - I / 2, each halving truncated toward zero.
// Every beat is the sum of piecewise-linear P, QRS and T templates per measured
// lead, placed at a chosen RR sequence; noise (seeded), 50 Hz interference
// (period exactly 5 samples), baseline drift, atrial flutter waves and
// pacing spikes can be added. Samples are in units of 10 uV at 250 per second;
// all positions are 1-based sample numbers, as in the work area.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace talvesk::test {

constexpr int kEcgRate = 250;
// Lead numbers of the measured leads, in template order.
constexpr std::array<int, 8> kMeasuredLeads = {1, 2, 7, 8, 9, 10, 11, 12};

// A triangular wave: zero at onset, `amplitude` at peak, zero again at end.
// Offsets are samples relative to the beat's QRS onset; amplitude 0 = no wave.
struct WaveTemplate {
  int onset = 0, peak = 0, end = 0;
  int amplitude = 0;
};

// One corner of the QRS broken line: (offset from the QRS onset, amplitude).
// The first corner is the onset and the last the end, both at amplitude 0.
struct QrsNode {
  int offset = 0;
  int amplitude = 0;
};

struct LeadTemplate {
  WaveTemplate p;
  std::vector<QrsNode> qrs;
  WaveTemplate t;
};

// Templates of the eight measured leads (order of kMeasuredLeads).
struct BeatTemplate {
  std::array<LeadTemplate, 8> leads;
};

BeatTemplate normalBeat();       // narrow QRS, upright P and T, PQ 160 ms, QT 380 ms
BeatTemplate ventricularBeat();  // no P, wide QRS (160 ms), discordant T

enum class BeatKind { Normal, SupraventricularPremature, VentricularPremature, Paced };

struct SyntheticEcgSpec {
  int samples = 2500;     // per lead
  int firstQrsOnset = 120;
  // rr[k]: samples from the QRS onset of beat k to that of beat k + 1; the last
  // value repeats when the list is shorter than the record.
  std::vector<int> rr = {200};
  std::vector<BeatKind> kinds;  // per beat; Normal beyond the list
  BeatTemplate normal = normalBeat();
  BeatTemplate ventricular = ventricularBeat();
  double tremor = 0;          // standard deviation of white noise, sample units
  std::uint32_t seed = 1;
  double mains = 0;           // amplitude of the 50 Hz interference
  double drift = 0;           // amplitude of the baseline drift
  double driftSeconds = 5;    // its period
  int flutterPeriod = 0;      // samples per flutter wave; 0 = none (P waves then absent)
  // Peak to peak in II; the other leads as in typical flutter (see the generator).
  double flutterAmplitude = 0;
  // Pacing stimulus of Paced beats, in II (the other leads see it larger or
  // smaller, some with the other sign), one sample wide, 2 samples (8 ms)
  // before the wide paced QRS; 2 mV is a bipolar stimulus at the skin.
  int spikeAmplitude = 200;
  // Atrial fibrillation: waves of irregular length (26 to 45 samples, 330 to
  // 580 per minute) and of several sizes (a third of this to all of it, peak
  // to peak in V1), seeded by `seed`; 0 = none. P waves are then absent.
  double fibrillationAmplitude = 0;
};

// Makes beat `beat` (0-based) premature: the interval before it becomes
// coupling x RR and the one after it the rest of 2 RR (compensatory pause).
void makePremature(SyntheticEcgSpec& spec, int beat, double coupling,
                   BeatKind kind = BeatKind::VentricularPremature);
// Lengthens the interval before beat `beat` by `extra` samples (a pause).
void makePause(SyntheticEcgSpec& spec, int beat, int extra);

// Known positions of one beat (0 = the beat has no such point).
struct BeatTruth {
  BeatKind kind = BeatKind::Normal;
  int pOnset = 0, pPeak = 0, pEnd = 0;
  int qrsOnset = 0, rPeak = 0, qrsEnd = 0;
  int tPeak = 0, tEnd = 0;
  int spike = 0;  // position of the pacing spike
};

struct SyntheticEcg {
  int samples = 0;
  std::array<std::vector<std::int16_t>, 12> leads;  // leads[lead - 1][i - 1]
  // Beats lying wholly inside the record, in time order. The whole-beat
  // positions span all measured leads: earliest onsets, latest ends, and the
  // R and T peaks of lead II.
  std::vector<BeatTruth> beats;
  // Per beat and lead (index lead - 1); derived leads take the span of I and II.
  std::vector<std::array<BeatTruth, 12>> leadBeats;

  std::int16_t sample(int lead, int i) const { return leads.at(static_cast<std::size_t>(lead - 1)).at(static_cast<std::size_t>(i - 1)); }
};

SyntheticEcg generateSyntheticEcg(const SyntheticEcgSpec& spec);

// The four derived leads from I and II, as the generator computes them.
struct DerivedLeads {
  std::int16_t III, aVR, aVL, aVF;
};
DerivedLeads deriveLeads(std::int16_t I, std::int16_t II);

}  // namespace talvesk::test
