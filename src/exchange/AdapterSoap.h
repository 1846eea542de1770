#pragma once
// The hospital system's SOAP service "Adapter", port "AdapterSoap": the
// referrals waiting for a card number (GetWorkItems) and the return of a
// completed document (SaveWorkItem). SOAP 1.1 in the document style over
// HTTP (or HTTPS) with Qt Network: the envelope is small and fixed, so it is
// built and read here; a generated stub would need the service's description,
// which the workstation does not have. Every call waits for its answer
// within the time-out of the settings, on the thread that makes it.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace talvesk::settings {
class EcgSettings;
}

namespace talvesk::exchange {

// Where the service answers and how it is asked.
struct HospitalServiceSettings {
  QString address;           // the endpoint; empty: the local web server's default path
  QString serviceNamespace;  // the hospital system's namespace of the operations and types
  QString user, password;    // HTTP basic authentication when a user is given
  int timeoutMs = 30000;
};
HospitalServiceSettings hospitalServiceSettings(const settings::EcgSettings& s);

// The endpoint used for an address: the address, or
// http://localhost/ParusTalWeb/Adapter.asmx when it is empty.
QString adapterEndpoint(const QString& address);
// The SOAP action of an operation: the namespace followed by its name.
QString soapAction(const QString& serviceNamespace, const QString& operation);

class AdapterSoap {
 public:
  explicit AdapterSoap(HospitalServiceSettings settings);

  // The referrals waiting for a card number, in the order of the answer;
  // nothing (and the reason) on a transport error, an HTTP error, a SOAP
  // fault, an answer that is too large or not the operation's response.
  std::optional<QStringList> GetWorkItems(const QString& medhistNumber, QString* error);
  // Hands back a completed document; false with the reason as above.
  bool SaveWorkItem(const QString& workItem, QString* error);

 private:
  std::optional<QByteArray> call(const QString& operation, const QByteArray& body, QString* error);
  HospitalServiceSettings m_settings;
};

// Sends the document of `file` with SaveWorkItem. A file that cannot be read
// or is no XML document is not sent (an empty work item would tell the
// hospital system nothing). Every failure is written to the error log
// (without the password) and returned; nothing is kept for a later send, the
// document stays in its file.
bool SendCDAToAdapter(const std::filesystem::path& file, const HospitalServiceSettings& settings,
                      QString* error = nullptr);

}  // namespace talvesk::exchange
