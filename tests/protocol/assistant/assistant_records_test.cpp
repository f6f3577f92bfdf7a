// The assistant records: view contexts and action outcomes as the page hands them over in
// command arguments, the actions as they are written, and the MCP server list and the
// OpenRouter key state as a node sends them.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "../record_cases.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/assistant.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace {

using record_cases::check_cases;
using record_cases::check_messages;
using record_cases::RecordCase;

constexpr bool kArgument = true;

const std::string kApp = R"({"version":"1.2.3","platform":"linux","form_factor":"desktop","connected_node":null})";

TEST(ViewContext, ReadsAsACommandArgument) {
  check_cases<ViewEntity>({
      {R"({"label":"L","id":"7","kind":"task","x":[1]})", R"({"kind":"task","id":"7","label":"L"})"},
      {R"(["task","7","L"])", R"({"kind":"task","id":"7","label":"L"})"},
      {"{}", "!missing field `kind`"},
      {R"({"kind":"task","id":"7"})", "!missing field `label`"},
      {R"({"kind":"task","kind":"t","id":"7","label":"L"})", "!duplicate field `kind`"},
      {R"({"kind":"task","id":7,"label":"L"})", "!invalid type: integer `7`, expected a string"},
      {R"(["task","7"])", "!invalid length 2, expected struct ViewEntity with 3 elements"},
      {R"(["task","7","L","x"])", "!invalid length 4, expected fewer elements in array"},
      {R"("task")", "!invalid type: string \"task\", expected struct ViewEntity"},
  }, kArgument);
  check_cases<AppContext>({
      {R"({"version":"1.2.3","platform":"linux","form_factor":"desktop"})", kApp},
      {R"({"version":"v","platform":"p","form_factor":"f","connected_node":"n1"})",
       R"({"version":"v","platform":"p","form_factor":"f","connected_node":"n1"})"},
      {R"(["1.2.3","linux","desktop"])", kApp},
      {R"(["v","p","f","n"])", R"({"version":"v","platform":"p","form_factor":"f","connected_node":"n"})"},
      {R"(["v","p"])", "!invalid length 2, expected struct AppContext with 4 elements"},
      {R"(["v","p","f",null,1])", "!invalid length 5, expected fewer elements in array"},
      {"{}", "!missing field `version`"},
      {R"({"version":"v","form_factor":"f"})", "!missing field `platform`"},
      {R"({"version":"v","platform":"p","form_factor":"f","connected_node":5})",
       "!invalid type: integer `5`, expected a string"},
      {"null", "!invalid type: null, expected struct AppContext"},
  }, kArgument);
  check_cases<ViewContext>({
      // Only route, title and app: the lists and the details are written out empty.
      {"{\"app\":" + kApp + R"(,"title":"T","route":"/tasks"})",
       R"({"route":"/tasks","title":"T","entities":[],"details":"","commands":[],"app":)" + kApp + "}"},
      {R"({"route":"/r","title":"","entities":[{"kind":"k","id":"i","label":"l"},["a","b","c"]],"details":"d",)"
       R"("commands":["x","y"],"app":["v","p","f","n"],"more":{}})",
       R"({"route":"/r","title":"","entities":[{"kind":"k","id":"i","label":"l"},{"kind":"a","id":"b","label":"c"}],)"
       R"("details":"d","commands":["x","y"],"app":{"version":"v","platform":"p","form_factor":"f","connected_node":"n"}})"},
      {R"(["/r","T",[],"",[],["v","p","f"]])",
       R"({"route":"/r","title":"T","entities":[],"details":"","commands":[],"app":{"version":"v","platform":"p","form_factor":"f","connected_node":null}})"},
      {R"(["/r","T",[],"",[]])", "!invalid length 5, expected struct ViewContext with 6 elements"},
      // The defaults fill in up to `app`, whose place the length names.
      {R"(["/r","T"])", "!invalid length 5, expected struct ViewContext with 6 elements"},
      {R"(["/r"])", "!invalid length 1, expected struct ViewContext with 6 elements"},
      {R"(["/r","T",[],"",[],["v","p","f"],1])", "!invalid length 7, expected fewer elements in array"},
      {"{}", "!missing field `route`"},
      {R"({"route":"/r","title":"T"})", "!missing field `app`"},
      // Absence gives the defaults; null does not.
      {"{\"route\":\"/r\",\"title\":\"T\",\"entities\":null,\"app\":" + kApp + "}",
       "!invalid type: null, expected a sequence"},
      {"{\"route\":\"/r\",\"title\":\"T\",\"details\":null,\"app\":" + kApp + "}",
       "!invalid type: null, expected a string"},
      {"{\"route\":\"/r\",\"title\":\"T\",\"commands\":null,\"app\":" + kApp + "}",
       "!invalid type: null, expected a sequence"},
      {"{\"route\":null,\"title\":\"T\",\"app\":" + kApp + "}", "!invalid type: null, expected a string"},
      {"{\"route\":\"/r\",\"route\":\"/s\",\"title\":\"T\",\"app\":" + kApp + "}", "!duplicate field `route`"},
      // A fault inside a nested record fails the whole context.
      {"{\"route\":\"/r\",\"title\":\"T\",\"entities\":[{\"kind\":\"k\",\"id\":\"i\"}],\"app\":" + kApp + "}",
       "!missing field `label`"},
      {R"({"route":"/r","title":"T","app":{"version":"v","form_factor":"f"}})", "!missing field `platform`"},
      {"{\"route\":\"/r\",\"title\":\"T\",\"commands\":[1],\"app\":" + kApp + "}",
       "!invalid type: integer `1`, expected a string"},
      {"[]", "!invalid length 0, expected struct ViewContext with 6 elements"},
      {"true", "!invalid type: boolean `true`, expected struct ViewContext"},
  }, kArgument);
}

