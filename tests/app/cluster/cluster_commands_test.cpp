// The cluster commands through the whole back end (marnox-headless) against the simulated
// node: the exact message each one sends, its failure texts, the waits of the pairing
// secret and of the local addresses, and the events of the node's answers.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "../route_expectations.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/ids.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using marnox::testsupport::expect_refusals;
using marnox::testsupport::HeadlessHost;
using marnox::testsupport::RefusalCase;
using marnox::testsupport::SimNode;
using marnox::testsupport::SimPairingSecretReply;
namespace json = boost::json;
using namespace std::chrono_literals;

namespace cluster_commands_test {
namespace {

const std::string kUuid = marnox::testsupport::node_ids::kA;
const std::string kIdentity(64, 'b');

HeadlessHost::Options short_waits() {
  HeadlessHost::Options o;
  o.env["MARNOX_HEADLESS_PAIRING_SECRET_WAIT_MS"] = "700";
  o.env["MARNOX_HEADLESS_LOCAL_ADDRESSES_WAIT_MS"] = "700";
  return o;
}

// A host connected to `node`, with the connect's own two requests already seen.
void connect(HeadlessHost& host, SimNode& node) {
  auto r = host.call("connect", json::object{{"addresses", json::array{json::value(node.plain_address())}},
                                             {"token", "node-token"}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(node.wait_for_type("get_cluster_config"));
}

// The last message of `type` the node received, as text.
std::string last_of(SimNode& node, const std::string& type, std::size_t count = 1) {
  EXPECT_TRUE(node.wait_for_type(type, count)) << type;
  const auto all = node.received();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->find("\"type\":\"" + type + "\"") != std::string::npos) return *it;
  return {};
}

std::size_t count_of(SimNode& node, const std::string& type) {
  std::size_t n = 0;
  for (const auto& t : node.received_types()) n += t == type;
  return n;
}

struct SendCase {
  std::string cmd;
  json::object args;
  std::string type;  // the message it sends
  std::string sent;  // its exact text
};

TEST(ClusterCommands, EachSendsItsMessageAndAnswersNull) {
  SimNode node;
  HeadlessHost host;
  connect(host, node);
  const std::vector<SendCase> cases = {
      {"trigger_sync", {}, "trigger_sync", R"({"type":"trigger_sync"})"},
      {"remove_node", {{"nodeId", "abc"}}, "remove_node", R"({"type":"remove_node","node_id":"abc"})"},
      {"rename_node", {{"nodeId", "6F1C2D3E4A5B4C6D8E7F0123456789AB"}, {"name", " Box "}}, "rename_node",
       R"({"type":"rename_node","node_id":")" + kUuid + R"(","name":" Box "})"},
      {"update_node_defaults", {{"nodeId", kUuid}, {"defaultPtyShell", ""}}, "update_node_defaults",
       R"({"type":"update_node_defaults","node_id":")" + kUuid +
           R"(","default_pty_shell":"","default_session_user":null,"default_chat_dir":null,"chat_workspaces_dir":null})"},
      {"update_node_commands",
       {{"nodeId", kUuid},
        {"commands", json::array{json::object{{"name", "b"}, {"program", "make"}, {"note", "dropped"}},
                                 json::array{"l", "ls", json::array{"-l"}, false}}}},
       "update_node_commands",
       R"({"type":"update_node_commands","node_id":")" + kUuid +
           R"(","commands":[{"name":"b","program":"make","args":[],"enabled":true},)"
           R"({"name":"l","program":"ls","args":["-l"],"enabled":false}]})"},
      {"update_cluster_config", {}, "update_cluster_config",
       R"({"type":"update_cluster_config","peers":null,"advertise_addresses":null,"default_pty_shell":null,)"
       R"("default_session_user":null,"keyboard_shortcuts":null,"tunnel_enabled":null})"},
      {"update_cluster_config", {{"peers", json::array{}}, {"tunnelEnabled", false}, {"keyboardShortcuts", {{"k", "v"}}}},
       "update_cluster_config",
       R"({"type":"update_cluster_config","peers":[],"advertise_addresses":null,"default_pty_shell":null,)"
       R"("default_session_user":null,"keyboard_shortcuts":{"k":"v"},"tunnel_enabled":false})"},
      {"save_cluster_preferences", {{"preferences", json::object{}}}, "set_cluster_preferences",
       R"({"type":"set_cluster_preferences","preferences":{"values":{},"updated_at":0}})"},
      {"trust_peer_identity", {{"nodeId", "  " + kUuid + "\n"}, {"identity", " " + kIdentity + " "}},
       "trust_peer_identity",
       R"({"type":"trust_peer_identity","node_id":")" + kUuid + R"(","identity":")" + kIdentity + R"("})"},
      {"request_node_claim", {{"account", "ann"}, {"nodeId", ""}}, "sign_node_claim",
       R"({"type":"sign_node_claim","account":"ann","node_id":null})"},
  };
  for (const auto& c : cases) {
    const std::size_t before = count_of(node, c.type);
    auto r = host.call(c.cmd, c.args);
    ASSERT_TRUE(r.ok) << c.cmd << ": " << r.error;
    EXPECT_TRUE(r.value.is_null()) << c.cmd;
    EXPECT_EQ(last_of(node, c.type, before + 1), c.sent) << c.cmd;
  }
}

