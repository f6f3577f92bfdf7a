#pragma once
// Tables of reading and writing cases for records that carry ids and times; shared by the
// domains whose cases are written with "$A" .. "$T" placeholders.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <optional>
#include <string>
#include <vector>

#include "erased_record.hpp"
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
enum class Path { Node,
                  Argument };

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

// Reads `text` ("$" names put in) into `r`, from where `path` says; the error, if any.
inline std::optional<DecodeError> read_into(const erased_record::Held& r, const std::string& text, Path path) {
  if (path == Path::Argument) {
    ArgumentReadingScope scope;
    return r.read(expand(text));
  }
  return r.read(expand(text));
}

inline void expect_refused(const erased_record::Type& type, const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    const erased_record::Held r(type);
    const auto error = read_into(r, c.json, c.path);
    ASSERT_TRUE(error.has_value()) << c.json << " read as " << r.debug();
    EXPECT_EQ(error->text, expand(c.error)) << c.json;
  }
}
template <class T>
void expect_refused(const std::vector<Refused>& cases) {
  expect_refused(erased_record::type_of<T>, cases);
}

// Read, then written back in both forms: the text in declaration order, the value tree
// with the same content.
struct RoundTrip {
  std::string json;
  std::string written;
  Path path = Path::Node;
};

inline void expect_round_trips(const erased_record::Type& type, const std::vector<RoundTrip>& cases) {
  for (const auto& c : cases) {
    const erased_record::Held r(type);
    const auto error = read_into(r, c.json, c.path);
    ASSERT_FALSE(error.has_value()) << c.json << " -> " << error->what();
    EXPECT_EQ(r.json(), expand(c.written)) << c.json;
    EXPECT_EQ(r.value(), boost::json::parse(expand(c.written))) << c.json;
  }
}
template <class T>
void expect_round_trips(const std::vector<RoundTrip>& cases) {
  expect_round_trips(erased_record::type_of<T>, cases);
}

}  // namespace marnox::protocol::uuid_time_cases
