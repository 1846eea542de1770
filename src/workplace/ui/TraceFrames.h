#pragma once
// The work place's trace frames: each shows the leads of one record in the
// trace view. The window talks to a frame only through ITraceFrame.

#include <QWidget>

#include "workplace/trace/TraceView.h"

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

class TraceFrame final : public ITraceFrame {
 public:
  explicit TraceFrame(QWidget* parent) : m_view(new trace::TraceView(parent)) {}
  QWidget* widget() override { return m_view; }
  trace::TraceView& view() { return *m_view; }
  void LoadPacientECG(const TPacientInfo* record) override;

 private:
  trace::TraceView* m_view;
};

}  // namespace talvesk::workplace
