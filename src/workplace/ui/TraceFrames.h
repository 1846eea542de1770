#pragma once
// The seam where the trace view drops in: a frame that shows the leads of one
// record. Until the trace view exists, PlainTraceFrame draws the twelve leads
// one under the other at 25 mm/s and 10 mm/mV on a millimetre grid.

#include <QWidget>

namespace talvesk {
class TPacientInfo;
}

namespace talvesk::workplace {

class ITraceFrame {
 public:
  virtual ~ITraceFrame() = default;
  virtual QWidget* widget() = 0;
  // The record shown (nullptr: none); it must stay alive while shown.
  virtual void LoadPacientECG(const TPacientInfo* record) = 0;
};

class PlainTraceFrame final : public QWidget, public ITraceFrame {
 public:
  explicit PlainTraceFrame(QWidget* parent);
  QWidget* widget() override { return this; }
  void LoadPacientECG(const TPacientInfo* record) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const TPacientInfo* m_record = nullptr;
};

}  // namespace talvesk::workplace
