// The cluster messages on the node link: the exact texts the client sends, the messages it
// reads (and the faults that make one unreadable as a whole), and the payloads of their
// standard events.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <utility>
#include <vector>

#include "../fixed_ids.hpp"
#include "../message_cases.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol {
namespace cluster_messages_test {
namespace {

using namespace fixed_ids;
using message_cases::client_text;

std::string payload(const std::string& text) {
  auto m = decode_server_message(text);
  EXPECT_TRUE(m.has_value()) << text << " -> " << (m ? "" : m.error().what());
  std::string out;
  if (m) write_event_payload(*m, out);
  return out;
}

TEST(ClusterClientMessages, ExactTexts) {
  client::AdoptNode adopt;
  adopt.remote_ip = "10.0.0.9";
  adopt.remote_port = 9178;
  adopt.credential = AdoptPairingCode{"ABCD"};
  client::UpdateNodeCommands commands{kIdA, {NodeCommand{"b", "make", {}, true}}};
  client::InitCluster init;
  init.cluster_token = "ct";
  init.peer_nodes.push_back(PeerEntry{});
  struct Case {
    std::string got, want;
  };
  const std::vector<Case> cases = {
      {client_text(client::SetPairingSecret{PairingClear{}}), R"({"type":"set_pairing_secret","request":{"mode":"clear"}})"},
      {client_text(client::SetPairingSecret{PairingGenerate{std::nullopt, true}}),
       R"({"type":"set_pairing_secret","request":{"mode":"generate","expires_in_secs":null,"single_use":true}})"},
      {client_text(adopt),
       R"({"type":"adopt_node","remote_ip":"10.0.0.9","remote_port":9178,"credential":{"kind":"pairing_code","code":"ABCD"},)"
       R"("expected_identity":null,"our_advertise_address":null,"display_name":null})"},
      {client_text(commands), std::string(R"({"type":"update_node_commands","node_id":")") + kA +
                                  R"(","commands":[{"name":"b","program":"make","args":[],"enabled":true}]})"},
      {client_text(client::SetClusterPreferences{}),
       R"({"type":"set_cluster_preferences","preferences":{"values":{},"updated_at":0}})"},
      {client_text(client::UpdateClusterConfig{}),
       R"({"type":"update_cluster_config","peers":null,"advertise_addresses":null,"default_pty_shell":null,)"
       R"("default_session_user":null,"keyboard_shortcuts":null,"tunnel_enabled":null})"},
      {client_text(init),
       R"({"type":"init_cluster","cluster_token":"ct","peer_nodes":[{"node_id":null,"name":null,"addresses":[],)"
       R"("identity":null,"identity_updated_at":null}],"advertise_address":null,"peer_port":null,"display_name":null,)"
       R"("restart":false})"},
      {client_text(client::ClusterStatus{}), R"({"type":"cluster_status"})"},
      {client_text(client::GetClusterPreferences{}), R"({"type":"get_cluster_preferences"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ClusterServerMessages, UnreadableMessagesFailWhole) {
  const std::string peer = std::string(R"({"id":")") + kA + R"(","role":"leader","address":"a","peer_address":"b"})";
  const std::string cluster = std::string(R"({"node_id":")") + kA + R"(","peers":[)" + peer + "]}";
  struct Case {
    std::string text;
    std::string error;  // empty: decodes
  };
  const std::vector<Case> cases = {
      {R"({"type":"cluster_action_ack","action":"x","ok":true})", "missing field `message`"},
      {R"({"type":"cluster_action_ack","action":"x","ok":"yes","message":"m"})", "invalid type: "},
      {R"({"type":"cluster_action_ack","action":"x","ok":true,"ok":false,"message":"m"})", "duplicate field `ok`"},
      {R"({"type":"cluster_action_ack","action":"x","ok":true,"message":"m","extra":1})", ""},
      {R"({"type":"cluster_status"})", "missing field `cluster`"},
      {R"({"type":"cluster_status","cluster":)" + cluster + "}", ""},
      {R"({"type":"cluster_status","cluster":{"node_id":")" + std::string(kA) + R"(","peers":[{"id":")" + kA +
           R"(","role":"follower","address":"a","peer_address":"b"}]}})",
       "unknown variant `follower`, expected `leader`"},
      {R"({"type":"cluster_config","node_id":"n","peer_port":9179,"peers":[],"pairing":{"state":"none"}})",
       "missing field `identity`"},
      {R"({"type":"cluster_config","node_id":"n","peer_port":70000,"peers":[],"pairing":{"state":"none"},"identity":"i"})",
       "invalid value: "},
      {R"({"type":"pairing_secret_set","code":"c"})", "missing field `status`"},
      {R"({"type":"pairing_secret_set","status":{"state":"gone"}})", "unknown variant `gone`, "},
      {R"({"type":"discovered_nodes","nodes":[{"hostname":"h"}]})", "missing field `address`"},
      {R"({"type":"discovered_nodes","nodes":[],"message":"none found"})", ""},
      {R"({"type":"leader_changed"})", "missing field `term`"},
      {R"({"type":"leader_changed","term":3})", ""},
      {std::string(R"({"type":"node_metrics_history","node_id":")") + kA + R"(","samples":[]})", ""},
      {R"({"type":"local_addresses"})", "missing field `addresses`"},
      {R"({"type":"cluster_preferences","preferences":{"values":null}})", "invalid type: null, expected a map"},
  };
  for (const auto& c : cases) {
    auto m = decode_server_message(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(m.has_value()) << c.text << " -> " << (m ? "" : m.error().what());
      continue;
    }
    ASSERT_FALSE(m.has_value()) << c.text;
    if (c.error.ends_with(": ") || c.error.ends_with(", "))
      EXPECT_TRUE(m.error().text.starts_with(c.error)) << c.text << " -> " << m.error().text;
    else
      EXPECT_EQ(m.error().text, c.error) << c.text;
  }
}

