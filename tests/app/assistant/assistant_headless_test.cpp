// The MCP server list and OpenRouter key commands and answers through the whole back end
// (marnox-headless) against the simulated node on loopback: each command's exact frame, the
// order of its refusals, each answer's event with its payload as the page reads it, frames
// that do not decode, the node's own answers, and the key kept out of every text.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../route_expectations.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/traced_host.hpp"

using namespace marnox::testsupport::e2e;

namespace assistant_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;

const std::set<std::string> kTags = {"list_mcp_servers", "get_open_router_settings", "set_open_router_settings"};

using Linked = ConnectedHost<&kTags>;

// ---- frames ---------------------------------------------------------------------------------

TEST(AssistantHeadless, EachCommandSendsItsExactFrame) {
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"mcp_servers_list", "{}", R"({"type":"list_mcp_servers","node_id":null,"chat_id":null,"working_dir":null})"},
      {"mcp_servers_list", R"({"workingDir":null,"nodeId":null,"chatId":null})",
       R"({"type":"list_mcp_servers","node_id":null,"chat_id":null,"working_dir":null})"},
      // Ids in any usual form go out lower-case hyphenated; the folder goes out as given.
      {"mcp_servers_list", s(R"({"chatId":"urn:uuid:)", kB, R"(","nodeId":")", kAUpper, R"(","workingDir":" ~/w/ "})"),
       s(R"({"type":"list_mcp_servers","node_id":")", kA, R"(","chat_id":")", kB, R"(","working_dir":" ~/w/ "})")},
      {"mcp_servers_list", R"({"nodeId":"{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab}","workingDir":""})",
       s(R"({"type":"list_mcp_servers","node_id":")", kA, R"(","chat_id":null,"working_dir":""})")},
      {"get_openrouter_settings", "{}", R"({"type":"get_open_router_settings"})"},
      {"get_openrouter_settings", R"({"apiKey":"ignored"})", R"({"type":"get_open_router_settings"})"},
      {"set_openrouter_settings", "{}", R"({"type":"set_open_router_settings","api_key":null})"},
      {"set_openrouter_settings", R"({"apiKey":null})", R"({"type":"set_open_router_settings","api_key":null})"},
      {"set_openrouter_settings", R"({"apiKey":""})", R"({"type":"set_open_router_settings","api_key":""})"},
      {"set_openrouter_settings", R"({"apiKey":" sk-or \"q\" "})",
       R"({"type":"set_open_router_settings","api_key":" sk-or \"q\" "})"},
  };
  Linked l;
  l.node.assistant().set_silent(true);
  l.expect_requests(cases);
}

// ---- refusals -------------------------------------------------------------------------------------


TEST(AssistantHeadless, RefusalsComeInArgumentOrderAndSendNothing) {
  const char* mcp = "mcp_servers_list";
  const std::vector<RefusalCase> cases = {
      {mcp, R"({"nodeId":""})", arg_error("nodeId", mcp, "UUID parsing failed: ")},
      {mcp, R"({"nodeId":"node-1"})", arg_error("nodeId", mcp, "UUID parsing failed: ")},
      {mcp, R"({"nodeId":"{6f1c2d3e4a5b4c6d8e7f0123456789ab}"})", arg_error("nodeId", mcp, "UUID parsing failed: ")},
      {mcp, s(R"({"nodeId":")", kA, R"(","chatId":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789a"})"),
       arg_error("chatId", mcp, "UUID parsing failed: ")},
      {mcp, R"({"chatId":5})", arg_error("chatId", mcp, "invalid type: integer `5`, expected a formatted UUID string")},
      {mcp, R"({"nodeId":{}})", arg_error("nodeId", mcp, "invalid type: map, expected a formatted UUID string")},
      {mcp, R"({"workingDir":["/w"]})", arg_error("workingDir", mcp, "invalid type: sequence, expected a string")},
      // The first bad argument in reading order names the error.
      {mcp, R"({"chatId":"x","nodeId":"","workingDir":7})", arg_error("workingDir", mcp, "invalid type: integer `7`, expected a string")},
      {mcp, R"({"chatId":"x","nodeId":""})", arg_error("nodeId", mcp, "UUID parsing failed: ")},
      {"set_openrouter_settings", R"({"apiKey":true})",
       arg_error("apiKey", "set_openrouter_settings", "invalid type: boolean, expected a string")},
      {"set_openrouter_settings", R"({"apiKey":{"key":"sk-or-v1-x"}})",
       arg_error("apiKey", "set_openrouter_settings", "invalid type: map, expected a string")},
  };
  Linked l;
  l.expect_refusals(cases);
}

