/*
 * Cuts the leads into beat vectors, feeds full groups of them to the analyser and adds the valid
 * results up per lead. For each complex, waveCentre either gives a sample position or rejects the
 * beat, and a rejection restarts the group being filled. Because the T apex is searched in the
 * samples themselves, the same complex can be usable in one lead and not in another. The
 * thresholds come from an ini file and only influence the pathology flags, not the ratios.
 */
#include "twa/AlternansSeries.h"

#include <algorithm>

#include "core/IniFile.h"

namespace talvesk::twa {
namespace {

constexpr const char* kSection = "AlternanceAnalisys";

// Passes through unsigned types to keep the low bits with their sign: 70000 becomes 4464 and 40000
// becomes -25536.
std::int16_t low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v))); }

// The 64-bit position lets callers add a vector length to a 32-bit sample number without overflow.
bool inLead(const TLeadSamples& lead, std::int64_t pos) { return pos >= 0 && pos < static_cast<std::int64_t>(lead.size()); }

}  // namespace

AlternansSettings ReadAlternansSettings(const std::filesystem::path& ecgIni) {
  AlternansSettings s;
  const IniFile ini(ecgIni);
  s.AR_Threshold = ini.readFloat(kSection, "AR_Threshold", s.AR_Threshold);
  s.AR_MinPatologyProcentage = ini.readFloat(kSection, "AR_MinPatologyProcentage", s.AR_MinPatologyProcentage);
  s.EAR_Threshold = ini.readFloat(kSection, "EAR_Threshold", s.EAR_Threshold);
  s.RI_Threshold = ini.readFloat(kSection, "RI_Threshold", s.RI_Threshold);
  s.S_Threshold = ini.readFloat(kSection, "S_Threshold", s.S_Threshold);
  s.EAR_MinPatologyProcentage = ini.readFloat(kSection, "EAR_MinPatologyProcentage", s.EAR_MinPatologyProcentage);
  return s;
}

bool WriteAlternansSettings(const std::filesystem::path& ecgIni, const AlternansSettings& s, std::string* error) {
  IniFile ini(ecgIni);
  ini.setAutoSave(false);  // the six values in one write
  ini.writeFloat(kSection, "AR_Threshold", s.AR_Threshold);
  ini.writeFloat(kSection, "AR_MinPatologyProcentage", s.AR_MinPatologyProcentage);
  ini.writeFloat(kSection, "EAR_Threshold", s.EAR_Threshold);
  ini.writeFloat(kSection, "RI_Threshold", s.RI_Threshold);
  ini.writeFloat(kSection, "S_Threshold", s.S_Threshold);
  ini.writeFloat(kSection, "EAR_MinPatologyProcentage", s.EAR_MinPatologyProcentage);
  if (ini.save()) return true;
  if (error) *error = ini.lastError();
  return false;
}

// The two minimum percentages keep the values passed in; only the four thresholds are reset.
AlternansSettings revertedThresholds(AlternansSettings s) {
  const AlternansSettings d;
  s.AR_Threshold = d.AR_Threshold;
  s.EAR_Threshold = d.EAR_Threshold;
  s.RI_Threshold = d.RI_Threshold;
  s.S_Threshold = d.S_Threshold;
  return s;
}

// Any count other than 6 gives twelve names, so the list can be longer or shorter than the leads;
// processWave leaves the name empty for leads beyond it.
std::vector<std::string> alternansLeadNames(std::size_t leadCount) {
  std::vector<std::string> names = {"I", "II", "III", "aVr", "aVl", "aVf"};
  if (leadCount != 6)
    for (const char* v : {"V1", "V2", "V3", "V4", "V5", "V6"}) names.emplace_back(v);
  return names;
}

int findTApex(const TLeadSamples& lead, const TQRSParam& c) {
  // Checking both ends once covers every index of the loop, because h stays below TSearchTo.
  if (!inLead(lead, c.TSearchTo) || c.TSearchFrom < 0) return -1;
  const std::int16_t end = low16(lead[static_cast<std::size_t>(c.TSearchTo)]);
  int best = -32767, first = -1, last = -1;
  for (std::int32_t h = c.TSearchFrom; h < c.TSearchTo; ++h) {
    // The difference is cut to 16 bits as well, so a large one wraps around instead of growing
    // past that range.
    const int d = static_cast<std::int16_t>(static_cast<std::uint16_t>(low16(lead[static_cast<std::size_t>(h)]) - end));
    if (d > best) {
      best = d;
      first = last = h;
    } else if (d == best) {
      last = h;
    }
  }
  // A flat top at 210 .. 215 gives 212. Two separate equal peaks at 200 and 240 give 220, a point
  // between them.
  return first < 0 ? -1 : (first + last) / 2;
}

