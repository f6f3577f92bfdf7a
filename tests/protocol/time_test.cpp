// UTC times across the whole four-digit range of RFC 3339: reading with offsets, writing,
// and the write-read-write round trip, checked against the C library's calendar.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "marnox/protocol/codec_types.hpp"

using marnox::protocol::UtcTime;

namespace {

constexpr std::int64_t kFirst = -62'167'219'200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t kLast = 253'402'300'799;   // 9999-12-31T23:59:59Z

struct ReadCase {
  const char* text;
  const char* written;  // nullptr: refused
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
};

TEST(UtcTime, ReadsTheWholeRangeExactly) {
  const ReadCase cases[] = {
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", kFirst},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z", kLast, 999'999'999},
      // The zero time many servers write for "never".
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", -62'135'596'800},
      {"2300-01-01T00:00:00Z", "2300-01-01T00:00:00Z", 10'413'792'000},
      // Either side of what 64-bit nanoseconds since 1970 can hold.
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224191Z", -9'223'372'037, 145'224'191},
      {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:16.854775808Z", 9'223'372'036, 854'775'808},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z", -1, 500'000'000},
      // Offsets that cross a year, a leap day and the ends of the range.
      {"2000-01-01T00:30:00+01:00", "1999-12-31T23:30:00Z", 946'683'000},
      {"1999-12-31T23:30:00-01:00", "2000-01-01T00:30:00Z", 946'686'600},
      {"2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00Z", 1'709'249'400},
      {"0000-01-01T23:00:00+23:00", "0000-01-01T00:00:00Z", kFirst},
      {"9999-12-31T00:59:59.25-23:00", "9999-12-31T23:59:59.250Z", kLast, 250'000'000},
      {"0000-01-01T00:00:00+00:01", nullptr},
      {"9999-12-31T23:59:59-00:01", nullptr},
      {"0001-01-01T00:00:00+23:59", "0000-12-31T00:01:00Z", -62'135'596'800 - 86'340},
      // Leap years: every fourth, not every hundredth, but every four hundredth (year 0 too).
      {"0000-02-29T00:00:00Z", "0000-02-29T00:00:00Z", kFirst + 59 * 86'400},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z", 951'782'400},
      {"2400-02-29T00:00:00Z", "2400-02-29T00:00:00Z", 13'574'563'200},
      {"1900-02-29T00:00:00Z", nullptr},
      {"2100-02-29T00:00:00Z", nullptr},
      {"9996-02-29T00:00:00Z", "9996-02-29T00:00:00Z", 253'281'168'000},
      // Digits past nanoseconds are dropped, not rounded into the next second.
      {"2023-12-31T23:59:59.9999999999Z", "2023-12-31T23:59:59.999999999Z", 1'704'067'199, 999'999'999},
  };
  for (const auto& c : cases) {
    auto t = UtcTime::parse_rfc3339(c.text);
    if (!c.written) {
      ASSERT_FALSE(t.has_value()) << c.text << " read as " << t->to_rfc3339();
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error();
    EXPECT_EQ(t->unix_seconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    const std::string written = t->to_rfc3339();
    EXPECT_EQ(written, c.written) << c.text;
    auto again = UtcTime::parse_rfc3339(written);
    ASSERT_TRUE(again.has_value()) << written;
    EXPECT_EQ(*again, *t) << written;
    EXPECT_EQ(again->to_rfc3339(), written);
  }
}

std::string civil_reference(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

TEST(UtcTime, WriteReadWriteAcrossTheRange) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::int64_t> any_second(kFirst, kLast);
  std::uniform_int_distribution<std::uint32_t> any_nanos(0, 999'999'999);
  for (int i = 0; i < 50'000; ++i) {
    const std::int64_t s = i == 0 ? kFirst : i == 1 ? kLast : any_second(rng);
    const UtcTime whole = UtcTime::from_unix_seconds(s);
    const std::string text = whole.to_rfc3339();
    ASSERT_EQ(text, civil_reference(s)) << s;
    const UtcTime t = UtcTime::from_unix_seconds(s, i % 3 ? any_nanos(rng) : 0);
    const std::string written = t.to_rfc3339();
    auto back = UtcTime::parse_rfc3339(written);
    ASSERT_TRUE(back.has_value()) << written << ": " << back.error();
    ASSERT_EQ(*back, t) << written;
    ASSERT_EQ(back->to_rfc3339(), written);
  }
}

TEST(UtcTime, NanosecondsCarryAndOrder) {
  const UtcTime carried = UtcTime::from_unix_seconds(10, 2'500'000'000u);
  EXPECT_EQ(carried.unix_seconds, 12);
  EXPECT_EQ(carried.nanos, 500'000'000u);
  EXPECT_EQ(carried.to_rfc3339(), "1970-01-01T00:00:12.500Z");
  // Just before the epoch sorts before it, and a later nanosecond after an earlier one.
  EXPECT_LT(*UtcTime::parse_rfc3339("1969-12-31T23:59:59.999999999Z"), UtcTime{});
  EXPECT_LT(*UtcTime::parse_rfc3339("0001-01-01T00:00:00Z"), *UtcTime::parse_rfc3339("2300-01-01T00:00:00Z"));
}

// Times made by hand outside the four-digit years, or with a second or more in their
// fraction, have no RFC 3339 text; they are still written in the one form they always had.
TEST(UtcTime, TimesBeyondTheTextKeepTheirForm) {
  const struct {
    UtcTime t;
    const char* written;
  } cases[] = {
      {{kLast + 1, 0}, "10000-01-01T00:00:00Z"},
      {{kFirst - 1, 0}, "-001-12-31T23:59:59Z"},
      {{0, 2'000'000'000}, "1970-01-01T00:00:00.2000Z"},
      {{0, 1'000'001'000}, "1970-01-01T00:00:00.1000001Z"},
      {{0, 4'000'000'001}, "1970-01-01T00:00:00.4000000001Z"},
      {{59, 7}, "1970-01-01T00:00:59.000000007Z"},
      {{86'399, 120'000}, "1970-01-01T23:59:59.000120Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.to_rfc3339(), c.written) << c.t.unix_seconds << " " << c.t.nanos;
    char buf[UtcTime::kMaxTextSize];
    EXPECT_EQ(std::string(buf, c.t.write_rfc3339(buf)), c.written);
  }
}

}  // namespace
