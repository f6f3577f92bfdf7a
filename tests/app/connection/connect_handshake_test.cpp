// One route attempt against the simulated node: dial (with the redial on a changed key),
// the identity step and the auth step, and the explanations of failed TLS dials.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/identity.hpp"
#include "marnox/util/proofs.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using testsupport::AuthFault;
using testsupport::ProofFault;
using testsupport::SimNode;
using testsupport::SimNodeOptions;

namespace {

enum class Pin { None, NodeKey, OtherKey };

ws::HandshakeTimeouts short_timeouts() {
  ws::HandshakeTimeouts t;
  t.identity = 400ms;
  t.auth_send = 400ms;
  t.auth_read = 400ms;
  return t;
}

struct Attempt {
  Expected<ws::AuthedLink, ws::ConnectError> result;
  std::vector<std::string> sent_types;
};

Attempt attempt(SimNode& node, bool tls, Pin pin_kind, std::string token, const ws::Key& other) {
  std::optional<ws::Key> pin;
  if (pin_kind == Pin::NodeKey) pin = node.key().ed25519;
  if (pin_kind == Pin::OtherKey) pin = other;
  auto r = test::run(ws::connect_and_auth_with(ws::default_dial(), tls ? "127.1" : "127.0.0.1", node.port(), false, pin,
                                               std::move(token), std::string("laptop"), short_timeouts()));
  // The node records what it got before it answers; give a refused attempt's last frame a moment.
  std::this_thread::sleep_for(50ms);
  return {std::move(r), node.received_types()};
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(ConnectHandshake, Outcomes) {
  const ws::Key other = testsupport::RawKey::generate().ed25519;
  struct Case {
    const char* name;
    bool tls;
    Pin pin;
    ProofFault proof = ProofFault::None;
    AuthFault auth = AuthFault::None;
    std::string token = "node-token";
    bool noise = false;
    // Success: identity_changed and whether the identity step ran. Failure: the text
    // ("IDENTITY_CHANGED" stands for the refusal's full text).
    std::optional<std::string> error;
    bool changed = false;
    bool proved = false;
    bool auth_sent = true;
  };
  const Case cases[] = {
      {"plain loopback needs no proof", false, Pin::None},
      {"pinned key presented", true, Pin::NodeKey},
      {"unpinned node proves the token", true, Pin::None, {}, {}, "node-token", false, {}, false, true},
      {"changed key proven", true, Pin::OtherKey, {}, {}, "node-token", false, {}, true, true},
      {"cluster proof alone", true, Pin::None, ProofFault::ClusterProofOnly, {}, "cluster-token", false, {}, false, true},
      {"noise frames are passed over", true, Pin::None, {}, {}, "node-token", true, {}, false, true},
      {"changed key, wrong proof", true, Pin::OtherKey, ProofFault::WrongProof, {}, "node-token", false,
       "IDENTITY_CHANGED", false, true, false},
      {"changed key, error reply", true, Pin::OtherKey, ProofFault::ErrorReply, {}, "node-token", false,
       "IDENTITY_CHANGED", false, true, false},
      {"changed key, unsupported reply", true, Pin::OtherKey, ProofFault::UnsupportedReply, {}, "node-token", false,
       "IDENTITY_CHANGED", false, true, false},
      {"changed key, undecodable proof", true, Pin::OtherKey, ProofFault::MissingProof, {}, "node-token", false,
       "invalid server message during the handshake", false, true, false},
      {"changed key, node closes", true, Pin::OtherKey, ProofFault::Close, {}, "node-token", false,
       "the node closed the connection during the handshake", false, true, false},
      {"changed key, node silent", true, Pin::OtherKey, ProofFault::Silence, {}, "node-token", false,
       "timed out waiting for the node's identity proof", false, true, false},
      {"unpinned, wrong proof", true, Pin::None, ProofFault::WrongProof, {}, "node-token", false,
       ws::kIdentityUnverifiedText, false, true, false},
      {"empty token with proof required", true, Pin::None, {}, {}, "", false,
       "cannot verify a node identity with an empty token", false, false, false},
      {"empty token on plain link", false, Pin::None, {}, {}, "", false, "authentication failed: invalid token"},
      {"wrong token", false, Pin::None, {}, {}, "other", false, "authentication failed: invalid token"},
      {"auth refused", false, Pin::None, {}, AuthFault::Reject, "node-token", false, "authentication failed: token revoked"},
      {"auth refused without reason", false, Pin::None, {}, AuthFault::RejectNoMessage, "node-token", false,
       "authentication failed: unknown"},
      {"auth silent", false, Pin::None, {}, AuthFault::Silence, "node-token", false, "timed out waiting for auth result"},
      {"auth closes", false, Pin::None, {}, AuthFault::Close, "node-token", false, "connection closed before auth result"},
      {"redirect", false, Pin::None, {}, AuthFault::Redirect, "node-token", false, "unexpected server response to Auth"},
      {"keepalive ack", false, Pin::None, {}, AuthFault::KeepaliveAck, "node-token", false,
       "unexpected server response to Auth"},
      {"garbage", false, Pin::None, {}, AuthFault::Garbage, "node-token", false, "invalid server message"},
  };
  for (auto& c : cases) {
    SimNodeOptions o;
    o.proof_fault = c.proof;
    o.auth_fault = c.auth;
    o.cluster_token = "cluster-token";
    o.noise_before_replies = c.noise;
    SimNode node(o);
    auto a = attempt(node, c.tls, c.pin, c.token, other);
    EXPECT_EQ(has(a.sent_types, "prove_identity"), c.proved) << c.name;
    EXPECT_EQ(has(a.sent_types, "auth"), c.auth_sent) << c.name;
    if (c.error) {
      ASSERT_FALSE(a.result) << c.name;
      std::string want = *c.error;
      if (want == "IDENTITY_CHANGED") {
        want = util::identity::identity_changed_text("127.1:" + std::to_string(node.port()), other, node.key().ed25519);
        EXPECT_EQ(a.result.error().kind, ws::ConnectError::Kind::IdentityChanged) << c.name;
      }
      EXPECT_EQ(a.result.error().message, want) << c.name;
      continue;
    }
    ASSERT_TRUE(a.result) << c.name << ": " << a.result.error().full_text();
    auto& info = a.result->info;
    EXPECT_EQ(info.identity_changed, c.changed) << c.name;
    EXPECT_EQ(info.route, c.tls ? ConnectRoute::Tls : ConnectRoute::Plain) << c.name;
    EXPECT_EQ(info.identity, c.tls ? std::optional<std::string>(node.identity()) : std::nullopt) << c.name;
    EXPECT_EQ(info.connection_id, std::optional<std::string>("conn-1")) << c.name;
    EXPECT_EQ(info.daemon_version, std::optional<std::string>("1.15.6")) << c.name;
    EXPECT_EQ(info.cluster_token, std::optional<std::string>("cluster-token")) << c.name;
    // A changed pin costs exactly one more dial.
    EXPECT_EQ(node.connections(), c.pin == Pin::OtherKey ? 2 : 1) << c.name;
    EXPECT_EQ(node.tls_handshakes(), c.tls ? 1 : 0) << c.name;
  }
}

TEST(ConnectHandshake, AuthCarriesNameAndKindButNoProofBeforeTheKeyIsTrusted) {
  SimNode node;
  auto a = attempt(node, true, Pin::None, "node-token", {});
  ASSERT_TRUE(a.result);
  auto texts = node.received();
  ASSERT_EQ(texts.size(), 2u);
  // The identity step carries nothing but the nonce.
  EXPECT_TRUE(texts[0].starts_with("{\"type\":\"prove_identity\",\"nonce\":\"")) << texts[0];
  EXPECT_EQ(texts[0].size(), std::string(R"({"type":"prove_identity","nonce":""})").size() + 64);
  EXPECT_EQ(texts[1],
            R"({"type":"auth","token":"node-token","client_name":"laptop","prefer_leader":false,)"
            R"("client_kind":{"kind":"app","platform":"linux-x64","app_version":"1.15.6"}})");
}

// The client cannot compute its own proof: the node's proof of zeros must not pass for it,
// and the token never leaves.
TEST(ConnectHandshake, FailedMacRefusesTheNode) {
  SimNodeOptions o;
  o.proof_fault = ProofFault::WrongProof;
  SimNode node(o);
  const auto previous = util::proofs::replace_mac_function(
      [](std::span<const std::uint8_t>, std::span<const std::uint8_t>, std::uint8_t*) { return -1; });
  auto a = attempt(node, true, Pin::None, "node-token", {});
  util::proofs::replace_mac_function(previous);
  ASSERT_FALSE(a.result);
  EXPECT_TRUE(a.result.error().full_text().starts_with("cannot compute the identity proof: HMAC-SHA-256 failed"))
      << a.result.error().full_text();
  EXPECT_FALSE(has(a.sent_types, "auth"));
}

TEST(ConnectHandshake, FailedTlsDialsAreExplained) {
  struct Case {
    const char* name;
    std::string version;
    bool without_identity;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"older node", "1.14.9", false, "This node runs Marnox 1.14.9, older than this app. Update the node or connect over the Marnox Tunnel."},
      {"no identity key", "1.15.6", true, "This node runs Marnox 1.15.6, older than this app."},
      {"same release", "1.15.6", false, "failed to connect to wss://127.1:"},
      {"newer release", "1.16.0", false, "failed to connect to wss://127.1:"},
      {"pre-release version", "1.14.0-rc1", false, "failed to connect to wss://127.1:"},
  };
  for (auto& c : cases) {
    SimNodeOptions o;
    o.plain_only = true;
    o.identify_version = c.version;
    o.identify_without_identity = c.without_identity;
    SimNode node(o);
    auto a = attempt(node, true, Pin::None, "node-token", {});
    ASSERT_FALSE(a.result) << c.name;
    EXPECT_TRUE(a.result.error().message.starts_with(c.want_prefix)) << c.name << ": " << a.result.error().message;
  }
  // Nothing listens: not a node at all.
  std::uint16_t closed_port;
  {
    SimNode gone;
    closed_port = gone.port();
  }
  auto r = test::run(ws::connect_and_auth_with(ws::default_dial(), "127.1", closed_port, false, std::nullopt, "t",
                                               std::nullopt, short_timeouts()));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("Not a Marnox node or unreachable. (failed to connect to wss://127.1:"))
      << r.error().message;
}
