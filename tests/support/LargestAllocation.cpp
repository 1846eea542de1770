/*
 * Routes the replaced global new operators through allocate, which takes memory from malloc and,
 * while g_watchers is above zero, raises g_largest to the biggest size asked for. Every
 * LargestAllocation object works on these same two atomics, so the recorded maximum belongs to the
 * whole program and not to one object.
 */
#include "LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_watchers{0};
std::atomic<std::size_t> g_largest{0};

void* allocate(std::size_t n) {
  if (g_watchers.load(std::memory_order_relaxed) > 0) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once another thread has stored a size at
    // least as large as n.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
  }
  // malloc(0) may return null, which operator new would report as bad_alloc.
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace talvesk::test {

LargestAllocation::LargestAllocation() {
  g_largest = 0;
  ++g_watchers;
}

LargestAllocation::~LargestAllocation() { --g_watchers; }

std::size_t LargestAllocation::bytes() const { return g_largest.load(); }

}  // namespace talvesk::test
