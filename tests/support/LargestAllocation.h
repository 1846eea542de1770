#pragma once
// The largest single request to operator new while a LargestAllocation is
// alive: a test can show that a length a peer claims is never reserved.
// LargestAllocation.cpp replaces the global operator new and delete, so it is
// compiled into the few programs that use it, not into a shared library.

#include <cstddef>

namespace talvesk::test {

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  // Bytes of the largest request since construction, on any thread.
  std::size_t bytes() const;
};

}  // namespace talvesk::test
