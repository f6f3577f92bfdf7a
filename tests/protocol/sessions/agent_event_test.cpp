// The events of agent runs: the tag as text or position, each variant's required members
// and defaults, the array form, and the whole agent_event message failing with its event.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace {

constexpr const char* kRun = marnox::testsupport::node_ids::kA;

TEST(AgentEventRead, AcceptedForms) {
  struct Case {
    const char* json;
    AgentEvent want;
  };
  const Case cases[] = {
      {R"({"type":"init"})", AgentEventInit{}},
      {R"({"type":"init","session_id":"not-a-uuid","model":null})", AgentEventInit{"not-a-uuid", std::nullopt}},
      {R"({"type":"tool_call_started","id":"t1","name":"Read"})", AgentEventToolCallStarted{"t1", "Read", ""}},
      {R"({"name":"Edit","input_summary":"a.txt","id":"t2","type":"tool_call_started"})",
       AgentEventToolCallStarted{"t2", "Edit", "a.txt"}},
      {R"({"type":"tool_call_finished","id":"t1","ok":false})", AgentEventToolCallFinished{"t1", false}},
      {R"({"type":"text_delta","text":"hi"})", AgentEventTextDelta{"hi"}},
      {R"({"type":3,"text":"by position"})", AgentEventTextDelta{"by position"}},
      {R"({"type":"reasoning","text":"","line":"skipped"})", AgentEventReasoning{""}},
      {R"({"type":"stderr","line":"warn"})", AgentEventStderr{"warn"}},
      {R"({"type":"result","success":true})", AgentEventResult{true, "", std::nullopt}},
      {R"({"type":"result","success":false,"summary":"s","raw":null})", AgentEventResult{false, "s", std::nullopt}},
      {R"({"type":"result","success":true,"raw":{"b":1,"a":[2]}})",
       AgentEventResult{true, "", boost::json::parse(R"({"a":[2],"b":1})")}},
      {R"({"type":"result","success":true,"raw":5})", AgentEventResult{true, "", boost::json::value(5)}},
      {R"({"type":7,"message":"boom"})", AgentEventError{"boom"}},
      {R"(["error","boom"])", AgentEventError{"boom"}},
      {R"(["stderr","x"])", AgentEventStderr{"x"}},
      {R"(["result",true])", AgentEventResult{true, "", std::nullopt}},
      {R"(["init"])", AgentEventInit{}},
      {R"([0,"s","m"])", AgentEventInit{"s", "m"}},
  };
  for (const Case& c : cases) {
    auto r = from_json<AgentEvent>(c.json);
    ASSERT_TRUE(r.has_value()) << c.json << " -> " << r.error().what();
    EXPECT_TRUE(*r == c.want) << c.json << " read as " << debug_text(*r);
  }
}

TEST(AgentEventRead, RefusedForms) {
  struct Case {
    const char* json;
    const char* error;
  };
  const char* tags = "one of `init`, `tool_call_started`, `tool_call_finished`, `text_delta`, `reasoning`, `stderr`, "
                     "`result`, `error`";
  const Case cases[] = {
      {R"({"type":"text_delta"})", "missing field `text`"},
      {R"({"type":"tool_call_started","id":"t"})", "missing field `name`"},
      {R"({"type":"tool_call_started"})", "missing field `id`"},
      {R"({"type":"tool_call_finished","id":"t","ok":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"result","success":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"type":"result","success":true,"summary":null})", "invalid type: null, expected a string"},
      {R"({"type":"stderr","text":"not a line"})", "missing field `line`"},
      {R"({"type":"text_delta","text":"a","text":"b"})", "duplicate field `text`"},
      {R"({"type":"init","type":"init"})", "duplicate field `type`"},
      {R"({"text":"x"})", "missing field `type`"},
      {R"({"type":8})", "invalid value: integer `8`, expected variant index 0 <= i < 8"},
      {R"({"type":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"([])", "missing field `type`"},
      {R"(["tool_call_finished","t"])", "invalid length 1, expected struct variant AgentEvent::ToolCallFinished with 2 elements"},
      {R"(["text_delta","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"("init")", "invalid type: string \"init\", expected internally tagged enum AgentEvent"},
  };
  for (const Case& c : cases) {
    auto r = from_json<AgentEvent>(c.json);
    ASSERT_FALSE(r.has_value()) << c.json;
    EXPECT_EQ(r.error().text, c.error) << c.json;
  }
  for (const char* tag : {"Init", "init ", "tool_call", "done"}) {
    auto r = from_json<AgentEvent>(std::string(R"({"type":")") + tag + "\"}");
    ASSERT_FALSE(r.has_value()) << tag;
    EXPECT_EQ(r.error().text, std::string("unknown variant `") + tag + "`, expected " + tags);
  }
}

TEST(AgentEventWrite, TagFirstThenEveryMember) {
  struct Case {
    AgentEvent event;
    const char* text;
  };
  const Case cases[] = {
      {AgentEventInit{}, R"({"type":"init","session_id":null,"model":null})"},
      {AgentEventToolCallStarted{"t", "Read", ""}, R"({"type":"tool_call_started","id":"t","name":"Read","input_summary":""})"},
      {AgentEventResult{true, "done", boost::json::parse(R"({"z":1,"a":null})")},
       R"({"type":"result","success":true,"summary":"done","raw":{"a":null,"z":1}})"},
      {AgentEventResult{false, "", std::nullopt}, R"({"type":"result","success":false,"summary":"","raw":null})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_json(c.event), c.text);
    auto back = from_json<AgentEvent>(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_TRUE(*back == c.event) << c.text;
  }
  EXPECT_EQ(debug_text(AgentEvent{AgentEventStderr{"x"}}), "Stderr { line: \"x\" }");
}

TEST(AgentEventMessage, TheEventFailsTheMessage) {
  const std::string run = kRun;
  auto ok = decode_server_message(R"({"type":"agent_event","run_id":")" + run +
                                  R"(","event":{"type":"text_delta","text":"hi"},"extra":1})");
  ASSERT_TRUE(ok.has_value()) << ok.error().what();
  const auto& m = get<server::AgentEvent>(*ok);
  EXPECT_EQ(m.run_id.to_string(), run);
  EXPECT_TRUE(m.event == AgentEvent{AgentEventTextDelta{"hi"}});

  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type":"agent_event","run_id":")" + run + R"(","event":{"type":"Init"}})", "unknown variant `Init`, expected "},
      {R"({"type":"agent_event","run_id":")" + run + R"("})", "missing field `event`"},
      {R"({"type":"agent_event","event":{"type":"init"}})", "missing field `run_id`"},
      {R"({"type":"agent_event","run_id":"r","event":{"type":"init"}})", "UUID parsing failed: "},
      {R"(["agent_event",")" + run + R"(",{"type":"init"},3])", "invalid length 3, expected 2 elements in sequence"},
  };
  for (const Case& c : cases) {
    auto r = decode_server_message(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_TRUE(r.error().text.starts_with(c.error)) << c.text << " -> " << r.error().text;
  }
}

}  // namespace
}  // namespace marnox::protocol
