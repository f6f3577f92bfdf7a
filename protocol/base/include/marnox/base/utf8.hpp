#pragma once
// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): one checker
// and one scalar decoder for every layer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/base/hex.hpp"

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

namespace detail {
// The well-formed byte sequences, by their lead byte: the length and the range allowed
// for the second byte (later ones are always 80..BF). The narrowed second-byte ranges are
// what exclude overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  unsigned char length = 0;  // 0: the byte starts no sequence
  unsigned char lo = 0x80, hi = 0xBF;
};

constexpr Lead lead_of(unsigned char b) noexcept {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// The sequence at p (n > 0 bytes available): its length when well formed, else 0 with
// `good` set to the bytes of its longest start that could have been completed.
inline std::size_t sequence_at(const unsigned char* p, std::size_t n, std::size_t& good) noexcept {
  const Lead l = lead_of(p[0]);
  good = 1;
  if (l.length <= 1) return l.length;
  for (; good < l.length && good < n; ++good) {
    const unsigned char b = p[good];
    const bool ok = good == 1 ? (b >= l.lo && b <= l.hi) : (b & 0xC0) == 0x80;
    if (!ok) return 0;
  }
  return good == l.length ? good : 0;
}

inline char32_t value_of(const unsigned char* p, std::size_t length) noexcept {
  constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = p[0] & kLeadMask[length];
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[k] & 0x3F);
  return c;
}
}  // namespace detail

// The scalar at the front of `s`; none when `s` is empty or does not start with a
// well-formed sequence. Inline: the reader of terminal output meets one every few bytes.
inline std::optional<Scalar> decode_first(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t good = 0;
  const std::size_t len = detail::sequence_at(p, s.size(), good);
  if (len == 0) return std::nullopt;
  return Scalar{detail::value_of(p, len), len};
}
// The scalar that ends `s`; none when `s` is empty or does not end with one.
std::optional<Scalar> decode_last(std::string_view s) noexcept;

// Appends the encoding of a scalar value (the caller passes no surrogate or value above
// U+10FFFF).
void append(std::string& out, char32_t c);

// Writes `c` at `o` as JSON's escapes of its UTF-16 units, in lower case ("\u00e9"; two for a
// value above U+FFFF), and returns the end: at most kMostEscapeBytes bytes.
inline constexpr std::size_t kMostEscapeBytes = 12;
inline char* write_utf16_escapes(char* o, char32_t c) noexcept {
  const auto unit = [&o](char32_t u) {
    constexpr const char* d = hex::kDigits;
    o[0] = '\\';
    o[1] = 'u';
    o[2] = d[(u >> 12) & 15];
    o[3] = d[(u >> 8) & 15];
    o[4] = d[(u >> 4) & 15];
    o[5] = d[u & 15];
    o += 6;
  };
  if (c >= 0x10000) {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    unit(c);
  }
  return o;
}

// Unicode white space (the White_Space property).
bool is_white_space(char32_t c) noexcept;
// `s` without leading and trailing white space. Bytes that are not UTF-8 are no white
// space: trimming stops at them.
std::string_view trim_white_space(std::string_view s) noexcept;

// `s` with each fault's unit replaced by U+FFFD; well-formed text comes back unchanged.
std::string to_valid(std::string_view s);

}  // namespace marnox::base::utf8
