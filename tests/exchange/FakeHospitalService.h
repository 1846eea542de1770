#pragma once
// The hospital system's SOAP service "Adapter" on the loopback (127.0.0.1,
// a free port), written from its description: HTTP/1.1 POSTs to
// /ParusTalWeb/Adapter.asmx, SOAP 1.1 envelopes in the document style,
// SOAPAction = namespace + operation. GetWorkItems(searchParams/MedhistNumber)
// answers the referrals held for the card as an ArrayOfString
// (GetWorkItemsResult/string); SaveWorkItem(workItem) keeps the work item and
// answers an empty SaveWorkItemResponse. Every request is kept as it came.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::test {

struct HttpRequest {
  std::string method, path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class FakeHospitalService {
 public:
  explicit FakeHospitalService(std::string serviceNamespace = "urn:test-hospital:adapter/");
  ~FakeHospitalService();
  int port() const { return m_port; }
  std::string url() const;

  // Referrals by card number.
  void setReferrals(const std::string& card, std::vector<std::string> referrals);
  // Every answer is a SOAP fault with this text (HTTP 500) while it is not empty.
  void setFault(std::string text);
  // Requests are read and never answered while on.
  void setSilent(bool on) { m_silent = on; }

  std::vector<HttpRequest> requests() const;
  std::vector<std::string> savedWorkItems() const;

 private:
  void serve(int fd);
  std::string answer(const HttpRequest& r);

  std::string m_ns;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_silent{false};
  mutable std::mutex m_mutex;
  std::map<std::string, std::vector<std::string>> m_referrals;
  std::string m_fault;
  std::vector<HttpRequest> m_requests;
  std::vector<std::string> m_saved;
  std::vector<int> m_open;
  std::thread m_thread;
};

}  // namespace talvesk::test
