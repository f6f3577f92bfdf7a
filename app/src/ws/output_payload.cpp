// The payload of "kolm:output" from an output frame's bytes, escaped in one pass.
#include "marnox/app/output_payload.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstring>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/binary_frame.hpp"

namespace marnox::app::ws {

namespace {

// True when none of the eight bytes needs more than a copy: no byte at or above 0x80, below
// 0x20, '"' or '\\'.
inline bool plain_json8(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const std::uint64_t ctrl = (w - ones * 0x20) & ~w;
  const std::uint64_t q = w ^ (ones * '"');
  const std::uint64_t b = w ^ (ones * '\\');
  return ((ctrl | ((q - ones) & ~q) | ((b - ones) & ~b) | w) & high) == 0;
}

// Escapes `data` as the inside of a JSON string into `o`, which has room for six bytes per
// input byte, checking UTF-8 on the way: as boost::json writes it, or with `kAscii` every
// character outside ASCII as an escape (at most six bytes a byte too). Null when not UTF-8.
template <bool kAscii>
char* escape_utf8(const unsigned char* p, const unsigned char* end, char* o) {
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time up to the first that needs more than a copy; they are stored
    // whole (there is room), and only those before it count.
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed: bytes at or above 0x80 are below 0x20 too, and they need a look as well.
      const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask == 0) {
        p += 16;
        o += 16;
        continue;
      }
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      p += k;
      o += k;
      break;
    }
#endif
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (!plain_json8(w)) break;
      std::memcpy(o, p, 8);
      o += 8;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      const auto scalar =
          base::utf8::decode_first(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
      if (!scalar) return nullptr;
      if constexpr (kAscii) {
        o = base::utf8::write_utf16_escapes(o, scalar->value);
      } else {
        std::memcpy(o, p, scalar->length);
        o += scalar->length;
      }
      p += scalar->length;
      continue;
    }
    ++p;
    if (c == '"' || c == '\\') {
      *o++ = '\\';
      *o++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0x20) {
      *o++ = static_cast<char>(c);
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '\b': *o++ = 'b'; break;
      case '\t': *o++ = 't'; break;
      case '\n': *o++ = 'n'; break;
      case '\f': *o++ = 'f'; break;
      case '\r': *o++ = 'r'; break;
      default:
        std::memcpy(o, "u00", 3);
        o[3] = base::hex::kDigits[c >> 4];
        o[4] = base::hex::kDigits[c & 0xF];
        o += 5;
    }
  }
  return o;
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
