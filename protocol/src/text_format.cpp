#include "marnox/protocol/text_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"

namespace marnox::protocol {

namespace {

// How many bytes each byte takes in a JSON string: itself, a two-character escape, or \u00XX.
constexpr std::array<std::uint8_t, 256> kEscapedSize = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t c = 0; c < t.size(); ++c) t[c] = c < 0x20 ? 6 : 1;
  for (const char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) t[static_cast<unsigned char>(c)] = 2;
  return t;
}();

}  // namespace

// Sized first, then written in place: a chat line has an escape every few bytes, and an
// append for each run between them cost more than reading the text twice.
void append_json_string(std::string& out, std::string_view s) {
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t size = n + 2;
  std::size_t i = 0;
  // Eight bytes at a time while none of them may need an escape (a control byte, a quote or
  // a backslash); the test may also stop at a byte that needs none, which is then sized
  // byte by byte like the rest.
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    if (((w - ones * 0x20) & ~w & highs) | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) break;
  }
  for (; i < n; ++i) size += kEscapedSize[in[i]] - 1u;
  const std::size_t at = out.size();
  out.resize(at + size);
  char* o = out.data() + at;
  *o++ = '"';
  if (size == n + 2) {
    if (n) std::memcpy(o, s.data(), n);
    o[n] = '"';
    return;
  }
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    if (kEscapedSize[c] == 1) continue;
    std::memcpy(o, s.data() + run, i - run);
    o += i - run;
    run = i + 1;
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\t': *o++ = 't'; break;
      case '\n': *o++ = 'n'; break;
      case '\f': *o++ = 'f'; break;
      case '\r': *o++ = 'r'; break;
      default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = base::hex::kDigits[c >> 4];
        *o++ = base::hex::kDigits[c & 15];
    }
  }
  std::memcpy(o, s.data() + run, n - run);
  o[n - run] = '"';
}

namespace {

// The code point at s[i], advancing i. A byte that starts no well-formed sequence reads
// as U+FFFD on its own.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  if (auto d = base::utf8::decode_first(s.substr(i))) {
    i += d->length;
    return d->value;
  }
  ++i;
  return 0xFFFD;
}

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x0591 && c <= 0x05BD) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || (c >= 0x0E31 && c <= 0x0E3A && c != 0x0E32 && c != 0x0E33) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool is_unprintable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
         c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE000 && c <= 0xF8FF) ||
         (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xE0000;
}

}  // namespace

void append_debug_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = next_code_point(s, i);
    switch (c) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\t': out.append("\\t"); continue;
      case '\r': out.append("\\r"); continue;
      case '\n': out.append("\\n"); continue;
      case 0: out.append("\\0"); continue;
      default: break;
    }
    if (is_unprintable(c) || is_combining_mark(c)) {
      char buf[16];
      const int n = std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out.append(buf, static_cast<std::size_t>(n));
    } else {
      base::utf8::append(out, c);
    }
  }
  out.push_back('"');
}

namespace {

// Shortest digits of x in its own precision, laid out as the diagnostic form asks.
template <class F>
void append_float_debug_of(std::string& out, F x) {
  if (std::isnan(x)) { out.append("NaN"); return; }
  if (std::isinf(x)) { out.append(x < 0 ? "-inf" : "inf"); return; }
  const F a = std::fabs(x);
  char buf[400];
  if (a != F(0) && (a < F(1e-4) || a >= F(1e16))) {
    // Shortest digits in scientific form, rewritten as 1.5e16 / 1e-7.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = t.find('e');
    out.append(t.substr(0, e));
    out.push_back('e');
    std::string_view ex = t.substr(e + 1);
    if (ex.front() == '-') { out.push_back('-'); ex.remove_prefix(1); }
    else if (ex.front() == '+') ex.remove_prefix(1);
    while (ex.size() > 1 && ex.front() == '0') ex.remove_prefix(1);
    out.append(ex);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
  out.append(t);
  if (t.find('.') == std::string_view::npos) out.append(".0");
}

}  // namespace

void append_float_debug(std::string& out, double x) { append_float_debug_of(out, x); }

void append_float32_debug(std::string& out, float x) { append_float_debug_of(out, x); }

void append_float32_json(std::string& out, float x) {
  if (!std::isfinite(x)) { out.append("null"); return; }
  append_float_debug_of(out, x);
}

void append_float_json(std::string& out, double x) {
  if (!std::isfinite(x)) { out.append("null"); return; }
  append_float_debug(out, x);
}

void append_float_plain(std::string& out, double x) {
  if (std::isnan(x)) { out.append("NaN"); return; }
  if (std::isinf(x)) { out.append(x < 0 ? "-inf" : "inf"); return; }
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
  out.append(t);
  if (t.find('.') == std::string_view::npos) out.append(".0");
}

}  // namespace marnox::protocol
