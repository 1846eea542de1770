/*
 * Lists FTDI converters and opens one by serial number, both through one shared walk over the USB
 * devices. list() lets the walk run to its end and frees its context; open() stops at the first
 * match and passes the context on to a LibFtdiPort, which then owns it. The port must have its
 * read time-out set before a read for the wait to differ from the 500 ms default.
 */
#include "platform/FtdiPort.h"

#include <ftdi.h>

#include <thread>

namespace talvesk::platform {

namespace {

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
    m_readTimeout = read;
    m_ctx->usb_read_timeout = static_cast<int>(read.count());
    m_ctx->usb_write_timeout = static_cast<int>(write.count());
    return true;
  }
  // Both lines are dropped in one request, so they change together.
  bool clearRtsDtr() override { return ftdi_setdtr_rts(m_ctx, 0, 0) == 0; }
  int write(std::span<const std::uint8_t> bytes) override {
    return ftdi_write_data(m_ctx, bytes.data(), static_cast<int>(bytes.size()));
  }
  // libftdi returns at once with what has arrived; wait up to the read
  // time-out for the rest, as the converter's own driver does.
  int read(std::span<std::uint8_t> into) override {
    const auto deadline = std::chrono::steady_clock::now() + m_readTimeout;
    std::size_t got = 0;
    while (got < into.size()) {
      const int n = ftdi_read_data(m_ctx, into.data() + got, static_cast<int>(into.size() - got));
      // A failure after some bytes returns those bytes; with none received, libftdi's negative
      // code goes out.
      if (n < 0) return got > 0 ? static_cast<int>(got) : n;
      got += static_cast<std::size_t>(n);
      if (got == into.size() || std::chrono::steady_clock::now() >= deadline) break;
      // Pauses only after an empty read, so waiting does not spin and arriving data is taken
      // without delay.
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return static_cast<int>(got);
  }

 private:
  ftdi_context* m_ctx;
  std::chrono::milliseconds m_readTimeout{500};
};

// Walks the FTDI devices; `visit` gets each device with its texts and returns
// true to stop.
template <class Visit>
void forEachDevice(ftdi_context* ctx, Visit visit) {
  ftdi_device_list* list = nullptr;
  if (ftdi_usb_find_all(ctx, &list, 0, 0) > 0) {
    for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
      char description[128] = {};
      char serial[128] = {};
      if (ftdi_usb_get_strings(ctx, d->dev, nullptr, 0, description, sizeof description, serial, sizeof serial) != 0) {
        description[0] = '\0';
        serial[0] = '\0';
      }
      // The device pointer belongs to the list, which is freed after the walk, so a visitor must
      // open the device inside this call and not keep the pointer.
      if (visit(d->dev, FtdiListEntry{description, serial})) break;
    }
  }
  ftdi_list_free(&list);
}

}  // namespace

std::vector<FtdiListEntry> LibFtdiDevices::list() {
  std::vector<FtdiListEntry> out;
  ftdi_context* ctx = ftdi_new();
  if (ctx == nullptr) return out;
  forEachDevice(ctx, [&](libusb_device*, FtdiListEntry e) {
    out.push_back(std::move(e));
    return false;
  });
  ftdi_free(ctx);
  return out;
}

std::unique_ptr<IFtdiPort> LibFtdiDevices::open(const std::string& serial) {
  ftdi_context* ctx = ftdi_new();
  if (ctx == nullptr) return nullptr;
  bool opened = false;
  // Devices with unreadable texts carry an empty serial, so an empty request would match one of
  // them.
  if (!serial.empty()) {
    forEachDevice(ctx, [&](libusb_device* dev, const FtdiListEntry& e) {
      if (e.serial != serial) return false;
      opened = ftdi_usb_open_dev(ctx, dev) == 0;
      // Stops at the first match even when opening it failed; the result is then nullptr.
      return true;
    });
  }
  if (!opened) {
    ftdi_free(ctx);
    return nullptr;
  }
  return std::make_unique<LibFtdiPort>(ctx);
}

}  // namespace talvesk::platform
