#pragma once
// Base 16 text of bytes: written in lower case; read in lower case only (keys, nonces and
// salts are compared as text, so one spelling each) or in either case (UUIDs).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marnox::base::hex {

inline constexpr char kDigits[] = "0123456789abcdef";

void append(std::string& out, std::span<const std::uint8_t> bytes);
inline std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append(out, bytes);
  return out;
}

enum class Case { Lower, Either };
// The value of one digit, or -1.
inline int digit_value(char c, Case accept = Case::Lower) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (accept == Case::Either && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills `out` from exactly 2 * out.size() digits; false (out unspecified) for any other
// text.
bool decode(std::string_view text, std::span<std::uint8_t> out, Case accept = Case::Lower);

}  // namespace marnox::base::hex
