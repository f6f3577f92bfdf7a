#include "marnox/protocol/codec_types.hpp"

#include <cstdio>
#include <cstring>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"

namespace marnox::protocol {

namespace {

int hex_value(char c) { return base::hex::digit_value(c, base::hex::Case::Either); }

// Explains why `text` is not a UUID. `body` is what is left of it without a prefix or
// braces, starting at byte `offset` of `text`; positions count bytes from 0 over the whole
// text.
std::string explain_uuid(std::string_view text, std::string_view body, std::size_t offset) {
  if (!base::utf8::is_valid(text)) return "non-UTF8 input";
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '-' && hex_value(c) < 0) {
      // The whole character when it is not ASCII.
      std::size_t n = 1;
      if (static_cast<unsigned char>(c) >= 0x80)
        while (i + n < body.size() && (static_cast<unsigned char>(body[i + n]) & 0xC0) == 0x80) ++n;
      return "invalid character: found `" + std::string(body.substr(i, n)) + "` at " + std::to_string(offset + i);
    }
  }
  std::size_t groups = 1;
  for (char c : body) groups += c == '-';
  if (groups == 1) return "invalid length: found " + std::to_string(text.size());
  if (groups != 5) return "invalid group count: expected 5, found " + std::to_string(groups);
  static constexpr std::size_t lens[5] = {8, 4, 4, 4, 12};
  std::size_t g = 0, start = 0;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    if (i == body.size() || body[i] == '-') {
      if (i - start != lens[g])
        return "invalid group length in group " + std::to_string(g) + ": expected " + std::to_string(lens[g]) +
               ", found " + std::to_string(i - start);
      ++g;
      start = i + 1;
    }
  }
  return "failed to parse a UUID";
}

bool parse_hyphenated(std::string_view s, Uuid& out) {
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  // Where each byte's two digits start; a list of thousands of records reads a few ids each.
  static constexpr std::uint8_t kAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  unsigned bad = 0;
  for (std::size_t b = 0; b < 16; ++b) {
    const unsigned hi = base::hex::kEitherCaseValue[in[kAt[b]]], lo = base::hex::kEitherCaseValue[in[kAt[b] + 1]];
    bad |= hi | lo;
    out.bytes[b] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return bad < 16;
}

bool parse_simple(std::string_view s, Uuid& out) {
  return base::hex::decode(s, out.bytes, base::hex::Case::Either);
}

}  // namespace

Expected<Uuid> Uuid::parse(std::string_view text) {
  Uuid u;
  std::string_view body = text;
  std::size_t offset = 0;
  if (body.size() == 45 && body.substr(0, 9) == "urn:uuid:") {
    body.remove_prefix(9);
    offset = 9;
  } else if (body.size() == 38 && body.front() == '{' && body.back() == '}') {
    body = body.substr(1, 36);
    offset = 1;
  }
  if (body.size() == 36 && parse_hyphenated(body, u)) return u;
  if (body.size() == 32 && offset == 0 && parse_simple(body, u)) return u;
  return unexpected(explain_uuid(text, body, offset));
}

Uuid Uuid::from_bytes(const std::uint8_t* sixteen) {
  Uuid u;
  std::memcpy(u.bytes.data(), sixteen, 16);
  return u;
}

std::string Uuid::to_string() const {
  std::string s(kTextSize, '\0');
  write_text(s.data());
  return s;
}

char* Uuid::write_text(char* out) const {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = base::hex::kDigits[bytes[i] >> 4];
    *out++ = base::hex::kDigits[bytes[i] & 0xF];
  }
  return out;
}

bool Uuid::is_nil() const {
  for (auto b : bytes)
    if (b) return false;
  return true;
}

// ---- times ----------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kNanos = 1'000'000'000;
// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z in seconds since the epoch.
constexpr std::int64_t kFirstSecond = -62'167'219'200;
constexpr std::int64_t kLastSecond = 253'402'300'799;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

unsigned days_in_month(int y, int m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

Expected<UtcTime> UtcTime::parse_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day))
    return unexpected(std::string("input contains invalid characters"));
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return unexpected(std::string("input contains invalid characters"));
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return unexpected(std::string("input contains invalid characters"));
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return unexpected(std::string("input is out of range"));
  std::size_t pos = 19;
  std::int64_t frac = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (n < 9) frac = frac * 10 + (s[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return unexpected(std::string("input contains invalid characters"));
    for (std::size_t k = n; k < 9; ++k) frac *= 10;
  }
  if (pos >= s.size()) return unexpected(std::string("premature end of input"));
  std::int64_t offset_seconds = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return unexpected(std::string("input contains invalid characters"));
    if (oh > 23 || om > 59) return unexpected(std::string("input is out of range"));
    offset_seconds = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return unexpected(std::string("input contains invalid characters"));
  }
  if (pos != s.size()) return unexpected(std::string("trailing input"));
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  // An offset can carry the instant across the first or last second of the four-digit
  // years; such a time has no text of that form to be written as.
  if (secs < kFirstSecond || secs > kLastSecond) return unexpected(std::string("input is out of range"));
  return UtcTime{secs, static_cast<std::uint32_t>(frac)};
}

UtcTime UtcTime::from_unix_seconds(std::int64_t s, std::uint32_t nanos) {
  return UtcTime{s + static_cast<std::int64_t>(nanos / kNanos), static_cast<std::uint32_t>(nanos % kNanos)};
}

namespace {

char* two_digits(char* out, unsigned v) {
  *out++ = static_cast<char>('0' + v / 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

char* fraction_digits(char* out, unsigned v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out + n;
}

}  // namespace

char* UtcTime::write_rfc3339(char* out) const {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t rem = unix_seconds % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  const auto secs = static_cast<unsigned>(rem);
  if (y >= 0 && y <= 9999) {
    // Every time read from text is in these years. Digit by digit: a large list writes a
    // few times per record, and formatting them took a fifth of its event payload's time.
    const auto year = static_cast<unsigned>(y);
    out = two_digits(out, year / 100);
    out = two_digits(out, year % 100);
    *out++ = '-';
    out = two_digits(out, m);
    *out++ = '-';
    out = two_digits(out, d);
    *out++ = 'T';
    out = two_digits(out, secs / 3600);
    *out++ = ':';
    out = two_digits(out, secs % 3600 / 60);
    *out++ = ':';
    out = two_digits(out, secs % 60);
  } else {
    char buf[kMaxTextSize];
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(y), m, d,
                                secs / 3600, secs % 3600 / 60, secs % 60);
    std::memcpy(out, buf, static_cast<std::size_t>(n));
    out += n;
  }
  if (nanos != 0) {
    // Milliseconds, microseconds or nanoseconds: the first that holds the fraction exactly.
    unsigned v = nanos;
    int width = 9;
    while (width > 3 && v % 1000 == 0) {
      v /= 1000;
      width -= 3;
    }
    *out++ = '.';
    if (nanos < kNanos) {
      out = fraction_digits(out, v, width);
    } else {
      // Only a time made by hand carries a second or more in its fraction: every digit of it.
      char buf[16];
      const int n = std::snprintf(buf, sizeof buf, "%0*u", width, v);
      std::memcpy(out, buf, static_cast<std::size_t>(n));
      out += n;
    }
  }
  *out++ = 'Z';
  return out;
}

std::string UtcTime::to_rfc3339() const {
  char buf[kMaxTextSize];
  return std::string(buf, write_rfc3339(buf));
}

}  // namespace marnox::protocol