TEST(AssistantActionOutcome, ReadsAsACommandArgument) {
  check_cases<AssistantActionOutcome>({
      {R"({"status":"applied"})", R"({"status":"applied","detail":null})"},
      {R"({"detail":"no such task","status":"failed","extra":1})", R"({"status":"failed","detail":"no such task"})"},
      {R"({"status":"declined","detail":null})", R"({"status":"declined","detail":null})"},
      {R"({"status":{"failed":null}})", R"({"status":"failed","detail":null})"},
      {R"(["applied"])", R"({"status":"applied","detail":null})"},
      {R"(["failed","why"])", R"({"status":"failed","detail":"why"})"},
      {R"([])", "!invalid length 0, expected struct AssistantActionOutcome with 2 elements"},
      {R"(["failed","why",1])", "!invalid length 3, expected fewer elements in array"},
      {R"({"detail":"d"})", "!missing field `status`"},
      {"{}", "!missing field `status`"},
      {R"({"status":"applied","status":"failed"})", "!duplicate field `status`"},
      {R"({"status":"Applied"})", "!unknown variant `Applied`, expected one of `applied`, `declined`, `failed`"},
      {R"({"status":"done"})", "!unknown variant `done`, expected one of `applied`, `declined`, `failed`"},
      {R"({"status":{}})", "!invalid value: map, expected map with a single key"},
      {R"({"status":{"applied":null,"failed":null}})", "!invalid value: map, expected map with a single key"},
      {R"({"status":null})", "!invalid type: null, expected string or map"},
      {R"({"status":1})", "!invalid type: integer `1`, expected string or map"},
      {R"({"status":"applied","detail":7})", "!invalid type: integer `7`, expected a string"},
      {R"("applied")", "!invalid type: string \"applied\", expected struct AssistantActionOutcome"},
  }, kArgument);
}

// A command argument names a status with null beside it; a node may also send an empty object.
TEST(AssistantActionOutcome, TheEmptyObjectFormIsANodeForm) {
  const std::string in = R"({"status":{"declined":{}}})";
  EXPECT_TRUE(from_json<AssistantActionOutcome>(in).has_value());
  ArgumentReadingScope scope;
  auto r = from_json<AssistantActionOutcome>(in);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "invalid type: map, expected unit");
}

