#include "marnox/protocol/input_echo.hpp"

namespace marnox::protocol {

namespace {

constexpr std::size_t kShortenedKeep = 8;

thread_local int t_shortened = 0;
thread_local int t_hidden = 0;

// At most `keep` bytes of `v`, without splitting a UTF-8 character.
std::string_view utf8_prefix(std::string_view v, std::size_t keep) {
  if (v.size() <= keep) return v;
  std::size_t n = keep;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  return v.substr(0, n);
}

}  // namespace

ShortenedInputValues::ShortenedInputValues() { ++t_shortened; }
ShortenedInputValues::~ShortenedInputValues() { --t_shortened; }
HiddenInputValues::HiddenInputValues() { ++t_hidden; }
HiddenInputValues::~HiddenInputValues() { --t_hidden; }

namespace detail {

std::string echo_input(std::string_view what, std::string_view inner, char quote) {
  std::string out(what);
  if (t_hidden > 0) return out;
  out.push_back(' ');
  out.push_back(quote);
  if (t_shortened > 0 && inner.size() > kShortenedKeep) {
    out.append(utf8_prefix(inner, kShortenedKeep));
    out.append("...(");
    out.append(std::to_string(inner.size()));
    out.append(" bytes)");
  } else {
    out.append(inner);
  }
  out.push_back(quote);
  return out;
}

}  // namespace detail

}  // namespace marnox::protocol
