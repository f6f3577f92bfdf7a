#include "marnox/util/text.hpp"

#include <cstdint>

namespace marnox::util::text {
namespace {

// Decodes one UTF-8 scalar; returns its length or 0 when the bytes are not well formed.
std::size_t decode(std::string_view s, char32_t& cp) {
  if (s.empty()) return 0;
  auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0;
  cp = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return n;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool white_space_at(std::string_view s, std::size_t& len) {
  char32_t cp = 0;
  len = decode(s, cp);
  return len != 0 && is_white_space(cp);
}

std::string_view trim(std::string_view s) {
  std::size_t len = 0;
  while (white_space_at(s, len)) s.remove_prefix(len);
  // Scan backwards for the start of the last scalar (at most 4 bytes back).
  for (;;) {
    bool cut = false;
    for (std::size_t back = 1; back <= 4 && back <= s.size(); ++back) {
      auto tail = s.substr(s.size() - back);
      if ((static_cast<std::uint8_t>(tail[0]) & 0xC0) == 0x80) continue;
      if (white_space_at(tail, len) && len == back) {
        s.remove_suffix(back);
        cut = true;
      }
      break;
    }
    if (!cut) return s;
  }
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace marnox::util::text
