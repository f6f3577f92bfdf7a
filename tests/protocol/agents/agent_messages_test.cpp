// The agent requests as they go on the wire (omission rules and key order), and the
// answers as the link's reader decodes or refuses them, with the variant named in the text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../fixed_ids.hpp"
#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol {
namespace agent_messages_test {
namespace {

using namespace fixed_ids;

std::string text_of(ClientMessage m) {
  auto text = encode_client_message(m);
  EXPECT_TRUE(text.has_value());
  return text.has_value() ? *text : std::string{};
}

TEST(AgentRequests, OmitOnlyTheUserAndTheTargets) {
  const AgentDocScope user = AgentDocScopeUser{};
  const std::vector<std::pair<ClientMessage, std::string>> cases = {
      {client::ListAgentDocs{}, R"({"type":"list_agent_docs"})"},
      {client::DiscoverAgentDocs{user, std::nullopt, std::nullopt},
       R"({"type":"discover_agent_docs","scope":{"kind":"user"},"node_id":null})"},
      {client::GetAgentDocStatus{kIdA, kIdA, std::string("")},
       s(R"({"type":"get_agent_doc_status","doc_id":")", kA, R"(","node_id":")", kA, R"(","user":""})")},
      {client::ApplyAgentDoc{kIdA, std::nullopt, std::nullopt, std::nullopt, false},
       s(R"({"type":"apply_agent_doc","doc_id":")", kA, R"(","node_id":null,"overwrite":false})")},
      {client::ApplyAgentDoc{kIdA, std::vector<std::string>{}, std::nullopt, std::string("u"), true},
       s(R"({"type":"apply_agent_doc","doc_id":")", kA, R"(","targets":[],"node_id":null,"user":"u","overwrite":true})")},
      {client::ApplyAgentAssets{{}, std::nullopt, std::nullopt, false},
       R"({"type":"apply_agent_assets","ids":[],"node_id":null,"overwrite":false})"},
      {client::GetAgentAssetStatus{AgentDocScopeProject{kIdA}, std::nullopt, std::string("root")},
       s(R"({"type":"get_agent_asset_status","scope":{"kind":"project","project_id":")", kA,
         R"("},"node_id":null,"user":"root"})")},
      {client::ListAgentUsers{std::nullopt}, R"({"type":"list_agent_users","node_id":null})"},
      {client::ListAgentProviders{}, R"({"type":"list_agent_providers"})"},
      {client::GetAgentVars{}, R"({"type":"get_agent_vars"})"},
      {client::PruneAgentFiles{user, std::nullopt, std::nullopt, true},
       R"({"type":"prune_agent_files","scope":{"kind":"user"},"node_id":null,"apply":true})"},
  };
  for (const auto& [msg, want] : cases) EXPECT_EQ(text_of(msg), want);
}

struct Refused {
  std::string frame;
  std::string error;
};

TEST(AgentAnswers, RefusalsNameTheVariant) {
  const std::string ctx = R"({"node":"n","os":"linux","arch":"a","user":"u","home":"/h","shell":"sh"})";
  const std::vector<Refused> cases = {
      {R"(["agent_docs"])", "invalid length 0, expected struct variant ServerMessage::AgentDocs with 1 element"},
      {R"(["agent_docs",[],[]])", "invalid length 2, expected 1 element in sequence"},
      {R"(["agent_asset_error"])", "invalid length 0, expected struct variant ServerMessage::AgentAssetError with 1 element"},
      {R"(["agent_users","n"])", "invalid length 1, expected struct variant ServerMessage::AgentUsers with 2 elements"},
      {R"(["agent_pruned","n","u",{"kind":"user"},true])",
       "invalid length 4, expected struct variant ServerMessage::AgentPruned with 5 elements"},
      {s(R"(["agent_asset_status","n","u",{"kind":"user"},false,)", ctx, "]"),
       "invalid length 5, expected struct variant ServerMessage::AgentAssetStatus with 6 elements"},
      {s(R"(["agent_doc_applied","n","u",")", kA, R"("])"),
       "invalid length 3, expected struct variant ServerMessage::AgentDocApplied with 4 elements"},
      {R"({"type":"agent_pruned","node_id":"n","scope":{"kind":"user"},"applied":true})", "missing field `user`"},
      {R"({"type":"agent_users"})", "missing field `node_id`"},
      {R"({"type":"agent_vars","vars":{"updated_at":"2026-01-02T03:04:05Z"},"vars":{}})", "duplicate field `vars`"},
      {s(R"({"type":"agent_doc_status","node_id":"n","user":"u","doc_id":")", kA, R"(","preview":null,"context":)", ctx,
         R"(,"targets":[]})"),
       "invalid type: null, expected a boolean"},
      {R"({"type":"agent_assets_discovered","node_id":"n","user":"u","scope":{"kind":7},"assets":[]})",
       "invalid value: integer `7`, expected variant index 0 <= i < 2"},
  };
  for (const auto& c : cases) {
    auto r = decode_server_message(c.frame);
    ASSERT_FALSE(r.has_value()) << c.frame;
    EXPECT_EQ(r.error().text, c.error) << c.frame;
  }
}

TEST(AgentAnswers, PreviewIsFalseOnlyWhenLeftOut) {
  const std::string ctx = R"({"node":"n","os":"linux","arch":"a","user":"u","home":"/h","shell":"sh"})";
  auto r = decode_server_message(
      s(R"({"type":"agent_asset_status","node_id":"n","user":"u","scope":[1,")", kA, R"("],"context":)", ctx, R"(,"items":[]})"));
  ASSERT_TRUE(r.has_value()) << r.error().what();
  const auto* m = get_if<server::AgentAssetStatus>(*r);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->preview);
  EXPECT_TRUE(std::holds_alternative<AgentDocScopeProject>(m->scope));
}

}  // namespace
}  // namespace agent_messages_test
}  // namespace marnox::protocol
