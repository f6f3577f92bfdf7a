#pragma once
// What every target checks beyond "no crash".
//
// Reading past the input: libFuzzer hands each input over in a heap block of exactly its
// size, so AddressSanitizer stops any read past its end; a target that copies the bytes
// keeps them in a block of their exact size too.
//
// Allocations sized by the input: while a target's reader runs (an AllocationWatch is
// alive), no single allocation may exceed what an input of that size could fill, so a
// length or count read from the input cannot reserve memory its bytes do not back.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace marnox::fuzz {

// The largest single allocation an input of `input_size` bytes may cause: a fixed
// allowance for buffers of a fixed size (a read-ahead buffer, a parser's first block),
// plus a generous multiple of the input for trees built from it.
inline std::size_t allocation_bound(std::size_t input_size) { return (std::size_t{1} << 20) + 64 * input_size; }

class AllocationWatch {
 public:
  explicit AllocationWatch(std::size_t input_size);
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
};

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void require(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

}  // namespace marnox::fuzz
