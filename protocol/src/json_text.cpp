#include "marnox/protocol/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "marnox/base/hex.hpp"

namespace marnox::protocol::json_text {

namespace {

constexpr std::string_view kSpace = " \t\r\n";

// The code unit of the "\uXXXX" escape at `at`, if one stands there.
std::optional<unsigned> unit_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  std::uint8_t unit[2];
  if (!base::hex::decode(text.substr(at + 2, 4), unit, base::hex::Case::Either)) return std::nullopt;
  return unsigned{unit[0]} << 8 | unit[1];
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Just past the string whose opening quote is at `at`; npos when it is not closed.
std::size_t string_end(std::string_view s, std::size_t at) {
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Just past the value that starts at `at`: a string, a container with every string in it
// skipped whole, or a scalar up to the next delimiter. Never past the text's end.
std::size_t value_end(std::string_view s, std::size_t at) {
  if (at >= s.size()) return s.size();
  if (s[at] == '"') return std::min(string_end(s, at), s.size());
  if (s[at] != '{' && s[at] != '[') {
    const std::size_t end = s.find_first_of(",}] \t\r\n", at);
    return end == std::string_view::npos ? s.size() : end;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      i = std::min(string_end(s, i), s.size());
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return s.size();
}

std::size_t skip_space(std::string_view s, std::size_t at) {
  const std::size_t next = s.find_first_not_of(kSpace, at);
  return next == std::string_view::npos ? s.size() : next;
}

// A key's text between its quotes, unescaped by the parser; as written when it cannot be.
std::string key_text(std::string_view quoted) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  boost::system::error_code ec;
  const boost::json::value v = boost::json::parse(quoted, ec);
  if (ec || !v.is_string()) return std::string(inner);
  return std::string(v.as_string());
}

}  // namespace

std::vector<std::size_t> lone_surrogates(std::string_view text) {
  std::vector<std::size_t> out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const auto unit = unit_at(text, i);
    if (!unit) {
      ++i;  // another escape, or a broken one the parser reports
      continue;
    }
    if (is_high(*unit)) {
      const auto next = unit_at(text, i + 6);
      if (next && is_low(*next)) {
        i += 11;
        continue;
      }
      out.push_back(i);
    } else if (is_low(*unit)) {
      out.push_back(i);
    }
    i += 5;
  }
  return out;
}

std::string without_lone_surrogates(std::string_view text, std::span<const std::size_t> at) {
  std::string out(text);
  for (const std::size_t i : at) out.replace(i, 6, "\\ufffd");
  return out;
}

std::vector<MemberText> top_level_members(std::string_view text) {
  std::vector<MemberText> out;
  std::size_t i = skip_space(text, 0);
  if (i >= text.size() || text[i] != '{') return out;
  for (i = skip_space(text, i + 1); i < text.size() && text[i] == '"';) {
    const std::size_t key_end = string_end(text, i);
    if (key_end == std::string_view::npos) break;
    std::string key = key_text(text.substr(i, key_end - i));
    i = skip_space(text, key_end);
    if (i >= text.size() || text[i] != ':') break;
    i = skip_space(text, i + 1);
    if (i >= text.size()) break;
    const std::size_t end = value_end(text, i);
    out.push_back(MemberText{std::move(key), i, text.substr(i, end - i)});
    i = skip_space(text, end);
    if (i >= text.size() || text[i] != ',') break;
    i = skip_space(text, i + 1);
  }
  return out;
}

}  // namespace marnox::protocol::json_text
