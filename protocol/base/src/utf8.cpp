#include "marnox/base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace marnox::base::utf8 {
namespace {

// The well-formed byte sequences, by their lead byte: the length and the range allowed
// for the second byte (later ones are always 80..BF). The narrowed second-byte ranges are
// what exclude overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  unsigned char length = 0;  // 0: the byte starts no sequence
  unsigned char lo = 0x80, hi = 0xBF;
};

constexpr Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// The sequence at p (n > 0 bytes available): its length when well formed, else 0 with
// `good` set to the bytes of its longest start that could have been completed.
std::size_t sequence_at(const unsigned char* p, std::size_t n, std::size_t& good) {
  const Lead l = lead_of(p[0]);
  good = 1;
  if (l.length <= 1) return l.length;
  for (; good < l.length && good < n; ++good) {
    const unsigned char b = p[good];
    const bool ok = good == 1 ? (b >= l.lo && b <= l.hi) : (b & 0xC0) == 0x80;
    if (!ok) return 0;
  }
  return good == l.length ? good : 0;
}

char32_t value_of(const unsigned char* p, std::size_t length) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = p[0] & kLeadMask[length];
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[k] & 0x3F);
  return c;
}

}  // namespace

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

std::optional<Scalar> decode_first(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t good = 0;
  const std::size_t len = sequence_at(p, s.size(), good);
  if (len == 0) return std::nullopt;
  return Scalar{value_of(p, len), len};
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
