#include "marnox/util/version.hpp"

#include "marnox/base/version.hpp"
#include "marnox/protocol/text_format.hpp"

#include <fmt/format.h>

namespace marnox::util::version {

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
  auto v = base::parse_version_triple(text);
  if (!v) return fail();
  return ReleaseVersion{v->major, v->minor, v->patch};
}

Expected<std::strong_ordering> compare_release_versions(std::string_view a, std::string_view b) {
  auto va = parse_release_version(a);
  if (!va) return unexpected(va.error());
  auto vb = parse_release_version(b);
  if (!vb) return unexpected(vb.error());
  return *va <=> *vb;
}

}  // namespace marnox::util::version