TEST(ClusterCommands, BadInputFailsBeforeAnythingIsSent) {
  SimNode node;
  HeadlessHost host;
  connect(host, node);
  const std::size_t sent_before = node.received().size();
  const std::vector<RefusalCase> cases = {
      {"rename_node", {{"nodeId", "abc"}, {"name", "n"}}, "invalid length: "},
      {"rename_node", {{"nodeId", "abc"}, {"name", "n"}}, marnox::protocol::Uuid::parse("abc").error()},
      {"rename_node", {{"nodeId", "abc"}}, "invalid args `name` for command `rename_node`: "},
      {"update_node_defaults", {{"nodeId", " " + kUuid}}, marnox::protocol::Uuid::parse(" " + kUuid).error()},
      {"update_node_defaults", {{"nodeId", "abc"}, {"defaultChatDir", 1}},
       "invalid args `defaultChatDir` for command `update_node_defaults`: "},
      {"update_node_commands", {{"nodeId", "abc"}, {"commands", json::array{1}}}, marnox::protocol::Uuid::parse("abc").error()},
      {"update_node_commands",
       {{"nodeId", kUuid},
        {"commands", json::array{json::object{{"name", "a"}, {"program", "b"}}, json::object{{"name", "c"}}}}},
       "missing field `program`"},
      {"update_node_commands", {{"nodeId", kUuid}, {"commands", "x"}}, "invalid args `commands` for command `update_node_commands`: "},
      {"update_cluster_config", {{"peers", json::array{1}}}, "invalid args `peers` for command `update_cluster_config`: "},
      {"save_cluster_preferences", {{"preferences", json::object{{"values", nullptr}}}},
       "invalid args `preferences` for command `save_cluster_preferences`: invalid type: null, expected a map"},
      {"set_pairing_secret", {{"request", json::object{{"mode", "generate"}}}},
       "invalid args `request` for command `set_pairing_secret`: missing field `single_use`"},
      {"adopt_node", {{"remoteIp", "10.0.0.9"}, {"remotePort", 9178}, {"credentialKind", "Token"}, {"credential", "t"}},
       "unknown credential kind: Token"},
      {"adopt_node", {{"remoteIp", "10.0.0.9"}, {"remotePort", 9178}, {"credentialKind", "nope"}, {"credential", " \t"}},
       "enter the node's pairing code or token"},
      {"adopt_node",
       {{"remoteIp", "h"}, {"remotePort", 1}, {"credentialKind", "token"}, {"credential", "t"},
        {"expectedIdentity", std::string(64, 'B')}},
       "invalid node identity: identity must be 64 lowercase hex characters"},
      {"adopt_node",
       {{"remoteIp", "h"}, {"remotePort", 1}, {"credentialKind", "token"}, {"credential", "t"},
        {"expectedIdentity", std::string(63, 'a')}},
       "invalid node identity: identity must be 64 lowercase hex characters"},
      {"adopt_node", {{"remoteIp", "h"}, {"remotePort", 70000}, {"credentialKind", "token"}, {"credential", "t"}},
       "invalid args `remotePort` for command `adopt_node`: "},
      {"trust_peer_identity", {{"nodeId", kUuid}, {"identity", "  "}}, "enter the node identity to trust"},
      {"trust_peer_identity", {{"nodeId", "x"}, {"identity", kIdentity}}, "invalid node_id: "},
      {"request_node_claim", {{"account", "a"}, {"nodeId", " " + kUuid}}, "invalid node_id: "},
  };
  expect_refusals(host, cases);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(node.received().size(), sent_before);
}

