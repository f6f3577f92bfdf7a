#pragma once
// Tables of records read as a node sends them. A row holds either the compact text the
// record writes back (declaration order), or the reading error ("!" first; a trailing ": "
// matches a prefix); the refusal and write-back tables hold only the one or the other.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "fixed_ids.hpp"

namespace marnox::protocol::record_cases {

struct RecordCase {
  std::string in;
  std::string out;
};

// `want` is the whole text, or its start where it ends in ": ".
inline void expect_error_text(const std::string& in, const std::string& got, const std::string& want) {
  if (want.ends_with(": ")) EXPECT_TRUE(got.starts_with(want)) << in << " -> " << got;
  else EXPECT_EQ(got, want) << in;
}

inline void expect_error(const std::string& in, const std::string& got, const std::string& want) {
  expect_error_text(in, got, want.substr(1));
}

// A record refused as a node sends it, with the reading error (as expect_error_text takes it).
struct RefusedCase {
  std::string json;
  std::string error;
};

template <class T>
void expect_refuses(const std::vector<RefusedCase>& cases) {
  for (const auto& c : cases) {
    auto r = from_json<T>(c.json);
    ASSERT_FALSE(r.has_value()) << c.json << " read as " << debug_text(*r);
    expect_error_text(c.json, r.error().text, c.error);
  }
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

// The same, the texts written with "$A" and "$B" for the fixed ids.
template <class T>
void check_cases_with_ids(std::vector<RecordCase> cases, bool as_argument = false) {
  for (auto& c : cases) {
    c.in = fixed_ids::sub(c.in);
    c.out = fixed_ids::sub(c.out);
  }
  check_cases<T>(cases, as_argument);
}

// A record read as a node sends it, then written back: `written` is the text (declaration
// order); the value form holds the same members, and the text reads back as the same record.
struct WriteCase {
  std::string text;
  std::string written;
};

template <class T>
void expect_writes(const std::vector<WriteCase>& cases) {
  for (const auto& c : cases) {
    auto r = from_json<T>(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << " -> " << r.error().what();
    EXPECT_EQ(to_json(*r), c.written) << c.text;
    EXPECT_EQ(to_json_value(*r), boost::json::parse(c.written)) << c.text;
    auto again = from_json<T>(to_json(*r));
    ASSERT_TRUE(again.has_value()) << to_json(*r);
    EXPECT_TRUE(*again == *r) << c.text;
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

}  // namespace marnox::protocol::record_cases
