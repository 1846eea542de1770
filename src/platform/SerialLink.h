#pragma once
// A serial link as the device code uses it: raw 8N1 at a given speed, writes
// of whole buffers, and reads that return once the asked number of bytes has
// arrived or the total read time-out has passed.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace talvesk::platform {

class ISerialLink {
 public:
  virtual ~ISerialLink() = default;
  // Opens the device for exclusive reading and writing; false with a reason.
  virtual bool open(const std::string& devicePath, std::string& error) = 0;
  // Raw 8 data bits, no parity, one stop bit, no flow control, at `baud`;
  // every read ends after at most `readTimeoutMs` in total.
  virtual bool configure(int baud, int readTimeoutMs, std::string& error) = 0;
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // Up to `count` bytes; the number read (fewer on time-out), or -1 on error.
  virtual int read(std::uint8_t* buffer, int count) = 0;
  // Waits until everything written has left the computer.
  virtual void flushOutput() = 0;
  // Drops whatever waits in either direction (received and not yet read,
  // written and not yet sent).
  virtual void purge() {}
  virtual void close() = 0;
  // From another thread: a read waiting now, and every later one, returns at
  // once with what it has, so a reading thread can be stopped and joined
  // before the link is closed. Until the link is opened again.
  virtual void interruptReads() {}
};

class ISerialLinkFactory {
 public:
  virtual ~ISerialLinkFactory() = default;
  virtual std::unique_ptr<ISerialLink> create() = 0;
};

// The termios implementation for tty devices (USB virtual ports, pseudo-terminals).
class PosixSerialLink final : public ISerialLink {
 public:
  PosixSerialLink() = default;
  ~PosixSerialLink() override;
  bool open(const std::string& devicePath, std::string& error) override;
  bool configure(int baud, int readTimeoutMs, std::string& error) override;
  bool write(std::span<const std::uint8_t> bytes) override;
  int read(std::uint8_t* buffer, int count) override;
  void flushOutput() override;
  void purge() override;
  void close() override;
  void interruptReads() override;

 private:
  int m_fd = -1;
  // Readable once reads are interrupted; polled beside the device.
  int m_interruptFd = -1;
  int m_readTimeoutMs = 0;
};

class PosixSerialLinkFactory final : public ISerialLinkFactory {
 public:
  std::unique_ptr<ISerialLink> create() override { return std::make_unique<PosixSerialLink>(); }
};

}  // namespace talvesk::platform