TEST(ClusterCommands, WithoutALinkEveryCommandSaysSo) {
  HeadlessHost host(short_waits());
  const std::vector<std::pair<std::string, json::object>> cases = {
      {"cluster_status", {}},
      {"request_cluster_preferences", {}},
      {"get_local_addresses", {}},
      {"set_pairing_secret", {{"request", json::object{{"mode", "clear"}}}}},
      {"adopt_node", {{"remoteIp", "h"}, {"remotePort", 1}, {"credentialKind", "token"}, {"credential", "t"}}},
  };
  for (const auto& [cmd, args] : cases) {
    auto r = host.call(cmd, args);
    ASSERT_FALSE(r.ok) << cmd;
    EXPECT_EQ(r.error, "not connected to daemon") << cmd;
  }
}

TEST(ClusterCommands, AdoptNodeSettlesTheAdvertiseAddress) {
  SimNode node;
  HeadlessHost host(short_waits());
  connect(host, node);
  const json::object base{{"remoteIp", "10.0.0.9"}, {"remotePort", 9178}, {"credentialKind", "pairing_code"},
                          {"credential", "  ABCD-1234 \n"}, {"expectedIdentity", "   "}};
  struct Case {
    json::object extra;
    std::optional<std::vector<std::string>> addresses;  // what the node answers
    std::string advertise;                               // the JSON text sent
    bool asks;                                           // whether addresses are requested
  };
  const std::vector<Case> cases = {
      {{}, std::vector<std::string>{"10.0.0.5", "192.168.1.20"}, R"("10.0.0.5:9179")", true},
      {{{"peerPort", 7000}}, std::vector<std::string>{"10.0.0.5"}, R"("10.0.0.5:7000")", true},
      {{{"ourAdvertiseAddress", ""}}, std::vector<std::string>{}, "null", true},
      {{{"ourAdvertiseAddress", " "}, {"peerPort", 7000}}, std::nullopt, R"(" ")", false},
  };
  for (const auto& c : cases) {
    node.cluster().set_local_addresses(c.addresses);
    json::object args = base;
    for (const auto& kv : c.extra) args[kv.key()] = kv.value();
    const std::size_t asked = count_of(node, "get_local_addresses");
    const std::size_t adopted = count_of(node, "adopt_node");
    auto r = host.call("adopt_node", args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(last_of(node, "adopt_node", adopted + 1),
              R"({"type":"adopt_node","remote_ip":"10.0.0.9","remote_port":9178,)"
              R"("credential":{"kind":"pairing_code","code":"ABCD-1234"},"expected_identity":null,)"
              R"("our_advertise_address":)" +
                  c.advertise + R"(,"display_name":null})");
    EXPECT_EQ(count_of(node, "get_local_addresses"), asked + (c.asks ? 1 : 0));
  }
  // No answer to the address request: nothing is adopted.
  node.cluster().set_local_addresses(std::nullopt);
  const std::size_t adopted = count_of(node, "adopt_node");
  auto r = host.call("adopt_node", base);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "timed out waiting for local addresses");
  auto g = host.call("get_local_addresses");
  ASSERT_FALSE(g.ok);
  EXPECT_EQ(g.error, "timed out waiting for local addresses");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count_of(node, "adopt_node"), adopted);
  node.cluster().set_local_addresses(std::vector<std::string>{"fd00::1"});
  auto ok = host.call("get_local_addresses");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value, json::parse(R"(["fd00::1"])"));
}

