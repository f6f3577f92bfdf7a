#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "marnox/base/hex.hpp"
#include "marnox/base/version.hpp"

namespace hex = marnox::base::hex;
using marnox::base::parse_version_triple;
using marnox::base::VersionTriple;

namespace {

TEST(Hex, EncodesLowerCase) {
  const std::array<std::uint8_t, 5> bytes{0x00, 0x0f, 0xa5, 0xf0, 0xff};
  EXPECT_EQ(hex::encode(bytes), "000fa5f0ff");
  EXPECT_EQ(hex::encode({}), "");
  std::string out = "id:";
  hex::append(out, std::span(bytes).subspan(2, 1));
  EXPECT_EQ(out, "id:a5");
}

TEST(Hex, DecodesExactLengthAndCase) {
  struct Case {
    std::string text;
    hex::Case accept;
    std::optional<std::array<std::uint8_t, 2>> want;
  };
  using B = std::array<std::uint8_t, 2>;
  const std::vector<Case> cases = {
      {"00ff", hex::Case::Lower, B{0x00, 0xff}},
      {"a5F0", hex::Case::Lower, std::nullopt},
      {"a5F0", hex::Case::Either, B{0xa5, 0xf0}},
      {"abc", hex::Case::Either, std::nullopt},
      {"abcdef", hex::Case::Either, std::nullopt},
      {"0g00", hex::Case::Either, std::nullopt},
      {"+1ff", hex::Case::Either, std::nullopt},
      {" 1ff", hex::Case::Either, std::nullopt},
      {"0x01", hex::Case::Either, std::nullopt},
      {std::string("0\0ff", 4), hex::Case::Either, std::nullopt},
      // The bytes just outside each digit range.
      {"/0", hex::Case::Either, std::nullopt},
      {":0", hex::Case::Either, std::nullopt},
      {"`0", hex::Case::Either, std::nullopt},
      {"g0", hex::Case::Either, std::nullopt},
      {"@0", hex::Case::Either, std::nullopt},
      {"G0", hex::Case::Either, std::nullopt},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 2> out{};
    const bool ok = hex::decode(c.text, out, c.accept);
    EXPECT_EQ(ok, c.want.has_value()) << c.text;
    if (ok && c.want) {
      EXPECT_EQ(out, *c.want) << c.text;
    }
  }
}

TEST(Hex, RoundTripsEveryByte) {
  std::array<std::uint8_t, 256> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, 256> back{};
  ASSERT_TRUE(hex::decode(hex::encode(all), back));
  EXPECT_EQ(back, all);
}

TEST(VersionTriple, Forms) {
  struct Case {
    std::string text;
    std::optional<VersionTriple> want;
  };
  // The release-version readers above this layer test the common forms; these are the
  // edges of the shared reader itself.
  const std::vector<Case> cases = {
      {"1.15.6", VersionTriple{1, 15, 6}},
      {"999999999.999999999.999999999", VersionTriple{999999999, 999999999, 999999999}},
      {"1000000000.0.0", std::nullopt},  // ten digits, though it would fit
      {"0.0.4294967296", std::nullopt},
      {"0.0.0.", std::nullopt},
      {"1.2.3+b", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"..", std::nullopt},
      {"1.2.", std::nullopt},
      {std::string("1.2.3\0", 6), std::nullopt},
      {std::string("1.2\0.3", 6), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_triple(c.text), c.want) << c.text;
}

TEST(VersionTriple, OrdersNumerically) {
  EXPECT_LT(*parse_version_triple("1.9.0"), *parse_version_triple("1.10.0"));
  EXPECT_LT(*parse_version_triple("1.15.6"), *parse_version_triple("2.0.0"));
  EXPECT_EQ(*parse_version_triple("3.2.1"), (VersionTriple{3, 2, 1}));
}

}  // namespace
