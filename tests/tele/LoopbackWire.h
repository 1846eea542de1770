#pragma once
// The wire of the centre's servers as the test servers speak it: blocking
// reads of whole words and byte runs, word writes, a listening socket on the
// loopback with a port of the system's choice, and the accept loop.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace talvesk::test {

bool readAll(int fd, std::uint8_t* out, std::size_t n);
bool readWord(int fd, std::int32_t& v);
void sendWord(int fd, std::int32_t v);
void sendBytes(int fd, const std::uint8_t* bytes, std::size_t n);

// A listening socket on 127.0.0.1; `port` receives its port.
int listenOnLoopback(int* port);
// Two listening sockets on 127.0.0.1 at ports P and P + 1 (the device and the
// items-data server); `port` receives P, `second` the socket at P + 1.
int listenOnLoopbackPair(int* port, int* second);

// The items-data server's side of a login that it accepts (greeting 1, the
// device id and name read, 1 after the name and 1 after the word 3), then
// reads until the client's bye or its end: the items-data server of a test
// that needs only the device server.
void answerItemsLogin(int fd);

// Accepts connections until `stop`, handing each to `answer` and closing it.
void serveConnections(int listenFd, const std::atomic<bool>& stop, std::atomic<int>& connections,
                      const std::function<void(int fd)>& answer);

}  // namespace talvesk::test
