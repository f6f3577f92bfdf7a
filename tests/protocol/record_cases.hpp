#pragma once
// Tables of records read as a node sends them. A row holds either the compact text the
// record writes back (declaration order), or the reading error ("!" first; a trailing ": "
// matches a prefix); the refusal and write-back tables hold only the one or the other.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <optional>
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

// One read of a record's text as the tables below check it, compiled per record; the loops
// and their assertions over the rows are compiled once, not again for each record.
struct ReadBack {
  std::optional<DecodeError> error;  // set when the text was refused
  std::string written;               // the record written back (declaration order)
  boost::json::value value;          // its value form
  std::string debug;                 // its debug text
  // Read by written_back only: whether the written text read back, and as an equal record.
  bool again_read = false;
  bool again_equal = false;
};
using ReadFn = ReadBack (*)(const std::string& text, bool as_argument);

// `as_argument` reads the text the way a command argument is read.
template <class T>
ReadBack read_back(const std::string& text, bool as_argument) {
  std::optional<ArgumentReadingScope> scope;
  if (as_argument) scope.emplace();
  auto r = from_json<T>(text);
  scope.reset();
  if (!r.has_value()) return {std::move(r.error())};
  return {std::nullopt, to_json(*r), to_json_value(*r), debug_text(*r)};
}
// The same as a node sends it, and the written text read again and compared: apart, because
// a record's comparison costs more to compile than its reading and only the write-back tables
// need it.
template <class T>
ReadBack written_back(const std::string& text, bool /*as_argument: never*/) {
  auto r = from_json<T>(text);
  if (!r.has_value()) return {std::move(r.error())};
  ReadBack out{std::nullopt, to_json(*r), to_json_value(*r), debug_text(*r)};
  auto a = from_json<T>(out.written);
  out.again_read = a.has_value();
  out.again_equal = out.again_read && *a == *r;
  return out;
}

inline void expect_refuses_read(const std::vector<RefusedCase>& cases, ReadFn read) {
  for (const auto& c : cases) {
    const ReadBack r = read(c.json, false);
    ASSERT_TRUE(r.error) << c.json << " read as " << r.debug;
    expect_error_text(c.json, r.error->text, c.error);
  }
}

template <class T>
void expect_refuses(const std::vector<RefusedCase>& cases) {
  expect_refuses_read(cases, &read_back<T>);
}

inline void check_cases_read(const std::vector<RecordCase>& cases, bool as_argument, ReadFn read) {
  for (const auto& c : cases) {
    const ReadBack r = read(c.in, as_argument);
    if (c.out.starts_with("!")) {
      ASSERT_TRUE(r.error) << c.in << " read as " << r.debug;
      expect_error(c.in, r.error->text, c.out);
      continue;
    }
    ASSERT_FALSE(r.error) << c.in << " -> " << r.error->what();
    EXPECT_EQ(r.written, c.out) << c.in;
    // The value form holds the same members (its keys sorted).
    EXPECT_EQ(r.value, boost::json::parse(c.out)) << c.in;
  }
}

// Reads every `in`; `as_argument` reads it the way a command argument is read.
template <class T>
void check_cases(const std::vector<RecordCase>& cases, bool as_argument = false) {
  check_cases_read(cases, as_argument, &read_back<T>);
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

inline void expect_writes_read(const std::vector<WriteCase>& cases, ReadFn read) {
  for (const auto& c : cases) {
    const ReadBack r = read(c.text, false);
    ASSERT_FALSE(r.error) << c.text << " -> " << r.error->what();
    EXPECT_EQ(r.written, c.written) << c.text;
    EXPECT_EQ(r.value, boost::json::parse(c.written)) << c.text;
    ASSERT_TRUE(r.again_read) << r.written;
    EXPECT_TRUE(r.again_equal) << c.text;
  }
}

template <class T>
void expect_writes(const std::vector<WriteCase>& cases) {
  expect_writes_read(cases, &written_back<T>);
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
