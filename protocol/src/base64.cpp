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
  out.resize((bytes.size() + 2) / 3 * 4);
  char* p = out.data();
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
  return out;
}

Expected<std::vector<std::uint8_t>> decode(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t len = text.size();
  // Symbols run up to the first "="; only "=" may follow it.
  std::size_t symbols = 0;
  while (symbols < len && s[symbols] != '=') {
    if (kTable[s[symbols]] < 0) return unexpected(symbol_error("Invalid symbol ", s[symbols], symbols));
    ++symbols;
  }
  for (std::size_t i = symbols; i < len; ++i)
    if (s[i] != '=') return unexpected(symbol_error("Invalid symbol ", '=', symbols));
  const std::size_t rem = symbols % 4;
  if (rem == 1) return unexpected(std::string("Invalid input length: ") + std::to_string(symbols));
  const std::size_t padding = len - symbols;
  const std::size_t want = rem == 0 ? 0 : 4 - rem;
  if (padding != want) return unexpected(std::string("Invalid padding"));
  if (rem != 0) {
    const std::size_t last = symbols - 1;
    const int mask = rem == 2 ? 0x0F : 0x03;
    if (kTable[s[last]] & mask) return unexpected(symbol_error("Invalid last symbol ", s[last], last));
  }

  std::vector<std::uint8_t> out;
  out.resize(symbols / 4 * 3 + (rem == 2 ? 1 : rem == 3 ? 2 : 0));
  std::uint8_t* o = out.data();
  std::size_t i = 0;
  for (; i + 4 <= symbols; i += 4) {
    const std::uint32_t n = (std::uint32_t(kTable[s[i]]) << 18) | (std::uint32_t(kTable[s[i + 1]]) << 12) |
                            (std::uint32_t(kTable[s[i + 2]]) << 6) | std::uint32_t(kTable[s[i + 3]]);
    *o++ = static_cast<std::uint8_t>(n >> 16);
    *o++ = static_cast<std::uint8_t>(n >> 8);
    *o++ = static_cast<std::uint8_t>(n);
  }
  if (rem >= 2) {
    std::uint32_t n = (std::uint32_t(kTable[s[i]]) << 18) | (std::uint32_t(kTable[s[i + 1]]) << 12);
    if (rem == 3) n |= std::uint32_t(kTable[s[i + 2]]) << 6;
    *o++ = static_cast<std::uint8_t>(n >> 16);
    if (rem == 3) *o++ = static_cast<std::uint8_t>(n >> 8);
  }
  return out;
}

void serialize(std::span<const std::uint8_t> bytes, JsonWriter& w) { w.plain_string(encode(bytes)); }

Expected<std::vector<std::uint8_t>> deserialize(const Value& v) {
  if (v.kind() != Value::Kind::String) return unexpected(detail::invalid_type(v, "a string"));
  return decode(v.as_string());
}

}  // namespace marnox::protocol::base64_field
