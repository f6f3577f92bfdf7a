#include "marnox/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utf8 = marnox::base::utf8;
using utf8::Fault;

namespace {

std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// The first fault, with the unit a lossy reading replaces and whether more bytes could
// have completed it, for the shapes that decoders get wrong.
TEST(Utf8, FirstFault) {
  struct Case {
    std::string bytes;
    std::optional<Fault> fault;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"plain ascii text longer than eight bytes", std::nullopt},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", std::nullopt},
      {"\x7f", std::nullopt},
      {"\xc2\x80\xdf\xbf", std::nullopt},                    // two-byte range ends
      {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", std::nullopt},  // around the surrogates
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", std::nullopt},    // U+10000 and U+10FFFF
      {"\x80", Fault{0, 1, false}},                          // lone continuation byte
      {"a\xffz", Fault{1, 1, false}},
      {"\xfe", Fault{0, 1, false}},
      {"\xc0\xaf", Fault{0, 1, false}},                      // overlong two-byte forms
      {"\xc1\xbf", Fault{0, 1, false}},
      {"\xe0\x80\x80", Fault{0, 1, false}},                  // overlong three-byte form
      {"\xe0\x9f\xbf", Fault{0, 1, false}},
      {"\xf0\x8f\xbf\xbf", Fault{0, 1, false}},              // overlong four-byte form
      {"\xed\xa0\x80", Fault{0, 1, false}},                  // surrogates
      {"\xed\xbf\xbf", Fault{0, 1, false}},
      {"\xf4\x90\x80\x80", Fault{0, 1, false}},              // beyond U+10FFFF
      {"\xf5\x80\x80\x80", Fault{0, 1, false}},
      {"\xf8\x88\x80\x80\x80", Fault{0, 1, false}},          // five-byte form
      {"\xc3", Fault{0, 1, true}},
      {"\xe2\x82", Fault{0, 2, true}},
      {"\xf0\x9f\x98", Fault{0, 3, true}},
      {"\xe2\x82z", Fault{0, 2, false}},                     // cut short by another byte
      {"\xf0\x9f\x98z", Fault{0, 3, false}},
      {"\xf0\x9fzz", Fault{0, 2, false}},
      {"abcdefgh\xe2\x82", Fault{8, 2, true}},
      {"\xc3\xa9\xc3", Fault{2, 1, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::first_fault(c.bytes), c.fault) << shown(c.bytes);
    EXPECT_EQ(utf8::is_valid(c.bytes), !c.fault) << shown(c.bytes);
  }
}

// Every prefix of a text of one-, two-, three- and four-byte scalars: valid exactly where
// the cut falls between scalars, else a truncated fault at the start of the cut scalar.
TEST(Utf8, TruncatedAtEveryOffset) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
  const std::vector<std::size_t> starts = {0, 1, 3, 6, 10, 11};
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::size_t start = 0;
    for (auto s : starts)
      if (s <= cut) start = s;
    const auto f = utf8::first_fault(std::string_view(text).substr(0, cut));
    if (start == cut) {
      EXPECT_EQ(f, std::nullopt) << cut;
    } else {
      EXPECT_EQ(f, (Fault{start, cut - start, true})) << cut;
    }
  }
}

// The eight-byte ASCII skip must hand over to the byte-wise check wherever a non-ASCII
// byte falls: in the first word, at the last byte of a word, or in the tail after it.
TEST(Utf8, FastPathBoundary) {
  for (std::size_t len = 1; len <= 24; ++len) {
    for (std::size_t at = 0; at < len; ++at) {
      std::string bad(len, 'x');
      bad[at] = '\x80';
      EXPECT_EQ(utf8::first_fault(bad), (Fault{at, 1, false})) << len << " @" << at;
      if (at + 2 <= len) {
        std::string good(len, 'x');
        good[at] = '\xc3';
        good[at + 1] = '\xa9';
        EXPECT_TRUE(utf8::is_valid(good)) << len << " @" << at;
      }
      std::string cut(at + 1, 'x');
      cut[at] = '\xe2';
      EXPECT_EQ(utf8::first_fault(cut), (Fault{at, 1, true})) << at;
    }
  }
}

TEST(Utf8, DecodeFirstAndLast) {
  struct Case {
    std::string bytes;
    std::optional<utf8::Scalar> first, last;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, std::nullopt},
      {"A", utf8::Scalar{U'A', 1}, utf8::Scalar{U'A', 1}},
      {"\xc3\xa9z", utf8::Scalar{0xE9, 2}, utf8::Scalar{U'z', 1}},
      {"z\xe2\x82\xac", utf8::Scalar{U'z', 1}, utf8::Scalar{0x20AC, 3}},
      {"\xf4\x8f\xbf\xbf", utf8::Scalar{0x10FFFF, 4}, utf8::Scalar{0x10FFFF, 4}},
      {"\xc0\xa0", std::nullopt, std::nullopt},         // an overlong space is no space
      {"\xed\xa0\x80", std::nullopt, std::nullopt},
      {"a\x80", utf8::Scalar{U'a', 1}, std::nullopt},   // ends in a stray continuation byte
      {"a\x80\x80\x80\x80", utf8::Scalar{U'a', 1}, std::nullopt},
      {"\xe2\x82", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::decode_first(c.bytes), c.first) << shown(c.bytes);
    EXPECT_EQ(utf8::decode_last(c.bytes), c.last) << shown(c.bytes);
  }
}

TEST(Utf8, AppendEncodesEveryLength) {
  for (char32_t c : {U'\0', U'\x7f', U'\x80', U'\x7ff', U'\x800', U'\xd7ff', U'\xe000', U'\xffff',
                     U'\x10000', U'\x10ffff'}) {
    std::string out;
    utf8::append(out, c);
    const auto d = utf8::decode_first(out);
    ASSERT_TRUE(d) << static_cast<unsigned>(c);
    EXPECT_EQ(d->value, c);
    EXPECT_EQ(d->length, out.size());
  }
}

// One U+FFFD per maximal ill-formed unit, as browsers decode.
TEST(Utf8, ToValidReplacesEachFaultUnit) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain \xc3\xa9", "plain \xc3\xa9"},
      {"a\xffz", "a" + r + "z"},
      {"\xe2\x82z", r + "z"},
      {"\xe2\x82", r},
      {"\xf0\x9f\x98", r},
      {"\xc0\xaf", r + r},
      {"\xed\xa0\x80", r + r + r},
      {"\xf4\x90\x80\x80", r + r + r + r},
      {"\x80\x80" "ok", r + r + "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::to_valid(c.in), c.out) << shown(c.in);
}

TEST(Utf8, TrimWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\r\n", ""},
      {"\xe3\x80\x80 x \xc2\xa0", "x"},                      // ideographic and no-break spaces
      {"\xe2\x80\xa8x\xe2\x80\xa9", "x"},                    // line and paragraph separators
      {" a b ", "a b"},
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},                    // zero width space is no white space
      {"\xc0\xa0x\xc0\xa0", "\xc0\xa0x\xc0\xa0"},            // overlong spaces stay
      {" \xff ", "\xff"},
      {"x \x80", "x \x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::trim_white_space(c.in), c.out) << shown(c.in);
}

}  // namespace
