/*
 * Turns a display mode and the state of the current record into a plan for three trace views,
 * touching no widget. planViewMode reads the layout and source kind from header words 0 and 15,
 * then the case of the mode fills the main, din and longLead frames; a frame it does not fill
 * stays invisible. The result depends on the arguments alone, so equal inputs give equal plans.
 */
#include "workplace/trace/DisplayModes.h"

namespace talvesk::trace {

// Steps by ordinal, so the enum values must stay consecutive with sAll as the last one.
TShowCSS_RR nextShowCssRR(TShowCSS_RR k) {
  return k == TShowCSS_RR::sAll ? TShowCSS_RR::sNone : static_cast<TShowCSS_RR>(static_cast<int>(k) + 1);
}

std::optional<ModePlan> planViewMode(const ModeInputs& in, TLeadsMask chosenMask) {
  const int layout = in.header[0], source = in.header[15];
  const bool twoColumns = layout != 12;
  const TScale scale = scaleOf(in.scale);
  const TScanning scanning = scanningOf(in.scanning);
  ModePlan plan;
  FramePlan& main = plan.main;
  FramePlan& din = plan.din;
  FramePlan& strip = plan.longLead;
  switch (in.mode) {
    case 0: {
      if (in.mainChannels == 6) return std::nullopt;
      // The braces fill FramePlan by position, so a change in the order of its fields would shift
      // these values.
      main = {true, 1, false, in.grright ? masks::kLimb : masks::kI_III_V1_V3, TECGGraphMode::gmHalfLeft, scale, scanning, false, twoColumns};
      din = {true, 1, false, in.grright ? masks::kChest : masks::kAug_V4_V6, TECGGraphMode::gmHalfRight, scale, scanning, true, twoColumns, true};
      // The comma keeps both assignments under the if: source 5 overrides the grright choice in
      // both halves.
      if (source == 5) main.leads = masks::kStandard, din.leads = masks::kAugmented;
      strip = {true, 1, false, masks::kLeadII, TECGGraphMode::gmFull,
               source == 2 ? TScale::hs50 : scaleOf(in.longscale), scanningOf(in.longscanning)};
      return plan;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
      // Common start of modes 1 to 4, which fill only the main frame. Scanning stays empty unless
      // a branch below sets it.
      main = {true, 1, false, in.previousMask, TECGGraphMode::gmFull, source == 2 ? TScale::hs50 : TScale::hs25, std::nullopt, true, twoColumns};
      if (in.mode == 1) {
        TLeadsMask m = 0;
        // Outside this case header words 1 to 12 name the leads, and words of zero or less are
        // skipped: 2, 8 and ten zeros give leads 2 and 8.
        if (source != 5 && source != 7 && layout == 12) m = masks::kTwelve;  // the record's words become 1..12
        else
          for (int w = 1; w <= 12; ++w)
            if (in.header[static_cast<std::size_t>(w)] > 0) m |= leadBit(in.header[static_cast<std::size_t>(w)]);
        main.leads = m;
        main.scanning = scanning;
        main.scale = scale;
      } else if (in.mode == 2) {
        // Repeating mode 2 flips the view, judged by the mask shown now: at layout 12 kLimb leads
        // to kChest, and any other mask to kLimb.
        if (layout == 12) main.leads = in.previousMask == masks::kLimb ? masks::kChest : masks::kLimb;
        else if (in.previousMask == masks::kI_III_V1_V3) main.leads = in.grright ? masks::kChest : masks::kAug_V4_V6;
        else main.leads = in.grright ? masks::kLimb : masks::kI_III_V1_V3;
        // Only entry from another mode sets the speed; a repeated mode 2 leaves it empty in the
        // plan.
        if (in.previousMode != 2) main.scanning = TScanning::vs1;
        if (source == 5) main.leads = masks::kLimb;
      } else {
        plan.asksLeads = true;
        plan.singleLead = in.mode == 3;
        // A one-lead choice must start from one lead, so a previous mask with several leads or
        // none is replaced by lead 1.
        plan.dialogMask = in.mode == 3 ? (leadCount(in.previousMask) == 1 ? in.previousMask : leadBit(1)) : in.previousMask;
        main.leads = chosenMask;
        main.scanning = in.mode == 3 ? TScanning::vs05 : TScanning::vs1;
        // Replaces the hs50 that source 2 received above; mode 4 keeps it.
        if (in.mode == 3) main.scale = TScale::hs25;
      }
      return plan;
    }
    case 5: {
      main = {!in.fullDopProbes, 1, false, masks::kTwelve, TECGGraphMode::gmHalfLeft, TScale::hs25, TScanning::vs2, true, twoColumns};
      // The clamp to 0..12 bounds the shift below. With n = 3, (1 << 4) - 1 is 15, and clearing
      // bit 0 leaves 14, which is bits 1 to 3; n = 0 gives an empty mask.
      const int n = in.probeLeadCount < 0 ? 0 : in.probeLeadCount > 12 ? 12 : in.probeLeadCount;
      din = {true, 3, false, in.additRegType == 21 ? masks::kLimb : static_cast<TLeadsMask>(((1u << (n + 1)) - 1) & ~1u),
             in.fullDopProbes ? TECGGraphMode::gmFull : TECGGraphMode::gmHalfRight, TScale::hs25, TScanning::vs2, true, false};
      return plan;
    }
    case 6:
    case 9: {
      // The comparison ECG on the left, the current one on the right.
      din = {true, 1, true, masks::kTwelve, TECGGraphMode::gmHalfLeft, scale, scanning, true, in.comparisonHeader[0] != 12, true};
      // Each half takes its column layout from the header of its own record.
      main = {true, 1, false, masks::kTwelve, TECGGraphMode::gmHalfRight, scale, scanning, true, twoColumns};
      return plan;
    }
    case 7:
    case 8: {
      // The long lead (three 10-second rows of 30 seconds, six of a minute)
      // beside the whole ECG, or over the whole panel with FullDopProbes.
      main = {!in.fullDopProbes, 1, false, masks::kTwelve, TECGGraphMode::gmHalfLeft, TScale::hs12_5, TScanning::vs2, true, twoColumns};
      din = {true, 2, false, in.mode == 8 ? masks::kLimb : masks::kStandard,
             in.fullDopProbes ? TECGGraphMode::gmFull : TECGGraphMode::gmHalfRight, TScale::hs12_5, TScanning::vs2, true, false, true};
      return plan;
    }
    default:
      plan.keepFrames = true;  // other modes keep what the views show
      return plan;
  }
}

}  // namespace talvesk::trace
