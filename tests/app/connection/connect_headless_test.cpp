// connect, disconnect and the refusals of a connect, through the whole back end
// (marnox-headless) against the simulated node on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <boost/json.hpp>

#include "../route_expectations.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/identity.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::AuthFault;
using marnox::testsupport::ProofFault;
using marnox::testsupport::SimNodeOptions;

namespace connect_headless_test {
namespace {

json::object connect_args(const std::string& address, const std::string& token = "node-token",
                          std::optional<std::string> profile = std::nullopt) {
  json::object a{{"addresses", json::array{json::value(address)}}, {"token", token}};
  if (profile) a["profileName"] = *profile;
  return a;
}

// Saves profile "home" with one node at `address`, pinned to `pin`.
void save_home(HeadlessHost& host, const std::string& address, const std::string& pin) {
  json::object node{{"node_id", ""}, {"display_name", nullptr}, {"address", address}, {"addresses", json::array{}},
                    {"identity", pin}};
  json::object profile{{"name", "home"},           {"nodes", json::array{node}}, {"token", "node-token"},
                       {"is_default", false},      {"use_tls", true},            {"updated_at", 0}};
  auto saved = host.call("save_profile", json::object{{"profile", profile}});
  ASSERT_TRUE(saved.ok) << saved.error;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The refusal of a changed identity, spelt out: both keys, the route, then the sentence
// with the short fingerprints.
std::string fingerprint(const std::string& hex) {
  return hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4);
}
std::string refusal_text(const std::string& pin, const std::string& presented, const std::string& address) {
  return "IDENTITY_CHANGED:" + pin + ":" + presented + ":" + address + " " + address + " now presents identity " +
         fingerprint(presented) + " instead of " + fingerprint(pin) +
         " and could not prove it knows this profile's token. Nothing was sent.";
}

std::string other_identity() {
  return marnox::util::identity::identity_hex(marnox::testsupport::RawKey::generate().ed25519);
}

}  // namespace

TEST(ConnectHeadless, PlainAndTlsConnectThenDisconnect) {
  HeadlessHost host;
  for (bool tls : {false, true}) {
    SimNode node;
    const std::string address = tls ? node.tls_address() : node.plain_address();
    auto r = host.call("connect", connect_args(address));
    ASSERT_TRUE(r.ok) << r.error;
    auto& o = r.value.as_object();
    EXPECT_EQ(o.at("address").as_string(), address);
    EXPECT_EQ(o.at("route").as_string(), tls ? "tls" : "plain");
    EXPECT_EQ(o.at("connection_id").as_string(), "conn-1");
    EXPECT_EQ(o.at("daemon_version").as_string(), "1.15.6");
    EXPECT_FALSE(o.at("identity_changed").as_bool());
    EXPECT_TRUE(o.at("identity_refusal").is_null());
    if (tls)
      EXPECT_EQ(o.at("identity").as_string(), node.identity());
    else
      EXPECT_TRUE(o.at("identity").is_null());
    ASSERT_TRUE(host.wait_event("kolm:connected", tls ? 2 : 1));
    EXPECT_TRUE(host.events().back().payload.is_null());

    // The unpinned TLS node proves the token before it is sent; then the link asks for the
    // cluster's state.
    ASSERT_TRUE(node.wait_for_type("get_cluster_config"));
    auto types = node.received_types();
    std::vector<std::string> want{"auth", "cluster_status", "get_cluster_config"};
    if (tls) want.insert(want.begin(), "prove_identity");
    ASSERT_GE(types.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + want.size()), want);

    auto connected = host.call("is_connected");
    ASSERT_TRUE(connected.ok);
    EXPECT_TRUE(connected.value.as_bool());
    auto probe = host.call("probe_connection", json::object{{"timeoutMs", 2000}});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_TRUE(probe.value.as_bool());

    auto d = host.call("disconnect");
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_TRUE(d.value.is_null());
    connected = host.call("is_connected");
    ASSERT_TRUE(connected.ok);
    EXPECT_FALSE(connected.value.as_bool());
  }
  // A user's disconnect is not reported as a link that ended by itself.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(host.count_events("kolm:disconnected"), 0u);
}

TEST(ConnectHeadless, SecondConnectSupersedesTheFirst) {
  SimNodeOptions slow_opts;
  slow_opts.auth_delay = 500ms;
  SimNode slow(slow_opts);
  SimNode fast;
  HeadlessHost host;
  const long first = host.send("connect", connect_args(slow.plain_address()));
  ASSERT_TRUE(slow.wait_for_type("auth"));
  auto second = host.call("connect", connect_args(fast.plain_address()));
  ASSERT_TRUE(second.ok) << second.error;
  auto r1 = host.wait_answer(first);
  ASSERT_FALSE(r1.ok);
  EXPECT_EQ(r1.error, "connection attempt superseded");
  EXPECT_EQ(host.count_events("kolm:connected"), 1u);
  auto snap = host.call("get_connection_snapshot");
  ASSERT_TRUE(snap.ok) << snap.error;
  EXPECT_TRUE(snap.value.at("connected").as_bool());
  EXPECT_EQ(host.count_events("kolm:disconnected"), 0u);
}

