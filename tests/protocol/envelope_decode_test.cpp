// Reading a top-level tagged message from text: tag placement and matching, the catch-all,
// unit variants, the array form, field errors without position and syntax errors with it.
#include <gtest/gtest.h>

#include <string>

#include "codec_fixture.hpp"

using codec_test::Message;
using marnox::protocol::debug_text;
using marnox::protocol::decode_envelope;

namespace envelope_decode_test {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expect;   // diagnostic text on success, error text on failure ("" = reader's own wording)
  bool ok;
  bool positioned = false;  // failure carries a line and column
};

std::string nested(int levels) {
  // The message's own object counts as the first level.
  std::string s = R"({"type":"unknown","x":)";
  s += std::string(static_cast<std::size_t>(levels - 1), '[');
  s += std::string(static_cast<std::size_t>(levels - 1), ']');
  s += "}";
  return s;
}

class EnvelopeDecode : public ::testing::TestWithParam<Case> {};

TEST_P(EnvelopeDecode, GivesMessageOrError) {
  const Case& c = GetParam();
  auto r = decode_envelope<Message>(c.input);
  if (c.ok) {
    ASSERT_TRUE(r.has_value()) << r.error().what();
    EXPECT_EQ(debug_text(*r), c.expect);
  } else {
    ASSERT_FALSE(r.has_value()) << debug_text(*r);
    if (c.expect.empty()) {
      EXPECT_FALSE(r.error().text.empty());
    } else {
      EXPECT_EQ(r.error().text, c.expect);
    }
    EXPECT_EQ(r.error().position.has_value(), c.positioned) << r.error().what();
    if (!c.positioned) {
      EXPECT_EQ(r.error().what(), c.expect);
    }
  }
}

