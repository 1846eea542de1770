/*
 * Reopens the remembered study at scope exit, logging standard exceptions because one escaping a
 * destructor terminates the program.
 */
#include "twa/AlternansWorkplace.h"

#include "core/ErrorLog.h"

namespace talvesk::twa {

StudyReturn::~StudyReturn() {
  try {
    m_workplace.returnToStudy(m_study);
  } catch (const std::exception& e) {
    MyExceptionLog().Add(std::string("(alternans: back to the open study) ") + e.what());
  }
}

}  // namespace talvesk::twa
