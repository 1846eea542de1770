#pragma once
// What each display mode of the work place shows in its three trace views
// (the main ECG, the comparison or probe half, the long-lead strip): which
// record, which leads, which half, what speed and amplitude. A plan is made
// without a screen; the work place applies it to its views while they are
// inactive and activates them once. The views' own rules then apply (twelve
// leads never show below 1 mV/cm, for example).

#include <array>
#include <cstdint>
#include <optional>

#include "tracedraw/TraceTypes.h"

namespace talvesk::trace {

struct FramePlan {
  bool visible = false;
  int loadKind = 1;                 // LoadPacientECG kind
  bool comparisonRecord = false;    // loads the comparison record instead of the current one
  TLeadsMask leads = 0;
  TECGGraphMode graphMode = TECGGraphMode::gmFull;
  std::optional<TScale> scale;
  std::optional<TScanning> scanning;
  bool showComment = false;
  bool twoColumns = false;
  bool copyShowCssRR = false;       // takes ShowCSS_RR of the main view
};

struct ModePlan {
  FramePlan main, din, longLead;
  // Modes 3 and 4 ask for leads first: one lead (3) or several (4), starting from `dialogMask`.
  bool asksLeads = false, singleLead = false;
  TLeadsMask dialogMask = 0;
  // The mode changes no view (the Holter modes 12 and 18, unknown modes).
  bool keepFrames = false;
};

struct ModeInputs {
  int mode = 0;
  int previousMode = 0;           // P
  TLeadsMask previousMask = 0;    // M: what the main view shows now
  std::array<std::int16_t, 16> header{};            // current record: word 0 layout, 15 source kind
  std::array<std::int16_t, 16> comparisonHeader{};  // comparison record
  int mainChannels = 12;          // channels of the main ECG row
  int neb = 0;
  bool grright = false, fullDopProbes = false;
  int scale = 2, scanning = 1, longscale = 2, longscanning = 1;  // settings, ordinals
  int probeLeadCount = 0, additRegType = 0;
};

// Nothing when the mode does nothing (mode 0 on a six-channel record).
// `chosenMask` is the lead dialog's answer in modes 3 and 4.
std::optional<ModePlan> planViewMode(const ModeInputs& in, TLeadsMask chosenMask = 0);
// The next heart-rate label kind of the tool button: none, RR, rate, both, none ...
TShowCSS_RR nextShowCssRR(TShowCSS_RR k);

}  // namespace talvesk::trace
