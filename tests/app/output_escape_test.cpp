// The one-pass writer of "kolm:output" payloads against a plain escaper that takes a
// character at a time: the same bytes in both forms, and the same verdict on text that is not
// UTF-8, wherever the special bytes fall in the blocks the writer scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/output_payload.hpp"
#include "marnox/base/utf8.hpp"

using namespace marnox;
using Form = web::EventBatch::Form;

namespace {

protocol::Uuid session() {
  protocol::Uuid u;
  for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(0xF0 - i * 13);
  return u;
}

constexpr std::uint64_t kSeq = 0x0102030405060708ull;

// The payload as the plain escaper writes it (boost::json's escapes; with `ascii` every
// character outside ASCII as its UTF-16 escapes); none when `data` is not UTF-8.
std::optional<std::string> reference(std::string_view data, bool ascii) {
  std::string out = "{\"data\":\"";
  const auto hex4 = [&out](unsigned v) {
    char b[12];  // room for any unsigned value the compiler cannot rule out
    std::snprintf(b, sizeof b, "\\u%04x", v);
    out += b;
  };
  while (!data.empty()) {
    const auto s = base::utf8::decode_first(data);
    if (!s) return std::nullopt;
    const char32_t c = s->value;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          hex4(c);
        } else if (c < 0x80 || !ascii) {
          out.append(data.substr(0, s->length));
        } else if (c < 0x10000) {
          hex4(c);
        } else {
          hex4(0xD800 + ((c - 0x10000) >> 10));
          hex4(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    data.remove_prefix(s->length);
  }
  return out + "\",\"seq\":" + std::to_string(kSeq) + ",\"session_id\":\"" + session().to_string() + "\"}";
}

// The writer's payload in `form` (none when it refused the text), from a frame in a buffer of
// exactly its size, so that a read past its end is caught by the sanitizer.
std::optional<std::string> written(std::string_view data, Form form) {
  std::string f(1, '\x01');
  f.append(reinterpret_cast<const char*>(session().bytes.data()), 16);
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((kSeq >> (8 * i)) & 0xFF));
  f.append(data);
  const auto exact = std::make_unique<char[]>(f.size());
  std::copy(f.begin(), f.end(), exact.get());
  web::EventBatch b;
  b.add("kolm:before", "{}");
  const auto r = app::ws::append_output_event(b, std::string_view(exact.get(), f.size()), form);
  if (r == app::ws::OutputFrame::NotUtf8) {
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(b.bytes(), std::string_view("kolm:before{}").size());
    return std::nullopt;
  }
  EXPECT_EQ(r, app::ws::OutputFrame::Appended);
  if (b.size() != 2) return "(no event)";
  EXPECT_EQ(b[1].form, form);
  return std::string(b[1].payload);
}

// Both forms of `data` against the reference; the string form too when it is UTF-8.
void expect_same(std::string_view data) {
  for (const bool ascii : {false, true}) {
    const auto want = reference(data, ascii);
    const auto got = written(data, ascii ? Form::Page : Form::Json);
    ASSERT_EQ(got, want) << (ascii ? "page form of " : "json form of ") << ::testing::PrintToString(std::string(data));
    if (!ascii && want) {
      ASSERT_EQ(app::ws::output_event_json(data, kSeq, session()), *want);
    }
  }
}

}  // namespace

// Each byte value and each kind of sequence (well formed at the edges of its length, the line
// and paragraph separators, overlong, surrogate, above U+10FFFF, cut short), at every offset
// of two sixteen-byte blocks and with text or nothing after it.
TEST(OutputEscape, EdgeInputsAtEveryOffsetMatchThePlainEscaper) {
  std::vector<std::string> pieces;
  for (int b = 0; b < 256; ++b) pieces.emplace_back(1, static_cast<char>(b));
  for (const char* s : {"\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xef\xbf\xbf", "\xef\xbb\xbf", "\xe2\x80\xa8",
                        "\xe2\x80\xa9", "\xed\x9f\xbf", "\xee\x80\x80", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
                        "\xf0\x9f\x9a\x80", "\xc3\xa9\xe2\x94\x82\xf0\x9f\x98\x80",  // one of each length
                        "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf0\x8f\xbf\xbf",
                        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc3(",
                        "\xe2(\xac", "\xf0\x9f(\x80", "\x80\x80", "\x1b[1;32m", "\"\\\"\\", "\r\n\t\b\f"})
    pieces.emplace_back(s);
  // A single byte needs fewer lengths after it: alone at the end, and inside a long enough
  // text for the sixteen-byte blocks.
  const std::vector<std::size_t> afters = {0, 1, 9, 23, 29, 47}, single_afters = {0, 47};
  for (const auto& piece : pieces)
    for (std::size_t at = 0; at < 32; ++at)
      for (const std::size_t after : piece.size() == 1 ? single_afters : afters) {
        const std::string data = std::string(at, 'x') + piece + std::string(after, 'y');
        expect_same(data);
        if (::testing::Test::HasFatalFailure()) return;
      }
  expect_same("");
}

// Random text of the kinds a terminal shows (plain runs, escapes, controls, quotes,
// characters of every length) with now and then a byte that breaks it.
TEST(OutputEscape, RandomTextMatchesThePlainEscaper) {
  std::mt19937 rng(20261217);
  const auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int round = 0; round < 3000; ++round) {
    std::string data;
    const unsigned length = pick(round % 10 == 0 ? 600 : 90);
    const bool breaks = pick(4) == 0;
    while (data.size() < length) {
      switch (pick(8)) {
        case 0: data.append(pick(40), static_cast<char>('a' + pick(26))); break;
        case 1: data += "\x1b[" + std::to_string(pick(110)) + "m"; break;
        case 2: data.push_back(static_cast<char>(pick(0x20))); break;
        case 3: data.push_back("\"\\/\x7f"[pick(4)]); break;
        case 4: base::utf8::append(data, static_cast<char32_t>(0x80 + pick(0x780))); break;
        case 5: {
          char32_t c = 0x800 + pick(0x10000 - 0x800);
          if (c >= 0xD800 && c < 0xE000) c = 0x2028 + (c & 1);
          base::utf8::append(data, c);
          break;
        }
        case 6: base::utf8::append(data, static_cast<char32_t>(0x10000 + pick(0x100000))); break;
        default:
          if (breaks && pick(4) == 0) data.push_back(static_cast<char>(0x80 + pick(0x80)));
          else data.push_back(static_cast<char>(0x20 + pick(0x5F)));
      }
    }
    if (breaks && !data.empty() && pick(3) == 0) data.resize(data.size() - 1);  // perhaps inside a character
    expect_same(data);
    if (::testing::Test::HasFatalFailure()) return;
  }
}
