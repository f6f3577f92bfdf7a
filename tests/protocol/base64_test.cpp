// Byte fields as canonical, padded standard Base64.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/base64.hpp"

namespace b64 = marnox::protocol::base64_field;

namespace {

TEST(Base64, Encodes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {{{}, ""},
                        {{'f'}, "Zg=="},
                        {{'f', 'o'}, "Zm8="},
                        {{'f', 'o', 'o'}, "Zm9v"},
                        {{0xfb, 0xff}, "+/8="},
                        {{0, 0, 0, 0}, "AAAAAA=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(b64::encode(c.bytes), c.text);
    auto back = b64::decode(c.text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, c.bytes);
  }
}

TEST(Base64, RefusesNonCanonicalText) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"QUJD\nREVG", "Invalid symbol 10, offset 4."},
      {"QUJD REVG", "Invalid symbol 32, offset 4."},
      {"-_8=", "Invalid symbol 45, offset 0."},
      {"ab_=", "Invalid symbol 95, offset 2."},
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"Z===", "Invalid input length: 1"},
      {"Zm9vZ", "Invalid input length: 5"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& c : cases) {
    auto r = b64::decode(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(Base64, EveryByteRoundTrips) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (std::size_t n = 254; n <= 256; ++n) {
    std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<long>(n));
    auto back = b64::decode(b64::encode(part));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, part);
  }
}

}  // namespace

// Every byte value at every position of a text long enough for the block decoder, against
// a bit-by-bit reference: alphabet symbols decode to their six bits, anything else is
// refused at its own offset.
TEST(Base64, EverySymbolAtEveryOffset) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto reference = [&](const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
      acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(c));
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<std::uint8_t>(acc >> bits));
      }
    }
    return out;
  };
  std::string base;
  for (std::size_t i = 0; i < 72; ++i) base.push_back(alphabet[(i * 7 + 3) % 64]);
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int b = 0; b < 256; ++b) {
      if (b == '=' && at + 2 >= base.size()) continue;  // padding there, covered above
      std::string text = base;
      text[at] = static_cast<char>(b);
      auto r = b64::decode(text);
      if (alphabet.find(static_cast<char>(b)) != std::string_view::npos) {
        ASSERT_TRUE(r.has_value()) << at << " " << b << ": " << r.error();
        ASSERT_EQ(*r, reference(text)) << at << " " << b;
      } else {
        ASSERT_FALSE(r.has_value()) << at << " " << b;
        ASSERT_EQ(r.error(), "Invalid symbol " + std::to_string(b) + ", offset " + std::to_string(at) + ".");
      }
    }
  }
}
