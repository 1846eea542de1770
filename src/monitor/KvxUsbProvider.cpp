/*
 * Finds the cardiomodule on the USB bus, starts it and feeds its samples to the selection chain.
 * The constructor searches, opens and starts the device and only then creates the reading thread,
 * which sets the port up again, reads whole blocks and decodes them; the decoder calls back into
 * OnStatus and OnSelection on that thread. The command methods and the decoding take the provider
 * lock, while the blocking read does not, so a command need not wait for it.
 */
#include "monitor/KvxUsbProvider.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "core/IniFile.h"

namespace talvesk::monitor {

std::atomic<bool> DeviceSearchDone{false};

namespace {

// The devices this library holds open: a provider must not take a second one
// while an earlier one still has its device.
std::atomic<int> g_openDevices{0};

constexpr std::uint8_t kCommandPrefix = 0x55;
constexpr std::uint8_t kNormalizingOn = 3, kNormalizingOff = 4, kCalmingOn = 5, kCalmingOff = 6;
constexpr std::uint8_t kIdentity = 7, kStop = 8, kStart = 9, kRate500 = 10;
constexpr int kRecognitionReads = 10;
constexpr int kRecognitionWaitMs = 500;
constexpr int kIdentityAttempts = 10;
constexpr int kStartGapMs = 15;
constexpr auto kSetUpTimeout = std::chrono::milliseconds(500);
constexpr auto kLatency = std::chrono::milliseconds(4);

bool begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool is(const std::string& s, const std::string& entry) { return !entry.empty() && s == entry; }

}  // namespace

// Decides only when ReadDescription may stop retrying, not whether the device is taken. The
// generic serial adapter names, for example, end the retries here but are not built into the list
// of IsAcceptedDescription.
bool IsRecognisedDescription(const std::string& s, std::uint8_t modelFlag, const KvxUsbDescriptions& d) {
  const char* preferred = modelFlag != 0 ? "TALVESK-12" : "TALVESK-12D";
  if (begins(s, "TALVESK-12") || s == "TALVESK-PC" || s == preferred || s == "USB <-> Serial" ||
      s == "FT232R USB UART" || is(s, d.printer) || is(s, d.secondPrinter) || is(s, d.siblingModel))
    return true;
  for (const auto& other : d.others)
    if (is(s, other)) return true;
  return false;
}

// With modelFlag zero the family name must match exactly or carry the D suffix; otherwise any name
// with the family prefix passes, the D models included.
bool IsAcceptedDescription(const std::string& s, std::uint8_t modelFlag, const KvxUsbDescriptions& d) {
  const bool family = modelFlag != 0 ? begins(s, "TALVESK-12") : (begins(s, "TALVESK-12D") || s == "TALVESK-12");
  return family || s == "TALVESK-PC" || is(s, d.secondPrinter) || is(s, d.siblingModel);
}

TKVXSelectionsProvider::TKVXSelectionsProvider(platform::IFtdiDevices& bus, KvxUsbOptions options,
                                               std::unique_ptr<IProviderWake> wake)
    : TKVXSelectionsProviderAbstract(8, options.silenceTimeout, options.sampleScale, std::move(wake)),
      m_bus(bus),
      m_options(std::move(options)) {
  for (int c = 0; c < Count(); ++c) {
    TChanel& ch = Chanel(c);
    ch.Name = std::to_string(c + 1);
    ch.Range = 1000;
    ch.Offset = 0;
    ch.Active = true;
  }
  SetNotifyInterval(250);
  OutOfRange.store(false);
  NormalizingOn.store(false);
  SignalGood.store(true);
  OnSelections = nullptr;
  // A constructor that throws gets no destructor call, so the handler itself must give the device
  // back and stop the thread.
  try {
    SearchAndOpen();
    DeviceSearchDone.store(true);
    StartDevice();
  } catch (const std::exception& e) {
    const auto* device = dynamic_cast<const KvxDeviceError*>(&e);
    const std::string cause = device ? device->cause() : e.what();
    // The device is given back before the providing thread goes.
    if (m_port) {
      m_port.reset();
      g_openDevices.fetch_sub(1);
    }
    StopThread();
    throw KvxDeviceError(kInitErrorText, cause);
  }
  m_reader = std::make_unique<TKVXPortReading>(*this);
}

// The reader goes before the port because it uses m_port without the provider lock. The results of
// the stop writes are ignored, so a vanished device does not keep the port from being closed.
TKVXSelectionsProvider::~TKVXSelectionsProvider() {
  StopThread();
  // Joined here: after this no read, decode or Put of the reading thread runs.
  m_reader.reset();
  if (m_port) {
    for (int i = 0; i < 3; ++i) {
      WriteByte(kCommandPrefix);
      WriteByte(kStop);
      WriteByte(0);
    }
    m_port->reset();
    m_port.reset();
    g_openDevices.fetch_sub(1);
  }
}

void TKVXSelectionsProvider::Sleep(int ms) {
  if (m_options.sleep)
    m_options.sleep(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns the last description read, empty if the last read failed. A failed read is retried at
// once, an unrecognised name after 500 ms, so a foreign device can cost about 5 s a call.
std::string TKVXSelectionsProvider::ReadDescription(int index) {
  std::string description;
  for (int reads = 0; reads < kRecognitionReads; ++reads) {
    const auto read = m_bus.description(index);
    if (!read) {
      description.clear();
      continue;
    }
    description = *read;
    if (IsRecognisedDescription(description, m_options.modelFlag, m_options.descriptions)) break;
    Sleep(kRecognitionWaitMs);
  }
  return description;
}

// Two passes are needed: the sibling's device is skipped only when there is another choice, so the
// acceptable ones are counted first. With two found, the one whose serial stands under the sibling
// key is left alone; a single one is opened even if it is the sibling's, but its serial is then
// not recorded.
void TKVXSelectionsProvider::SearchAndOpen() {
  const int count = std::max(0, m_bus.deviceCount());
  if (count > 0 && g_openDevices.load() > 0)
    throw KvxDeviceError(kInitErrorText, "a cardiomodule is still open in this library");
  const auto accepted = [&](int i) {
    return IsAcceptedDescription(ReadDescription(i), m_options.modelFlag, m_options.descriptions);
  };
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (DeviceSearchDone.load()) m_bus.deviceCount();
    if (accepted(i)) ++found;
  }
  if (found == 0) throw KvxDeviceError(kInitErrorText, "no cardiomodule among the FTDI devices");

  IniFile cm(m_options.cmIni);
  const std::string& siblingKey = m_options.descriptions.siblingKey;
  const std::string sibling = siblingKey.empty() ? std::string() : cm.readString("CM", siblingKey);
  for (int i = 0; i < count; ++i) {
    if (!accepted(i)) continue;
    const std::string serial = m_bus.serialNumber(i).value_or("");
    const bool siblings = !sibling.empty() && serial == sibling;
    if (found > 1 && siblings) continue;  // that one belongs to the sibling program
    if (!siblings) cm.writeString("CM", "Talvx", serial);
    Open(serial);
    return;
  }
  throw KvxDeviceError(kInitErrorText, "the cardiomodule went away during the search");
}

// The open count rises as soon as m_port is set, before reset and purge can throw, so the
// constructor's handler, which lowers it whenever m_port is set, keeps it balanced.
void TKVXSelectionsProvider::Open(const std::string& serial) {
  m_port = m_bus.openBySerialNumber(serial);
  if (!m_port) throw KvxDeviceError(kOpenErrorText);
  g_openDevices.fetch_add(1);
  m_serial = serial;
  if (!m_port->reset()) throw KvxDeviceError(kResetErrorText);
  if (!m_port->purge()) throw KvxDeviceError(kResetErrorText);
}

bool TKVXSelectionsProvider::WriteByte(std::uint8_t b) {
  const std::array<std::uint8_t, 1> one{b};
  return m_port && m_port->write(one) == 1;
}

void TKVXSelectionsProvider::SendCommand(std::uint8_t code) {
  WriteByte(kCommandPrefix);
  WriteByte(code);
}

void TKVXSelectionsProvider::SendRepeated(std::uint8_t code) {
  std::lock_guard lock(ProviderLock());
  for (int i = 0; i < 3; ++i) SendCommand(code);
}

// Needs m_port set and the provider lock held. The argument is the number of checked baud rate
// settings, 3 at the start and 1 on the reading thread.
void TKVXSelectionsProvider::ConfigureLink(int baudSettings) {
  for (int i = 0; i < baudSettings; ++i)
    if (!m_port->setBaudRate(kBaudRate)) throw KvxDeviceError(kBaudErrorText);
  if (!m_port->setDataCharacteristics8N1()) throw KvxDeviceError(kLineErrorText);
  // Once more without checking, as the device has always been set up.
  m_port->setBaudRate(kBaudRate);
  m_port->setDataCharacteristics8N1();
  m_port->setNoFlowControl();
  m_port->setTimeouts(kSetUpTimeout, kSetUpTimeout);
  m_port->setRts(false);
  m_port->setDtr(false);
}

void TKVXSelectionsProvider::StartDevice() {
  std::lock_guard lock(ProviderLock());
  if (!m_port) throw KvxDeviceError(kOpenErrorText, "no cardiomodule opened");
  ConfigureLink(3);

  // The identity is asked for only to bring the device into step; the
  // sequence goes on even when two readings never agree.
  for (int attempt = 0; attempt < kIdentityAttempts; ++attempt) {
    // Stopping and purging first keeps old sample bytes out of the identity answers.
    SendCommand(kStop);
    if (!m_port->purge()) throw KvxDeviceError(kResetErrorText);
    std::array<std::array<std::uint8_t, 8>, 2> readings{};
    for (auto& reading : readings) {
      SendCommand(kIdentity);
      SendCommand(kIdentity);
      m_port->read(reading);
    }
    if (std::equal(readings[0].begin() + 4, readings[0].end(), readings[1].begin() + 4)) break;
  }
  for (int i = 0; i < 3; ++i) SendCommand(kRate500);
  // Prefix and code are written apart because a pause goes between them; the three rounds take at
  // least 90 ms.
  for (int i = 0; i < 3; ++i) {
    WriteByte(kCommandPrefix);
    Sleep(kStartGapMs);
    WriteByte(kStart);
    Sleep(kStartGapMs);
  }
}

// The flags change only after all three repeats were written, so a failed write throws with
// NormalizingOn as it was. Turning it off does not bring SignalGood back.
void TKVXSelectionsProvider::SetNormalizing(bool on) {
  {
    std::lock_guard lock(ProviderLock());
    for (int i = 0; i < 3; ++i)
      if (!WriteByte(kCommandPrefix) || !WriteByte(on ? kNormalizingOn : kNormalizingOff))
        throw KvxDeviceError(kNormalizingErrorText);
  }
  NormalizingOn.store(on);
  SignalGood.store(SignalGood.load() && !on);
}

void TKVXSelectionsProvider::SetUspokoenie(bool on) {
  std::lock_guard lock(ProviderLock());
  for (int i = 0; i < 3; ++i)
    if (!WriteByte(kCommandPrefix) || !WriteByte(on ? kCalmingOn : kCalmingOff) || !WriteByte(0))
      throw KvxDeviceError(kCalmingErrorText);
}

std::uint16_t TKVXSelectionsProvider::CurrentElectrodeStatus() const { return ElectrodeStatus.load(); }

// Rebuilds list and marks from the current word, so an electrode that is back loses its mark. Bits
// 0 to 7 go through the table, so 0x21 gives electrodes 0 and 1; bits 8 and 9 add 8 and 9.
void TKVXSelectionsProvider::GetInvalidChanels(TInvalidChanels& list) {
  UpdateElectrodes();
  std::lock_guard lock(ProviderLock());
  // Electrode number of each status bit 0..7.
  static constexpr std::array<int, 8> kElectrodeOfBit = {0, 4, 5, 6, 3, 1, 7, 2};
  list.clear();
  const std::uint16_t status = ElectrodeStatus.load();
  if (status != 0) LastElectrodeStatus.store(status);
  for (int bit = 0; bit < 8; ++bit)
    if (status & (1u << bit)) list.push_back(kElectrodeOfBit[static_cast<std::size_t>(bit)]);
  if (status & 0x100u) list.push_back(8);
  CommonElectrodeOff.store((status & 0x100u) ? 1 : 0);
  // All eight measured electrodes off also lists electrode 8; the value 255 excludes bit 8, so 8
  // is not added twice.
  if (status == 255) list.push_back(8);
  if (status & 0x200u) list.push_back(9);
  for (auto& mark : ElectrodeMarks) mark.store(0);
  for (int n : list) ElectrodeMarks[static_cast<std::size_t>(n)].store(kElectrodeOffMark);
}

std::string TKVXSelectionsProvider::ReaderFailure() const {
  std::lock_guard lock(m_failureLock);
  return m_readerFailure;
}

// Runs on the reading thread. The lock is released before the callback, so the callback can call
// ReaderFailure.
void TKVXSelectionsProvider::ReaderFailed(const std::string& why) {
  {
    std::lock_guard lock(m_failureLock);
    m_readerFailure = why;
  }
  if (m_options.onReaderFailure) m_options.onReaderFailure(why);
}

// ConfigureLink sets both time-outs to 500 ms, so the read slice has to be set after it.
void TKVXSelectionsProvider::SetUpPort() {
  std::lock_guard lock(ProviderLock());
  ConfigureLink(1);
  // Reads wait one slice at most, so a stop is seen within a slice. Writes
  // keep a bound too: without one a vanished device would hold a command,
  // and the window's thread with it, for ever.
  m_port->setTimeouts(m_options.readSlice, kSetUpTimeout);
  if (!m_port->setLatencyTimer(kLatency)) throw KvxDeviceError(kLatencyErrorText);
}

// The decoder takes the scale once per block, so a change reaches the samples from the next block
// on. OnStatus and OnSelection run inside this call, under the provider lock.
void TKVXSelectionsProvider::DecodeBlock(std::span<const std::uint8_t> block) {
  std::lock_guard lock(ProviderLock());
  m_decoder.SetScale(SampleScale.load());
  m_decoder.Decode(block, *this);
}

void TKVXSelectionsProvider::OnStatus(std::uint16_t word) { ElectrodeStatus.store(word); }

// Range is multiplied by the scale because the selection is already scaled: range 1000 at scale
// 0.5 allows a deviation of 500 and flags 501. Inactive channels are ignored, and the first one
// out of range ends the search.
void TKVXSelectionsProvider::OnSelection(TSelections& selection) {
  const double scale = SampleScale.load();
  bool out = false;
  // The window changes the channels' settings under the channel lock.
  std::unique_lock chanels(Lock());
  for (int i = 0; i < Count() && !out; ++i) {
    const TChanel& ch = Chanel(i);
    if (!ch.Active) continue;
    const double deviation =
        std::abs(static_cast<double>(selection[static_cast<std::size_t>(i)]) - static_cast<double>(ch.Offset));
    out = deviation > static_cast<double>(ch.Range) * scale;
  }
  chanels.unlock();
  OutOfRange.store(out);
  SignalGood.store(SignalGood.load() && !out);
  if (NormalizingOn.load()) {
    // A separate vector is used because selection is the decoder's own buffer.
    TSelections zeros(selection.size(), 0);
    Put(zeros);
  } else {
    Put(selection);
  }
}

TKVXPortReading::TKVXPortReading(TKVXSelectionsProvider& provider)
    : m_provider(provider), m_thread([this](std::stop_token stop) { Execute(stop); }) {}

TKVXPortReading::~TKVXPortReading() {
  m_thread.request_stop();
  if (m_thread.joinable()) m_thread.join();
}

// An exception leaving a thread function would end the program, so it is caught here and turned
// into a ReaderFailed report.
void TKVXPortReading::Execute(std::stop_token stop) {
  try {
    m_provider.SetUpPort();
    std::array<std::uint8_t, TKVXSelectionsProvider::kBlockSize> block{};
    while (!stop.stop_requested()) {
      const int n = m_provider.m_port->read(block);
      // Checked again because the stop may have come during the read; that block is then not
      // decoded.
      if (stop.stop_requested()) break;
      if (n < 0) {
        m_provider.ReaderFailed("the cardiomodule's link failed");
        break;
      }
      // A short block is the time-out: dropped whole, the decoder's state kept.
      if (n == TKVXSelectionsProvider::kBlockSize) m_provider.DecodeBlock(block);
    }
  } catch (const KvxDeviceError& e) {
    m_provider.ReaderFailed(e.cause());
  } catch (const std::exception& e) {
    m_provider.ReaderFailed(e.what());
  } catch (...) {
    m_provider.ReaderFailed("unknown failure");
  }
  m_running.store(false);
}

}  // namespace talvesk::monitor
