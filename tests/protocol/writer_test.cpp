// Writing records as compact text, as pretty text and as JSON values with sorted keys.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "codec_fixture.hpp"
#include "marnox/protocol/text_format.hpp"
#include "marnox/testsupport/ids.hpp"

using namespace codec_test;
using marnox::protocol::decode_envelope;
using marnox::protocol::from_json;
using marnox::protocol::to_json;
using marnox::protocol::to_json_pretty;
using marnox::protocol::to_json_value;

namespace {

const Uuid kId = *Uuid::parse(marnox::testsupport::kCountingId);

TEST(Writer, CompactTextInDeclarationOrderTagFirst) {
  struct Case {
    Message msg;
    std::string text;
  };
  const Case cases[] = {
      {KeepaliveAck{}, R"({"type":"keepalive_ack"})"},
      {Unknown{}, R"({"type":"unknown"})"},
      {ErrorMsg{"a\"b\nc\x01 d/\x7f\xc3\xa9\\"}, "{\"type\":\"error\",\"message\":\"a\\\"b\\nc\\u0001 d/\x7f\xc3\xa9\\\\\"}"},
      {ErrorMsg{"\b\t\f\r\x1f"}, R"({"type":"error","message":"\b\t\f\r\u001f"})"},
      {Output{kId, 7, "x"}, R"({"type":"output","session_id":"00112233-4455-6677-8899-aabbccddeeff","seq":7,"data":"x"})"},
      // null-written optionals stay; left-out ones vanish when absent
      {AuthResult{true, std::nullopt, std::nullopt, std::nullopt}, R"({"type":"auth_result","success":true,"message":null})"},
      {AuthResult{false, "m", "t", ""},
       R"({"type":"auth_result","success":false,"message":"m","cluster_token":"t","node_name":""})"},
      {FsChunk{{{}}, 0, false}, R"({"type":"fs_chunk","data":"","offset":0})"},
      {FsChunk{{{1}}, 1, true}, R"({"type":"fs_chunk","data":"AQ==","offset":1,"truncated":true})"},
      {Numbers{1, -2, 3, -4, 0.5, true},
       R"({"type":"numbers","small":1,"signed32":-2,"big":3,"signed64":-4,"ratio":0.5,"flag":true})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(c.msg), c.text);
    // What is written reads back as the same message.
    auto back = decode_envelope<Message>(c.text);
    ASSERT_TRUE(back.has_value()) << back.error().what();
    EXPECT_TRUE(*back == c.msg) << c.text;
  }
}

// Each byte alone, at either end of a run and between escapes, against Boost.JSON's own
// text of the same string: the writer sizes the text before it fills it in.
TEST(Writer, StringsEscapedAsTheParserWritesThem) {
  std::vector<std::string> texts = {"", "plain", "\"", "\\\\", "\n\n", "ab\"", "\"ab", "\x01\x1f\x7f\xc3\xa9"};
  for (int c = 0; c < 256; ++c) {
    const std::string b(1, static_cast<char>(c));
    texts.push_back(b);
    texts.push_back("run " + b + " run");
    texts.push_back(b + "\"" + b + "\\" + b);
  }
  texts.push_back(std::string(5000, '"') + std::string(5000, 'x') + std::string(5000, '\x02'));
  for (const auto& t : texts) {
    std::string out = "prefix";
    marnox::protocol::append_json_string(out, t);
    EXPECT_EQ(out, "prefix" + boost::json::serialize(boost::json::string_view(t))) << t.size();
  }
}

TEST(Writer, FloatForms) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {{1.0, "1.0"},       {0.1, "0.1"},       {-2.5, "-2.5"},     {1e16, "1e16"},
                        {1.5e16, "1.5e16"}, {1e-7, "1e-7"},     {0.0001, "0.0001"}, {123456789.0, "123456789.0"},
                        {std::numeric_limits<double>::quiet_NaN(), "null"},
                        {std::numeric_limits<double>::infinity(), "null"}};
  for (const auto& c : cases) {
    Numbers n;
    n.ratio = c.x;
    const std::string t = to_json(Message{n});
    EXPECT_NE(t.find(std::string("\"ratio\":") + c.text + ","), std::string::npos) << t;
  }
}

TEST(Writer, OmissionAndThreeStates) {
  struct Case {
    UpdateTask task;
    std::string text;
  };
  using TS = ThreeState<Uuid>;
  using TU = ThreeState<std::uint64_t>;
  const Case cases[] = {
      {{kId, std::nullopt, TS::keep(), TU::keep()}, R"({"task_id":"00112233-4455-6677-8899-aabbccddeeff","name":null})"},
      {{kId, "n", TS::clear(), TU::clear()},
       R"({"task_id":"00112233-4455-6677-8899-aabbccddeeff","name":"n","project_id":null,"timeout_seconds":null})"},
      {{kId, "", TS::set(kId), TU::set(30)},
       R"({"task_id":"00112233-4455-6677-8899-aabbccddeeff","name":"","project_id":"00112233-4455-6677-8899-aabbccddeeff","timeout_seconds":30})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(c.task), c.text);
    auto back = from_json<UpdateTask>(c.text);
    ASSERT_TRUE(back.has_value()) << back.error().what();
    EXPECT_TRUE(*back == c.task) << c.text;
  }

  EXPECT_EQ(to_json(RenderView{}), R"({"env":{}})");
  RenderView v;
  v.params = {{"z", "1"}, {"a", "2"}};
  v.owner = "";
  EXPECT_EQ(to_json(v), R"({"params":{"a":"2","z":"1"},"env":{},"owner":""})");

  EXPECT_EQ(to_json(PtyInput{{0, 255}, std::nullopt}), R"({"data":[0,255],"before":null})");
  EXPECT_EQ(to_json(PtyInput{{}, UtcTime::from_unix_seconds(1700042400)}),
            R"({"data":[],"before":"2023-11-15T10:00:00Z"})");
  EXPECT_EQ(to_json(PtyInput{{}, UtcTime::from_unix_seconds(1700042400, 500'000'000)}),
            R"({"data":[],"before":"2023-11-15T10:00:00.500Z"})");
}

TEST(Writer, TimeFractionDigits) {
  struct Case {
    std::uint32_t nanos;
    const char* text;
  };
  const Case cases[] = {{0, "1970-01-01T00:00:00Z"},
                        {1'000'000, "1970-01-01T00:00:00.001Z"},
                        {1'000, "1970-01-01T00:00:00.000001Z"},
                        {1, "1970-01-01T00:00:00.000000001Z"},
                        {123'456'780, "1970-01-01T00:00:00.123456780Z"}};
  for (const auto& c : cases) EXPECT_EQ(UtcTime::from_unix_seconds(0, c.nanos).to_rfc3339(), c.text);
  EXPECT_EQ(UtcTime::from_unix_seconds(-1).to_rfc3339(), "1969-12-31T23:59:59Z");
  EXPECT_EQ(UtcTime::from_unix_seconds(951782400).to_rfc3339(), "2000-02-29T00:00:00Z");
}

TEST(Writer, ValuesHaveSortedKeys) {
  const auto v = to_json_value(Message{Output{kId, 1, "d"}});
  EXPECT_EQ(boost::json::serialize(v),
            R"({"data":"d","seq":1,"session_id":"00112233-4455-6677-8899-aabbccddeeff","type":"output"})");
  EXPECT_EQ(boost::json::serialize(to_json_value(Message{KeepaliveAck{}})), R"({"type":"keepalive_ack"})");
  EXPECT_EQ(boost::json::serialize(to_json_value(Message{AuthResult{true, {}, {}, {}}})),
            R"({"message":null,"success":true,"type":"auth_result"})");
  EXPECT_EQ(boost::json::serialize(to_json_value(Message{FsChunk{{{1}}, 0, false}})),
            R"({"data":"AQ==","offset":0,"type":"fs_chunk"})");
  EXPECT_EQ(boost::json::serialize(to_json_value(Notice{Level::Warning, Code::OutputLagged, "m", {}, {}})),
            R"({"code":"output_lagged","level":"warning","message":"m"})");
  EXPECT_EQ(boost::json::serialize(to_json_value(ClientKind{KindCli{}})), R"({"kind":"cli","platform":null})");
  EXPECT_EQ(to_json(ClientKind{KindApp{"linux-x64", "1.15.6"}}),
            R"({"kind":"app","platform":"linux-x64","app_version":"1.15.6"})");
}

TEST(Writer, FreeFormValuesComeOutSorted) {
  auto r = decode_envelope<Message>(R"({"type":"typed","extra":{"b":1,"a":[{"d":true,"c":null}]}})");
  ASSERT_TRUE(r.has_value()) << r.error().what();
  EXPECT_EQ(to_json(*r),
            R"({"type":"typed","id":null,"at":null,"names":[],"counts":{},"notice":null,"client_kind":null,"level":null,"extra":{"a":[{"c":null,"d":true}],"b":1}})");
  EXPECT_EQ(boost::json::serialize(to_json_value(*r)),
            R"({"at":null,"client_kind":null,"counts":{},"extra":{"a":[{"c":null,"d":true}],"b":1},"id":null,"level":null,"names":[],"notice":null,"type":"typed"})");
}

// The writer keeps the first 64 levels of open containers inline and the deeper ones apart:
// separators and empty containers come out the same on both sides of the boundary.
TEST(Writer, FreeFormValuesNestedDeeperThanTheInlineLevels) {
  boost::json::value v = 1;
  for (int i = 0; i < 100; ++i) {
    if (i % 2) {
      v = boost::json::array{std::move(v), boost::json::array{}, boost::json::object{}};
    } else {
      boost::json::object o;
      o["a"] = std::move(v);
      o["b"] = boost::json::array{};
      o["c"] = boost::json::object{};
      v = std::move(o);
    }
  }
  const JsonValue free_form = v;
  EXPECT_EQ(to_json(free_form), boost::json::serialize(v));
  auto back = from_json<JsonValue>(to_json_pretty(free_form));
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, v);
}

TEST(Writer, PrettyText) {
  Profile p{"home", {"a", "b"}, {}, true};
  EXPECT_EQ(to_json_pretty(p),
            "{\n  \"name\": \"home\",\n  \"hosts\": [\n    \"a\",\n    \"b\"\n  ],\n  \"labels\": {},\n"
            "  \"is_default\": true\n}");
  Profile q{"x", {}, {{"k", "v"}}, false};
  EXPECT_EQ(to_json_pretty(q),
            "{\n  \"name\": \"x\",\n  \"hosts\": [],\n  \"labels\": {\n    \"k\": \"v\"\n  },\n  \"is_default\": false\n}");
  auto back = from_json<Profile>(to_json_pretty(q));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == q);
}

}  // namespace
