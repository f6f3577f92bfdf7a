#include "marnox/protocol/base64.hpp"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Each symbol's six bits already in place for its slot in a group of four, so a group
// is four loads and three ORs; anything outside the alphabet sets bit 24.
constexpr std::uint32_t kBad = 1u << 24;
template <int Shift>
constexpr std::array<std::uint32_t, 256> make_slot_table() {
  std::array<std::uint32_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = kTable[c] < 0 ? kBad : std::uint32_t(kTable[c]) << Shift;
  return t;
}
constexpr auto kSlot0 = make_slot_table<18>();
constexpr auto kSlot1 = make_slot_table<12>();
constexpr auto kSlot2 = make_slot_table<6>();
constexpr auto kSlot3 = make_slot_table<0>();

inline std::uint32_t group(const unsigned char* s) {
  return kSlot0[s[0]] | kSlot1[s[1]] | kSlot2[s[2]] | kSlot3[s[3]];
}

// Decodes whole groups of four from `s` into `o` (three bytes each); false at the first
// symbol outside the alphabet.
bool decode_groups(const unsigned char* s, std::size_t groups, std::uint8_t* o) {
  std::size_t g = 0;
#if defined(__SSE2__)
  // Sixteen symbols at a time: classify and translate with byte compares, then pack the
  // 6-bit values into 24-bit groups with shifts.
  const __m128i upper_lo = _mm_set1_epi8('A' - 1), upper_hi = _mm_set1_epi8('Z' + 1);
  const __m128i lower_lo = _mm_set1_epi8('a' - 1), lower_hi = _mm_set1_epi8('z' + 1);
  const __m128i digit_lo = _mm_set1_epi8('0' - 1), digit_hi = _mm_set1_epi8('9' + 1);
  const __m128i plus = _mm_set1_epi8('+'), slash = _mm_set1_epi8('/');
  const __m128i lo8 = _mm_set1_epi16(0x00FF);
  const __m128i lo16 = _mm_set1_epi32(0x0000FFFF);
  for (; g + 4 <= groups; g += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + g * 4));
    // Signed compares: bytes from 0x80 up are negative and fall in no range.
    const __m128i is_upper = _mm_and_si128(_mm_cmpgt_epi8(c, upper_lo), _mm_cmplt_epi8(c, upper_hi));
    const __m128i is_lower = _mm_and_si128(_mm_cmpgt_epi8(c, lower_lo), _mm_cmplt_epi8(c, lower_hi));
    const __m128i is_digit = _mm_and_si128(_mm_cmpgt_epi8(c, digit_lo), _mm_cmplt_epi8(c, digit_hi));
    const __m128i is_plus = _mm_cmpeq_epi8(c, plus);
    const __m128i is_slash = _mm_cmpeq_epi8(c, slash);
    const __m128i ok = _mm_or_si128(_mm_or_si128(_mm_or_si128(is_upper, is_lower), _mm_or_si128(is_digit, is_plus)),
                                    is_slash);
    if (_mm_movemask_epi8(ok) != 0xFFFF) return false;
    __m128i shift = _mm_and_si128(is_upper, _mm_set1_epi8(static_cast<char>(-'A')));
    shift = _mm_or_si128(shift, _mm_and_si128(is_lower, _mm_set1_epi8(static_cast<char>(26 - 'a'))));
    shift = _mm_or_si128(shift, _mm_and_si128(is_digit, _mm_set1_epi8(static_cast<char>(52 - '0'))));
    shift = _mm_or_si128(shift, _mm_and_si128(is_plus, _mm_set1_epi8(static_cast<char>(62 - '+'))));
    shift = _mm_or_si128(shift, _mm_and_si128(is_slash, _mm_set1_epi8(static_cast<char>(63 - '/'))));
    const __m128i v = _mm_add_epi8(c, shift);
    // Pairs of symbols into 12 bits, then pairs of those into 24 bits, one group per lane.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lo8), 6), _mm_srli_epi16(v, 8));
    const __m128i quads = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, lo16), 12), _mm_srli_epi32(pairs, 16));
    alignas(16) std::uint32_t n[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(n), quads);
    for (int k = 0; k < 4; ++k) {
      o[0] = static_cast<std::uint8_t>(n[k] >> 16);
      o[1] = static_cast<std::uint8_t>(n[k] >> 8);
      o[2] = static_cast<std::uint8_t>(n[k]);
      o += 3;
    }
  }
#endif
  for (; g < groups; ++g) {
    const std::uint32_t n = group(s + g * 4);
    if (n & kBad) return false;
    o[0] = static_cast<std::uint8_t>(n >> 16);
    o[1] = static_cast<std::uint8_t>(n >> 8);
    o[2] = static_cast<std::uint8_t>(n);
    o += 3;
  }
  return true;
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
  const std::size_t full = symbols / 4;
  if (!decode_groups(s, full, o)) return unexpected(explain(s, len));
  o += full * 3;
  if (padding) {
    const std::size_t at = full * 4;
    const int a = kTable[s[at]], b = kTable[s[at + 1]];
    const int c = padding == 1 ? kTable[s[at + 2]] : 0;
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