TEST(ClusterCommands, PairingSecretReplyGoesToTheRequestAndOnlyTheStatusToWindows) {
  SimNode node;
  HeadlessHost host(short_waits());
  connect(host, node);
  auto r = host.call("set_pairing_secret",
                     json::object{{"request", json::object{{"single_use", true}, {"mode", "generate"}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(json::serialize(r.value),
            R"({"code":"ABCD-EFGH","link":"marnox://pair?code=ABCD-EFGH","status":{"state":"active","kind":"generated",)"
            R"("single_use":false,"created_at":1767323045,"expires_at":null,"locked_until":null}})");
  EXPECT_EQ(last_of(node, "set_pairing_secret"),
            R"({"type":"set_pairing_secret","request":{"mode":"generate","expires_in_secs":null,"single_use":true}})");
  ASSERT_TRUE(host.wait_event("kolm:pairing-secret-set"));
  json::value payload;
  for (const auto& e : host.events())
    if (e.name == "kolm:pairing-secret-set") payload = e.payload;
  ASSERT_TRUE(payload.is_object());
  EXPECT_EQ(payload.as_object().size(), 1u);
  EXPECT_EQ(payload.at("status").at("state"), "active");


  // No answer: the wait ends, and a late answer still reaches the windows.
  node.cluster().set_pairing_reply({SimPairingSecretReply::Mode::Silence});
  auto t = host.call("set_pairing_secret",
                     json::object{{"request", json::object{{"mode", "custom"}, {"secret", " s "}, {"single_use", false}}}});
  ASSERT_FALSE(t.ok);
  EXPECT_EQ(t.error, "timed out waiting for the node to set the pairing code");
  EXPECT_EQ(last_of(node, "set_pairing_secret", 2),
            R"({"type":"set_pairing_secret","request":{"mode":"custom","secret":" s ","expires_in_secs":null,"single_use":false}})");
  node.push_text(R"({"type":"pairing_secret_set","code":"late","status":{"state":"none"}})");
  ASSERT_TRUE(host.wait_event("kolm:pairing-secret-set", 2));
  // A node error ends the wait with its own text.
  node.cluster().set_pairing_reply({SimPairingSecretReply::Mode::Error});
  auto e = host.call("set_pairing_secret", json::object{{"request", json::object{{"mode", "clear"}}}});
  ASSERT_FALSE(e.ok);
  EXPECT_EQ(e.error, "pairing is disabled on this node");
}

TEST(ClusterCommands, ANewerPairingRequestTakesTheSlotAndTheOlderFailsAtOnce) {
  SimNode node;
  HeadlessHost host(short_waits());
  connect(host, node);
  node.cluster().set_pairing_reply({SimPairingSecretReply::Mode::Silence});
  const json::object clear{{"request", json::object{{"mode", "clear"}}}};
  const long first = host.send("set_pairing_secret", clear);
  ASSERT_TRUE(node.wait_for_type("set_pairing_secret", 1));
  const long second = host.send("set_pairing_secret", clear);
  auto a = host.wait_answer(first, 2s);
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.error, "pairing secret reply channel closed");
  ASSERT_TRUE(node.wait_for_type("set_pairing_secret", 2));
  node.push_text(R"({"type":"pairing_secret_set","status":{"state":"none"}})");
  auto b = host.wait_answer(second, 2s);
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_TRUE(b.value.at("code").is_null());
}

TEST(ClusterCommands, AnswersBecomeTheirEvents) {
  SimNode node;
  node.cluster().set_answers_status(true);
  HeadlessHost host;
  connect(host, node);
  // The connect's own requests bring the status and the configuration.
  ASSERT_TRUE(host.wait_event("kolm:cluster-status"));
  ASSERT_TRUE(host.wait_event("kolm:cluster-config"));
  auto r = host.call("save_cluster_preferences",
                     json::object{{"preferences", json::object{{"values", {{"b", 1}, {"a", 2}}}, {"updated_at", 9}}}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(node.wait_for_type("set_cluster_preferences"));
  ASSERT_TRUE(host.call("request_cluster_preferences").ok);
  ASSERT_TRUE(host.wait_event("kolm:cluster-preferences"));
  node.push_text(R"({"type":"cluster_action_ack","action":"sync","ok":true,"message":"done","extra":1})");
  node.push_text(R"({"type":"daemon_restart_ack","ok":false,"message":"m"})");
  node.push_text(R"({"type":"discovered_nodes","nodes":[]})");
  ASSERT_TRUE(host.wait_event("kolm:cluster-action-ack", 2));
  std::vector<json::value> acks;
  json::value prefs;
  for (const auto& e : host.events()) {
    if (e.name == "kolm:cluster-action-ack") acks.push_back(e.payload);
    if (e.name == "kolm:cluster-preferences") prefs = e.payload;
  }
  EXPECT_EQ(json::serialize(prefs), R"({"preferences":{"updated_at":9,"values":{"a":2,"b":1}}})");
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0], json::parse(R"({"action":"sync","message":"done","ok":true})"));
  EXPECT_EQ(acks[1], json::parse(R"({"action":"restart_node_daemon","message":"m","node_id":null,"ok":false})"));
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kClusterSpecialRoutes{
    // Raised under another name, or with another payload.
    {"daemon_restart_ack", marnox::tables::Kind::ActionAck, "kolm:cluster-action-ack"},
    // State, reply slots, log records.
    {marnox::tables::Kind::Custom, {"pairing_secret_set", "local_addresses"}},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"discovered_nodes", "node_metrics_history", "leader_changed"}},
};
}  // namespace
}  // namespace cluster_commands_test