TEST(AssistantHeadless, WithoutALinkEveryCommandSaysSo) {
  const std::vector<RefusalCase> cases = {
      {"mcp_servers_list", "{}", "not connected to daemon"},
      {"mcp_servers_list", s(R"({"nodeId":")", kA, R"(","chatId":")", kB, R"(","workingDir":"/w"})"), "not connected to daemon"},
      {"get_openrouter_settings", "{}", "not connected to daemon"},
      {"set_openrouter_settings", R"({"apiKey":"sk"})", "not connected to daemon"},
      {"set_openrouter_settings", "{}", "not connected to daemon"},
      // Argument errors still come first.
      {"mcp_servers_list", R"({"chatId":""})", arg_error("chatId", "mcp_servers_list", "UUID parsing failed: ")},
  };
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, cases);
}

// ---- events ---------------------------------------------------------------------------------------

TEST(AssistantHeadless, EachAnswerBecomesItsEvent) {
  const std::vector<marnox::testsupport::EventCase> cases = {
      {R"({"type":"mcp_server_list","servers":[]})", "kolm:mcp-server-list", R"({"servers":[]})"},
      // Keys beyond the record's are not passed on; the servers keep their order.
      {R"({"type":"mcp_server_list","node":"n","servers":[{"transport":"stdio","name":"z","scope":{"workspace":null},)"
       R"("detail":"d","env":{"TOKEN":"t"}},["a","user","http","x"]]})",
       "kolm:mcp-server-list",
       R"({"servers":[{"detail":"d","name":"z","scope":"workspace","transport":"stdio"},)"
       R"({"detail":"x","name":"a","scope":"user","transport":"http"}]})"},
      {R"(["mcp_server_list",[["p","project","t",""]]])", "kolm:mcp-server-list",
       R"({"servers":[{"detail":"","name":"p","scope":"project","transport":"t"}]})"},
      // The settings record itself is the payload, with a missing source as null.
      {R"({"type":"open_router_settings","settings":{"api_key_set":false}})", "kolm:openrouter-settings",
       R"({"api_key_set":false,"api_key_source":null})"},
      {R"({"type":"open_router_settings","settings":{"api_key_source":"environment","api_key_set":true,"api_key":"sk-x"}})",
       "kolm:openrouter-settings", R"({"api_key_set":true,"api_key_source":"environment"})"},
      {R"(["open_router_settings",[true,{"config":null}]])", "kolm:openrouter-settings",
       R"({"api_key_set":true,"api_key_source":"config"})"},
      {R"({"type":"open_router_settings_error","message":"  key rejected\n"})", "kolm:openrouter-settings-error",
       R"({"message":"  key rejected\n"})"},
  };
  Linked l;
  l.expect_events(cases);
  // No event under the names the tags alone would give.
  EXPECT_EQ(l.host.count_events("kolm:open-router-settings"), 0u);
  EXPECT_EQ(l.host.count_events("kolm:open-router-settings-error"), 0u);
}

