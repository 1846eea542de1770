#pragma once
// Printing a thermal page off the GUI thread. The transfer with its retries
// and 2-second pauses can take half a minute when the printer is missing, so
// it runs on a thread of its own; the printer's messages and the outcome are
// handed to the GUI thread, where the messages are shown through the frame's
// message interface and `finished` is emitted. One page at a time.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "reports/ThermalPrinter.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {

class ThermalPrintWorker : public QObject {
  Q_OBJECT

 public:
  // Must be made on the GUI thread; the printer and the messages outlive it.
  ThermalPrintWorker(ThermalPrinter& printer, app::IMessages& messages, QObject* parent = nullptr);
  ~ThermalPrintWorker() override;  // waits for a page in progress

  // Starts the page; false (nothing started) while another page is printing.
  bool start(std::vector<DotLine> lines, std::int64_t blackDots, std::uint32_t recordNumber);
  bool busy() const { return m_busy.load(); }

 signals:
  // On the GUI thread, after the page's messages.
  void finished(talvesk::reports::PagePrintOutcome outcome);

 private:
  void join();

  ThermalPrinter& m_printer;
  app::IMessages& m_messages;
  std::thread m_thread;
  std::atomic<bool> m_busy{false};
};

}  // namespace talvesk::reports
