// The heap in use and its peak, counted by the program's own operator new and delete (every
// allocation of the codec and of Boost.JSON's default resource goes through them, and the
// aligned forms, which std::pmr::new_delete_resource() takes every block of a tree's arena
// with). Only a
// benchmark that starts counting pays for it, so the others time the allocator alone.
// Include it in one source of a benchmark program: it replaces the global allocation
// functions.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace heap {
std::atomic<std::size_t> live{0}, peak{0};
std::atomic<bool> counting{false};

// What is alive at the peak, by the size of each allocation: the small ones (a record's
// strings), the middling ones (a tree's blocks, a read's pieces) and each large one on its
// own (a message's text, a list's records, a payload), each a difference from the start
// of the measurement. Only a round that asks for it pays: every allocation then takes a
// lock, and every new peak copies the figures.
struct Composition {
  static constexpr std::size_t kLarge = 16;
  std::int64_t small = 0, middling = 0;
  std::int64_t large_taken_before = 0;  // large ones taken before the start and given back since
  std::size_t large[kLarge] = {};  // sizes, in the order they were taken
  std::size_t large_count = 0;
};
inline constexpr std::size_t kSmallBelow = std::size_t{4} << 10;
std::atomic<bool> composing{false};
std::atomic_flag composition_lock = ATOMIC_FLAG_INIT;
std::size_t large_from = ~std::size_t{0};
Composition now_composed, at_peak;
void* large_at[Composition::kLarge] = {};
std::size_t composed_live = 0, composed_peak = 0;

void compose(void* p, std::size_t n, bool taken) {
  while (composition_lock.test_and_set(std::memory_order_acquire)) {
  }
  Composition& c = now_composed;
  const auto signed_n = static_cast<std::int64_t>(n);
  if (n < kSmallBelow) {
    c.small += taken ? signed_n : -signed_n;
  } else if (n < large_from) {
    c.middling += taken ? signed_n : -signed_n;
  } else if (taken) {
    // Past the table's room they count with the middling.
    if (c.large_count < Composition::kLarge) {
      large_at[c.large_count] = p;
      c.large[c.large_count++] = n;
    } else {
      c.middling += signed_n;
    }
  } else {
    const auto at = std::find(large_at, large_at + c.large_count, p) - large_at;
    if (static_cast<std::size_t>(at) < c.large_count) {
      std::copy(large_at + at + 1, large_at + c.large_count, large_at + at);
      std::copy(c.large + at + 1, c.large + c.large_count, c.large + at);
      --c.large_count;
    } else {
      c.large_taken_before -= signed_n;
    }
  }
  composed_live = taken ? composed_live + n : composed_live - n;
  if (taken && composed_live > composed_peak) {
    composed_peak = composed_live;
    at_peak = c;
  }
  composition_lock.clear(std::memory_order_release);
}
// An alignment past malloc's own comes from aligned_alloc, which free() and
// malloc_usable_size() take as well.
void* take(std::size_t n, std::size_t align = alignof(std::max_align_t)) {
  if (!n) n = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(n) : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  if (!counting.load(std::memory_order_relaxed)) return p;
  if (composing.load(std::memory_order_relaxed)) compose(p, malloc_usable_size(p), true);
  const std::size_t now = live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}
void give(void* p) noexcept {
  if (!p) return;
  if (counting.load(std::memory_order_relaxed)) {
    if (composing.load(std::memory_order_relaxed)) compose(p, malloc_usable_size(p), false);
    live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  }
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
// Starts a measurement that also records what is alive at its peak, allocations of
// `large_bytes` and more each on its own.
std::size_t reset_peak_composed(std::size_t large_bytes) {
  const std::size_t now = reset_peak();
  while (composition_lock.test_and_set(std::memory_order_acquire)) {
  }
  large_from = large_bytes;
  now_composed = at_peak = Composition{};
  composed_live = composed_peak = std::size_t{1} << 62;
  composing = true;
  composition_lock.clear(std::memory_order_release);
  return now;
}
// Ends a measurement: what runs after it times the allocator alone again (every count is
// an atomic add, and a peak's compare-and-swap, which a path of many small allocations
// pays far more often than one of few large ones). The next reset_peak() starts afresh.
void stop_counting() {
  composing = false;
  counting = false;
}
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