// A proposal reaches the page through the chat's transcript; its note from the node raises
// nothing.
TEST(AssistantHeadless, AProposedActionRaisesNoEvent) {
  Linked l;
  const std::size_t events = l.host.events().size();
  l.node.push_text(s(R"({"type":"assistant_action_proposed","chat_id":")", kA, R"(","action_id":")", kB,
                     R"(","summary":"run the task"})"));
  l.node.push_text(R"({"type":"open_router_settings_error","message":"marker"})");
  ASSERT_TRUE(l.host.wait_event("kolm:openrouter-settings-error", 1));
  const auto all = l.host.events();
  ASSERT_EQ(all.size(), events + 1);
  EXPECT_EQ(all.back().name, "kolm:openrouter-settings-error");
}

TEST(AssistantHeadless, AFrameThatDoesNotDecodeIsDroppedAndTheNextStillArrives) {
  const std::vector<marnox::testsupport::DroppedCase> bad = {
      {R"({"type":"mcp_server_list"})", "kolm:mcp-server-list"},
      {R"({"type":"mcp_server_list","servers":null})", "kolm:mcp-server-list"},
      {R"({"type":"mcp_server_list","servers":[{"name":"a","scope":"user","transport":"t","detail":"d"},)"
       R"({"name":"g","scope":"global","transport":"t","detail":"d"}]})",
       "kolm:mcp-server-list"},
      {R"({"type":"mcp_server_list","servers":[{"name":"a","scope":"User","transport":"t","detail":"d"}]})",
       "kolm:mcp-server-list"},
      {R"({"type":"mcp_server_list","servers":[{"name":"a","scope":"user","transport":"t"}]})", "kolm:mcp-server-list"},
      {R"(["mcp_server_list",[],[]])", "kolm:mcp-server-list"},
      {R"({"type":"open_router_settings","settings":{"api_key_source":"config"}})", "kolm:openrouter-settings"},
      {R"({"type":"open_router_settings","settings":{"api_key_set":null}})", "kolm:openrouter-settings"},
      {R"({"type":"open_router_settings","settings":{"api_key_set":"true"}})", "kolm:openrouter-settings"},
      {R"({"type":"open_router_settings","settings":{"api_key_set":true,"api_key_source":"env"}})", "kolm:openrouter-settings"},
      {R"({"type":"open_router_settings"})", "kolm:openrouter-settings"},
      {R"({"type":"open_router_settings_error"})", "kolm:openrouter-settings-error"},
      {R"({"type":"open_router_settings_error","message":"a","message":"b"})", "kolm:openrouter-settings-error"},
  };
  Linked l;
  l.expect_dropped(bad, R"({"type":"open_router_settings_error","message":"after $N"})", "kolm:openrouter-settings-error",
                   R"({"message":"after $N"})");
  auto r = l.host.call("get_openrouter_settings");
  ASSERT_TRUE(r.ok) << r.error;
}

// ---- the node's own answers ---------------------------------------------------------------------------

