#include "marnox/util/version.hpp"

#include <fmt/format.h>

#include <vector>

namespace marnox::util::version {
namespace {

// Decodes one UTF-8 scalar; an ill-formed byte comes back as U+FFFD with length 1.
std::size_t next_scalar(std::string_view s, char32_t& cp) {
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n = b0 >= 0xF0 && b0 < 0xF8 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || s.size() < n) {
    cp = 0xFFFD;
    return 1;
  }
  char32_t v = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (b & 0x3F);
  }
  cp = v;
  return n;
}

bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
      (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF) ||
      (c >= 0xFFF9 && c <= 0xFFFB) || c > 0x10FFFF)
    return false;
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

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
  // The quoted form as scalars, so the cut below counts characters rather than bytes.
  std::vector<std::string> chars;
  chars.emplace_back("\"");
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t n = next_scalar(text, c);
    text.remove_prefix(n);
    auto push_all = [&](std::string_view esc) {
      for (char e : esc) chars.emplace_back(1, e);
    };
    switch (c) {
      case '"': push_all("\\\""); break;
      case '\\': push_all("\\\\"); break;
      case '\t': push_all("\\t"); break;
      case '\r': push_all("\\r"); break;
      case '\n': push_all("\\n"); break;
      case 0: push_all("\\0"); break;
      default:
        if (printable(c)) {
          std::string one;
          append_utf8(one, c);
          chars.push_back(std::move(one));
        } else {
          push_all(fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c)));
        }
    }
  }
  chars.emplace_back("\"");
  std::string out;
  if (chars.size() <= 80) {
    for (auto& c : chars) out += c;
    return out;
  }
  for (std::size_t i = 0; i < 77; ++i) out += chars[i];
  out += "...";
  return out;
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
