#pragma once
// Value types of message fields that the standard library does not provide: UUIDs,
// UTC times with nanosecond precision, Base64-carried bytes and three-state updates.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::protocol {

// A UUID as its 16 bytes in text order. Written lower-case hyphenated; read from the
// hyphenated (either case), simple, braced and urn forms.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static Expected<Uuid> parse(std::string_view text);  // error: the reason, no prefix
  static Uuid from_bytes(const std::uint8_t* sixteen);
  std::string to_string() const;  // 36 characters, lower case
  // The same text into `out`, which has room for kTextSize characters; the end of it.
  static constexpr std::size_t kTextSize = 36;
  char* write_text(char* out) const;
  bool is_nil() const;
  auto operator<=>(const Uuid&) const = default;
};

// A point in time in UTC: whole seconds since the Unix epoch and the nanoseconds past
// them (always below one second), kept apart so that every instant of the years 0000 to
// 9999 fits. Written as RFC 3339 with "Z" and a 3, 6 or 9 digit fraction only when the
// sub-second part is not zero.
struct UtcTime {
  std::int64_t unix_seconds = 0;
  std::uint32_t nanos = 0;

  // Offsets become UTC. A text whose instant falls outside the years 0000 to 9999 in UTC
  // is refused, since it could not be written back in the four-digit form.
  static Expected<UtcTime> parse_rfc3339(std::string_view text);
  // Nanoseconds of one second or more carry into the seconds.
  static UtcTime from_unix_seconds(std::int64_t s, std::uint32_t nanos = 0);
  std::string to_rfc3339() const;
  // The same text into `out`, which has room for kMaxTextSize characters; the end of it.
  static constexpr std::size_t kMaxTextSize = 64;
  char* write_rfc3339(char* out) const;
  auto operator<=>(const UtcTime&) const = default;
};

// Bytes that travel as one standard, padded Base64 string.
struct Base64Bytes {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Base64Bytes&) const = default;
};

// An update field with three wire states: member left out (keep), null (clear), value (set).
template <class T>
struct ThreeState {
  enum class State : std::uint8_t { Keep, Clear, Set };
  State state = State::Keep;
  T value{};

  static ThreeState keep() { return {}; }
  static ThreeState clear() { return {State::Clear, T{}}; }
  static ThreeState set(T v) { return {State::Set, std::move(v)}; }
  bool operator==(const ThreeState&) const = default;
};

}  // namespace marnox::protocol
