// The centre's replies: a device server answering the XML request of the
// archive's patient search, and a managers server answering the fetch of its
// blob, with any bytes. A server on the loopback (tests/tele/ScriptedCentre)
// hands the client the input's bytes wherever the server answers, and ends
// the connection when they run out.
//
// Input: a byte choosing the server (even: device, odd: managers), then the
// bytes the server answers with.
// Properties: every failure is a CentreError; memory grows with the bytes
// that came, never with a length word; the request returns exactly when the
// answers are a whole exchange (greeting 1, statuses not below 0, the device
// login's last status 0, a length from 0 to kMaxReplyBytes and that many bytes), and
// then returns those bytes unscrambled.

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "LargestAllocation.h"
#include "ScriptedCentre.h"
#include "tele/CentreConnection.h"
#include "tele/DeviceServerClient.h"
#include "tele/ManagersServerClient.h"

using namespace talvesk;
using test::ScriptedCentre;

namespace {

constexpr const char* kKey = "ключ";

std::int32_t wordAt(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// The reply a well-behaved client takes from `answers`: the bytes after the
// length word at `lengthAt`, when everything before it lets the exchange on.
std::optional<std::vector<std::uint8_t>> expectedReply(std::span<const std::uint8_t> answers, bool device) {
  // The device server: greeting, status after the id, the login's status;
  // the managers server: greeting and status.
  const std::size_t lengthAt = device ? 12 : 8;
  if (answers.size() < lengthAt + 4 || wordAt(answers, 0) != 1 || wordAt(answers, 4) < 0) return std::nullopt;
  if (device && wordAt(answers, 8) != 0) return std::nullopt;
  const std::int32_t n = wordAt(answers, lengthAt);
  if (n < 0 || static_cast<std::size_t>(n) > tele::kMaxReplyBytes || answers.size() - lengthAt - 4 < static_cast<std::size_t>(n))
    return std::nullopt;
  std::vector<std::uint8_t> reply(answers.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4),
                                  answers.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4) + n);
  tele::keyUnscramble(reply, kKey);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_centre";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static ScriptedCentre deviceServer(ScriptedCentre::Server::Device, {}, ScriptedCentre::After::Close);
  static ScriptedCentre managersServer(ScriptedCentre::Server::Managers, {}, ScriptedCentre::After::Close);

  fuzz::Input in(data, size);
  const bool device = in.byte() % 2 == 0;
  const auto rest = in.rest();
  std::vector<std::uint8_t> answers(rest.begin(), rest.end());
  ScriptedCentre& server = device ? deviceServer : managersServer;
  server.setAnswers(answers);

  std::optional<std::vector<std::uint8_t>> got;
  std::string failure;
  std::size_t largest = 0;
  {
    test::LargestAllocation watch;
    try {
      if (device) {
        const QByteArray reply =
            tele::DeviceServerClient("127.0.0.1", server.port(), nullptr, {"dev-17", "WS-1", kKey},
                                     tele::allWaits(5000))
                .ExecuteXMLRequest("<?xml version=\"1.0\"?><ROOT/>");
        got.emplace(reply.begin(), reply.end());
      } else {
        got = tele::ManagersServerClient("127.0.0.1", server.port(), "manager", kKey, 5000).GetBlob();
      }
    } catch (const tele::CentreError& e) {
      failure = e.what();
    }
    largest = watch.bytes();
  }
  FUZZ_CHECK(largest <= 2 * answers.size() + (std::size_t{1} << 20),
             "memory follows the bytes that came: " + std::to_string(largest) + " bytes at once");
  const auto expected = expectedReply(answers, device);
  FUZZ_CHECK(got.has_value() == expected.has_value(),
             got ? "a reply from an exchange that is not whole" : "a whole exchange failed: " + failure);
  if (got) FUZZ_CHECK(*got == *expected, "the reply is the answered bytes, unscrambled");
  return 0;
}
