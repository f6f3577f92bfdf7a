// The one-line diagnostic text of messages and their values.
#include <gtest/gtest.h>

#include <limits>

#include "codec_fixture.hpp"
#include "marnox/protocol/text_format.hpp"
#include "marnox/testsupport/ids.hpp"

using namespace codec_test;
using marnox::protocol::debug_text;

namespace {

TEST(DebugText, Messages) {
  struct Case {
    Message msg;
    std::string text;
  };
  const Case cases[] = {
      {KeepaliveAck{}, "KeepaliveAck"},
      {Unknown{}, "Unknown"},
      {ErrorMsg{"say \"hi\"\\ it's\n"}, R"(Error { message: "say \"hi\"\\ it's\n" })"},
      {AuthResult{true, {}, {}, {}}, "AuthResult { success: true, message: None, cluster_token: None, node_name: None }"},
      {AuthResult{true, "ok", "secret", "n"},
       R"(AuthResult { success: true, message: Some("ok"), cluster_token: Some(<redacted>), node_name: Some("n") })"},
      {FsChunk{{{}}, 0, false}, "FsChunk { data: [], offset: 0, truncated: false }"},
      {FsChunk{{{0, 10, 255}}, 9, true}, "FsChunk { data: [0, 10, 255], offset: 9, truncated: true }"},
      {ClusterConfig{{{"k", "v"}}, "t"}, R"(ClusterConfig { keyboard_shortcuts: {"k": "v"}, cluster_token: Some(<redacted>) })"},
      {ClusterConfig{{}, std::nullopt}, "ClusterConfig { keyboard_shortcuts: {}, cluster_token: None }"},
      {Numbers{1, -2, 3, -4, 1.0, false},
       "Numbers { small: 1, signed32: -2, big: 3, signed64: -4, ratio: 1.0, flag: false }"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.msg), c.text);
}

TEST(DebugText, NestedRecordsAndEnumerations) {
  Typed t;
  t.id = *Uuid::parse(marnox::testsupport::kCountingId);
  t.at = UtcTime::from_unix_seconds(0, 1000);
  t.names = {"a", "b"};
  t.counts = {{"y", 2}, {"x", 1}};
  t.notice = Notice{Level::Warning, Code::OutputLagged, "m", "d", std::nullopt};
  t.client_kind = ClientKind{KindCli{"linux-x64"}};
  t.level = Level::Info;
  EXPECT_EQ(debug_text(Message{t}),
            "Typed { id: Some(00112233-4455-6677-8899-aabbccddeeff), at: Some(1970-01-01T00:00:00.000001Z), "
            "names: [\"a\", \"b\"], counts: {\"x\": 1, \"y\": 2}, notice: Some(ClientNotice { level: Warning, code: "
            "OutputLagged, message: \"m\", detail: Some(\"d\"), session_id: None }), client_kind: Some(Cli { "
            "platform: Some(\"linux-x64\") }), level: Some(Info), extra: None }");
}

TEST(DebugText, TextEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"'", R"("'")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"e\xcc\x81", R"("e\u{301}")"},  // combining acute accent
      {"\xc2\x85", R"("\u{85}")"},      // C1 control
      {"\xe2\x80\x8b", R"("\u{200b}")"},  // zero-width space
  };
  for (const auto& c : cases) {
    std::string out;
    marnox::protocol::append_debug_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(DebugText, Floats) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {{0.0, "0.0"},
                        {1.0, "1.0"},
                        {-0.5, "-0.5"},
                        {0.0001, "0.0001"},
                        {0.00001, "1e-5"},
                        {1e-7, "1e-7"},
                        {1.5e16, "1.5e16"},
                        {1e16, "1e16"},
                        {9999999999999998.0, "9999999999999998.0"},
                        {0.1 + 0.2, "0.30000000000000004"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                        {std::numeric_limits<double>::infinity(), "inf"},
                        {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& c : cases) {
    std::string out;
    marnox::protocol::append_float_debug(out, c.x);
    EXPECT_EQ(out, c.text);
  }
}

TEST(DebugText, FreeFormValues) {
  Typed t;
  t.extra = boost::json::value{{"b", {1, -2, 0.5, true, nullptr}}, {"a", "s"}};
  const std::string text = debug_text(t);
  EXPECT_NE(text.find(R"(extra: Some(Object {"a": String("s"), "b": Array [Number(1), Number(-2), Number(0.5), Bool(true), Null]}))"),
            std::string::npos)
      << text;
}

}  // namespace
