/*
 * Builds SOAP requests with pugixml, posts them with Qt Network and turns the answer into a list,
 * a yes or no, or a reason in the caller's error string. Both operations take the same path:
 * envelope() wraps one parameter, call() posts it and waits in a nested event loop, answerBody()
 * takes the envelope off and passes a fault on as an error, and the element left must carry the
 * operation's response name. The first step that fails writes the reason and ends the call.
 * SendCDAToAdapter puts file reading and logging around SaveWorkItem.
 */
#include "exchange/AdapterSoap.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

#include "core/ErrorLog.h"
#include "core/Xml1251.h"
#include "exchange/XmlPaths.h"
#include "settings/EcgSettings.h"

namespace talvesk::exchange {

namespace {

constexpr qint64 kMaxAnswerBytes = 64LL * 1024 * 1024;
constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// The envelope of one operation: its element in the service namespace holding
// one parameter element.
QByteArray envelope(const QString& ns, const char* operation, const std::function<void(pugi::xml_node)>& fill) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  pugi::xml_node env = doc.append_child("soap:Envelope");
  env.append_attribute("xmlns:soap") = kEnvelopeNamespace;
  env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  pugi::xml_node op = env.append_child("soap:Body").append_child(operation);
  // The default namespace declared here also covers the unprefixed elements fill() adds below, so
  // the callbacks name no namespace.
  op.append_attribute("xmlns") = ns.toStdString().c_str();
  fill(op);
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return QByteArray::fromStdString(out.str());
}

std::string_view localOf(pugi::xml_node e) { return localName(e); }

// A null parent has no children, so lookups can be chained and one check at the end is enough.
pugi::xml_node childNamed(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localOf(c) == local) return c;
  return {};
}

// The body's first element of an answer; a fault's text as the error.
pugi::xml_node answerBody(const pugi::xml_document& doc, QString* error) {
  const pugi::xml_node env = doc.document_element();
  if (localOf(env) != "Envelope") {
    setError(error, QStringLiteral("the answer is no SOAP envelope"));
    return {};
  }
  const pugi::xml_node body = childNamed(env, "Body");
  pugi::xml_node first;
  for (pugi::xml_node c = body.first_child(); c && !first; c = c.next_sibling())
    if (c.type() == pugi::node_element) first = c;
  if (!first) {
    setError(error, QStringLiteral("the answer's SOAP body is empty"));
    return {};
  }
  if (localOf(first) == "Fault") {
    setError(error, QStringLiteral("SOAP fault: ") +
                        QString::fromStdString(elementText(childNamed(first, "faultstring"))).trimmed());
    return {};
  }
  return first;
}

}  // namespace

HospitalServiceSettings hospitalServiceSettings(const settings::EcgSettings& s) {
  HospitalServiceSettings h;
  h.address = QString::fromStdString(s.ParusWebService).trimmed();
  h.serviceNamespace = QString::fromStdString(s.ParusNamespace).trimmed();
  h.user = QString::fromStdString(s.ParusUser);
  h.password = QString::fromStdString(s.ParusPassword);
  // Seconds to milliseconds: 30 gives 30000, while zero or a negative setting is lifted to one
  // second, since a zero transfer time-out would switch the limit off in Qt.
  h.timeoutMs = std::max(1, s.ParusTimeout) * 1000;
  return h;
}

QString adapterEndpoint(const QString& address) {
  return address.trimmed().isEmpty() ? QStringLiteral("http://localhost/ParusTalWeb/Adapter.asmx") : address.trimmed();
}

// Nothing is put between the two, so the namespace setting must bring its own ending: "urn:x/"
// with SaveWorkItem gives "urn:x/SaveWorkItem".
QString soapAction(const QString& serviceNamespace, const QString& operation) { return serviceNamespace + operation; }

AdapterSoap::AdapterSoap(HospitalServiceSettings settings) : m_settings(std::move(settings)) {}