TEST(ConnectHeadless, ChangedIdentityIsRefusedBeforeTheTokenLeaves) {
  SimNodeOptions o;
  o.proof_fault = ProofFault::WrongProof;
  SimNode node(o);
  HeadlessHost host;
  const std::string pin = other_identity();
  save_home(host, node.tls_address(), pin);
  auto r = host.call("connect", connect_args(node.tls_address(), "node-token", "home"));
  ASSERT_FALSE(r.ok);
  const std::string refusal = refusal_text(pin, node.identity(), node.tls_address());
  EXPECT_TRUE(r.error.starts_with(refusal + "\nTried:\n  - " + node.tls_address() + ": " + refusal + " (after "))
      << r.error;
  EXPECT_TRUE(r.error.ends_with("ms)")) << r.error;
  // The pinned dial was refused inside TLS, the second dial without the pin asked for proof.
  EXPECT_EQ(node.connections(), 2);
  EXPECT_FALSE(has(node.received_types(), "auth"));
  EXPECT_EQ(host.count_events("kolm:connected"), 0u);
  auto connected = host.call("is_connected");
  ASSERT_TRUE(connected.ok);
  EXPECT_FALSE(connected.value.as_bool());
}

// Every fault the simulated node can show during the handshake is refused with its own
// text, and nothing is installed. (Silent nodes wait out the 8 s time-outs; the in-process
// handshake tests cover them with shortened time-outs.)
TEST(ConnectHeadless, HandshakeFaultsAreRefused) {
  struct Case {
    const char* name;
    bool tls;
    bool pinned_other;
    ProofFault proof = ProofFault::None;
    AuthFault auth = AuthFault::None;
    std::string token = "node-token";
    std::string text;  // "IDENTITY_CHANGED" stands for the refusal
    bool auth_sent = false;
  };
  const Case cases[] = {
      {"changed key, wrong proof", true, true, ProofFault::WrongProof, {}, "node-token", "IDENTITY_CHANGED"},
      {"changed key, error reply", true, true, ProofFault::ErrorReply, {}, "node-token", "IDENTITY_CHANGED"},
      {"changed key, unsupported reply", true, true, ProofFault::UnsupportedReply, {}, "node-token", "IDENTITY_CHANGED"},
      {"changed key, undecodable proof", true, true, ProofFault::MissingProof, {}, "node-token",
       "invalid server message during the handshake"},
      {"changed key, node closes", true, true, ProofFault::Close, {}, "node-token",
       "the node closed the connection during the handshake"},
      {"unpinned, wrong proof", true, false, ProofFault::WrongProof, {}, "node-token",
       "the node could not prove it holds this token for the identity it presented; the token was not sent"},
      {"empty token with proof required", true, false, {}, {}, "", "cannot verify a node identity with an empty token"},
      {"wrong token", false, false, {}, {}, "other", "authentication failed: invalid token", true},
      {"auth refused", false, false, {}, AuthFault::Reject, "node-token", "authentication failed: token revoked", true},
      {"auth refused without reason", false, false, {}, AuthFault::RejectNoMessage, "node-token",
       "authentication failed: unknown", true},
      {"node closes after auth", false, false, {}, AuthFault::Close, "node-token", "connection closed before auth result",
       true},
      {"redirect", false, false, {}, AuthFault::Redirect, "node-token", "unexpected server response to Auth", true},
      {"keepalive ack", false, false, {}, AuthFault::KeepaliveAck, "node-token", "unexpected server response to Auth",
       true},
      {"garbage frame", false, false, {}, AuthFault::Garbage, "node-token", "invalid server message", true},
  };
  HeadlessHost host;
  for (auto& c : cases) {
    SimNodeOptions o;
    o.proof_fault = c.proof;
    o.auth_fault = c.auth;
    SimNode node(o);
    const std::string address = c.tls ? node.tls_address() : node.plain_address();
    const std::string pin = other_identity();
    std::optional<std::string> profile;
    if (c.pinned_other) {
      save_home(host, address, pin);
      profile = "home";
    }
    auto r = host.call("connect", connect_args(address, c.token, profile));
    ASSERT_FALSE(r.ok) << c.name;
    std::string text = c.text;
    std::string head = "failed to connect to any cluster node.";
    if (text == "IDENTITY_CHANGED") {
      text = refusal_text(pin, node.identity(), address);
      head = text;
    }
    EXPECT_TRUE(r.error.starts_with(head + "\nTried:\n  - " + address + ": " + text + " (after ")) << c.name << ": "
                                                                                                   << r.error;
    EXPECT_TRUE(r.error.ends_with("ms)")) << c.name << ": " << r.error;
    std::this_thread::sleep_for(20ms);  // the node records a refused attempt's last frame
    EXPECT_EQ(has(node.received_types(), "auth"), c.auth_sent) << c.name;
    auto connected = host.call("is_connected");
    ASSERT_TRUE(connected.ok);
    EXPECT_FALSE(connected.value.as_bool()) << c.name;
  }
  EXPECT_EQ(host.count_events("kolm:connected"), 0u);
}