TEST(ClusterServerMessages, EventPayloads) {
  // cluster_config: all fourteen fields, the defaults of a sparse message filled in.
  EXPECT_EQ(payload(R"({"type":"cluster_config","identity":"i","pairing":{"state":"weak"},"peers":[],"peer_port":9179,)"
                    R"("node_id":"n","unknown":true})"),
            R"({"advertise_addresses":[],"cluster_token":null,"commands":[],"default_pty_shell":null,)"
            R"("default_session_user":null,"identity":"i","keyboard_shortcuts":{},"node_id":"n",)"
            R"("pairing":{"created_at":null,"expires_at":null,"kind":null,"locked_until":null,"single_use":false,"state":"weak"},)"
            R"("peer_port":9179,"peers":[],"tunnel_enabled":false,"tunnel_endpoint_id":null,"tunnel_relay_url":null})");
  // cluster_status: the record under `cluster`, keys sorted at every level, floats widened.
  const std::string status = payload(
      std::string(R"({"type":"cluster_status","cluster":{"node_id":")") + kA +
      R"(","peers":[],"metrics":{"current":{"at":"2026-01-02T03:04:05Z","cpu_pct":33.3,"mem_used":1,"mem_total":2,)"
      R"("swap_used":0,"swap_total":0,"net_rx_bps":1,"net_tx_bps":2,"disk_used":3,"disk_total":4,"logical_cpu_count":8},)"
      R"("avg_cpu_pct":1,"avg_mem_pct":2,"avg_swap_pct":3,"avg_net_rx_bps":4,"avg_net_tx_bps":5,"sample_count":6}}})");
  auto v = boost::json::parse(status);
  ASSERT_TRUE(v.as_object().contains("cluster"));
  EXPECT_EQ(v.as_object().size(), 1u);
  const auto& cluster = v.at("cluster").as_object();
  EXPECT_EQ(cluster.size(), 22u);
  EXPECT_EQ(cluster.begin()->key(), "addresses");
  EXPECT_EQ(cluster.at("metrics").at("current").at("cpu_pct").as_double(), static_cast<double>(33.3f));
  // daemon_restart_ack keeps a node id that is no UUID as it came.
  EXPECT_EQ(payload(R"({"type":"daemon_restart_ack","node_id":"not-a-uuid","ok":true,"message":"m"})"),
            R"({"message":"m","node_id":"not-a-uuid","ok":true})");
}

}  // namespace
}  // namespace cluster_messages_test
}  // namespace marnox::protocol
