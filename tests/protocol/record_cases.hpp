#pragma once
// A table row for a record read as a node sends it: either the compact text it writes back
// (declaration order), or the reading error ("!" first; a trailing ": " matches a prefix).
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol::testing {

struct RecordCase {
  std::string in;
  std::string out;
};

inline void expect_error(const std::string& in, const std::string& got, std::string want) {
  want.erase(0, 1);
  if (want.ends_with(": ")) EXPECT_TRUE(got.starts_with(want)) << in << " -> " << got;
  else EXPECT_EQ(got, want) << in;
}

// Reads every `in`; `as_argument` reads it the way a command argument is read.
template <class T>
void check_cases(const std::vector<RecordCase>& cases, bool as_argument = false) {
  for (const auto& c : cases) {
    std::optional<ArgumentReadingScope> scope;
    if (as_argument) scope.emplace();
    auto r = from_json<T>(c.in);
    scope.reset();
    if (c.out.starts_with("!")) {
      ASSERT_FALSE(r.has_value()) << c.in << " read as " << debug_text(*r);
      expect_error(c.in, r.error().text, c.out);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.in << " -> " << r.error().what();
    EXPECT_EQ(to_json(*r), c.out) << c.in;
    // The value form holds the same members (its keys sorted).
    EXPECT_EQ(to_json_value(*r), boost::json::parse(c.out)) << c.in;
  }
}

// Whole node messages: `out` is the message written back as text, or the decoding error.
inline void check_messages(const std::vector<RecordCase>& cases) {
  for (const auto& c : cases) {
    auto m = decode_server_message(c.in);
    if (c.out.starts_with("!")) {
      ASSERT_FALSE(m.has_value()) << c.in << " read as " << server_message_text(*m);
      expect_error(c.in, m.error().text, c.out);
    } else {
      ASSERT_TRUE(m.has_value()) << c.in << " -> " << m.error().what();
      EXPECT_EQ(server_message_text(*m), c.out) << c.in;
    }
  }
}

}  // namespace marnox::protocol::testing
