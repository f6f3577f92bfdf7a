// Reading field values from buffered members: kinds, ranges, nested records and
// enumerations, maps and free-form values — the same from JSON text and from a
// boost::json::value.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>

#include "codec_fixture.hpp"

using namespace codec_test;
using marnox::protocol::debug_text;
using marnox::protocol::decode_envelope;
using marnox::protocol::from_json;
using marnox::protocol::from_json_value;

namespace field_read_test {
namespace {

struct Case {
  const char* name;
  std::string members;  // members of a "numbers" or "typed" record, without braces
  std::string expect;   // debug text of the record, or the error text
  bool ok;
  bool repeats_keys = false;  // a JSON value cannot hold the text's repeated members
};

template <class T>
void check(const Case& c) {
  const std::string text = "{" + c.members + "}";
  auto r = from_json<T>(text);
  if (c.ok) {
    ASSERT_TRUE(r.has_value()) << r.error().what();
    EXPECT_EQ(debug_text(*r), c.expect);
  } else {
    ASSERT_FALSE(r.has_value()) << debug_text(*r);
    EXPECT_EQ(r.error().what(), c.expect);
  }
  // A command argument arriving as a JSON value reads the same way, unless the text has
  // repeated members, which a JSON value cannot hold.
  if (c.repeats_keys) return;
  auto v = from_json_value<T>(boost::json::parse(text));
  ASSERT_EQ(v.has_value(), c.ok);
  if (c.ok) {
    EXPECT_EQ(debug_text(*v), c.expect);
  } else {
    EXPECT_EQ(v.error().what(), c.expect);
  }
}

const std::string kZeroNumbers = "Numbers { small: 0, signed32: 0, big: 0, signed64: 0, ratio: 0.0, flag: false }";

class NumberFields : public ::testing::TestWithParam<Case> {};
TEST_P(NumberFields, ReadOrFail) { check<Numbers>(GetParam()); }

const Case kNumberCases[] = {
    {"u16_max", R"("small":65535)", "Numbers { small: 65535, signed32: 0, big: 0, signed64: 0, ratio: 0.0, flag: false }",
     true},
    {"u16_over", R"("small":65536)", "invalid value: integer `65536`, expected u16", false},
    {"u16_negative", R"("small":-1)", "invalid value: integer `-1`, expected u16", false},
    {"u16_fraction", R"("small":2.5)", "invalid type: floating point `2.5`, expected u16", false},
    {"u16_whole_float", R"("small":3.0)", "invalid type: floating point `3.0`, expected u16", false},
    {"u16_exponent", R"("small":1e2)", "invalid type: floating point `100.0`, expected u16", false},
    {"u16_string", R"("small":"1")", R"(invalid type: string "1", expected u16)", false},
    {"u16_null", R"("small":null)", "invalid type: null, expected u16", false},
    {"i32_min", R"("signed32":-2147483648)",
     "Numbers { small: 0, signed32: -2147483648, big: 0, signed64: 0, ratio: 0.0, flag: false }", true},
    {"i32_under", R"("signed32":-2147483649)", "invalid value: integer `-2147483649`, expected i32", false},
    {"i32_over", R"("signed32":2147483648)", "invalid value: integer `2147483648`, expected i32", false},
    {"u64_max", R"("big":18446744073709551615)",
     "Numbers { small: 0, signed32: 0, big: 18446744073709551615, signed64: 0, ratio: 0.0, flag: false }", true},
    {"u64_beyond_is_float", R"("big":18446744073709551616)",
     "invalid type: floating point `18446744073709551616.0`, expected u64", false},
    {"u64_negative", R"("big":-5)", "invalid value: integer `-5`, expected u64", false},
    {"i64_large_unsigned", R"("signed64":9223372036854775808)",
     "invalid value: integer `9223372036854775808`, expected i64", false},
    {"f64_takes_integers", R"("ratio":-3)",
     "Numbers { small: 0, signed32: 0, big: 0, signed64: 0, ratio: -3.0, flag: false }", true},
    {"f64_bool", R"("ratio":true)", "invalid type: boolean `true`, expected f64", false},
    {"bool_number", R"("flag":1)", "invalid type: integer `1`, expected a boolean", false},
    {"bool_string", R"("flag":"true")", R"(invalid type: string "true", expected a boolean)", false},
    {"unknown_members_skipped", R"("Small":"x","":[1],"other":{"a":1})", kZeroNumbers, true},
    {"duplicate_after_bad_value", R"("small":"x","small":1)", R"(invalid type: string "x", expected u16)", false, true},
    {"duplicate_equal_values", R"("small":1,"small":1)", "duplicate field `small`", false, true},
};
INSTANTIATE_TEST_SUITE_P(Rules, NumberFields, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string kEmptyTyped =
    "Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: None, level: None, extra: None }";

class TypedFields : public ::testing::TestWithParam<Case> {};
TEST_P(TypedFields, ReadOrFail) { check<Typed>(GetParam()); }

const Case kTypedCases[] = {
    {"all_absent", "", kEmptyTyped, true},
    {"uuid_upper_case", R"("id":"00112233-4455-6677-8899-AABBCCDDEEFF")",
     "Typed { id: Some(00112233-4455-6677-8899-aabbccddeeff), at: None, names: [], counts: {}, notice: None, "
     "client_kind: None, level: None, extra: None }",
     true},
    {"uuid_simple_form", R"("id":"00112233445566778899aabbccddeeff")",
     "Typed { id: Some(00112233-4455-6677-8899-aabbccddeeff), at: None, names: [], counts: {}, notice: None, "
     "client_kind: None, level: None, extra: None }",
     true},
    {"uuid_refused", R"("id":"0011-zz")",
     "UUID parsing failed: invalid character: found `z` at 5",
     false},
    {"uuid_number", R"("id":7)", "invalid type: integer `7`, expected a formatted UUID string", false},
    {"time_with_offset", R"("at":"2024-02-29T23:30:00.5+01:30")",
     "Typed { id: None, at: Some(2024-02-29T22:00:00.500Z), names: [], counts: {}, notice: None, client_kind: None, "
     "level: None, extra: None }",
     true},
    {"time_nanos", R"("at":"1970-01-01T00:00:00.000000001Z")",
     "Typed { id: None, at: Some(1970-01-01T00:00:00.000000001Z), names: [], counts: {}, notice: None, "
     "client_kind: None, level: None, extra: None }",
     true},
    {"time_never", R"("at":"0001-01-01T00:00:00Z")",
     "Typed { id: None, at: Some(0001-01-01T00:00:00Z), names: [], counts: {}, notice: None, client_kind: None, "
     "level: None, extra: None }",
     true},
    {"time_far_future", R"("at":"2300-01-01T00:00:00-05:00")",
     "Typed { id: None, at: Some(2300-01-01T05:00:00Z), names: [], counts: {}, notice: None, client_kind: None, "
     "level: None, extra: None }",
     true},
    {"time_offset_before_year_zero", R"("at":"0000-01-01T00:00:00+01:00")",
     R"(invalid value: string "0000-01-01T00:00:00+01:00", expected an RFC 3339 formatted date and time string)",
     false},
    {"time_refused", R"("at":"2024-02-30T00:00:00Z")",
     R"(invalid value: string "2024-02-30T00:00:00Z", expected an RFC 3339 formatted date and time string)", false},
    {"time_number", R"("at":0)", "invalid type: integer `0`, expected an RFC 3339 formatted date and time string",
     false},
    {"list_given_map", R"("names":{})", "invalid type: map, expected a sequence", false},
    {"list_element_error", R"("names":["a",1])", "invalid type: integer `1`, expected a string", false},
    {"list_null_not_defaulted", R"("names":null)", "invalid type: null, expected a sequence", false},
    {"map_given_list", R"("counts":[])", "invalid type: sequence, expected a map", false},
    {"map_sorted_last_wins", R"("counts":{"b":2,"a":1,"b":3})",
     R"(Typed { id: None, at: None, names: [], counts: {"a": 1, "b": 3}, notice: None, client_kind: None, level: None, extra: None })",
     true, true},
    {"nested_record", R"("notice":{"code":"output_lagged","message":"m","level":"warning","zzz":1})",
     "Typed { id: None, at: None, names: [], counts: {}, notice: Some(ClientNotice { level: Warning, code: "
     "OutputLagged, message: \"m\", detail: None, session_id: None }), client_kind: None, level: None, extra: None }",
     true},
    {"nested_record_array_form", R"("notice":["info","cluster_owner_lookup","m"])",
     "Typed { id: None, at: None, names: [], counts: {}, notice: Some(ClientNotice { level: Info, code: "
     "ClusterOwnerLookup, message: \"m\", detail: None, session_id: None }), client_kind: None, level: None, extra: "
     "None }",
     true},
    {"nested_record_short_array", R"("notice":["info"])",
     "invalid length 1, expected struct ClientNotice with 5 elements", false},
    {"nested_record_missing", R"("notice":{"level":"info","code":"output_lagged"})", "missing field `message`", false},
    {"nested_record_wrong_kind", R"("notice":"x")", R"(invalid type: string "x", expected struct ClientNotice)", false},
    {"unit_enum_unknown", R"("level":"Warning")", "unknown variant `Warning`, expected `info` or `warning`", false},
    {"unit_enum_three_names", R"("notice":{"level":"info","code":"lagged","message":""})",
     "unknown variant `lagged`, expected one of `cluster_owner_lookup`, `output_lagged`, `output_backpressure`", false},
    {"unit_enum_map_form", R"("level":{"warning":null})",
     "Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: None, level: Some(Warning), "
     "extra: None }",
     true},
    {"unit_enum_map_empty_object", R"("level":{"info":{}})",
     "Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: None, level: Some(Info), extra: "
     "None }",
     true},
    {"unit_enum_map_value", R"("level":{"info":1})", "invalid type: integer `1`, expected unit", false},
    {"unit_enum_map_two_keys", R"("level":{"info":null,"warning":null})",
     "invalid value: map, expected map with a single key", false},
    {"unit_enum_map_no_key", R"("level":{})", "invalid value: map, expected map with a single key", false},
    {"unit_enum_wrong_kind", R"("level":3)", "invalid type: integer `3`, expected string or map", false},
    {"tagged_anywhere", R"("client_kind":{"platform":"linux-x64","app_version":"1.15.6","kind":"app"})",
     R"(Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: Some(App { platform: Some("linux-x64"), app_version: Some("1.15.6") }), level: None, extra: None })",
     true},
    {"tagged_by_index", R"("client_kind":{"kind":1})",
     "Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: Some(Cli { platform: None }), "
     "level: None, extra: None }",
     true},
    {"tagged_index_out_of_range", R"("client_kind":{"kind":2})",
     "invalid value: integer `2`, expected variant index 0 <= i < 2", false},
    {"tagged_unknown", R"("client_kind":{"kind":"web"})", "unknown variant `web`, expected `app` or `cli`", false},
    {"tagged_tag_bool", R"("client_kind":{"kind":false})",
     "invalid type: boolean `false`, expected variant identifier", false},
    {"tagged_missing_tag", R"("client_kind":{"platform":"x"})", "missing field `kind`", false},
    {"tagged_duplicate_tag", R"("client_kind":{"kind":"cli","kind":"cli"})", "duplicate field `kind`", false, true},
    {"tagged_array_form", R"("client_kind":["cli","x"])",
     R"(Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: Some(Cli { platform: Some("x") }), level: None, extra: None })",
     true},
    {"tagged_array_empty", R"("client_kind":[])", "missing field `kind`", false},
    {"tagged_array_too_long", R"("client_kind":["cli","x","y"])", "invalid length 2, expected 1 element in sequence",
     false},
    {"tagged_field_error", R"("client_kind":{"kind":"cli","platform":5})",
     "invalid type: integer `5`, expected a string", false},
    {"tagged_wrong_shape", R"("client_kind":"cli")",
     R"(invalid type: string "cli", expected internally tagged enum ClientKind)", false},
    {"free_form_sorted", R"("extra":{"b":[1,-2,0.5],"a":{"z":null,"y":"s"}})",
     R"(Typed { id: None, at: None, names: [], counts: {}, notice: None, client_kind: None, level: None, extra: Some(Object {"a": Object {"y": String("s"), "z": Null}, "b": Array [Number(1), Number(-2), Number(0.5)]}) })",
     true},
};
INSTANTIATE_TEST_SUITE_P(Rules, TypedFields, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldRead, RecordOfWrongShapeNamesTheStruct) {
  auto r = from_json<Notice>("[1]");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().what(), "invalid type: integer `1`, expected string or map");
  auto s = from_json<Notice>("true");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().what(), "invalid type: boolean `true`, expected struct ClientNotice");
}

TEST(FieldRead, TextErrorsCarryPositions) {
  auto r = from_json<Notice>("{\n  \"level\": \"info\",\n  \"code\" 1\n}");
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(r.error().position.has_value());
  EXPECT_EQ(r.error().position->line, 3u);
  auto t = decode_envelope<Message>("{\"type\":\"keepalive_ack\"}\n  x");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().what(), "trailing characters at line 2 column 3");
}

TEST(FieldRead, ByteFieldIsNeverOptional) {
  auto r = decode_envelope<Message>(R"({"type":"fs_chunk","data":null,"offset":0})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().what(), "invalid type: null, expected a string");
  auto bad = decode_envelope<Message>(R"({"type":"fs_chunk","data":"QUJD\nREVG","offset":0})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().what(), "Invalid symbol 10, offset 4.");
  auto ok = decode_envelope<Message>(R"({"type":"fs_chunk","data":"AAr/","offset":3})");
  ASSERT_TRUE(ok.has_value()) << ok.error().what();
  EXPECT_EQ(debug_text(*ok), "FsChunk { data: [0, 10, 255], offset: 3, truncated: false }");
}

}  // namespace
}  // namespace field_read_test
