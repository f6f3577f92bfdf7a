#include "marnox/base/version.hpp"

namespace marnox::base {
namespace {

constexpr std::size_t kMaxDigits = 9;

std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (part.empty() || part.size() > kMaxDigits) return std::nullopt;
  if (part.size() > 1 && part[0] == '0') return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

}  // namespace

std::optional<VersionTriple> parse_version_triple(std::string_view text) noexcept {
  std::uint32_t parts[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto v = parse_part(text.substr(0, dot));
    if (!v) return std::nullopt;
    parts[i] = *v;
    text.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return VersionTriple{parts[0], parts[1], parts[2]};
}

}  // namespace marnox::base