std::optional<QByteArray> AdapterSoap::call(const QString& operation, const QByteArray& body, QString* error) {
  const QUrl url(adapterEndpoint(m_settings.address));
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    // Credentials written into the address itself are left out of the message, because
    // SendCDAToAdapter logs it.
    setError(error, QStringLiteral("the hospital service address is no http or https address: ") +
                        url.toDisplayString(QUrl::RemoveUserInfo));
    return std::nullopt;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
  request.setRawHeader("SOAPAction", '"' + soapAction(m_settings.serviceNamespace, operation).toUtf8() + '"');
  // Sent with the first request rather than after a 401 answer; without a user no header goes out,
  // whatever the password holds.
  if (!m_settings.user.isEmpty())
    request.setRawHeader("Authorization",
                         "Basic " + (m_settings.user + QLatin1Char(':') + m_settings.password).toUtf8().toBase64());
  request.setTransferTimeout(m_settings.timeoutMs);
  // A redirect is not followed, so document and credentials go to the configured address only; the
  // 3xx status then ends in the check for 200 below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

  QNetworkAccessManager manager;
  // The reply belongs to the manager, which is local: everything needed from it has to be copied
  // out before this function returns.
  QNetworkReply* reply = manager.post(request, body);
  QEventLoop loop;
  // Started one second above the transfer time-out, 31000 ms for 30000, so that a silent
  // connection meets that limit first and this one catches answers that trickle in.
  QTimer deadline;
  deadline.setSingleShot(true);
  bool tooLarge = false;
  // abort() also emits finished, so the deadline and the size limit leave the loop by this same
  // connection.
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
    if (received > kMaxAnswerBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  // The transfer time-out counts silence; this bounds the whole call.
  deadline.start(m_settings.timeoutMs + 1000);
  // The nested loop goes on handling this thread's events, so slots of the calling program can run
  // before call() returns. The check avoids waiting for a finished signal that has already been
  // sent.
  if (!reply->isFinished()) loop.exec();
  const QByteArray answer = reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError netError = reply->error();
  const QString netText = reply->errorString();
  reply->deleteLater();
  // The order of these checks matters: the abort at the size limit is a network error too, and Qt
  // reports status 500 as one, so both must be dealt with before the general error branch.
  if (tooLarge) {
    setError(error, QStringLiteral("the hospital service's answer is larger than %1 bytes").arg(kMaxAnswerBytes));
    return std::nullopt;
  }
  // A SOAP fault comes with status 500; its text says more than the status.
  if (status == 500 && !answer.isEmpty()) return answer;
  if (netError != QNetworkReply::NoError) {
    setError(error, QStringLiteral("the hospital service did not answer %1: %2").arg(operation, netText));
    return std::nullopt;
  }
  if (status != 200) {
    setError(error, QStringLiteral("the hospital service answered %1 with HTTP status %2").arg(operation).arg(status));
    return std::nullopt;
  }
  return answer;
}

std::optional<QStringList> AdapterSoap::GetWorkItems(const QString& medhistNumber, QString* error) {
  const QByteArray request = envelope(m_settings.serviceNamespace, "GetWorkItems", [&](pugi::xml_node op) {
    op.append_child("searchParams").append_child("MedhistNumber").text().set(medhistNumber.toStdString().c_str());
  });
  const std::optional<QByteArray> answer = call(QStringLiteral("GetWorkItems"), request, error);
  if (!answer) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(answer->constData(), static_cast<std::size_t>(answer->size()), pugi::parse_default,
                       pugi::encoding_auto)) {
    setError(error, QStringLiteral("the answer to GetWorkItems is no XML document"));
    return std::nullopt;
  }
  const pugi::xml_node response = answerBody(doc, error);
  if (!response) return std::nullopt;
  if (localOf(response) != "GetWorkItemsResponse") {
    setError(error, QStringLiteral("the answer to GetWorkItems is ") + QString::fromUtf8(response.name()));
    return std::nullopt;
  }
  QStringList items;
  // A missing or empty result gives an empty list, which tells the caller that nothing waits;
  // nullopt is kept for failures.
  const pugi::xml_node result = childNamed(response, "GetWorkItemsResult");
  for (pugi::xml_node s = result.first_child(); s; s = s.next_sibling())
    if (s.type() == pugi::node_element && localOf(s) == "string") items << QString::fromStdString(elementText(s));
  return items;
}

bool AdapterSoap::SaveWorkItem(const QString& workItem, QString* error) {
  const QByteArray request = envelope(m_settings.serviceNamespace, "SaveWorkItem", [&](pugi::xml_node op) {
    // The whole document travels as escaped text inside one element, not as nested XML.
    op.append_child("workItem").text().set(workItem.toStdString().c_str());
  });
  const std::optional<QByteArray> answer = call(QStringLiteral("SaveWorkItem"), request, error);
  if (!answer) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(answer->constData(), static_cast<std::size_t>(answer->size()))) {
    setError(error, QStringLiteral("the answer to SaveWorkItem is no XML document"));
    return false;
  }
  const pugi::xml_node response = answerBody(doc, error);
  if (!response) return false;
  if (localOf(response) != "SaveWorkItemResponse") {
    setError(error, QStringLiteral("the answer to SaveWorkItem is ") + QString::fromUtf8(response.name()));
    return false;
  }
  // The response element alone counts as success; its content is not looked at.
  return true;
}

bool SendCDAToAdapter(const std::filesystem::path& file, const HospitalServiceSettings& settings, QString* error) {
  // Gathers the reason even when the caller passes no error pointer, since the log entry needs it.
  QString why;
  XmlDocument doc;
  std::string readError;
  bool sent = false;
  if (readXmlFile(doc, file, &readError) != XmlFileState::Read) {
    why = QStringLiteral("the document %1 was not sent: it cannot be read %2")
              .arg(QString::fromStdString(file.string()), QString::fromStdString(readError));
  } else {
    // The work item is the document's text; its declaration names the
    // encoding of the file, not of this text.
    AdapterSoap soap(settings);
    sent = soap.SaveWorkItem(QString::fromStdString(printKeepingCarriageReturns(doc.root())), &why);
    if (!sent) why = QStringLiteral("the document %1 was not sent: %2").arg(QString::fromStdString(file.string()), why);
  }
  if (!sent) {
    MyExceptionLog().Add("(hospital system) " + why.toStdString());
    setError(error, why);
  }
  return sent;
}

}  // namespace talvesk::exchange
