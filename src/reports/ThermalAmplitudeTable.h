#pragma once
// The amplitude table of the parameter-table print as the thermal page draws
// it: a title line, the patient line, the grid of twelve leads by ten
// parameters with the same cells as the office table, and the line with the
// electrical position and the transition zone, from the top of the page.

#include <QImage>

#include "core/PacientInfo.h"
#include "reports/ParamTables.h"
#include "reports/ThermalProtocol.h"

namespace talvesk::reports {

struct ThermalAmplitudeInput {
  LeadParameter tc;  // TC[n, i]; none draws an empty grid
  int positionCode = 0, transitionZone = 0;
  bool verificationMode = false;  // no position line
  // The title line and the numbering of the patient line.
  ThermalProtocolSettings numbering;
};

struct ThermalAmplitudeResult {
  int tableTop = 0;       // T: the line below the patient line
  int positionLineY = 0;  // T + 568
  std::string patientLine, positionLine;
};

ThermalAmplitudeResult DrawAmplitudeTable(QImage& page, const TPacientInfo& record, const ThermalAmplitudeInput& in);

}  // namespace talvesk::reports
