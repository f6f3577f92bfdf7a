// The heap in use and its peak, counted by the program's own operator new and delete (every
// allocation of the codec and of Boost.JSON's default resource goes through them, and the
// aligned forms, which std::pmr::new_delete_resource() takes every block of a tree's arena
// with). Only a
// benchmark that starts counting pays for it, so the others time the allocator alone.
// Include it in one source of a benchmark program: it replaces the global allocation
// functions.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace heap {
std::atomic<std::size_t> live{0}, peak{0};
std::atomic<bool> counting{false};
// An alignment past malloc's own comes from aligned_alloc, which free() and
// malloc_usable_size() take as well.
void* take(std::size_t n, std::size_t align = alignof(std::max_align_t)) {
  if (!n) n = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(n) : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  if (!counting.load(std::memory_order_relaxed)) return p;
  const std::size_t now = live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}
void give(void* p) noexcept {
  if (!p) return;
  if (counting.load(std::memory_order_relaxed)) live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
// Starts a measurement: the peak from now on, over what is in use now. What was taken
// before counting began and is given back during it could make `live` fall below its
// start, so counting starts at a large offset and every figure is a difference.
std::size_t reset_peak() {
  if (!counting.exchange(true)) live = std::size_t{1} << 62;
  const std::size_t now = live.load();
  peak = now;
  return now;
}
// Ends a measurement: what runs after it times the allocator alone again (every count is
// an atomic add, and a peak's compare-and-swap, which a path of many small allocations
// pays far more often than one of few large ones). The next reset_peak() starts afresh.
void stop_counting() { counting = false; }
}  // namespace heap

void* operator new(std::size_t n) { return heap::take(n); }
void* operator new[](std::size_t n) { return heap::take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return heap::take(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return heap::take(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return heap::take(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::align_val_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::give(p); }
