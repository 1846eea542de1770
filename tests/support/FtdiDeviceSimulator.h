#pragma once
// FTDI devices as the driver lists them, each answering the cardiomodule's
// side of the USB wire as the device does. Every command is 55 and a code
// byte (calming on and off, and stop at the end of a session, add a 00):
// 55 07 gives the 8-byte serial word, 55 0F the firmware word (low byte
// first), 55 02 one byte and the mode flag word; 55 03/04 switch normalizing
// on and off, 55 05/06 calming, 55 0A/0B/0C choose 500, 1000 or 2000
// selections a second, 55 09 starts and 55 08 stops the stream, 55 0D and
// 55 0E are kept as received. While streaming, the device sends one selection
// per period as eight 2-byte codes of channel codes 0 to 7, then (as often as
// asked) a second code of channel 7 that carries the electrode status word.
// Every call on the devices and their links, every byte written and every
// wait is logged; fault scripts make the device fall silent, give short
// blocks, start its stream with stray bytes so that codes straddle the
// reader's blocks, or vanish from the bus.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RealEcg.h"
#include "platform/FtdiBus.h"

namespace talvesk::test {

// What a streaming cardiomodule plays. Channels are in selection order (I,
// II, V1 to V6) and in device units (-1024..1023; values beyond are clamped
// as the device's 11 bits would); each array is played from its start and
// again from the start when it ends (an empty one plays 0).
struct CardiomoduleStream {
  std::array<std::vector<int>, 8> channels = {};
  // The electrode status word from a selection number (0-based) on: the
  // entry with the largest key not above the selection; 0 before the first.
  std::map<long, std::uint16_t> statusFrom = {};
  // The status code follows every n-th selection (the 1st, the n+1st, ...); 0: never.
  int statusEvery = 1;
};

// Faults of the device, counted from the start of the stream (command 9).
struct CardiomoduleFaults {
  // The stream stops after this many selections (-1: never); reads then run into their time-out.
  long silenceAfterSelections = -1;
  // Read number (1-based, counting reads while streaming) -> the bytes that read gives at most.
  std::map<int, int> shortReads = {};
  // Bytes sent once before the first code of the stream; an odd count makes
  // codes straddle the reader's even-sized blocks.
  std::vector<std::uint8_t> leadIn = {};
  // After this many reads while streaming the device is unplugged: reads and
  // writes fail and the driver no longer lists it (-1: never).
  int vanishAfterReads = -1;
};

struct SimulatedFtdiDevice {
  std::string description;
  std::string serial;
  std::vector<std::uint8_t> serialWord;  // answer to 55 07 (empty: silent)
  std::vector<std::uint8_t> firmware;    // answer to 55 0F
  std::vector<std::uint8_t> mode;        // answer to 55 02
  bool failReset = false;
  bool failBaud = false;
  // Descriptions the device gives before its real one (a device still waking up).
  std::vector<std::string> earlyDescriptions = {};
  CardiomoduleStream stream = {};
  CardiomoduleFaults faults = {};
  // One-byte writes numbered from 1 (counting every byte written to the
  // device) that the device does not take: the write reports 0 bytes.
  std::vector<int> refusedWrites = {};
};

// The electrode status word that reports the given electrodes off (numbers 0
// L, 1 F, 2..7 C1..C6, 8 R, 9 N), bit by bit as the device sets them.
std::uint16_t electrodeStatusWord(std::initializer_list<int> electrodesOff);
// The two bytes of one code: an 11-bit value (clamped to -1024..1023) of a channel code 0..7.
std::array<std::uint8_t, 2> cardiomoduleCode(int channelCode, int value);
// The bytes of one selection (selection order I, II, V1..V6): codes of channel
// codes 0 to 7 and, when given, the status code.
std::vector<std::uint8_t> cardiomoduleSelectionBytes(const std::array<int, 8>& selection,
                                                     std::optional<std::uint16_t> status);

// A real ECG as the cardiomodule measures it: I, II and each chest lead
// against the right arm, at 500 selections a second (each sample held for
// two), in device units (the ECG's units divided by the program's sample
// scale, rounded, limited to the device's 11 bits).
CardiomoduleStream cardiomoduleStreamOf(const RealEcg& ecg, double sampleScale = 1.0);

class FtdiDeviceSimulator final : public platform::IFtdiDevices {
 public:
  // How the device's clock runs: in real time (reads wait as a device's
  // would), or in virtual time, where a read that waits moves the device's
  // clock on at once, so a test of minutes runs in milliseconds.
  enum class Timing { RealTime, Virtual };

  explicit FtdiDeviceSimulator(std::vector<SimulatedFtdiDevice> devices = {}, Timing timing = Timing::RealTime);
  ~FtdiDeviceSimulator() override;

  int deviceCount() override;
  std::optional<std::string> description(int index) override;
  std::optional<std::string> serialNumber(int index) override;
  std::unique_ptr<platform::IFtdiPort> openBySerialNumber(const std::string& serial) override;

  void sleep(int ms);
  int count(const std::string& entry) const;
  int openPorts() const;
  // A copy of the log, safe while a reading thread still works on a port.
  std::vector<std::string> logCopy() const;
  // The command codes the device received (55 and a code), in order.
  std::vector<int> commands() const;
  // What the devices are doing now (the last opened device's state).
  bool streaming() const;
  int rate() const;
  bool normalizing() const;
  bool calming() const;
  long selectionsSent() const;
  // The device clock: nanoseconds since the simulator was made.
  std::int64_t clockNs() const;

  // Not to be resized while a device is open: its port refers to its entry.
  std::vector<SimulatedFtdiDevice> devices;
  std::vector<std::string> log;

 private:
  class Port;
  struct DeviceState;
  std::int64_t nowNs() const;
  void advanceTo(std::int64_t ns);

  Timing m_timing;
  std::chrono::steady_clock::time_point m_epoch;
  std::int64_t m_virtualNs = 0;
  mutable std::recursive_mutex m_mutex;
  int m_open = 0;
  std::vector<std::string> m_vanished;
  std::vector<int> m_commands;
  // One state per opening, kept for the simulator's life.
  std::vector<std::unique_ptr<DeviceState>> m_states;
  DeviceState* m_last = nullptr;
};

}  // namespace talvesk::test