const Case kCases[] = {
    // tag placement and matching
    {"tag_first", R"({"type":"error","message":"boom"})", R"(Error { message: "boom" })", true},
    {"tag_last", R"({"message":"boom","type":"error"})", R"(Error { message: "boom" })", true},
    {"tag_after_deep_tree", R"({"x":{"a":[1,[2,{"b":null}]]},"message":"m","type":"error"})",
     R"(Error { message: "m" })", true},
    {"tag_escaped", R"({"type":"\u0065rror","message":"m"})", R"(Error { message: "m" })", true},
    {"key_escaped", R"({"typ\u0065":"error","message":"m"})", R"(Error { message: "m" })", true},
    {"other_case_is_unknown", R"({"type":"Error","message":"m"})", "Unknown", true},
    {"blank_around_is_unknown", R"({"type":" error","message":"m"})", "Unknown", true},
    {"kebab_is_unknown", R"({"type":"keepalive-ack"})", "Unknown", true},
    {"camel_is_unknown", R"({"type":"KeepaliveAck"})", "Unknown", true},
    {"empty_tag_is_unknown", R"({"type":""})", "Unknown", true},
    {"long_tag_is_unknown", R"({"type":"abcdefghijklmnopqrstuvwxyzabcd"})", "Unknown", true},
    {"unknown_with_members", R"({"type":"nope","a":[{"b":[true,false]}],"c":-1.5e3})", "Unknown", true},
    {"unknown_tag_written_out", R"({"type":"unknown"})", "Unknown", true},
    {"unknown_with_bad_member", R"({"type":"nope","a":[1,}])", "", false, true},
    // unit variants
    {"unit_extra_members_discarded", R"({"type":"keepalive_ack","message":5,"x":{}})", "KeepaliveAck", true},
    {"unit_array", R"(["keepalive_ack"])", "KeepaliveAck", true},
    {"unit_array_extra", R"(["keepalive_ack",1])", "invalid length 1, expected 0 elements in sequence", false},
    {"unknown_array_extra", R"(["whatever",1,2])", "invalid length 2, expected 0 elements in sequence", false},
    // tag errors (with position)
    {"empty_object", "{}", "missing field `type`", false, true},
    {"empty_array", "[]", "missing field `type`", false, true},
    {"object_without_tag", R"({"message":"m"})", "missing field `type`", false, true},
    {"duplicate_tag", R"({"type":"error","type":"error","message":"m"})", "duplicate field `type`", false, true},
    {"tag_number", R"({"type":5})", "invalid type: integer `5`, expected variant identifier", false, true},
    {"tag_null", R"({"type":null})", "invalid type: null, expected variant identifier", false, true},
    {"tag_bool", R"({"type":true})", "invalid type: boolean `true`, expected variant identifier", false, true},
    {"tag_array", R"({"type":["error"]})", "invalid type: sequence, expected variant identifier", false, true},
    {"tag_object", R"({"type":{}})", "invalid type: map, expected variant identifier", false, true},
    {"array_tag_number", R"([1,"m"])", "invalid type: integer `1`, expected variant identifier", false, true},
    // top level of another kind
    {"top_string", R"("error")", R"(invalid type: string "error", expected internally tagged enum ServerMessage)",
     false, true},
    {"top_number", "42", "invalid type: integer `42`, expected internally tagged enum ServerMessage", false, true},
    {"top_float", "1.5", "invalid type: floating point `1.5`, expected internally tagged enum ServerMessage", false,
     true},
    {"top_bool", "false", "invalid type: boolean `false`, expected internally tagged enum ServerMessage", false, true},
    {"top_null", "null", "invalid type: null, expected internally tagged enum ServerMessage", false, true},
    {"top_other_char", "}", "expected value", false, true},
    {"empty_text", "", "EOF while parsing a value", false, true},
    {"blank_text", " \t\r\n", "EOF while parsing a value", false, true},
    // variant fields (no position)
    {"missing_field", R"({"type":"error"})", "missing field `message`", false},
    {"duplicate_field", R"({"type":"error","message":"a","message":"b"})", "duplicate field `message`", false},
    {"duplicate_null_field", R"({"type":"error","message":null,"message":null})", "invalid type: null, expected a string",
     false},
    {"null_required", R"({"type":"error","message":null})", "invalid type: null, expected a string", false},
    {"other_case_member_skipped", R"({"type":"error","Message":5,"message":"m"})", R"(Error { message: "m" })", true},
    {"other_case_only", R"({"type":"error","Message":"m"})", "missing field `message`", false},
    {"default_when_missing", R"({"type":"output","session_id":"00112233-4455-6677-8899-aabbccddeeff","data":"x"})",
     R"(Output { session_id: 00112233-4455-6677-8899-aabbccddeeff, seq: 0, data: "x" })", true},
    {"missing_required_first_in_order", R"({"type":"output"})", "missing field `session_id`", false},
    {"field_error_before_missing", R"({"type":"output","seq":"x"})", R"(invalid type: string "x", expected u64)", false},
    {"optional_absent_and_null", R"({"type":"auth_result","success":true,"message":null})",
     "AuthResult { success: true, message: None, cluster_token: None, node_name: None }", true},
    // array form
    {"array_one_field", R"(["error","boom"])", R"(Error { message: "boom" })", true},
    {"array_too_short", R"(["error"])", "invalid length 0, expected struct variant ServerMessage::Error with 1 element",
     false},
    {"array_too_long", R"(["error","a","b"])", "invalid length 2, expected 1 element in sequence", false},
    {"array_defaults_at_end", R"(["auth_result",true])",
     "AuthResult { success: true, message: None, cluster_token: None, node_name: None }", true},
    {"array_optional_without_default", R"(["note_error"])",
     "invalid length 0, expected struct variant ServerMessage::NoteError with 2 elements", false},
    {"array_after_default", R"(["output","00112233-4455-6677-8899-aabbccddeeff"])",
     "invalid length 2, expected struct variant ServerMessage::Output with 3 elements", false},
    {"array_too_long_many", R"(["auth_result",true,null,null,null,1])", "invalid length 5, expected 4 elements in sequence",
     false},
    // trailing content
    {"trailing_blank", "{\"type\":\"keepalive_ack\"} \n\t", "KeepaliveAck", true},
    {"trailing_object", R"({"type":"keepalive_ack"}{})", "trailing characters", false, true},
    {"trailing_char", R"({"type":"keepalive_ack"} x)", "trailing characters", false, true},
    {"earlier_error_wins", R"({"type":"error"} x)", "missing field `message`", false},
    // syntax errors
    {"unterminated_string", R"({"type":"error","message":"ab)", "", false, true},
    {"missing_colon", R"({"type" "error"})", "", false, true},
    {"trailing_comma", R"({"type":"error","message":"m",})", "", false, true},
    {"syntax_after_tag", R"({"type":"error","message":"m","x":tru})", "", false, true},
    // nesting budget
    {"depth_127", nested(127), "Unknown", true},
    {"depth_128", nested(128), "recursion limit exceeded", false, true},
};

INSTANTIATE_TEST_SUITE_P(Rules, EnvelopeDecode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each failure found while reading the text, with the place where reading stopped: the
// fixed texts of the reader's table, and the top level that holds no value at all.
TEST(EnvelopeDecodeSyntax, TextAndPosition) {
  struct Row {
    std::string input;
    std::string what;
  };
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {" \n\t", "EOF while parsing a value at line 2 column 2"},
      {"nope", "expected value at line 1 column 1"},
      {"  \n  nope", "expected value at line 2 column 3"},
      {"nan", "expected value at line 1 column 1"},
      {"fals3", "expected value at line 1 column 1"},
      {"True", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"}", "expected value at line 1 column 1"},
      {"'x'", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 4"},
      {"null", "invalid type: null, expected internally tagged enum ServerMessage at line 1 column 1"},
      {"truex", "invalid type: boolean `true`, expected internally tagged enum ServerMessage at line 1 column 1"},
      {"\n42", "invalid type: integer `42`, expected internally tagged enum ServerMessage at line 2 column 3"},
      {"{}", "missing field `type` at line 1 column 2"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"({"type":"error","type":"error"})", "duplicate field `type` at line 1 column 22"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 10"},
      {R"({"type":"keepalive_ack"} x)", "trailing characters at line 1 column 26"},
      {nested(128), "recursion limit exceeded at line 1 column 149"},
  };
  for (const auto& r : rows) {
    auto got = decode_envelope<Message>(r.input);
    ASSERT_FALSE(got.has_value()) << r.input;
    EXPECT_EQ(got.error().what(), r.what) << r.input;
  }
}

}  // namespace
}  // namespace envelope_decode_test
