#include "support/fuzz_support.hpp"

#include <atomic>

#include <sanitizer/allocator_interface.h>

namespace marnox::fuzz {
namespace {

std::atomic<std::size_t> g_limit{0};  // 0: not watching

// Runs on whichever thread allocates, inside the allocator: it must not allocate itself.
void on_malloc(const volatile void*, std::size_t size) {
  const std::size_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) {
    g_limit.store(0, std::memory_order_relaxed);
    std::fprintf(stderr, "an allocation of %zu bytes exceeds the %zu an input of this size may cause\n", size, limit);
    std::abort();
  }
}
void on_free(const volatile void*) {}

const bool g_installed = [] { return __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0; }();

}  // namespace

AllocationWatch::AllocationWatch(std::size_t input_size) {
  if (!g_installed) fail("the allocator's hooks could not be installed");
  g_limit.store(allocation_bound(input_size), std::memory_order_relaxed);
}

AllocationWatch::~AllocationWatch() { g_limit.store(0, std::memory_order_relaxed); }

}  // namespace marnox::fuzz