// A TLS dial that fails is explained from the node's identify answer.
TEST(ConnectHeadless, FailedTlsDialIsExplained) {
  SimNodeOptions o;
  o.plain_only = true;
  o.identify_version = "1.14.2";
  SimNode node(o);
  HeadlessHost host;
  auto r = host.call("connect", connect_args(node.tls_address()));
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.error.starts_with("failed to connect to any cluster node.\nTried:\n  - " + node.tls_address() +
                                  ": This node runs Marnox 1.14.2, older than this app. Update the node or connect "
                                  "over the Marnox Tunnel. (after "))
      << r.error;
}

// Neither the access token nor the cluster token the node hands out (the keys of the
// identity proofs) reaches the log, on success or on refusal.
TEST(ConnectHeadless, SecretsStayOutOfTheLog) {
  SimNodeOptions o;
  o.node_token = "tok-5d1e0c9a-node";
  o.cluster_token = "tok-77b2f4e1-cluster";
  SimNode node(o);
  SimNodeOptions bad = o;
  bad.key.reset();
  bad.proof_fault = ProofFault::WrongProof;
  SimNode liar(bad);
  HeadlessHost host;
  auto r = host.call("connect", connect_args(node.tls_address(), o.node_token));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.at("cluster_token").as_string(), *o.cluster_token);
  ASSERT_FALSE(host.call("connect", connect_args(liar.tls_address(), o.node_token)).ok);
  std::string all;
  bool refused_logged = false;
  for (int attempt = 0; attempt < 50 && !refused_logged; ++attempt) {
    auto log = host.call("read_app_log", json::object{{"limit", 1000}});
    ASSERT_TRUE(log.ok) << log.error;
    all.clear();
    for (auto& l : log.value.as_array()) all += std::string(l.as_string()) + "\n";
    refused_logged = all.find("connect: connection failed") != std::string::npos;
    if (!refused_logged) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(refused_logged) << all;
  EXPECT_NE(all.find("connect: connected"), std::string::npos);
  EXPECT_EQ(all.find("tok-"), std::string::npos) << all;
}

// The tunnel-endpoint argument is read with the JSON reader's rules, including a member
// given twice, which only the text the page sent can still show.
TEST(ConnectHeadless, PilkNodesArgumentIsReadStrictly) {
  struct Case {
    const char* pilk_nodes;
    const char* error;
  };
  const Case cases[] = {
      {R"([{"id":"e1","id":"e2"}])", "duplicate field `id`"},
      {R"([{"id":"e1","relay_url":null,"relay_url":"https://r"}])", "duplicate field `relay_url`"},
      {R"([{"relay_url":"https://r"}])", "missing field `id`"},
      {R"([{"id":5}])", "invalid type: integer `5`, expected a string"},
      {R"([[]])", "invalid length 0, expected struct PilkNodeArg with 2 elements"},
      {R"([["e1","https://r","x"]])", "invalid length 3, expected fewer elements in array"},
      {R"({"id":"e1"})", "invalid type: map, expected a sequence"},
  };
  HeadlessHost host;
  long id = 1000;
  for (auto& c : cases) {
    host.send_line("{\"id\":" + std::to_string(++id) + R"(,"cmd":"connect","args":{"addresses":[],"token":"t",)" +
                   R"("pilkNodes":)" + c.pilk_nodes + "}}");
    auto r = host.wait_answer(id);
    ASSERT_FALSE(r.ok) << c.pilk_nodes;
    EXPECT_EQ(r.error, std::string("invalid args `pilkNodes` for command `connect`: ") + c.error) << c.pilk_nodes;
  }
  EXPECT_EQ(host.count_events("kolm:connected"), 0u);
}

}  // namespace connect_headless_test

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kConnectionSpecialRoutes{
    // Raised under another name, or with another payload.
    {"unsupported_request", marnox::tables::Kind::Custom, "kolm:error"},
    {"tls_setup_ack", marnox::tables::Kind::ActionAck, "kolm:cluster-action-ack"},
    {"tunnel_setup_ack", marnox::tables::Kind::ActionAck, "kolm:cluster-action-ack"},
    // State, reply slots, log records.
    {"error", marnox::tables::Kind::Custom},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"identity_proof", "pair_challenge", "pair_result", "keepalive_ack", "redirect"}},
    // No event and no log line.
    {"auth_result", marnox::tables::Kind::Silent},
};
}  // namespace
