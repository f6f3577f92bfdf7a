#include "marnox/protocol/base64.hpp"

#include <array>

#include "marnox/protocol/codec_impl.hpp"

namespace marnox::protocol::base64_field {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& x : t) x = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_encoded(bytes, out);
  return out;
}

void append_encoded(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* p = out.data() + at;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *p++ = kAlphabet[(n >> 18) & 63];
    *p++ = kAlphabet[(n >> 12) & 63];
    *p++ = kAlphabet[(n >> 6) & 63];
    *p++ = kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    *p++ = kAlphabet[(n >> 18) & 63];
    *p++ = kAlphabet[(n >> 12) & 63];
    *p++ = '=';
    *p++ = '=';
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    *p++ = kAlphabet[(n >> 18) & 63];
    *p++ = kAlphabet[(n >> 12) & 63];
    *p++ = kAlphabet[(n >> 6) & 63];
    *p++ = '=';
  }
}

namespace {

// Finds the first rule that `text` breaks, in the order the messages are documented.
std::string explain(const unsigned char* s, std::size_t len) {
  std::size_t symbols = 0;
  while (symbols < len && s[symbols] != '=') {
    if (kTable[s[symbols]] < 0) return symbol_error("Invalid symbol ", s[symbols], symbols);
    ++symbols;
  }
  for (std::size_t i = symbols; i < len; ++i)
    if (s[i] != '=') return symbol_error("Invalid symbol ", '=', symbols);
  const std::size_t rem = symbols % 4;
  if (rem == 1) return std::string("Invalid input length: ") + std::to_string(symbols);
  const std::size_t want = rem == 0 ? 0 : 4 - rem;
  if (len - symbols != want) return std::string("Invalid padding");
  if (rem != 0) {
    const std::size_t last = symbols - 1;
    const int mask = rem == 2 ? 0x0F : 0x03;
    if (kTable[s[last]] & mask) return symbol_error("Invalid last symbol ", s[last], last);
  }
  return std::string("Invalid padding");
}

}  // namespace

Expected<std::vector<std::uint8_t>> decode(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t len = text.size();
  if (len == 0) return std::vector<std::uint8_t>{};
  // Canonical text is whole groups of four with at most two "=" at the very end.
  if (len % 4 != 0) return unexpected(explain(s, len));
  std::size_t padding = 0;
  if (s[len - 1] == '=') padding = s[len - 2] == '=' ? 2 : 1;
  const std::size_t symbols = len - padding;

  std::vector<std::uint8_t> out(symbols / 4 * 3 + (padding == 2 ? 1 : padding == 1 ? 2 : 0));
  std::uint8_t* o = out.data();
  const std::size_t full = symbols / 4 * 4;
  for (std::size_t i = 0; i < full; i += 4) {
    const int a = kTable[s[i]], b = kTable[s[i + 1]], c = kTable[s[i + 2]], d = kTable[s[i + 3]];
    if ((a | b | c | d) < 0) return unexpected(explain(s, len));
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) |
                            std::uint32_t(d);
    o[0] = static_cast<std::uint8_t>(n >> 16);
    o[1] = static_cast<std::uint8_t>(n >> 8);
    o[2] = static_cast<std::uint8_t>(n);
    o += 3;
  }
  if (padding) {
    const int a = kTable[s[full]], b = kTable[s[full + 1]];
    const int c = padding == 1 ? kTable[s[full + 2]] : 0;
    if ((a | b | c) < 0) return unexpected(explain(s, len));
    // The unused low bits of the last symbol must be zero.
    if (padding == 2 ? (b & 0x0F) : (c & 0x03)) return unexpected(explain(s, len));
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
    *o++ = static_cast<std::uint8_t>(n >> 16);
    if (padding == 1) *o++ = static_cast<std::uint8_t>(n >> 8);
  }
  return out;
}

void serialize(std::span<const std::uint8_t> bytes, JsonWriter& w) {
  std::string& out = w.out();
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4 + 2);
  out.push_back('"');
  append_encoded(bytes, out);
  out.push_back('"');
}

Expected<std::vector<std::uint8_t>> deserialize(const Value& v) {
  if (v.kind() != Value::Kind::String) return unexpected(detail::invalid_type(v, "a string"));
  return decode(v.as_string());
}

}  // namespace marnox::protocol::base64_field