TEST(AssistantHeadless, ServersAndTheKeyStateThroughTheNode) {
  Linked l;
  l.node.assistant().set_servers({{"fs", protocol::McpServerScope::Workspace, "stdio", "npx fs"}});
  auto r = l.host.call("mcp_servers_list", args_of(s(R"({"chatId":")", kA, R"("})")));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:mcp-server-list", 1), R"({"servers":[{"detail":"npx fs","name":"fs","scope":"workspace","transport":"stdio"}]})");

  // The same answers by position read the same.
  l.node.assistant().set_array_form(true);
  r = l.host.call("mcp_servers_list");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:mcp-server-list", 2), R"({"servers":[{"detail":"npx fs","name":"fs","scope":"workspace","transport":"stdio"}]})");
  r = l.host.call("get_openrouter_settings");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:openrouter-settings", 1), R"({"api_key_set":false,"api_key_source":null})");
  l.node.assistant().set_array_form(false);

  l.node.assistant().set_environment_key(true);
  r = l.host.call("get_openrouter_settings");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:openrouter-settings", 2), R"({"api_key_set":true,"api_key_source":"environment"})");

  // A key given is the node's to keep; what comes back is only that it has one.
  r = l.host.call("set_openrouter_settings", args_of(R"({"apiKey":"sk-or-v1-abc"})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:openrouter-settings", 3), R"({"api_key_set":true,"api_key_source":"config"})");
  EXPECT_EQ(l.node.assistant().api_key(), "sk-or-v1-abc");

  // The node refuses: the command has resolved already, the refusal comes as an event.
  l.node.assistant().set_failure("the key was rejected by the provider");
  r = l.host.call("set_openrouter_settings", args_of(R"({"apiKey":"sk-or-v1-bad"})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:openrouter-settings-error", 1), R"({"message":"the key was rejected by the provider"})");
  EXPECT_EQ(l.node.assistant().api_key(), "sk-or-v1-abc");
  l.node.assistant().set_failure(std::nullopt);

  // A node that does not answer leaves the command resolved and raises nothing.
  l.node.assistant().set_silent(true);
  const std::size_t events = l.host.events().size();
  const std::size_t handled = l.node.assistant().handled();
  r = l.host.call("get_openrouter_settings");
  ASSERT_TRUE(r.ok) << r.error;
  // The command resolves once its frame is queued; the node must have taken it in before
  // it speaks again.
  for (int i = 0; i < 1000 && l.node.assistant().handled() == handled; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(l.node.assistant().handled(), handled + 1);
  l.node.assistant().set_silent(false);
  r = l.host.call("set_openrouter_settings", args_of(R"({"apiKey":null})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:openrouter-settings", 4), R"({"api_key_set":true,"api_key_source":"environment"})");
  EXPECT_EQ(l.host.events().size(), events + 1);
  EXPECT_EQ(l.node.assistant().api_key(), std::nullopt);
}

// The key reaches the node, and no log line, event, answer or error text.
TEST(AssistantHeadless, TheKeyAppearsInNoLogEventOrError) {
  const std::string key = "sk-or-v1-5e3f9a0c7d1b2e4f6a8c0e2d4b6f8a1c";
  auto l = std::make_unique<Linked>(marnox::testsupport::traced_host());
  std::vector<std::string> texts;
  auto record = [&](const marnox::testsupport::HostAnswer& r) { texts.push_back(r.ok ? json::serialize(r.value) : r.error); };

  record(l->host.call("set_openrouter_settings", args_of(s(R"({"apiKey":")", key, R"("})"))));
  ASSERT_TRUE(l->host.wait_event("kolm:openrouter-settings", 1));
  record(l->host.call("get_openrouter_settings"));
  ASSERT_TRUE(l->host.wait_event("kolm:openrouter-settings", 2));
  l->node.assistant().set_failure("rejected");
  record(l->host.call("set_openrouter_settings", args_of(s(R"({"apiKey":")", key, R"("})"))));
  ASSERT_TRUE(l->host.wait_event("kolm:openrouter-settings-error", 1));
  // A node that echoes the key beside the record: the extra key is not passed on.
  l->node.push_text(s(R"({"type":"open_router_settings","settings":{"api_key_set":true,"api_key":")", key, R"("}})"));
  ASSERT_TRUE(l->host.wait_event("kolm:openrouter-settings", 3));
  EXPECT_EQ(l->node.assistant().api_key(), key);

  for (auto& t : marnox::testsupport::texts_after_exit(l->host)) texts.push_back(std::move(t));
  // Without a link the key goes nowhere either.
  HeadlessHost alone;
  record(alone.call("set_openrouter_settings", args_of(s(R"({"apiKey":")", key, R"("})"))));
  for (const auto& t : texts) EXPECT_EQ(t.find(key), std::string::npos) << t;
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kAssistantSpecialRoutes{
    // Raised under another name, or with another payload.
    {"open_router_settings", marnox::tables::Kind::RecordAlone, "kolm:openrouter-settings"},
    {"open_router_settings_error", marnox::tables::Kind::Rule, "kolm:openrouter-settings-error"},
    // No event, with a debug line.
    {"assistant_action_proposed", marnox::tables::Kind::Unrouted},
};
}  // namespace
}  // namespace assistant_headless_test
