/*
 * Turns the signals of a running consultation upload into message lines, database changes and
 * queue files. BeginSend fixes the study and zeroes the per-send counters, connectTo queues the
 * signals, and the handlers then work on m_sending. Result texts only gather in m_reply and
 * m_resultCount; the done signal lets ProcessServerResult pass the second one to storeAnswer.
 * BeginSend has to run before the upload starts, or events would be filed under the study sent
 * before.
 */
#include "workplace/ConsultationEvents.h"

#include <stdexcept>

#include "archive/ConsultationAnswers.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "core/Xml1251.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "tele/ConsultationUpload.h"

namespace talvesk::workplace {

namespace {

// The two texts go into one arg call, which fills %2 and %3 together; chained calls would treat a
// "%1" inside a patient's name as a placeholder.
QString studyLine(const tele::QueuedStudy& s) {
  return QStringLiteral("%1 %2 %3").arg(s.id).arg(QString::fromStdString(s.FIO), QString::fromStdString(s.DateTime));
}

std::string textOf(const pugi::xml_node& root, const char* path) {
  return xmlText(root.first_element_by_path(path));
}

}  // namespace

ConsultationEvents::ConsultationEvents(Settings settings, std::function<db::Connection*()> work,
                                       IConsultationEventsUi& ui)
    : m_s(std::move(settings)), m_work(std::move(work)), m_ui(ui) {}

// The counter must restart at 0: a 1 left by an interrupted send would make the first result of
// this one look like the second, which ProcessServerResult stores as the answer.
void ConsultationEvents::BeginSend(const tele::QueuedStudy& study, int edition, bool unattended, int expertsOnline) {
  m_sending = study;
  m_edition = edition;
  m_unattended = unattended;
  m_expertsOnline = expertsOnline;
  m_reply.clear();
  m_resultCount = 0;
  m_delivered = false;
}

// The lambdas capture this object, while `receiver` only supplies the thread and ends the
// connections when it is destroyed. This object must therefore live as long as events can still
// reach the receiver.
void ConsultationEvents::connectTo(tele::ConsultationUpload& upload, QObject* receiver) {
  using U = tele::ConsultationUpload;
  QObject::connect(&upload, &U::delivered, receiver, [this](int m, QString t) { OnDelivered(m, t); },
                   Qt::QueuedConnection);
  // Status text comes as Windows-1251 bytes and is decoded here; expert and result messages are
  // passed on as raw bytes because their XML readers take bytes.
  QObject::connect(&upload, &U::status, receiver,
                   [this](QByteArray t) { OnServerStatus(QString::fromStdString(cp::cp1251ToUtf8(t.toStdString()))); },
                   Qt::QueuedConnection);
  QObject::connect(&upload, &U::expert, receiver, [this](QByteArray t) { OnExpertAssigned(t); }, Qt::QueuedConnection);
  QObject::connect(&upload, &U::error, receiver, [this](QString t) { OnServerError(t); }, Qt::QueuedConnection);
  QObject::connect(&upload, &U::result, receiver, [this](QByteArray t) { OnServerResult(t); }, Qt::QueuedConnection);
  QObject::connect(&upload, &U::done, receiver, [this] { ProcessServerResult(); }, Qt::QueuedConnection);
}

void ConsultationEvents::OnDelivered(int measurementId, const QString& text) {
  m_ui.closeProgress();
  if (!text.isEmpty()) m_ui.showMessageLine(text, MessageColour::Blue);
  // Called for an id of 0 too; the window compares the study with the open one.
  m_ui.deliveredOpenStudy(m_sending.id, measurementId);
  // A measurement id of 0 names nothing at the centre: the row stays unsent.
  if (measurementId > 0) {
    try {
      db::Connection* work = m_work ? m_work() : nullptr;
      if (!work) throw std::runtime_error("no work database");
      db::Transaction t = work->newTransaction();
      db::Query q(work->newQuery("UPDATE study SET send = 1, idserv = :idserv WHERE id = :id"));
      q.bind(QStringLiteral("idserv"), measurementId).bind(QStringLiteral("id"), m_sending.id);
      if (!q.exec()) throw std::runtime_error(q.error().toStdString());
      if (!t.commit()) throw std::runtime_error("the sent mark was not committed");
    } catch (const std::exception& e) {
      // The queue entry is written: the answer still comes; only the mark is missing.
      MyExceptionLog().Add("(consultation delivery) study " + std::to_string(m_sending.id) + ": " + e.what());
    }
  }
  // Set on each delivery event, even with an id of 0 or a failed mark: it records arrival at the
  // centre, not the state of the study row.
  m_delivered = true;
}

void ConsultationEvents::OnServerStatus(const QString& text) {
  m_ui.closeProgress();
  // The status text carries no id, so the entry is found by the local study id. With no entry the
  // status is only shown, not written.
  if (const auto place = tele::FindInQueue(m_s.dataPath, m_sending.id))
    tele::WriteServerStatus(m_s.dataPath, place->measurementId, text.toStdString());
  m_ui.showMessageLine(QStringLiteral("     ") + text + QStringLiteral(" № ") + studyLine(m_sending), MessageColour::Red);
}

void ConsultationEvents::OnExpertAssigned(const QByteArray& xml) {
  m_ui.closeProgress();
  XmlDocument doc;
  if (!doc.read(std::string_view(xml.constData(), static_cast<std::size_t>(xml.size())))) return;
  const pugi::xml_node root = doc.root();
  // parseInteger yields an empty optional for text that is no number, and that also differs from
  // 1, so a missing Type drops the message just as a Type of 2 does.
  if (IniFile::parseInteger(textOf(root, "Type")) != 1) return;
  const int measurementId = IniFile::parseInteger(textOf(root, "Measurement/ID")).value_or(0);
  const std::string expertName = textOf(root, "Expert/Name");
  if (!m_unattended) m_skype = QString::fromStdString(textOf(root, "Expert/Skype"));
  // The id becomes a section name; one that is no positive number names no entry.
  if (measurementId > 0) tele::WriteExpertAssigned(m_s.dataPath, measurementId, m_sending, m_edition, expertName);
  // An unattended send has updated the queue entry by now; only the message line is left out.
  if (m_unattended) return;
  QString line = QStringLiteral("     ЭКГ  № ") + studyLine(m_sending) + QStringLiteral(" доставлена на сервер");
  if (m_expertsOnline == 0) line += QString::fromUtf8(tele::kNoDoctorsOnline);
  m_ui.showMessageLine(line, MessageColour::Blue);
}

void ConsultationEvents::OnServerError(const QString& text) {
  m_ui.closeProgress();
  // Compared with the last text shown only: errors A, A, B, A open three boxes.
  if (text != m_lastError) {
    m_ui.showError(QStringLiteral("ОШИБКА: ") + text);
    m_lastError = text;
  }
  // Outside the comparison on purpose of order: a repeated error shows no box but must still
  // restart the queue timer and end the send.
  m_ui.enableQueueTimer();
  if (m_s.sendFinished) *m_s.sendFinished = true;
}

void ConsultationEvents::OnServerResult(const QByteArray& text) {
  m_ui.closeProgress();
  // The second result replaces the first, so the parser sees only the latest text.
  m_reply = text;
  ++m_resultCount;
}

void ConsultationEvents::ProcessServerResult() {
  m_ui.closeProgress();
  // A done signal after a single result stores nothing and just restarts the queue timer.
  if (!m_reply.isEmpty() && m_resultCount == 2) {
    // Reset before storing, so that a further done signal finds 0 instead of 2 and cannot store
    // the same answer twice, even when storeAnswer throws.
    m_resultCount = 0;
    try {
      storeAnswer();
    } catch (const std::exception& e) {
      // The answer stays at the centre and the queue entry stays for the poll.
      const QString why = QString::fromUtf8(e.what());
      MyExceptionLog().Add("(consultation answer) study " + std::to_string(m_sending.id) + ": " + why.toStdString());
      m_ui.showError(QStringLiteral("ОШИБКА: ") + why);
      if (m_s.sendFinished) *m_s.sendFinished = true;
    }
  }
  m_ui.enableQueueTimer();
}

void ConsultationEvents::storeAnswer() {
  // The view points into m_reply's own buffer, so parsing has to finish before the clear below.
  const archive::CentreAnswer a =
      archive::ReadCentreAnswer(std::string_view(m_reply.constData(), static_cast<std::size_t>(m_reply.size())));
  m_reply.clear();
  const bool stored = !a.conclusion.isEmpty();
  if (stored) {
    db::Connection* work = m_work ? m_work() : nullptr;
    if (!work) throw std::runtime_error("no work database for the answer");
    const int consultant = archive::ConsultantId(*work, a.consultantName.toUpper());
    // The study row is written before the queue files: a database failure throws from here and
    // leaves the queue entry and Answer.ini untouched.
    archive::StoreAnswer(*work, m_sending.id, a, consultant);
    if (m_s.parusFusion) m_ui.hospitalDocument(m_sending.id, a.conclusion);
  } else {
    MyExceptionLog().Add("(consultation answer) study " + std::to_string(m_sending.id) +
                         ": the centre's result holds no conclusion; left to the answer poll");
  }
  // Id 0 means no open study; without the first test a sent study with id 0 would count as open.
  const bool open = m_ui.openStudyId() != 0 && m_ui.openStudyId() == m_sending.id;
  // A result without a conclusion names no queue entry to finish.
  if (open && stored && a.measurementId > 0) {
    tele::NarrowOnAnswer(m_s.dataPath, m_s.tempFolder, a.measurementId, a.expertId);
    if (!tele::AddAnswer(m_s.dataPath, a.measurementId, m_sending))
      throw std::runtime_error("could not write " + tele::fileInAnyCase(m_s.dataPath, tele::kAnswerFile).string());
  }
  if (open) m_ui.showAnswerOfOpenStudy();
  m_ui.beep();
  m_ui.disableConsultButton();
  m_ui.showMessageLine(QStringLiteral("     Пришло заключение ЭКГ № ") + studyLine(m_sending), MessageColour::Green);
  if (open && stored && m_s.protokolMessage == 2) m_ui.printAnswer(m_sending.id, QString::fromUtf8(kAnswerTitle));
}

}  // namespace talvesk::workplace
