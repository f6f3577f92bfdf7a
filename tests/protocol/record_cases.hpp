#pragma once
// Tables of records read as a node sends them. A row holds either the compact text the
// record writes back (declaration order), or the reading error ("!" first; a trailing ": "
// matches a prefix); the refusal and write-back tables hold only the one or the other. The
// checkers take the record's type erased (erased_record.hpp), so one serves every record.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erased_record.hpp"
#include "fixed_ids.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/server_message.hpp"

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

inline void expect_refuses(const erased_record::Type& type, const std::vector<RefusedCase>& cases) {
  for (const auto& c : cases) {
    const erased_record::Held r(type);
    const auto error = r.read(c.json);
    ASSERT_TRUE(error.has_value()) << c.json << " read as " << r.debug();
    expect_error_text(c.json, error->text, c.error);
  }
}
template <class T>
void expect_refuses(const std::vector<RefusedCase>& cases) {
  expect_refuses(erased_record::type_of<T>, cases);
}

// Reads every `in`; `as_argument` reads it the way a command argument is read.
inline void check_cases(const erased_record::Type& type, const std::vector<RecordCase>& cases, bool as_argument) {
  for (const auto& c : cases) {
    const erased_record::Held r(type);
    std::optional<ArgumentReadingScope> scope;
    if (as_argument) scope.emplace();
    const auto error = r.read(c.in);
    scope.reset();
    if (c.out.starts_with("!")) {
      ASSERT_TRUE(error.has_value()) << c.in << " read as " << r.debug();
      expect_error(c.in, error->text, c.out);
      continue;
    }
    ASSERT_FALSE(error.has_value()) << c.in << " -> " << error->what();
    EXPECT_EQ(r.json(), c.out) << c.in;
    // The value form holds the same members (its keys sorted).
    EXPECT_EQ(r.value(), boost::json::parse(c.out)) << c.in;
  }
}
template <class T>
void check_cases(const std::vector<RecordCase>& cases, bool as_argument = false) {
  check_cases(erased_record::type_of<T>, cases, as_argument);
}

// The same, the texts written with "$A" and "$B" for the fixed ids.
inline void check_cases_with_ids(const erased_record::Type& type, std::vector<RecordCase> cases, bool as_argument) {
  for (auto& c : cases) {
    c.in = fixed_ids::sub(c.in);
    c.out = fixed_ids::sub(c.out);
  }
  check_cases(type, cases, as_argument);
}
template <class T>
void check_cases_with_ids(std::vector<RecordCase> cases, bool as_argument = false) {
  check_cases_with_ids(erased_record::type_of<T>, std::move(cases), as_argument);
}

// A record read as a node sends it, then written back: `written` is the text (declaration
// order); the value form holds the same members, and the text reads back as the same record.
struct WriteCase {
  std::string text;
  std::string written;
};

inline void expect_writes(const erased_record::Type& type, bool (*same)(const void*, const void*),
                          const std::vector<WriteCase>& cases) {
  for (const auto& c : cases) {
    const erased_record::Held r(type);
    const auto error = r.read(c.text);
    ASSERT_FALSE(error.has_value()) << c.text << " -> " << error->what();
    EXPECT_EQ(r.json(), c.written) << c.text;
    EXPECT_EQ(r.value(), boost::json::parse(c.written)) << c.text;
    const erased_record::Held again(type);
    ASSERT_FALSE(again.read(r.json()).has_value()) << r.json();
    EXPECT_TRUE(same(again.get(), r.get())) << c.text;
  }
}
template <class T>
void expect_writes(const std::vector<WriteCase>& cases) {
  expect_writes(erased_record::type_of<T>, &erased_record::same_records<T>, cases);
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
