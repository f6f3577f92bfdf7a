#include "marnox/util/version.hpp"

#include "marnox/protocol/text_format.hpp"

#include <fmt/format.h>


namespace marnox::util::version {
namespace {

Expected<std::uint32_t> parse_part(std::string_view part) {
  if (part.empty() || part.size() > 9) return unexpected(std::string());
  if (part.size() > 1 && part[0] == '0') return unexpected(std::string());
  std::uint32_t v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return unexpected(std::string());
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

}  // namespace

std::string describe(std::string_view text) {
  std::string quoted;
  protocol::append_debug_string(quoted, text);
  // The cut counts characters of the quoted form, not bytes; the quoted form is valid UTF-8,
  // so every byte that is not a continuation byte starts a character.
  std::size_t chars = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if ((static_cast<unsigned char>(quoted[i]) & 0xC0) == 0x80) continue;
    if (chars == 77) cut = i;
    ++chars;
  }
  if (chars <= 80) return quoted;
  quoted.resize(cut);
  quoted += "...";
  return quoted;
}

Expected<ReleaseVersion> parse_release_version(std::string_view text) {
  auto fail = [&] {
    return unexpected(fmt::format(
        "invalid release version {} (expected X.Y.Z without leading zeros)", describe(text)));
  };
  std::uint32_t parts[3] = {};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    auto field = text.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                  : dot - start);
    if (count == 3) return fail();
    auto v = parse_part(field);
    if (!v) return fail();
    parts[count++] = *v;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != 3) return fail();
  return ReleaseVersion{parts[0], parts[1], parts[2]};
}

Expected<std::strong_ordering> compare_release_versions(std::string_view a, std::string_view b) {
  auto va = parse_release_version(a);
  if (!va) return unexpected(va.error());
  auto vb = parse_release_version(b);
  if (!vb) return unexpected(vb.error());
  return *va <=> *vb;
}

}  // namespace marnox::util::version
