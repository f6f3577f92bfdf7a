#pragma once
// Strict three-part release versions (X.Y.Z, no suffixes or leading zeros).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::version {

inline constexpr std::string_view kClientVersion = "1.15.6";

struct ReleaseVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const ReleaseVersion&) const = default;
};

// Fails with "invalid release version {} (expected X.Y.Z without leading zeros)".
Expected<ReleaseVersion> parse_release_version(std::string_view text);
// The order of a relative to b, or the parse error of the first text that fails.
Expected<std::strong_ordering> compare_release_versions(std::string_view a, std::string_view b);
// The value quoted and escaped for an error message, cut to 80 characters.
std::string describe(std::string_view text);

}  // namespace marnox::util::version
