// The payload of "kolm:output" from an output frame's bytes, escaped in one pass.
#include "marnox/app/output_payload.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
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

// The length of the well-formed character whose lead byte (at or above 0x80) is at `p`, with
// `avail` bytes from `p` on; 0 when there is none.
inline unsigned char_length(const unsigned char* p, std::size_t avail) {
  const base::utf8::detail::Lead l = kLeads[p[0]];
  if (l.length == 0 || avail < l.length || p[1] < l.lo || p[1] > l.hi) return 0;
  if (l.length >= 3 && (p[2] & 0xC0) != 0x80) return 0;
  if (l.length == 4 && (p[3] & 0xC0) != 0x80) return 0;
  return l.length;
}

// The value of the well-formed character of `n` bytes at `p`.
inline char32_t char_value(const unsigned char* p, unsigned n) {
  if (n == 2) return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  if (n == 3) return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

// One special byte at `p` (below 0x80 with an escape, or the lead of a character) written at
// `o`; null when it starts no well-formed character.
template <bool kAscii>
inline char* escape_one(const unsigned char*& p, const unsigned char* end, char* o) {
  const unsigned char c = *p;
  if (c < 0x80) {
    const AsciiEscape& e = kAsciiEscapes[c];
    std::memcpy(o, e.text, 8);
    ++p;
    return o + e.length;
  }
  const unsigned n = char_length(p, static_cast<std::size_t>(end - p));
  if (n == 0) return nullptr;
  if constexpr (kAscii) {
    o = base::utf8::write_utf16_escapes(o, char_value(p, n));
  } else {
    std::memcpy(o, p, 2);
    if (n >= 3) o[2] = static_cast<char>(p[2]);
    if (n == 4) o[3] = static_cast<char>(p[3]);
    o += n;
  }
  p += n;
  return o;
}

#if defined(__SSE2__)
inline __m128i load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(char* o, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); }

// The masks of a sixteen-byte block: the bytes below 0x80 with an escape of their own (below
// 0x20, '"', '\\'), the bytes at or above 0x80, and those of them that start a character.
struct BlockMasks {
  unsigned ascii, high, lead;
};
inline BlockMasks block_masks(__m128i v) {
  const __m128i ctrl = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i quote = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
  // Signed: above 0xBF are 0xC0..0xFF and all of ASCII.
  const auto above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xBF)))));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ctrl, quote))), high, high & above};
}
#endif

// Escapes `data` as the inside of a JSON string into `o`, which has room for six bytes per
// input byte and eight more, checking UTF-8 on the way: as boost::json writes it, or with
// `kAscii` every character outside ASCII as an escape (at most six bytes a byte too). Null
// when not UTF-8.
//
// Sixteen bytes at a time (SSE2) while at least 64 are left: a block's special bytes are
// found from its masks and only they take a turn of their own; the plain runs between them
// are copied sixteen bytes at a time, the rest of each copy written over by what follows
// (there is room). A block starts where a character does, so each byte in it that continues
// a character must belong to one that starts in it. Then eight bytes at a time and one by one.
template <bool kAscii>
char* escape_utf8(const unsigned char* p, const unsigned char* end, char* o) {
#if defined(__SSE2__)
  while (end - p >= 64) {
    const __m128i v = load16(p);
    const BlockMasks m = block_masks(v);
    if ((m.ascii | m.high) == 0) {
      store16(o, v);
      p += 16;
      o += 16;
      continue;
    }
    unsigned covered = 0, step = 16;  // the continuing bytes of the block's characters; where the next block starts
    for (unsigned leads = m.lead; leads; leads &= leads - 1) {
      const auto k = static_cast<unsigned>(__builtin_ctz(leads));
      const unsigned n = char_length(p + k, static_cast<std::size_t>(end - p) - k);
      if (n == 0) return nullptr;
      covered |= ((1u << (n - 1)) - 1) << (k + 1);
      step = std::max(step, k + n);
    }
    if ((covered & 0xFFFF) != (m.high & ~m.lead)) return nullptr;
    unsigned from = 0;  // the first byte of the block not yet written
    for (unsigned specials = kAscii ? (m.ascii | m.lead) : m.ascii; specials; specials &= specials - 1) {
      const auto k = static_cast<unsigned>(__builtin_ctz(specials));
      store16(o, load16(p + from));
      o += k - from;
      const unsigned char c = p[k];
      if (kAscii && c >= 0x80) {
        const unsigned n = kLeads[c].length;
        o = base::utf8::write_utf16_escapes(o, char_value(p + k, n));
        from = k + n;
      } else {
        const AsciiEscape& e = kAsciiEscapes[c];
        std::memcpy(o, e.text, 8);
        o += e.length;
        from = k + 1;
      }
    }
    // The rest of the block, and of a character that runs past its end.
    store16(o, load16(p + from));
    store16(o + 16, load16(p + from + 16));
    o += step - from;
    p += step;
  }
#endif
  for (;;) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(o, &w, 8);
      if (const std::uint64_t m = special_json8(w)) {
        const unsigned k = static_cast<unsigned>(__builtin_ctzll(m)) / 8;
        p += k;
        o += k;
        break;
      }
      p += 8;
      o += 8;
    }
    while (p < end && *p < 0x80 && kAsciiEscapes[*p].length == 0) *o++ = static_cast<char>(*p++);
    if (p >= end) return o;
    o = escape_one<kAscii>(p, end, o);
    if (!o) return nullptr;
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
