// Byte fields as canonical, padded standard Base64.
#include <gtest/gtest.h>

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
