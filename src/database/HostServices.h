#pragma once
// The workstation's network identity and the one-shot message to a program
// listening on this or another computer.

#include <QString>

#include <cstdint>
#include <string_view>

namespace talvesk {

// The first IPv4 address of a running network interface other than the
// loopback, as dotted text; empty when there is none.
QString localIPv4Address();

// The hardware address of the first interface that has one other than
// 00-00-00-00-00-00, as six upper-case hexadecimal bytes joined by "-";
// empty when there is none.
QString macAddress();

// Results of sendShortMessage below the number of bytes sent.
enum : int {
  kMessageNoSocket = -1,        // no socket could be created (also a failed send)
  kMessageConnectFailed = -2,   // the connect failed or timed out; nothing was sent
};

// Connects over TCP to `host` (a dotted IPv4 address or a name) at `port`
// (host byte order, converted here) and sends one 251-byte block: a length
// byte, then up to 250 bytes of `message` (longer ones are cut), zeros after.
// Returns the number of bytes sent (251), or one of the codes above with the
// reason in `error`. The connect waits at most `timeoutMs`.
int sendShortMessage(const QString& host, std::string_view message, std::uint16_t port,
                     QString* error = nullptr, int timeoutMs = 5000);

}  // namespace talvesk
