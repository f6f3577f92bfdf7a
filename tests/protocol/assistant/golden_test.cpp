// Every assistant, MCP and OpenRouter message, pinned by its exact text.
#include "marnox/protocol/assistant.hpp"

#include "../golden.hpp"

namespace marnox::protocol::golden {
namespace assistant_golden_test {
namespace {

ClientMessage resolve() {
  client::ResolveAssistantAction m;
  m.chat_id = uuid();
  m.action_id = uuid();
  m.outcome = AssistantActionOutcome{AssistantActionStatus::Declined, std::string("not now")};
  return m;
}

ClientMessage propose() {
  client::ProposeAssistantAction m;
  m.chat_id = uuid();
  m.action = AssistantActionRunTask{uuid()};
  m.summary = "run it";
  return m;
}

const ClientRow kClientRows[] = {
    {"list_mcp_servers", client::ListMcpServers{uuid(), uuid(), std::string("/w")},
     R"({"type":"list_mcp_servers","node_id":"$U","chat_id":"$U","working_dir":"/w"})"},
    {"list_mcp_servers_none", client::ListMcpServers{},
     R"({"type":"list_mcp_servers","node_id":null,"chat_id":null,"working_dir":null})"},
    {"propose_assistant_action", propose(),
     R"({"type":"propose_assistant_action","chat_id":"$U","action":{"type":"run_task","task_id":"$U"},"summary":"run it"})"},
    {"resolve_assistant_action", resolve(),
     R"({"type":"resolve_assistant_action","chat_id":"$U","action_id":"$U","outcome":{"status":"declined","detail":"not now"}})"},
    {"get_open_router_settings", client::GetOpenRouterSettings{}, R"({"type":"get_open_router_settings"})"},
    {"set_open_router_settings", client::SetOpenRouterSettings{std::string("sk")},
     R"({"type":"set_open_router_settings","api_key":"sk"})"},
    {"set_open_router_settings_none", client::SetOpenRouterSettings{},
     R"({"type":"set_open_router_settings","api_key":null})"},
};

const ServerRow kServerRows[] = {
    {"assistant_action_proposed", server::AssistantActionProposed{uuid(), uuid()},
     R"({"type":"assistant_action_proposed","chat_id":"$U","action_id":"$U"})", std::nullopt},
    {"mcp_server_list", server::McpServerList{{McpServerInfo{"fs", McpServerScope::Project, "stdio", "npx fs"}}},
     R"({"type":"mcp_server_list","servers":[{"name":"fs","scope":"project","transport":"stdio","detail":"npx fs"}]})",
     R"({"servers":[{"detail":"npx fs","name":"fs","scope":"project","transport":"stdio"}]})"},
    {"open_router_settings", server::OpenRouterSettings{{true, OpenRouterApiKeySource::Environment}},
     R"({"type":"open_router_settings","settings":{"api_key_set":true,"api_key_source":"environment"}})", std::nullopt},
    {"open_router_settings_error", server::OpenRouterSettingsError{"rejected"},
     R"({"type":"open_router_settings_error","message":"rejected"})", R"({"message":"rejected"})"},
};

using AssistantClient = ClientRows;
TEST_P(AssistantClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, AssistantClient, ::testing::ValuesIn(kClientRows), row_name_of);

using AssistantServer = ServerRows;
TEST_P(AssistantServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, AssistantServer, ::testing::ValuesIn(kServerRows), row_name_of);

}  // namespace
}  // namespace assistant_golden_test
}  // namespace marnox::protocol::golden
