/*
 * Runs a small SOAP service over HTTP on the loopback address, in a thread of its own, so that a
 * client can be tested over real sockets. The thread accepts one connection at a time; serve()
 * reads and records the request, and answer() checks it and builds the reply. What the tests set,
 * such as referrals and a fault, and what they read back, the requests and saved items, is shared
 * with that thread under m_mutex. The loops poll with a short timeout so that they notice m_stop.
 */
#include "FakeHospitalService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>

namespace talvesk::test {

namespace {

// Used for header names, which HTTP treats without regard to case. The unsigned char parameter
// keeps negative values away from tolower.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// pugixml knows no namespaces and returns names with their prefix: "s:Body" becomes "Body", a name
// without a colon stays as it is.
std::string localName(const char* name) {
  std::string n = name;
  const auto colon = n.find(':');
  return colon == std::string::npos ? n : n.substr(colon + 1);
}

// Returns the first matching child element or an empty node. Searching an empty node gives an
// empty node again, so calls can be nested without checks between them.
pugi::xml_node child(pugi::xml_node parent, const std::string& local) {
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
  return {};
}

// The callback fills the Body before the document is saved. The declaration is written by hand, so
// pugixml is told to leave out its own; two of them would make the XML invalid.
std::string envelope(const std::function<void(pugi::xml_node body)>& fill) {
  pugi::xml_document doc;
  pugi::xml_node env = doc.append_child("s:Envelope");
  env.append_attribute("xmlns:s") = "http://schemas.xmlsoap.org/soap/envelope/";
  fill(env.append_child("s:Body"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + out.str();
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
// gone away into a false result instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FakeHospitalService::FakeHospitalService(std::string serviceNamespace) : m_ns(std::move(serviceNamespace)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, so services in parallel tests do not collide; the
  // number is known only after bind and is read back with getsockname.
  a.sin_port = 0;
  ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(m_listen, 8);
  socklen_t len = sizeof a;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  // Started last, when the socket and the port are set, because the thread uses the socket at
  // once.
  m_thread = std::thread([this] {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // Waits at most 50 ms; a plain accept() would block and the destructor's join would never
      // return.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd >= 0) serve(fd);
    }
  });
}

// The order matters: the flag lets the thread finish, join waits for it, and only then are the
// sockets it used closed.
FakeHospitalService::~FakeHospitalService() {
  m_stop = true;
  m_thread.join();
  for (int fd : m_open) ::close(fd);
  ::close(m_listen);
}

std::string FakeHospitalService::url() const {
  return "http://127.0.0.1:" + std::to_string(m_port) + "/ParusTalWeb/Adapter.asmx";
}

// Replaces the card's whole list; it does not add to it.
void FakeHospitalService::setReferrals(const std::string& card, std::vector<std::string> referrals) {
  std::lock_guard lock(m_mutex);
  m_referrals[card] = std::move(referrals);
}

// A text that is not empty turns each later request into this fault, and an empty one ends that.
void FakeHospitalService::setFault(std::string text) {
  std::lock_guard lock(m_mutex);
  m_fault = std::move(text);
}

// Returns a copy made under the lock, so the caller can go through it while the thread records
// more.
std::vector<HttpRequest> FakeHospitalService::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::vector<std::string> FakeHospitalService::savedWorkItems() const {
  std::lock_guard lock(m_mutex);
  return m_saved;
}

// One request per connection, as the client closes after its answer.
void FakeHospitalService::serve(int fd) {
  std::string data;
  HttpRequest r;
  // npos means that the header is not complete yet; length has a meaning only after that.
  std::size_t headerEnd = std::string::npos, length = 0;
  char buf[4096];
  while (!m_stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    // Searches all data so far, since the blank line may be split between two reads. The header is
    // parsed once, when its end is first seen.
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      std::istringstream head(data.substr(0, headerEnd));
      std::string line;
      std::getline(head, line);
      std::istringstream first(line);
      first >> r.method >> r.path;
      while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // A value of blanks only gives npos here, which erases it all.
        value.erase(0, value.find_first_not_of(' '));
        r.headers[lower(line.substr(0, colon))] = value;
      }
      // Without a Content-Length the body counts as empty.
      length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    }
    // The 4 is the blank line after the header: a header end at 200 and a length of 50 need 254
    // bytes.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
  }
  // The client closed before its header was complete, or the service is stopping; such a
  // connection is not recorded.
  if (headerEnd == std::string::npos) {
    ::close(fd);
    return;
  }
  r.body = data.substr(headerEnd + 4, length);
  {
    std::lock_guard lock(m_mutex);
    // Recorded before the answer goes out, so a client that has its answer finds its request in
    // requests().
    m_requests.push_back(r);
  }
  if (m_silent) {
    // Needs no lock: the thread alone adds to the list, and the destructor reads it after the
    // join.
    m_open.push_back(fd);  // held open and unanswered until the service ends
    return;
  }
  sendAll(fd, answer(r));
  ::close(fd);
}

std::string FakeHospitalService::answer(const HttpRequest& r) {
  auto http = [](int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // A SOAP 1.1 fault travels with HTTP status 500.
  auto fault = [&](const std::string& text) {
    return http(500, envelope([&](pugi::xml_node body) {
                  pugi::xml_node f = body.append_child("s:Fault");
                  f.append_child("faultcode").text().set("s:Client");
                  f.append_child("faultstring").text().set(text.c_str());
                }));
  };
  std::string faultText;
  {
    std::lock_guard lock(m_mutex);
    // Copied so that the lock is released before the answer is built; the branches below take the
    // same mutex again.
    faultText = m_fault;
  }
  if (!faultText.empty()) return fault(faultText);
  if (r.method != "POST" || r.path != "/ParusTalWeb/Adapter.asmx") return http(404, "");
  pugi::xml_document doc;
  if (!doc.load_buffer(r.body.data(), r.body.size())) return fault("the request is no XML");
  // The operation is the first element in the Body, whatever its prefix; text and comments are
  // skipped.
  pugi::xml_node operation;
  for (pugi::xml_node c : child(doc.document_element(), "Body").children())
    if (c.type() == pugi::node_element) {
      operation = c;
      break;
    }
  const std::string name = localName(operation.name());
  const auto action = r.headers.find("soapaction");
  // The header must hold the namespace directly followed by the operation name, in double quotes.
  // With the namespace "urn:x/" that is "urn:x/GetWorkItems", quotes included.
  if (action == r.headers.end() || action->second != "\"" + m_ns + name + "\"")
    return fault("no such SOAP action");
  // Compares the xmlns attribute itself, so the operation element must declare the namespace as
  // its default; one inherited from a parent or bound to a prefix is refused.
  if (std::string(operation.attribute("xmlns").value()) != m_ns) return fault("the operation's namespace is wrong");
  if (name == "GetWorkItems") {
    const std::string card = child(child(operation, "searchParams"), "MedhistNumber").text().get();
    std::vector<std::string> found;
    {
      std::lock_guard lock(m_mutex);
      // An unknown card is no fault: the answer is 200 with an empty result.
      if (auto it = m_referrals.find(card); it != m_referrals.end()) found = it->second;
    }
    return http(200, envelope([&](pugi::xml_node body) {
                  pugi::xml_node resp = body.append_child("GetWorkItemsResponse");
                  resp.append_attribute("xmlns") = m_ns.c_str();
                  pugi::xml_node result = resp.append_child("GetWorkItemsResult");
                  // Set as text, so the markup of a referral is escaped and reaches the client as
                  // one string, not as child elements.
                  for (const std::string& item : found) result.append_child("string").text().set(item.c_str());
                }));
  }
  if (name == "SaveWorkItem") {
    {
      std::lock_guard lock(m_mutex);
      // Reading it as text undoes the escaping, so tests see the document as the client had it
      // before sending.
      m_saved.push_back(child(operation, "workItem").text().get());
    }
    return http(200, envelope([&](pugi::xml_node body) {
                  body.append_child("SaveWorkItemResponse").append_attribute("xmlns") = m_ns.c_str();
                }));
  }
  return fault("no such operation");
}

}  // namespace talvesk::test
