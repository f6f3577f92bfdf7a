// The payload of "kolm:output" from an output frame's bytes, escaped in one pass.
#include "marnox/app/output_payload.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <charconv>
#include <cstring>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/binary_frame.hpp"

namespace marnox::app::ws {

namespace {

// What a byte below 0x80 becomes inside a JSON string, as boost::json writes it: `length`
// bytes of `text` (padded to eight, so that it is stored in one piece), or 0 for a byte that is
// its own copy.
struct AsciiEscape {
  char text[7] = {};
  unsigned char length = 0;
};
static_assert(sizeof(AsciiEscape) == 8);

constexpr std::array<AsciiEscape, 128> kAsciiEscapes = [] {
  std::array<AsciiEscape, 128> t{};
  const auto two = [&t](unsigned char c, char e) { t[c] = AsciiEscape{{'\\', e}, 2}; };
  for (unsigned char c = 0; c < 0x20; ++c)
    t[c] = AsciiEscape{{'\\', 'u', '0', '0', base::hex::kDigits[c >> 4], base::hex::kDigits[c & 0xF]}, 6};
  two('\b', 'b');
  two('\t', 't');
  two('\n', 'n');
  two('\f', 'f');
  two('\r', 'r');
  two('"', '"');
  two('\\', '\\');
  return t;
}();

// The well-formed sequences by their lead byte, looked up instead of worked out: terminal
// output has a character outside ASCII every few bytes.
constexpr std::array<base::utf8::detail::Lead, 256> kLeads = [] {
  std::array<base::utf8::detail::Lead, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = base::utf8::detail::lead_of(static_cast<unsigned char>(b));
  return t;
}();

// A mask with the high bit of each of the eight bytes that needs more than a copy: at or
// above 0x80, below 0x20, '"' or '\\'. Exact up to its lowest byte that is set (a borrow
// only runs on from a byte that is set), which is all that is read of it.
inline std::uint64_t special_json8(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const std::uint64_t ctrl = (w - ones * 0x20) & ~w;
  const std::uint64_t q = w ^ (ones * '"');
  const std::uint64_t b = w ^ (ones * '\\');
  return (ctrl | ((q - ones) & ~q) | ((b - ones) & ~b) | w) & high;
}

// Escapes `data` as the inside of a JSON string into `o`, which has room for six bytes per
// input byte and eight more, checking UTF-8 on the way: as boost::json writes it, or with
// `kAscii` every character outside ASCII as an escape (at most six bytes a byte too). Null
// when not UTF-8.
//
// Plain bytes are found and copied sixteen (SSE2) or eight bytes at a time, each block stored
// whole before it is known how much of it is plain (there is room: what follows a special
// byte is written over again); the special bytes take a table's escape or the UTF-8 check.
template <bool kAscii>
char* escape_utf8(const unsigned char* p, const unsigned char* end, char* o) {
  for (;;) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed: bytes at or above 0x80 are below 0x20 too, and they need a look as well.
      const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask != 0) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        p += k;
        o += k;
        goto special;
      }
      p += 16;
      o += 16;
    }
#endif
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(o, &w, 8);
      if (const std::uint64_t m = special_json8(w)) {
        const unsigned k = static_cast<unsigned>(__builtin_ctzll(m)) / 8;
        p += k;
        o += k;
        goto special;
      }
      p += 8;
      o += 8;
    }
    while (p < end && *p < 0x80 && kAsciiEscapes[*p].length == 0) *o++ = static_cast<char>(*p++);
    if (p >= end) return o;
  special : {
    const unsigned char c = *p;
    if (c < 0x80) {
      const AsciiEscape& e = kAsciiEscapes[c];
      std::memcpy(o, e.text, 8);
      o += e.length;
      ++p;
      continue;
    }
    // A character outside ASCII: its lead byte, then each byte that follows checked.
    const base::utf8::detail::Lead l = kLeads[c];
    const std::size_t n = l.length;
    if (n == 0 || static_cast<std::size_t>(end - p) < n || p[1] < l.lo || p[1] > l.hi) return nullptr;
    if (n >= 3 && (p[2] & 0xC0) != 0x80) return nullptr;
    if (n == 4 && (p[3] & 0xC0) != 0x80) return nullptr;
    if constexpr (kAscii) {
      char32_t v;
      if (n == 2) v = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
      else if (n == 3) v = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      else v = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      o = base::utf8::write_utf16_escapes(o, v);
    } else {
      o[0] = static_cast<char>(c);
      o[1] = static_cast<char>(p[1]);
      if (n >= 3) o[2] = static_cast<char>(p[2]);
      if (n == 4) o[3] = static_cast<char>(p[3]);
      o += n;
    }
    p += n;
  }
  }
}

// The payload of "kolm:output" (keys in lexicographic order: data, seq, session_id) into
// `o`, which has room for 6 bytes per data byte plus 96; null when the data is not UTF-8.
template <bool kAscii>
char* write_output_payload(const unsigned char* data, std::size_t n, std::uint64_t seq, const std::uint8_t* uuid,
                           char* o) {
  std::memcpy(o, "{\"data\":\"", 9);
  o = escape_utf8<kAscii>(data, data + n, o + 9);
  if (!o) return nullptr;
  std::memcpy(o, "\",\"seq\":", 8);
  o = std::to_chars(o + 8, o + 28, seq).ptr;
  std::memcpy(o, ",\"session_id\":\"", 15);
  o += 15;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *o++ = '-';
    *o++ = base::hex::kDigits[uuid[i] >> 4];
    *o++ = base::hex::kDigits[uuid[i] & 0xF];
  }
  std::memcpy(o, "\"}", 2);
  return o + 2;
}

constexpr std::size_t kOutputPayloadFixed = 96;

}  // namespace

std::string output_event_json(std::string_view data, std::uint64_t seq, const protocol::Uuid& session) {
  std::string out(data.size() * 6 + kOutputPayloadFixed, '\0');
  char* end = write_output_payload<false>(reinterpret_cast<const unsigned char*>(data.data()), data.size(), seq,
                                          session.bytes.data(), out.data());
  // Only for valid text: the reader checks before it writes.
  out.resize(end ? static_cast<std::size_t>(end - out.data()) : 0);
  return out;
}

OutputFrame append_output_event(web::EventBatch& batch, std::string_view frame, web::EventBatch::Form form) {
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
  if (frame.size() < protocol::kBinaryFrameHeader || p[0] != static_cast<std::uint8_t>(protocol::BinaryFrame::Kind::Output))
    return OutputFrame::NotOutput;
  std::uint64_t seq = 0;
  for (int i = 17; i < 25; ++i) seq = (seq << 8) | p[i];
  const std::size_t n = frame.size() - protocol::kBinaryFrameHeader;
  batch.begin("kolm:output");
  char* start = batch.reserve(n * 6 + kOutputPayloadFixed);
  const bool page = form == web::EventBatch::Form::Page;
  char* end = page ? write_output_payload<true>(p + protocol::kBinaryFrameHeader, n, seq, p + 1, start)
                   : write_output_payload<false>(p + protocol::kBinaryFrameHeader, n, seq, p + 1, start);
  if (!end) {
    batch.cancel();
    return OutputFrame::NotUtf8;
  }
  batch.commit(static_cast<std::size_t>(end - start));
  batch.end(form);
  return OutputFrame::Appended;
}

}  // namespace marnox::app::ws
