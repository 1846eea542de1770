/*
 * Prints one page at a time on its own thread and passes messages and the outcome to this object's
 * thread as queued calls. start sets the busy flag and the last queued call clears it, so a page
 * counts as running until its outcome is delivered.
 */
#include "reports/ThermalPrintWorker.h"

#include <QMetaObject>
#include <QPointer>

namespace talvesk::reports {

ThermalPrintWorker::ThermalPrintWorker(ThermalPrinter& printer, app::IMessages& messages, QObject* parent)
    : QObject(parent), m_printer(printer), m_messages(messages) {
  qRegisterMetaType<talvesk::reports::PagePrintOutcome>();
  QPointer<ThermalPrintWorker> self(this);
  m_printer.setMessageSink([self](const std::string& text) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, text] {
          if (self) self->m_messages.warning(text);
        },
        Qt::QueuedConnection);
  });
}

ThermalPrintWorker::~ThermalPrintWorker() {
  // The thread uses this object and the printer's sink, so it must end before either goes.
  join();
  m_printer.setMessageSink(nullptr);
}

void ThermalPrintWorker::join() {
  if (m_thread.joinable()) m_thread.join();
}

bool ThermalPrintWorker::start(std::vector<DotLine> lines, std::int64_t blackDots, std::uint32_t recordNumber) {
  bool idle = false;
  if (!m_busy.compare_exchange_strong(idle, true)) return false;
  // A std::thread stays joinable after its work ends, and assigning over a joinable one terminates
  // the program.
  join();  // the previous page's thread has ended its work
  m_thread = std::thread([this, lines = std::move(lines), blackDots, recordNumber] {
    const PagePrintOutcome outcome = m_printer.PrintPage(lines, static_cast<std::int32_t>(blackDots), recordNumber);
    // Queued after the page's messages, so they are shown first.
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
          // Cleared before the signal so that a slot can start the next page at once.
          m_busy = false;
          emit finished(outcome);
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace talvesk::reports
