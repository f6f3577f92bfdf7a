// Races whose losing route is aborted in the middle of its dial: the first route reaches a
// peer that accepts TCP and never answers, the second reaches the simulated node and wins.
// The loser's abort races the end of its dial, so each race runs many times over (the
// sanitizer build turns a lost race into a report), then once through marnox-headless with
// the client's own timings.
#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/json.hpp>

#include "../app_test_util.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/app/ws_pairing.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/loopback_tcp_server.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox;
using namespace std::chrono_literals;
using marnox::testsupport::HeadlessHost;
using testsupport::SimNode;
using testsupport::SimNodeOptions;
namespace json = boost::json;
namespace ws = marnox::app::ws;

namespace race_abort_test {
namespace {

constexpr int kRounds = 200;
constexpr const char* kCode = "ABCDE-FGHJK-MNPQR-STVWX";

// Accepts every connection and reads it to its end without ever writing: neither the
// WebSocket upgrade nor a TLS handshake gets an answer.
struct SilentPeer {
  testsupport::LoopbackTcpServer server{[](boost::asio::ip::tcp::socket& s) {
    char buf[512];
    boost::system::error_code ec;
    while (!ec) s.read_some(boost::asio::buffer(buf), ec);
  }};
  std::string address() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

ws::RaceTimings quick_race() {
  ws::RaceTimings t;
  t.stagger = 5ms;
  t.deadline = 10s;
  return t;
}

SimNodeOptions refusing_pairing() {
  SimNodeOptions o;
  o.pairing.secret = kCode;
  o.pairing.refuse = protocol::PairFailure{protocol::PairFailureNotEnabled{}};
  return o;
}

}  // namespace

TEST(RaceAbort, ConnectLoserAbortedInsideItsUpgrade) {
  SilentPeer silent;
  SimNode node;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<ws::Candidate> cands(2);
    cands[0].address = silent.address();
    cands[1].address = node.plain_address();
    auto r = app::test::run(
        ws::try_connect_any_with(std::move(cands), "node-token", std::nullopt, ws::direct_attempt(), quick_race()));
    ASSERT_TRUE(r) << "round " << round << ": " << r.error();
    EXPECT_EQ(r->label, node.plain_address());
  }
  EXPECT_EQ(node.authenticated(), kRounds);
}

TEST(RaceAbort, PairingLoserAbortedInsideItsTlsHandshake) {
  SilentPeer silent;
  SimNode node(refusing_pairing());
  ws::PairRoutes routes;
  routes.timings.stagger = 5ms;
  routes.timings.reach_deadline = 10s;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<ws::PairCandidate> cands{{false, silent.address(), std::nullopt, std::nullopt},
                                         {false, node.tls_address(), std::nullopt, std::nullopt}};
    // The node refuses at once: the race to reach it is what this exercises, not the code.
    auto r = app::test::run(ws::pair_any(std::move(cands), std::nullopt, kCode, routes));
    ASSERT_FALSE(r);
    ASSERT_EQ(r.error(), "pairing is not enabled on this node") << "round " << round;
  }
  EXPECT_EQ(node.tls_handshakes(), kRounds);
}

TEST(RaceAbort, HeadlessConnectAndPairSurviveTheLoserAbort) {
  SilentPeer silent;
  SimNodeOptions o;
  o.pairing.secret = kCode;
  SimNode node(o);
  HeadlessHost host;

  auto c = host.call("connect", json::object{{"addresses", json::array{json::value(silent.address()),
                                                                       json::value(node.plain_address())}},
                                             {"token", "node-token"}});
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.value.as_object().at("address").as_string(), node.plain_address());

  auto p = host.call("pair_node",
                     json::object{{"addresses", json::array{json::value(silent.address()), json::value(node.tls_address())}},
                                  {"code", kCode}},
                     "main", 20s);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.value.as_object().at("address").as_string(), node.tls_address());
  EXPECT_EQ(node.paired(), 1);

  // The aborted dials have ended by now; the process is still there and still linked.
  auto linked = host.call("is_connected");
  ASSERT_TRUE(linked.ok) << linked.error;
  EXPECT_TRUE(linked.value.as_bool());
  EXPECT_FALSE(host.wait_exit(200ms));
}

}  // namespace race_abort_test
