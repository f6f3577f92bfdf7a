#pragma once
// Base 16 text of bytes: written in lower case; read in lower case only (keys, nonces and
// salts are compared as text, so one spelling each) or in either case (UUIDs).
#include <array>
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
constexpr int digit_value(char c, Case accept = Case::Lower) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (accept == Case::Either && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each byte's value as a digit of either case, or 0xFF: for readers of many digits at once,
// which can join the values and test them together.
inline constexpr std::array<std::uint8_t, 256> kEitherCaseValue = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(0xFF);
  for (int c = 0; c < 256; ++c)
    if (const int v = digit_value(static_cast<char>(c), Case::Either); v >= 0) t[c] = static_cast<std::uint8_t>(v);
  return t;
}();

// Fills `out` from exactly 2 * out.size() digits; false (out unspecified) for any other
// text.
bool decode(std::string_view text, std::span<std::uint8_t> out, Case accept = Case::Lower);

}  // namespace marnox::base::hex
