#pragma once
// The RFCOMM socket address of BlueZ, laid out as the kernel takes it
// (family, the six address bytes least significant first, the channel), so
// the link needs no development package of its own.

#include <sys/socket.h>

#include <cstdint>

namespace talvesk::holter {

inline constexpr int kAfBluetooth = 31;    // AF_BLUETOOTH
inline constexpr int kBtProtoRfcomm = 3;   // BTPROTO_RFCOMM

struct RfcommSocketAddress {
  sa_family_t family = kAfBluetooth;
  std::uint8_t address[6] = {};
  std::uint8_t channel = 1;
};

inline RfcommSocketAddress rfcommAddress(std::uint64_t address48, std::uint8_t channel) {
  RfcommSocketAddress a;
  for (int i = 0; i < 6; ++i) a.address[i] = static_cast<std::uint8_t>(address48 >> (8 * i));
  a.channel = channel;
  return a;
}

}  // namespace talvesk::holter