int waveCentre(Wave wave, const TLeadSamples& lead, const TQRSParam& c) {
  // A position of 0 stands for a point that was not found, here and in the cases below. T and QRS
  // must lie after RefPos and P before it.
  if (c.RefPos == 0 || c.Excluded != 0) return -1;
  int centre = -1;
  switch (wave) {
    case Wave::T:
      if (c.TSearchFrom == 0 || c.TSearchTo <= 0 || c.TSearchFrom <= c.RefPos || c.TSearchTo <= c.RefPos) return -1;
      centre = findTApex(lead, c);
      break;
    case Wave::P:
      if (c.PApex == 0 || c.PApex >= c.RefPos) return -1;
      centre = c.PApex;
      break;
    case Wave::QRS:
      if (c.QRSApex == 0 || c.QRSApex <= c.RefPos) return -1;
      centre = c.QRSApex;
      break;
  }
  if (centre < 0) return -1;
  // A vector that would reach past either end of the lead is not usable.
  const WaveShape shape = waveShape(wave);
  // A T vector covers 25 samples before the centre and 24 after it, so a centre at 20 would start
  // at -5 and is refused. processWave relies on this check when it copies samples without testing
  // indices.
  const std::int64_t from = static_cast<std::int64_t>(centre) - shape.apex;
  if (!inLead(lead, from) || !inLead(lead, from + shape.length - 1)) return -1;
  return centre;
}

WaveAlternans processWave(Wave wave, const AlternansInput& in, const AlternansSettings& thresholds,
                          const std::function<void(int)>& progress) {
  const std::vector<std::string> names = alternansLeadNames(in.leads.size());
  const WaveShape shape = waveShape(wave);
  const AnalysisThresholds t = thresholds.analysis();
  WaveAlternans out(in.leads.size());
  // Shared by all leads: every group has the same number of beats, so the sine table is built once
  // per call.
  Dft dft;
  if (progress) progress(0);
  for (std::size_t l = 0; l < in.leads.size(); ++l) {
    TLeadAlternans& sum = out[l];
    sum.LeadName = l < names.size() ? names[l] : std::string();
    const TLeadSamples& lead = in.leads[l];
    VectorGroup group(kSeriesBeats);
    std::size_t position = 0;
    for (const TQRSParam& c : in.complexes) {
      const int centre = waveCentre(wave, lead, c);
      if (centre < 0) {
        position = 0;  // only usable complexes in a row form a series
        continue;
      }
      TDiscrets& v = group[position];
      v.resize(static_cast<std::size_t>(shape.length));
      const std::size_t from = static_cast<std::size_t>(centre - shape.apex);
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = low16(lead[from + i]);
      // Analysis waits for a full group. A run of 300 usable complexes gives two series, and the
      // last 44 are not analysed.
      if (++position < group.size()) continue;
      const AlternansResult r = Process(wave, group, t, dft);
      if (r.ARValid) {
        sum.ARSum += r.AR;
        ++sum.ARCount;
      }
      // AR is counted on its own above, whereas EAR needs RI and S as well, so the two counts of a
      // lead can differ.
      if (r.EARValid && r.RIValid && r.SValid) {
        sum.EARSum += r.EAR;
        ++sum.EARCount;
        if (r.SPathology) ++sum.SPathologyCount;
      }
      position = 0;
    }
    // Uses the index of the lead just finished: the last of twelve reports 91, and 100 follows
    // after the loop.
    if (progress) progress(static_cast<int>(static_cast<double>(l) / static_cast<double>(in.leads.size()) * 100.0));
  }
  if (progress) progress(100);
  return out;
}

// The progress callback runs from 0 to 100 three times, once per wave.
AlternansRun processAll(const AlternansInput& in, const AlternansSettings& thresholds, const std::function<void(int)>& progress) {
  AlternansRun run;
  run.T = processWave(Wave::T, in, thresholds, progress);
  run.P = processWave(Wave::P, in, thresholds, progress);
  run.QRS = processWave(Wave::QRS, in, thresholds, progress);
  return run;
}

}  // namespace talvesk::twa
