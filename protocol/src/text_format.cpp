#include "marnox/protocol/text_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"

namespace marnox::protocol {

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', base::hex::kDigits[c >> 4], base::hex::kDigits[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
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
