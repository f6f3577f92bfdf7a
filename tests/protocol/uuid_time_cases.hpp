#pragma once
// Tables of reading and writing cases for records that carry ids and times; shared by the
// domains whose cases are written with "$A" .. "$T" placeholders.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/codec.hpp"

namespace marnox::protocol::uuid_time_cases {

// "$A", "$B", "$C" stand for three fixed UUIDs, "$T" for a fixed time.
inline constexpr const char* kA = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kB = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kC = "33333333-3333-4333-8333-333333333333";
inline constexpr const char* kT = "2026-03-04T05:06:07Z";

inline std::string expand(std::string text) {
  const std::pair<const char*, const char*> subs[] = {{"$A", kA}, {"$B", kB}, {"$C", kC}, {"$T", kT}};
  for (const auto& [from, to] : subs)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, 2, to);
  return text;
}
inline Uuid id(const char* text) { return Uuid::parse(text).value(); }
inline UtcTime at() { return UtcTime::parse_rfc3339(kT).value(); }

// Where a case is read: from a node's message or from a command's arguments.
enum class Path { Node, Argument };

template <class T>
Expected<T, DecodeError> read(const std::string& text, Path path = Path::Node) {
  if (path == Path::Argument) {
    ArgumentReadingScope scope;
    return from_json<T>(expand(text));
  }
  return from_json<T>(expand(text));
}

struct Refused {
  std::string json;
  std::string error;
  Path path = Path::Node;
};

template <class T>
void expect_refused(const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    auto r = read<T>(c.json, c.path);
    ASSERT_FALSE(r.has_value()) << c.json << " read as " << debug_text(*r);
    EXPECT_EQ(r.error().text, expand(c.error)) << c.json;
  }
}

// Read, then written back in both forms: the text in declaration order, the value tree
// with the same content.
struct RoundTrip {
  std::string json;
  std::string written;
  Path path = Path::Node;
};

template <class T>
void expect_round_trips(const std::vector<RoundTrip>& cases) {
  for (const auto& c : cases) {
    auto r = read<T>(c.json, c.path);
    ASSERT_TRUE(r.has_value()) << c.json << " -> " << r.error().what();
    EXPECT_EQ(to_json(*r), expand(c.written)) << c.json;
    EXPECT_EQ(to_json_value(*r), boost::json::parse(expand(c.written))) << c.json;
  }
}

}  // namespace marnox::protocol::uuid_time_cases
