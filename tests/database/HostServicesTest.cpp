// The workstation's network identity and the one-shot message to a
// listening program.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "database/HostServices.h"

namespace talvesk {
namespace {

// A listener on the loopback that takes one connection and reads what comes.
class Listener {
 public:
  // The port in the zeroed address is 0, so bind lets the kernel pick a free one. The socket is
  // already listening before the thread starts, so a client may connect as soon as the constructor
  // returns, even if accept has not run yet.
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_fd, 1);
    // getsockname reads back the port the kernel chose; it arrives in network byte order.
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // The loop gathers pieces until recv returns 0 at the sender's close, since TCP may split one
    // message.
    m_thread = std::thread([this] {
      const int c = ::accept(m_fd, nullptr, nullptr);
      char buf[1024];
      ssize_t n;
      while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) m_received.append(buf, static_cast<std::size_t>(n));
      ::close(c);
    });
  }
  ~Listener() {
    // received() has normally joined already, and joining twice would throw.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
  }
  std::uint16_t port() const { return m_port; }
  // Joining first means the sender has closed and the thread no longer writes m_received. Call it
  // once per listener.
  const std::string& received() {
    m_thread.join();
    return m_received;
  }

 private:
  int m_fd;
  std::uint16_t m_port = 0;
  std::thread m_thread;
  std::string m_received;
};

TEST(ShortMessageTest, SendsALengthByteTheTextAndZerosIn251Bytes) {
  Listener listener;
  QString error;
  // The blanks around the address must not prevent the connection. The result 251 is one length
  // byte plus 250 bytes of text.
  EXPECT_EQ(sendShortMessage(" 127.0.0.1 ", "D0123", listener.port(), &error), 251) << error.toStdString();
  const std::string& got = listener.received();
  ASSERT_EQ(got.size(), 251u);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got.substr(1, 5), "D0123");
  // One length byte and five of text leave 251 - 6 = 245 zeros.
  EXPECT_EQ(got.substr(6), std::string(245, '\0'));
}

TEST(ShortMessageTest, ALongMessageIsCutTo250Bytes) {
  Listener listener;
  EXPECT_EQ(sendShortMessage("localhost", std::string(300, 'q'), listener.port()), 251);
  const std::string& got = listener.received();
  ASSERT_EQ(got.size(), 251u);
  // 250 does not fit a signed char, hence the cast.
  EXPECT_EQ(static_cast<unsigned char>(got[0]), 250);
  EXPECT_EQ(got.substr(1), std::string(250, 'q'));
}

TEST(ShortMessageTest, AFailedConnectSendsNothingAndSaysSo) {
  // A port that was just free: nothing listens there.
  std::uint16_t port;
  {
    // Binding and closing yields a port number that a connect should find refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::close(fd);
  }
  QString error;
  EXPECT_EQ(sendShortMessage("127.0.0.1", "D01", port, &error), kMessageConnectFailed);
  EXPECT_FALSE(error.isEmpty());
}

TEST(NetworkIdentityTest, AddressesHaveTheirForms) {
  // A machine without a network may give empty strings, so the form is checked just for what was
  // found.
  const QString ip = localIPv4Address();
  if (!ip.isEmpty()) {
    QHostAddress a;
    ASSERT_TRUE(a.setAddress(ip)) << ip.toStdString();
    EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(a.isLoopback());
  }
  const QString mac = macAddress();
  if (!mac.isEmpty()) {
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2}-){5}[0-9A-F]{2}$").match(mac).hasMatch()) << mac.toStdString();
    EXPECT_NE(mac, "00-00-00-00-00-00");
  }
}

}  // namespace
}  // namespace talvesk
