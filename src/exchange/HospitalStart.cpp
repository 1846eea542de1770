/*
 * Chooses the reader by exact comparison with the switch; any other text leaves `handled` false.
 * Read failures reach the caller through `error`, not a return value.
 */
#include "exchange/HospitalStart.h"

namespace talvesk::exchange {

HospitalStart readHospitalStart(const std::string& firstSwitch, const std::filesystem::path& file,
                                const QString& organisationNumber) {
  HospitalStart out;
  if (firstSwitch == "-PARUS") {
    out.handled = out.referral = true;
    ReadCDAReferral(file, out.parus, organisationNumber, &out.error);
  } else if (firstSwitch == "-STARTXML") {
    out.handled = true;
    ReadStartXML(file, out.start, &out.error);
  }
  return out;
}

}  // namespace talvesk::exchange
