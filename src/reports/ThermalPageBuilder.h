#pragma once
// The thermal page of a print kind: a bitmap 832 dots high as wide as the kind
// plans it, with the lead sheets of the kind's lead groups, the probe or
// long-lead sheets and the protocol block placed on it, and its hand-over to
// the dot-line conversion and the printer. No widget: the preview owns the
// inputs and calls this on its thermal path.

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

#include "reports/ThermalLeadSheet.h"
#include "reports/ThermalPageRaster.h"
#include "reports/ThermalPrinter.h"
#include "reports/ThermalProtocol.h"

namespace talvesk::reports {

class ThermalPrintWorker;

struct ThermalPageInput {
  ThermalKind kind = ThermalKind::Ecg12;
  int s = 1;                    // speed index: 0 = 12.5, 1 = 25, 2 = 50 mm/s
  std::uint16_t mask = 0;       // the chosen leads of kind 2, bit L for lead L
  const TPacientInfo* record = nullptr;
  // Filter, album, scale, lead groups, numbering and printer margins of the
  // sheets; speed, page kind, budget and header are set per call here.
  LeadSheetOptions sheet;
  std::vector<ThermalProbe> probes;     // the record's stored probes (protocol page)
  const ThermalProbe* probe = nullptr;  // the current probe (probe page)
  bool sixLeadsOneColumn = false;       // six leads analysed in one column
  bool printLongLeadII = true;          // [options] PrintDlitOtvIIOnTermoprinter
  // The protocol block of the protocol and conclusion pages.
  ThermalProtocolContent protocol;
  ThermalProtocolSettings protocolSettings;
  ThermalProtocolFlags protocolFlags;
  DiagnosisLookup diagnosisLookup;
  // The amplitude table of the parameter-table page, drawn into the page.
  std::function<void(QImage&)> drawAmplitudeTable;
};

// One thing put on the page, in drawing order.
struct ThermalPlacement {
  enum What { Leads, Probes, Probe, LongLead, Protocol, AmplitudeTable };
  What what = Leads;
  std::uint16_t left = 0, right = 0;  // the masks of a lead call
  int budget = 0;
  int x = 0, y = 0;
  bool header = false;
  bool operator==(const ThermalPlacement&) const = default;
};

struct ThermalPage {
  QImage image;
  int plannedWidth = 0;  // the kind's width; a long protocol block may widen the image
  std::vector<ThermalPlacement> placed;
  SheetHeights heights;
};

// Builds the page of `in.kind`: kind 0 is the chosen-leads page of all twelve
// leads.
ThermalPage BuildThermalPage(const ThermalPageInput& in);

// Converts the page and prints it here (the caller's thread), or starts it on
// the print worker (false when the worker is busy).
PagePrintOutcome PrintThermalPage(ThermalPrinter& printer, const ThermalPage& page, std::uint32_t recordNumber);
bool StartThermalPage(ThermalPrintWorker& worker, const ThermalPage& page, std::uint32_t recordNumber);

}  // namespace talvesk::reports
