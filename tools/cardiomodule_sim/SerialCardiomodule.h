#pragma once
// A cardiomodule on a virtual serial port: the master side of a
// pseudo-terminal acts as the device, the slave side is the port a program
// opens. It answers the framed commands (03 n 00 00 00, payload, CRC-32 low
// byte first, 04; the rate commands also come as 8-byte short frames
// 03 02 00 code 55 11 22 04): 8 stops the stream and answers 13 bytes, 7 gives
// the 8-byte identity, 15 the 21-byte software reply with the model byte and
// the sample scale, 9 starts the stream, 10/11/12 choose 500/1000/2000
// frames a second, 3 to 6, 13 and 14 are kept as received. While streaming
// it sends 47-byte data frames: the header 03 25 00 00 00 06 09 55, a 16-bit
// counter, eight 24-bit samples with their electrode bits, CRC-32 of bytes 5
// to 41, 04. Fault options add noise, report electrodes off, fall silent,
// spoil checksums, skip a counter value or answer identification wrongly first.

#include <termios.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::tools {

// Eight channels (I, II, V1..V6 as measured) of 24-bit device values at the
// device rate, each played from its start again when it ends (empty: 0).
using DeviceChannels = std::array<std::vector<std::int32_t>, 8>;

struct CardiomoduleOptions {
  std::uint8_t model = 3;
  // The sample scale the software reply carries; a program multiplies it by
  // 100000 and the device values by the result.
  float scale = 1e-6f;
  // The first n answers to the software request are not valid replies.
  int invalidIdentifications = 0;
  // Gaussian noise added to every sample, its standard deviation in device values.
  double noise = 0.0;
  // Channels 0..7 whose electrode bit reports the electrode off, in the
  // frames from `electrodesOffFrom` (1-based) up to and without `electrodesOffUntil` (-1: on to the end).
  std::vector<int> electrodesOff;
  long electrodesOffFrom = 1;
  long electrodesOffUntil = -1;
  // The stream stops after this many frames (-1: never).
  long silenceAfterFrames = -1;
  // Every n-th frame (the n-th, the 2n-th, ...) has a wrong checksum (0: none).
  long badCrcEvery = 0;
  // The counter jumps by two after this frame (1-based; -1: never).
  long counterGapAfter = -1;
  // The counter of the first frame after each start.
  std::uint16_t firstCounter = 0;
};

// Opens a pseudo-terminal for a device: the master side, non-blocking, is
// the device's; the slave side, raw at `speed`, is the port a program opens,
// and one descriptor of it stays open. Throws when no terminal can be had.
void openDeviceTerminal(speed_t speed, int& master, int& slaveKeep, std::string& slavePath);

class SerialCardiomodule {
 public:
  // Opens the pseudo-terminal and starts answering; `log` gets one line per
  // thing the device did (identification, start, stop), from its own thread.
  SerialCardiomodule(DeviceChannels channels, CardiomoduleOptions options = {},
                     std::function<void(const std::string&)> log = {});
  ~SerialCardiomodule();
  SerialCardiomodule(const SerialCardiomodule&) = delete;
  SerialCardiomodule& operator=(const SerialCardiomodule&) = delete;

  // The slave side: the port to open.
  const std::string& devicePath() const { return m_slavePath; }

  int commandCount(int code) const;
  std::vector<int> commands() const;
  std::vector<std::string> events() const;
  bool streaming() const { return m_streaming.load(); }
  int rate() const { return m_rate.load(); }
  long framesSent() const { return m_frames.load(); }

  // The wire forms, built from the frame layout.
  static std::uint32_t crc32(const std::uint8_t* data, std::size_t n);
  static std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& payload);
  static std::vector<std::uint8_t> softwareReply(std::uint8_t model, float scale);
  static std::array<std::uint8_t, 47> dataFrame(std::uint16_t counter, const std::array<std::int32_t, 8>& values,
                                                std::uint8_t electrodeBits);

 private:
  void run();
  void handleCommand(int code);
  void sendFrames(std::int64_t nowNs);
  bool send(const std::uint8_t* bytes, std::size_t n, bool mayDrop);
  void note(const std::string& line);

  DeviceChannels m_channels;
  CardiomoduleOptions m_options;
  std::function<void(const std::string&)> m_log;
  int m_master = -1;
  int m_slaveKeep = -1;
  std::string m_slavePath;

  mutable std::mutex m_mutex;
  std::vector<int> m_commands;
  std::vector<std::string> m_events;

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_streaming{false};
  std::atomic<int> m_rate{500};
  std::atomic<long> m_frames{0};
  // Stream position: frames sent since the start, and the clock of the start.
  long m_streamFrames = 0;
  long m_baseFrames = 0;
  std::int64_t m_baseNs = 0;
  std::uint16_t m_counter = 0;
  long m_sample = 0;
  int m_identifications = 0;
  std::mt19937 m_random{12345};  // the same noise on every run
  std::thread m_thread;
};

// The twelve leads of a real ECG file (a header line of lead names, then one
// row of twelve integers per sample), by lead name; false and a reason when
// the file cannot be read or lacks a lead.
struct EcgFile {
  std::array<std::vector<int>, 12> leads;  // I, II, III, aVR, aVL, aVF, V1..V6
  int samples = 0;
};
bool readEcgCsv(const std::string& path, EcgFile& ecg, std::string& error);

// The eight inputs the cardiomodule measures, in the ECG's units: I and II,
// and each chest lead as the electrode against the right arm, V + (I + II) / 3,
// which is what the program's conversion takes the Wilson terminal back off.
std::array<std::vector<double>, 8> measuredInputs(const EcgFile& ecg);

// The inputs as device values at the device rate: each sample held for
// `repeat` device samples (2 for a 250 Hz file at 500 Hz), divided by the
// program's scale (the reply's scale times 100000), rounded, and limited to
// the 24 bits.
DeviceChannels deviceChannels(const std::array<std::vector<double>, 8>& inputs, int repeat, float replyScale);

}  // namespace talvesk::tools
