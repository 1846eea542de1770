#include <cstdio>

#include "core/AllocCounter.h"
#include "core/SystemHelpers.h"

int main() {
  talvesk::AllocCounterFinalizer allocSummary;
  std::printf("Talvesk12 %s\n", talvesk::GetVersionText().c_str());
  return 0;
}
