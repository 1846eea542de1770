#include "workplace/ui/TraceFrames.h"

#include "core/PacientInfo.h"

namespace talvesk::workplace {

void TraceFrame::LoadPacientECG(const TPacientInfo* record) {
  // The view loads while inactive and draws once when activated again.
  m_view->setActive(false);
  if (record) {
    m_view->loadPacientECG(*record, 1);  // the main ECG of the record
    m_view->setActive(true);
  }
}

}  // namespace talvesk::workplace
