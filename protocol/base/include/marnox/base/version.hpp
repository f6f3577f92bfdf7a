#pragma once
// Three-part release numbers, "X.Y.Z": ASCII digits only, no leading zeros, no suffix, at
// most nine digits a part (so every part fits any integer type we store it in).
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marnox::base {

struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// None for any text that is not exactly such a triple; callers word their own errors.
std::optional<VersionTriple> parse_version_triple(std::string_view text) noexcept;

}  // namespace marnox::base
