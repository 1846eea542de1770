#pragma once
// The workstation the program's windows are made on, with the knowledge base
// the build made.

#include "../workplace/KnowledgeWorkstation.h"

namespace talvesk::test {

struct WindowsWorkstation : KnowledgeWorkstation {
  WindowsWorkstation() : KnowledgeWorkstation(TALVESK_US_DIR) {}
};

}  // namespace talvesk::test
