/*
 * Lists FTDI converters and opens one of them through libftdi. Each list query makes a fresh
 * context, walks the USB devices and frees everything again, so an index holds only for the walk
 * it came from. Opening by serial number keeps its context and hands it to a LibFtdiPort, which
 * closes and frees it on destruction. The port's settings go straight to libftdi, while its read
 * adds a wait of its own, governed by the last setTimeouts.
 */
#include "platform/FtdiBus.h"

#include <ftdi.h>

#include <chrono>
#include <thread>

namespace talvesk::platform {
namespace {

struct DeviceTexts {
  std::string description;
  std::string serial;
};

// Every FTDI device with its texts (a device whose texts cannot be read gives
// empty texts). Vendor and product 0 search every standard FTDI product number.
std::vector<DeviceTexts> listDevices(bool* driver = nullptr) {
  std::vector<DeviceTexts> out;
  ftdi_context* ctx = ftdi_new();
  if (driver != nullptr) *driver = ctx != nullptr;
  if (ctx == nullptr) return out;
  ftdi_device_list* list = nullptr;
  if (ftdi_usb_find_all(ctx, &list, 0, 0) > 0) {
    for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
      char description[128] = {};
      char serial[128] = {};
      if (ftdi_usb_get_strings(ctx, d->dev, nullptr, 0, description, sizeof description, serial, sizeof serial) != 0) {
        description[0] = '\0';
        serial[0] = '\0';
      }
      // Pushed even with empty texts: skipping a device would shift the index of those after it
      // and lower the count.
      out.push_back({description, serial});
    }
  }
  ftdi_list_free(&list);
  ftdi_free(ctx);
  return out;
}

// Owns a context whose device is already open; the destructor closes the device before it frees
// the context.
class LibFtdiPort final : public IFtdiPort {
 public:
  explicit LibFtdiPort(ftdi_context* ctx) : m_ctx(ctx) {}
  ~LibFtdiPort() override {
    ftdi_usb_close(m_ctx);
    ftdi_free(m_ctx);
  }
  bool reset() override { return ftdi_usb_reset(m_ctx) == 0; }
  bool purge() override { return ftdi_tcioflush(m_ctx) == 0; }
  bool setBaudRate(int baud) override { return ftdi_set_baudrate(m_ctx, baud) == 0; }
  bool setDataCharacteristics8N1() override { return ftdi_set_line_property(m_ctx, BITS_8, STOP_BIT_1, NONE) == 0; }
  bool setNoFlowControl() override { return ftdi_setflowctrl(m_ctx, SIO_DISABLE_FLOW_CTRL) == 0; }
  bool setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override {
    // The read time-out acts twice: here as the limit for a whole read(), and in the context as
    // the limit for a single USB transfer.
    m_readTimeout = read;
    m_ctx->usb_read_timeout = static_cast<int>(read.count());
    m_ctx->usb_write_timeout = static_cast<int>(write.count());
    return true;
  }
  bool setRts(bool on) override { return ftdi_setrts(m_ctx, on ? 1 : 0) == 0; }
  bool setDtr(bool on) override { return ftdi_setdtr(m_ctx, on ? 1 : 0) == 0; }
  bool setLatencyTimer(std::chrono::milliseconds latency) override {
    const auto ms = latency.count();
    // The range is checked before the cast, since 256 would turn into 0 as an unsigned char.
    return ms >= 1 && ms <= 255 && ftdi_set_latency_timer(m_ctx, static_cast<unsigned char>(ms)) == 0;
  }
  int write(std::span<const std::uint8_t> bytes) override {
    return ftdi_write_data(m_ctx, bytes.data(), static_cast<int>(bytes.size()));
  }
  // libftdi returns at once with what has arrived; the converter's own driver
  // waits for the whole buffer up to the read time-out, so wait the same way.
  int read(std::span<std::uint8_t> into) override {
    const auto deadline = std::chrono::steady_clock::now() + m_readTimeout;
    std::size_t got = 0;
    while (got < into.size()) {
      const int n = ftdi_read_data(m_ctx, into.data() + got, static_cast<int>(into.size() - got));
      // Bytes already received win over the failure; the negative code is returned only when
      // nothing was read.
      if (n < 0) return got > 0 ? static_cast<int>(got) : n;
      got += static_cast<std::size_t>(n);
      // Checked after a read, so even a zero time-out makes one attempt. For 10 bytes with 6 there
      // at first, the loop goes on for the other 4 until the deadline and then returns 6.
      if (got == into.size() || std::chrono::steady_clock::now() >= deadline) break;
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<int>(got);
  }

 private:
  ftdi_context* m_ctx;
  std::chrono::milliseconds m_readTimeout{500};
};

}  // namespace

std::vector<FtdiListEntry> listFtdiDevices(IFtdiDevices& devices) {
  std::vector<FtdiListEntry> out;
  const int count = devices.deviceCount();
  // A count of -1 skips the loop. A device that vanishes after the count still gets an entry, with
  // empty texts.
  for (int i = 0; i < count; ++i)
    out.push_back({devices.description(i).value_or(""), devices.serialNumber(i).value_or("")});
  return out;
}

int LibFtdiDevices::deviceCount() {
  bool driver = false;
  const auto devices = listDevices(&driver);
  // The flag separates no context (-1) from no devices (0), as the list is empty in both cases.
  return driver ? static_cast<int>(devices.size()) : -1;
}

std::optional<std::string> LibFtdiDevices::description(int index) {
  auto devices = listDevices();
  if (index < 0 || index >= static_cast<int>(devices.size())) return std::nullopt;
  return devices[static_cast<std::size_t>(index)].description;
}

std::optional<std::string> LibFtdiDevices::serialNumber(int index) {
  auto devices = listDevices();
  if (index < 0 || index >= static_cast<int>(devices.size())) return std::nullopt;
  return devices[static_cast<std::size_t>(index)].serial;
}

std::unique_ptr<IFtdiPort> LibFtdiDevices::openBySerialNumber(const std::string& serial) {
  if (serial.empty()) return nullptr;
  ftdi_context* ctx = ftdi_new();
  if (ctx == nullptr) return nullptr;
  ftdi_device_list* list = nullptr;
  bool opened = false;
  if (ftdi_usb_find_all(ctx, &list, 0, 0) > 0) {
    // A matching device that fails to open does not end the walk; a later one with the same serial
    // number is still tried.
    for (ftdi_device_list* d = list; d != nullptr && !opened; d = d->next) {
      char s[128] = {};
      if (ftdi_usb_get_strings(ctx, d->dev, nullptr, 0, nullptr, 0, s, sizeof s) == 0 && serial == s)
        opened = ftdi_usb_open_dev(ctx, d->dev) == 0;
    }
  }
  ftdi_list_free(&list);
  if (!opened) {
    ftdi_free(ctx);
    return nullptr;
  }
  return std::make_unique<LibFtdiPort>(ctx);
}

}  // namespace talvesk::platform
