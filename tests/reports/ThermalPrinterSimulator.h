#pragma once
// A simulated thermal printer on a simulated FTDI bus, speaking the printer's
// side of the wire: ESC 3 answers with the status bytes of its model, ESC 4 /
// ESC 5 with its printer status (and, for the percent-reporting form, two more
// bytes), ESC 2 n sets the density, ESC 0 and 104 bytes is one raster line.
// Failures can be injected: a silent printer, a device that cannot be opened,
// short writes of given raster packets, a printer that leaves the bus.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FtdiBus.h"

namespace talvesk::test {

enum class SimModel { First, Second, Percent };

struct SimPrinterState {
  SimModel model = SimModel::First;
  // Battery level bytes the printer reports.
  std::uint8_t voltage = 150, hi = 200, lo = 100, percent = 77;
  std::uint8_t printerStatus = 0;  // bit 0 overheat, 1 no paper, 2 lever raised
  std::uint8_t chargerStatus = 0;  // bit 0 charging, 1 external power, 4 battery empty
  bool silent = false;             // takes bytes, answers nothing
  bool openFails = false;
  std::set<int> shortRasterWrites;  // raster packets (counted from 0, retries too) written short
  // What the printer took in.
  std::vector<std::vector<std::uint8_t>> rasterPackets;  // whole 106-byte packets, in order
  std::vector<int> densities;
  std::vector<int> chargeCommands;
  int statusCommands = 0;
  int opens = 0, closes = 0, resets = 0, purges = 0;
  int rasterWriteAttempts = 0;
  int bytesRead = 0;  // bytes the client took from the printer's replies
  bool configured = false;  // 230400 8N1, no flow control, 500/500 ms, RTS and DTR low, all at once
  bool chargeAnswered = false;  // the first model lengthens its status reply after that
};

class SimFtdiBus final : public platform::IFtdiDevices {
 public:
  // The printer is listed with `description` when `printerListed`.
  std::vector<platform::FtdiListEntry> extraDevices;  // cardiomodules and other devices
  std::string printerDescription = "TERMOPRINTER";
  bool printerListed = true;
  SimPrinterState printer;
  int listCalls = 0;  // device counts asked: one per walk of the list

  int deviceCount() override;
  std::optional<std::string> description(int index) override;
  std::optional<std::string> serialNumber(int index) override;
  std::unique_ptr<platform::IFtdiPort> openBySerialNumber(const std::string& serial) override;

  // The status bytes the printer sends for ESC 3.
  std::vector<std::uint8_t> statusReply() const;
  std::vector<std::uint8_t> chargeReply() const;
};

}  // namespace talvesk::test
