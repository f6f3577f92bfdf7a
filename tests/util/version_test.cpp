#include "marnox/util/version.hpp"

#include <gtest/gtest.h>

namespace version = marnox::util::version;
using version::ReleaseVersion;

TEST(ParseReleaseVersion, ValidAndInvalidForms) {
  struct Case {
    const char* text;
    std::optional<ReleaseVersion> want;
  };
  const Case cases[] = {
      {"1.15.6", ReleaseVersion{1, 15, 6}},
      {"0.0.0", ReleaseVersion{0, 0, 0}},
      {"999999999.0.0", ReleaseVersion{999999999, 0, 0}},
      {"1.999999999.10", ReleaseVersion{1, 999999999, 10}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2", std::nullopt},
      {"1..2", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.02.3", std::nullopt},
      {"1.2.03", std::nullopt},
      {"1.2.00", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"1234567890.0.0", std::nullopt},
      {" 1.15.6", std::nullopt},
      {"1.15.6 ", std::nullopt},
      {"v1.15.6", std::nullopt},
      {"", std::nullopt},
      {"\xD9\xA1.2.3", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& c : cases) {
    auto got = version::parse_release_version(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(ParseReleaseVersion, ErrorQuotesTheValue) {
  auto got = version::parse_release_version("1.2");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "invalid release version \"1.2\" (expected X.Y.Z without leading zeros)");
}

TEST(CompareReleaseVersions, NumericOrderAndErrors) {
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering want;
  };
  const Case cases[] = {
      {"1.15.10", "1.15.6", std::strong_ordering::greater},
      {"2.0.0", "1.99.99", std::strong_ordering::greater},
      {"1.15.6", "1.15.6", std::strong_ordering::equal},
      {"1.14.99", "1.15.0", std::strong_ordering::less},
      {"0.0.1", "0.1.0", std::strong_ordering::less},
  };
  for (const auto& c : cases) {
    auto got = version::compare_release_versions(c.a, c.b);
    ASSERT_TRUE(got) << c.a << " vs " << c.b;
    EXPECT_EQ(*got, c.want) << c.a << " vs " << c.b;
  }
  auto bad_a = version::compare_release_versions("1.2.3-beta", "x");
  ASSERT_FALSE(bad_a);
  EXPECT_NE(bad_a.error().find("\"1.2.3-beta\""), std::string::npos);
  auto bad_b = version::compare_release_versions("1.2.3", "1.2.3-beta");
  ASSERT_FALSE(bad_b);
  EXPECT_NE(bad_b.error().find("\"1.2.3-beta\""), std::string::npos);
}

TEST(Describe, QuotingEscapesAndCut) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"1.2", "\"1.2\""},
      {"", "\"\""},
      {"a\nb", "\"a\\nb\""},
      {"t\tr\r", "\"t\\tr\\r\""},
      {std::string("n\0x", 3), "\"n\\0x\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\x01", "\"\\u{1}\""},
      {"\x7f", "\"\\u{7f}\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {std::string(78, 'a'), "\"" + std::string(78, 'a') + "\""},
      {std::string(79, 'a'), "\"" + std::string(76, 'a') + "..."},
      {std::string(100, 'x'), "\"" + std::string(76, 'x') + "..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version::describe(c.text), c.want) << c.text;
  }
}

TEST(Describe, CutCountsCharactersNotBytes) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xC3\xA9";  // é
  std::string want = "\"";
  for (int i = 0; i < 76; ++i) want += "\xC3\xA9";
  want += "...";
  EXPECT_EQ(version::describe(text), want);
}
