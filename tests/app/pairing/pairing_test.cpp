// The pairing exchange against the simulated node over loopback TLS: both kinds of
// secret, and the text of every way it can fail.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "../app_test_util.hpp"
#include "marnox/app/ws_pairing.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/ws_dial.hpp"

using namespace marnox;
using namespace marnox::app;
using testsupport::PairFault;
using testsupport::SimNode;
using testsupport::SimNodeOptions;
using testsupport::SimPairing;

namespace pairing_test {
namespace {

constexpr const char* kCode = "ABCDE-FGHJK-MNPQR-STVWX";
constexpr const char* kOtherCode = "ABCDE-FGHJK-MNPQR-STVWZ";
constexpr const char* kPassword = "correct horse battery staple";

Expected<ws::PairOutcome, ws::ConnectError> pair_with(SimNode& node, std::string secret,
                                                      std::optional<std::string> client_name = std::nullopt) {
  return test::run([](SimNode& node, std::string secret, std::optional<std::string> name)
                       -> Task<Expected<ws::PairOutcome, ws::ConnectError>> {
    auto dialed = co_await util::ws_dial::open_ws("127.0.0.1", node.port(), true, std::nullopt);
    if (!dialed) co_return unexpected(ws::ConnectError::other(dialed.error().full_text()));
    const auto key = *dialed->presented;
    auto halves = ws::split_link(std::move(*dialed));
    co_return co_await ws::pair(std::move(name), protocol::app_client_kind(), *halves.in, *halves.out,
                                std::move(secret), key);
  }(node, std::move(secret), std::move(client_name)));
}

SimNodeOptions pairing_node(SimPairing p) {
  SimNodeOptions o;
  o.pairing = std::move(p);
  return o;
}

SimPairing code_pairing(PairFault fault = PairFault::None) {
  SimPairing p;
  p.secret = kCode;
  p.fault = fault;
  return p;
}

std::string challenge(std::string_view kind, std::string_view salt, long iterations, std::string_view nonce) {
  return fmt::format(R"({{"type":"pair_challenge","kind":"{}","salt":"{}","iterations":{},"server_nonce":"{}"}})",
                     kind, salt, iterations, nonce);
}
const std::string kSalt = "00112233445566778899aabbccddeeff";
const std::string kNonce(64, 'a');

}  // namespace

TEST(Pairing, CodeAndPasswordPairAndHandOverTheCredentials) {
  struct Case {
    const char* name;
    protocol::PairingKind kind;
    std::string node_secret;
    std::string typed;
  } cases[] = {
      {"code as shown", protocol::PairingKind::Generated, kCode, kCode},
      {"code in lower case with other separators, I/L/O read as digits", protocol::PairingKind::Generated,
       "01111-00000-ABCDE-FGHJK", " oiIlL OoOoo-abcde\tfghjk\u00a0"},
      {"password trimmed, inner spaces and case kept", protocol::PairingKind::Custom, kPassword,
       "  correct horse battery staple \n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimPairing p;
    p.kind = c.kind;
    p.secret = c.node_secret;
    auto o = pairing_node(p);
    o.cluster_token = "cluster-tok";
    o.noise_before_replies = true;  // pings and binary frames between the messages are passed over
    SimNode node(o);
    auto r = pair_with(node, c.typed, "laptop");
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_EQ(r->node_id, "node-1");
    EXPECT_EQ(r->token, "node-token");
    EXPECT_EQ(r->cluster_token, std::optional<std::string>("cluster-tok"));
    EXPECT_EQ(r->daemon_version, std::optional<std::string>("1.15.6"));
    EXPECT_EQ(r->connection_id, std::optional<std::string>("conn-1"));
    EXPECT_EQ(node.paired(), 1);
    // The client never sends `auth`: the node authenticates the paired link by itself.
    auto types = node.received_types();
    EXPECT_EQ(types, (std::vector<std::string>{"pair_start", "pair_proof"}));
    EXPECT_NE(node.received()[0].find(R"("client_name":"laptop")"), std::string::npos);
  }
}

TEST(Pairing, EveryFailureHasItsText) {
  using PF = protocol::PairFailure;
  auto refusing = [](PF f) {
    SimPairing p = code_pairing();
    p.refuse = std::move(f);
    return p;
  };
  auto replying = [](std::string text) {
    SimPairing p = code_pairing();
    p.start_reply_text = std::move(text);
    return p;
  };
  auto challenging = [](std::string text) {
    SimPairing p = code_pairing();
    p.challenge_text = std::move(text);
    return p;
  };
  auto of_kind = [](protocol::PairingKind k, std::string secret) {
    SimPairing p;
    p.kind = k;
    p.secret = std::move(secret);
    return p;
  };
  struct Case {
    const char* name;
    SimPairing pairing;
    std::string typed;
    std::string text;
    bool proof_sent;
  } cases[] = {
      {"not enabled", refusing(PF{protocol::PairFailureNotEnabled{}}), kCode, "pairing is not enabled on this node",
       false},
      {"weak", refusing(PF{protocol::PairFailureWeak{}}), kCode,
       "the node's pairing secret is too weak and must be reset on the node", false},
      {"expired", refusing(PF{protocol::PairFailureExpired{}}), kCode, "the pairing code has expired", false},
      {"locked", refusing(PF{protocol::PairFailureLocked{1765843200123}}), kCode,
       "pairing is locked after too many wrong attempts (until unix ms 1765843200123); setting a new pairing code "
       "on the node clears the lock",
       false},
      {"malformed", refusing(PF{protocol::PairFailureMalformed{}}), kCode,
       "the node rejected the pairing request as malformed", false},
      {"wrong code", code_pairing(), kOtherCode, "wrong pairing code or password", true},
      {"code typed for a password differs by case", of_kind(protocol::PairingKind::Custom, kCode),
       "abcde-fghjk-mnpqr-stvwx", "wrong pairing code or password", true},
      {"refused without a reason", replying(R"({"type":"pair_result","success":false})"), kCode,
       "the node refused pairing without a reason", false},
      {"success before any challenge", replying(R"({"type":"pair_result","success":true})"), kCode,
       "unexpected 'pair_result' reply to a pairing request", false},
      {"error instead of a challenge", replying(R"({"type":"error","message":"busy"})"), kCode,
       "unexpected 'error' reply to a pairing request", false},
      {"challenge of an unknown kind", challenging(challenge("hardware", kSalt, 600000, kNonce)), kCode,
       "invalid server message during the handshake", false},
      {"salt in upper case, checked before nonce and iterations",
       challenging(challenge("generated", "00112233445566778899AABBCCDDEEFF", 1, "xyz")), kCode,
       "pairing salt must be 32 lowercase hex characters", false},
      {"short nonce", challenging(challenge("generated", kSalt, 600000, "abcd")), kCode,
       "nonce must be 64 lowercase hex characters", false},
      {"too few iterations", challenging(challenge("generated", kSalt, 599999, kNonce)), kCode,
       "pairing challenge asks for 599999 PBKDF2 iterations, below the required 600000", false},
      {"too many iterations", challenging(challenge("generated", kSalt, 10000001, kNonce)), kCode,
       "pairing challenge asks for 10000001 PBKDF2 iterations, above the limit of 10000000", false},
      {"a sentence where a code belongs", code_pairing(), "this is unusual", "the node expects a generated pairing code",
       false},
      {"a short password", of_kind(protocol::PairingKind::Custom, kPassword), "too short",
       "the node expects its custom pairing password", false},
      {"server proof over another secret", code_pairing(PairFault::WrongServerProof), kCode,
       ws::kPairingServerUnverifiedText, true},
      {"no server proof", code_pairing(PairFault::NoServerProof), kCode, ws::kPairingServerUnverifiedText, true},
      {"empty token", code_pairing(PairFault::EmptyToken), kCode, "the node paired but returned no node id or token",
       true},
      {"no node id", code_pairing(PairFault::NoNodeId), kCode, "the node paired but returned no node id or token",
       true},
      {"authentication refused after pairing", code_pairing(PairFault::AuthRejected), kCode,
       "the node refused authentication after pairing: no reason given", true},
      {"error after the proof", code_pairing(PairFault::ErrorAfterProof), kCode,
       "unexpected 'error' reply to a pairing proof", true},
      {"unknown message after the proof", code_pairing(PairFault::UnknownAfterProof), kCode,
       "unexpected 'unknown' reply to a pairing proof", true},
      {"pair_result where auth_result belongs", code_pairing(PairFault::PairResultAfterAuth), kCode,
       "unexpected 'pair_result' reply after pairing", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimNode node(pairing_node(c.pairing));
    auto r = pair_with(node, c.typed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.text);
    EXPECT_EQ(node.pair_proofs(), c.proof_sent ? 1 : 0);
  }
}

TEST(Pairing, EmptyNodeIdIsAccepted) {
  SimNode node(pairing_node(code_pairing(PairFault::EmptyNodeId)));
  auto r = pair_with(node, kCode);
  ASSERT_TRUE(r) << r.error().full_text();
  EXPECT_EQ(r->node_id, "");
}

TEST(Pairing, RuleOfTheSecretStaysBelowTheContext) {
  SimNode node(pairing_node(code_pairing()));
  auto r = pair_with(node, "ABCDE-FGHJK-MNPQR-STVWU");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the node expects a generated pairing code");
  EXPECT_EQ(r.error().causes, (std::vector<std::string>{"a pairing code uses only 0-9 and A-Z without U"}));
}

TEST(Pairing, BlankSecretSendsNothing) {
  SimNode node(pairing_node(code_pairing()));
  auto r = pair_with(node, " \t\u3000 ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "enter the node's pairing code or password");
  EXPECT_TRUE(node.received().empty());
}

}  // namespace pairing_test
