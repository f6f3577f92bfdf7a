#pragma once
// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): one checker
// and one scalar decoder for every layer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marnox::base::utf8 {

// Where a text stops being UTF-8. The bytes before `offset` are well formed.
struct Fault {
  std::size_t offset = 0;
  // Bytes of the longest start of a sequence at `offset` that could still have been
  // completed (at least 1): the unit that a lossy reading replaces with one U+FFFD.
  std::size_t length = 1;
  // The text ends inside that sequence: more bytes might have completed it.
  bool truncated = false;
  bool operator==(const Fault&) const = default;
};

// The first fault of `s`, or none when all of it is well formed. Runs of ASCII are skipped
// eight bytes at a time.
std::optional<Fault> first_fault(std::string_view s) noexcept;
inline bool is_valid(std::string_view s) noexcept { return !first_fault(s); }

struct Scalar {
  char32_t value = 0;
  std::size_t length = 0;  // bytes
  bool operator==(const Scalar&) const = default;
};
// The scalar at the front of `s`; none when `s` is empty or does not start with a
// well-formed sequence.
std::optional<Scalar> decode_first(std::string_view s) noexcept;
// The scalar that ends `s`; none when `s` is empty or does not end with one.
std::optional<Scalar> decode_last(std::string_view s) noexcept;

// Appends the encoding of a scalar value (the caller passes no surrogate or value above
// U+10FFFF).
void append(std::string& out, char32_t c);

// Unicode white space (the White_Space property).
bool is_white_space(char32_t c) noexcept;
// `s` without leading and trailing white space. Bytes that are not UTF-8 are no white
// space: trimming stops at them.
std::string_view trim_white_space(std::string_view s) noexcept;

// `s` with each fault's unit replaced by U+FFFD; well-formed text comes back unchanged.
std::string to_valid(std::string_view s);

}  // namespace marnox::base::utf8