TEST(AssistantAction, EachVariantWritesTheTagFirstAndEveryKey) {
  const Uuid id = Uuid::parse(marnox::testsupport::node_ids::kA).value();
  const std::string u = "\"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab\"";
  struct Case {
    AssistantAction action;
    std::string text;
  };
  AssistantActionUpdateTask pause_only{id};
  pause_only.pause = TaskPauseChange{TaskPauseChangePause{UtcTime::from_unix_seconds(1767348000)}};
  AssistantActionUpdateTask everything{id,
                                       std::string("n"),
                                       TaskExecutor{TaskExecutorShell{"make"}},
                                       std::string("/w"),
                                       TaskSchedule{TaskScheduleInterval{60}},
                                       18446744073709551615ull,
                                       4294967295u,
                                       0,
                                       true,
                                       false,
                                       TaskPauseChange{TaskPauseChangeResume{}}};
  const std::vector<Case> cases = {
      {AssistantActionOpenView{"/tasks"}, R"({"type":"open_view","route":"/tasks"})"},
      {AssistantActionCreateTask{"n", TaskExecutorShell{"ls -l"}, "/w", TaskScheduleCron{"0 * * * *"}, std::nullopt, true},
       R"({"type":"create_task","name":"n","executor":{"kind":"shell","command_line":"ls -l"},"working_dir":"/w",)"
       R"("schedule":{"type":"cron","expression":"0 * * * *"},"project_id":null,"notify_on_failure":true})"},
      {AssistantActionUpdateReports{{id}, true, std::nullopt, false, {"a"}, {}},
       "{\"type\":\"update_reports\",\"report_ids\":[" + u +
           R"(],"read":true,"pinned":null,"archived":false,"add_tags":["a"],"remove_tags":[]})"},
      {AssistantActionSetNodeDefaults{id, std::nullopt, std::string("/bin/zsh")},
       "{\"type\":\"set_node_defaults\",\"node_id\":" + u + R"(,"default_session_user":null,"default_pty_shell":"/bin/zsh"})"},
      // Nothing but the pause: the id, nine nulls and the pause, eleven keys after the tag.
      {pause_only, "{\"type\":\"update_task\",\"task_id\":" + u +
                       R"(,"name":null,"executor":null,"working_dir":null,"schedule":null,"timeout_seconds":null,)"
                       R"("max_retries":null,"retry_delay_seconds":null,"notify_on_success":null,"notify_on_failure":null,)"
                       R"("pause":{"type":"pause","until":"2026-01-02T10:00:00Z"}})"},
      {AssistantActionUpdateTask{id}, "{\"type\":\"update_task\",\"task_id\":" + u +
                                          R"(,"name":null,"executor":null,"working_dir":null,"schedule":null,"timeout_seconds":null,)"
                                          R"("max_retries":null,"retry_delay_seconds":null,"notify_on_success":null,"notify_on_failure":null,)"
                                          R"("pause":null})"},
      {everything, "{\"type\":\"update_task\",\"task_id\":" + u +
                       R"(,"name":"n","executor":{"kind":"shell","command_line":"make"},"working_dir":"/w",)"
                       R"("schedule":{"type":"interval","seconds":60},"timeout_seconds":18446744073709551615,)"
                       R"("max_retries":4294967295,"retry_delay_seconds":0,"notify_on_success":true,"notify_on_failure":false,)"
                       R"("pause":{"type":"resume"}})"},
      {AssistantActionRunTask{id}, "{\"type\":\"run_task\",\"task_id\":" + u + "}"},
      {AssistantActionDeleteTask{id}, "{\"type\":\"delete_task\",\"task_id\":" + u + "}"},
      {AssistantActionStartSession{}, R"({"type":"start_session","project_id":null,"node_id":null,"working_dir":null,"name":null})"},
      {AssistantActionStartChat{id, std::nullopt, std::string("/w"), AgentProvider::OpenRouter, std::nullopt, std::string("hi")},
       "{\"type\":\"start_chat\",\"project_id\":" + u +
           R"(,"node_id":null,"working_dir":"/w","provider":"openrouter","title":null,"prompt":"hi"})"},
      {AssistantActionSubmitFeedback{FeedbackKind::Question, "t", "b", true},
       R"({"type":"submit_feedback","kind":"question","title":"t","body":"b","include_diagnostics":true})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(c.action), c.text);
    // The value form holds the same members, the tag among them.
    EXPECT_EQ(to_json_value(c.action), boost::json::parse(c.text)) << c.text;
  }
}

TEST(McpServerInfo, ReadsAsANodeSendsIt) {
  check_cases<McpServerInfo>({
      {R"({"detail":"npx x","transport":"stdio","scope":"user","name":"fs","extra":[]})",
       R"({"name":"fs","scope":"user","transport":"stdio","detail":"npx x"})"},
      {R"({"name":"a","scope":{"project":null},"transport":"http","detail":""})",
       R"({"name":"a","scope":"project","transport":"http","detail":""})"},
      {R"({"name":"a","scope":{"workspace":{}},"transport":"t","detail":"d"})",
       R"({"name":"a","scope":"workspace","transport":"t","detail":"d"})"},
      {R"(["a","user","t","d"])", R"({"name":"a","scope":"user","transport":"t","detail":"d"})"},
      {R"(["a","user","t"])", "!invalid length 3, expected struct McpServerInfo with 4 elements"},
      {R"(["a","user","t","d",null])", "!invalid length 5, expected 4 elements in sequence"},
      {R"({"name":"a","scope":"user","transport":"t"})", "!missing field `detail`"},
      {R"({"scope":"user","transport":"t","detail":"d"})", "!missing field `name`"},
      {R"({"name":"a","name":"b","scope":"user","transport":"t","detail":"d"})", "!duplicate field `name`"},
      {R"({"name":"a","scope":"User","transport":"t","detail":"d"})",
       "!unknown variant `User`, expected one of `user`, `project`, `workspace`"},
      {R"({"name":"a","scope":"global","transport":"t","detail":"d"})",
       "!unknown variant `global`, expected one of `user`, `project`, `workspace`"},
      {R"({"name":"a","scope":{},"transport":"t","detail":"d"})", "!invalid value: map, expected map with a single key"},
      {R"({"name":"a","scope":0,"transport":"t","detail":"d"})", "!invalid type: integer `0`, expected string or map"},
      {R"({"name":"a","scope":"user","transport":null,"detail":"d"})", "!invalid type: null, expected a string"},
      {R"("fs")", "!invalid type: string \"fs\", expected struct McpServerInfo"},
  });
}

TEST(OpenRouterSettings, ReadsAsANodeSendsIt) {
  check_cases<OpenRouterSettings>({
      {R"({"api_key_set":true,"api_key_source":"environment"})", R"({"api_key_set":true,"api_key_source":"environment"})"},
      {R"({"api_key_set":false})", R"({"api_key_set":false,"api_key_source":null})"},
      {R"({"api_key_source":null,"api_key_set":false,"api_key":"sk-leak"})", R"({"api_key_set":false,"api_key_source":null})"},
      {R"({"api_key_set":true,"api_key_source":{"config":null}})", R"({"api_key_set":true,"api_key_source":"config"})"},
      {R"([true,"config"])", R"({"api_key_set":true,"api_key_source":"config"})"},
      {R"([true])", R"({"api_key_set":true,"api_key_source":null})"},
      {R"([])", "!invalid length 0, expected struct OpenRouterSettings with 2 elements"},
      {R"([true,null,1])", "!invalid length 3, expected 2 elements in sequence"},
      {R"({"api_key_source":"config"})", "!missing field `api_key_set`"},
      {R"({"api_key_set":true,"api_key_set":false})", "!duplicate field `api_key_set`"},
      {R"({"api_key_set":null})", "!invalid type: null, expected a boolean"},
      {R"({"api_key_set":"true"})", "!invalid type: string \"true\", expected a boolean"},
      {R"({"api_key_set":true,"api_key_source":"env"})", "!unknown variant `env`, expected `config` or `environment`"},
      {R"({"api_key_set":true,"api_key_source":{"config":null,"environment":null}})",
       "!invalid value: map, expected map with a single key"},
      {"1", "!invalid type: integer `1`, expected struct OpenRouterSettings"},
  });
}

TEST(AssistantRecords, DiagnosticTextNamesTheRecordAndMasksTheKey) {
  EXPECT_EQ(debug_text(McpServerScope::Workspace), "Workspace");
  EXPECT_EQ(debug_text(OpenRouterApiKeySource::Environment), "Environment");
  const std::string server = debug_text(McpServerInfo{"fs", McpServerScope::User, "stdio", "d"});
  EXPECT_TRUE(server.starts_with("McpServerInfo")) << server;
  EXPECT_NE(server.find("User"), std::string::npos) << server;
  const std::string settings = debug_text(OpenRouterSettings{true, OpenRouterApiKeySource::Config});
  EXPECT_TRUE(settings.starts_with("OpenRouterSettings")) << settings;
  EXPECT_NE(settings.find("api_key_source"), std::string::npos) << settings;

  const std::string key = "sk-or-v1-0123456789abcdef";
  const std::string text = debug_text(client::SetOpenRouterSettings{key});
  EXPECT_EQ(text.find(key), std::string::npos) << text;
  EXPECT_NE(text.find("api_key"), std::string::npos) << text;
}

// The three answers: one required key each, the whole message failing with any server in it.
TEST(AssistantAnswers, ReadWithTheirShapes) {
  const std::string fs = R"({"name":"fs","scope":"user","transport":"stdio","detail":"d"})";
  check_messages({
      {R"({"type":"mcp_server_list","servers":[]})", R"({"type":"mcp_server_list","servers":[]})"},
      {"{\"servers\":[" + fs + R"(,["b","workspace","http","x"]],"type":"mcp_server_list","node":"n"})",
       "{\"type\":\"mcp_server_list\",\"servers\":[" + fs +
           R"(,{"name":"b","scope":"workspace","transport":"http","detail":"x"}]})"},
      {R"(["mcp_server_list",[]])", R"({"type":"mcp_server_list","servers":[]})"},
      {R"(["mcp_server_list"])", "!invalid length 0, expected struct variant ServerMessage::McpServerList with 1 element"},
      {R"(["mcp_server_list",[],[]])", "!invalid length 2, expected 1 element in sequence"},
      {R"({"type":"mcp_server_list"})", "!missing field `servers`"},
      {R"({"type":"mcp_server_list","servers":null})", "!invalid type: null, expected a sequence"},
      {R"({"type":"mcp_server_list","servers":[],"servers":[]})", "!duplicate field `servers`"},
      {"{\"type\":\"mcp_server_list\",\"servers\":[" + fs + R"(,{"name":"g","scope":"global","transport":"t","detail":"d"}]})",
       "!unknown variant `global`, expected one of `user`, `project`, `workspace`"},
      {R"({"type":"mcp_server_list","servers":[{"name":"g","scope":"user","transport":"t"}]})", "!missing field `detail`"},
      {R"({"type":"open_router_settings","settings":{"api_key_set":true}})",
       R"({"type":"open_router_settings","settings":{"api_key_set":true,"api_key_source":null}})"},
      {R"(["open_router_settings",[false,"environment"]])",
       R"({"type":"open_router_settings","settings":{"api_key_set":false,"api_key_source":"environment"}})"},
      {R"({"type":"open_router_settings"})", "!missing field `settings`"},
      {R"({"type":"open_router_settings","settings":{"api_key_source":"config"}})", "!missing field `api_key_set`"},
      {R"({"type":"open_router_settings","settings":null})", "!invalid type: null, expected struct OpenRouterSettings"},
      {R"(["open_router_settings"])",
       "!invalid length 0, expected struct variant ServerMessage::OpenRouterSettings with 1 element"},
      {R"({"type":"open_router_settings_error","message":"bad key","key":"sk"})",
       R"({"type":"open_router_settings_error","message":"bad key"})"},
      {R"({"type":"open_router_settings_error"})", "!missing field `message`"},
      {R"({"type":"open_router_settings_error","message":null})", "!invalid type: null, expected a string"},
      {R"({"type":"assistant_action_proposed","summary":"s","action_id":"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB",)"
       R"("chat_id":"6f1c2d3e4a5b4c6d8e7f0123456789ab"})",
       R"({"type":"assistant_action_proposed","chat_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab",)"
       R"("action_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"})"},
      {R"(["assistant_action_proposed","6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"])",
       "!invalid length 1, expected struct variant ServerMessage::AssistantActionProposed with 2 elements"},
      {R"({"type":"assistant_action_proposed","chat_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"})",
       "!missing field `action_id`"},
      {R"({"type":"assistant_action_proposed","chat_id":"x","action_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"})",
       "!UUID parsing failed: "},
  });
}

}  // namespace
}  // namespace marnox::protocol
