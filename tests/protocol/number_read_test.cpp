// Floating-point numbers read from JSON text must be the correctly rounded double of the
// digits written, so that what a node sends, and what we write back, reads again unchanged.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "codec_fixture.hpp"
#include "marnox/protocol/messages/server_message.hpp"

using namespace codec_test;
using marnox::protocol::decode_server_message;
using marnox::protocol::from_json;

namespace {

// glibc's strtod rounds correctly and shares no code with the reader under test.
double reference(const std::string& text) {
  std::setlocale(LC_NUMERIC, "C");
  return std::strtod(text.c_str(), nullptr);
}

double read_ratio(const std::string& number) {
  auto r = from_json<Numbers>("{\"ratio\":" + number + "}");
  EXPECT_TRUE(r.has_value()) << number << ": " << r.error().what();
  return r ? r->ratio : 0.0;
}

std::string shortest(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

TEST(NumberRead, HardCasesRoundCorrectly) {
  const std::string halfway_above_one = "1.00000000000000011102230246251565404236316680908203125";
  const char* cases[] = {
      "14.127156320378683",
      "0.1",
      "1e23",
      "8.98846567431158e307",
      "1.7976931348623157e308",
      "2.2250738585072011e-308",  // just below the smallest normal
      "2.2250738585072012e-308",
      "4.9406564584124654e-324",  // the smallest subnormal
      "2.4703282292062328e-324",  // just over half of it: rounds up to it
      "9007199254740993.0",       // halfway between two doubles: to even
      "123456789012345678901234567890",
      "-0.000000000000000000000000000000000000000000001",
      "7.0420557077594588669468784357561207962098443483187940792729600000e-308",
      "1.00000000000000011102230246251565404236316680908203125",  // halfway: to even (1.0)
      "1.00000000000000011102230246251565404236316680908203126",  // just over: the next double
      "3.0000000000000004440892098500626161694526672363281249999999999999999999999999999999999",
  };
  for (const char* c : cases) {
    const double got = read_ratio(c);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(reference(c)))
        << c << " read as " << shortest(got) << ", expected " << shortest(reference(c));
  }
  // Many digits, far more than a double holds.
  std::string long_digits = "0." + std::string(700, '3') + "e1";
  EXPECT_EQ(read_ratio(long_digits), reference(long_digits));
  EXPECT_EQ(read_ratio(halfway_above_one), 1.0);
  EXPECT_TRUE(std::signbit(read_ratio("-0.0")));
}

// Every double written in its shortest form reads back as itself.
TEST(NumberRead, ShortestFormsReadBackExactly) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> small(0.0, 100.0);
  int wrong = 0;
  std::string first_wrong;
  for (int i = 0; i < 200'000; ++i) {
    // Half from [0, 100), half from every bit pattern that is a finite double.
    double d = small(rng);
    if (i % 2) {
      d = std::bit_cast<double>(rng());
      if (!std::isfinite(d)) continue;
    }
    const std::string text = shortest(d);
    auto r = from_json<Numbers>("{\"ratio\":" + text + "}");
    if (!r || std::bit_cast<std::uint64_t>(r->ratio) != std::bit_cast<std::uint64_t>(d)) {
      if (!wrong++) first_wrong = text;
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first_wrong;
}

// The error for a number of the wrong kind quotes the number as the node wrote it.
TEST(NumberRead, ErrorsNameTheNumberSent) {
  const auto r = decode_server_message(
      R"({"type":"output","session_id":"00112233-4455-6677-8899-aabbccddeeff","seq":14.127156320378683,"data":"x"})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "invalid type: floating point `14.127156320378683`, expected u64");
}

}  // namespace
