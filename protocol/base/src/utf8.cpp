#include "marnox/base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace marnox::base::utf8 {
using detail::lead_of;
using detail::sequence_at;

std::optional<Fault> first_fault(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case for JSON text and paths.
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t good = 0;
    const std::size_t len = sequence_at(p + i, n - i, good);
    if (len == 0) return Fault{i, good, lead_of(p[i]).length > 1 && i + good == n};
    i += len;
  }
  return std::nullopt;
}

std::optional<Scalar> decode_last(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  // A scalar's first byte is the last byte that is no continuation byte, at most 4 back.
  std::size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  auto d = decode_first(s.substr(start));
  if (!d || d->length != s.size() - start) return std::nullopt;
  return d;
}

void append(std::string& out, char32_t c) {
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

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) noexcept {
  while (auto d = decode_first(s)) {
    if (!is_white_space(d->value)) break;
    s.remove_prefix(d->length);
  }
  while (auto d = decode_last(s)) {
    if (!is_white_space(d->value)) break;
    s.remove_suffix(d->length);
  }
  return s;
}

std::string to_valid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (auto f = first_fault(s)) {
    out.append(s.substr(0, f->offset));
    out.append("\xEF\xBF\xBD");
    s.remove_prefix(f->offset + f->length);
  }
  out.append(s);
  return out;
}

}  // namespace marnox::base::utf8
