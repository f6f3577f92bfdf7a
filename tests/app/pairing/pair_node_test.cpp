// pair_node end to end: marnox-headless pairs with the simulated node over its direct
// routes and over the tunnel, and reports each failure as the user sees it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <boost/json.hpp>

#include "../app_test_util.hpp"
#include "marnox/app/ws_pairing.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/identity.hpp"

using namespace marnox;
using namespace std::chrono_literals;
using marnox::testsupport::HeadlessHost;
using testsupport::PairFault;
using testsupport::RawKey;
using testsupport::SimNode;
using testsupport::SimNodeOptions;
namespace json = boost::json;

namespace pair_node_test {
namespace {

constexpr const char* kCode = "ABCDE-FGHJK-MNPQR-STVWX";

SimNodeOptions pairing_node(PairFault fault = PairFault::None) {
  SimNodeOptions o;
  o.pairing.secret = kCode;
  o.pairing.fault = fault;
  o.cluster_token = "cluster-tok";
  o.tunnel = true;
  return o;
}

json::object pilk(const SimNode& node) {
  return json::object{{"id", node.identity()}, {"relay_url", node.relay_url()}};
}

std::string other_identity() { return util::identity::identity_hex(RawKey::generate().ed25519); }

}  // namespace

TEST(PairNode, PairsOverTheDirectRouteWithTls) {
  SimNode node(pairing_node());
  HeadlessHost host;
  // A loopback address is still dialed with TLS for pairing.
  auto r = host.call("pair_node", json::object{{"addresses", json::array{node.plain_address()}}, {"code", kCode},
                                               {"profileName", "home"}},
                     "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  auto& o = r.value.as_object();
  EXPECT_EQ(o.at("address"), json::value(node.plain_address()));
  EXPECT_EQ(o.at("node_id"), json::value("node-1"));
  EXPECT_EQ(o.at("identity"), json::value(node.identity()));
  EXPECT_EQ(o.at("token"), json::value("node-token"));
  EXPECT_EQ(o.at("cluster_token"), json::value("cluster-tok"));
  EXPECT_EQ(node.tls_handshakes(), 1);
  EXPECT_EQ(node.paired(), 1);
  // Nothing was installed: pairing leaves no link behind.
  auto connected = host.call("is_connected");
  ASSERT_TRUE(connected.ok);
  EXPECT_EQ(connected.value, json::value(false));
}

TEST(PairNode, PairsOverTheTunnel) {
  SimNode node(pairing_node());
  HeadlessHost host;
  auto r = host.call("pair_node",
                     json::object{{"addresses", json::array{}}, {"pilkNodes", json::array{pilk(node)}},
                                  {"code", "abcde fghjk mnpqr stvwx"}, {"expectedIdentity", " " + node.identity() + "\n"}},
                     "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.as_object().at("address"), json::value("pilk:" + node.identity()));
  EXPECT_EQ(r.value.as_object().at("identity"), json::value(node.identity()));
  EXPECT_EQ(node.tunnel_connections(), 1);
  EXPECT_EQ(node.tls_handshakes(), 0);
}

TEST(PairNode, FailuresAsTheUserSeesThem) {
  SimNode node(pairing_node());
  const std::string id = node.identity();
  const std::string stranger = other_identity();
  struct Case {
    const char* name;
    json::object args;
    std::string text;
  } cases[] = {
      {"no route", json::object{{"addresses", json::array{}}, {"code", kCode}}, "at least one address is required"},
      {"identity in upper case",
       json::object{{"addresses", json::array{node.tls_address()}},
                    {"code", kCode},
                    {"expectedIdentity", std::string(64, 'A')}},
       "invalid node identity: identity must be 64 lowercase hex characters"},
      {"only invalid addresses", json::object{{"addresses", json::array{"1.2.3.4:99999", "[::1"}}, {"code", kCode}},
       "could not reach the node to pair with it.\nTried:\n  - 1.2.3.4:99999: invalid address format\n  - [::1: "
       "invalid address format"},
      {"tunnel endpoint pinned to another identity is not dialed",
       json::object{{"addresses", json::array{"pilk:" + id}}, {"code", kCode}, {"expectedIdentity", stranger}},
       fmt::format("could not reach the node to pair with it.\nTried:\n  - pilk:{}: {}", id,
                   util::identity::identity_mismatch_text(*util::identity::parse_hex32(stranger),
                                                          *util::identity::parse_hex32(id)))},
      {"direct route pinned to another identity",
       json::object{{"addresses", json::array{node.tls_address()}}, {"code", kCode}, {"expectedIdentity", stranger}},
       fmt::format("could not reach the node to pair with it.\nTried:\n  - {}: {}", node.tls_address(),
                   util::identity::identity_mismatch_text(*util::identity::parse_hex32(stranger),
                                                          *util::identity::parse_hex32(id)))},
      {"wrong code", json::object{{"addresses", json::array{node.tls_address()}}, {"code", "ABCDE-FGHJK-MNPQR-STVWZ"}},
       "wrong pairing code or password"},
      {"code that is no code", json::object{{"addresses", json::array{node.tls_address()}}, {"code", "hello"}},
       "the node expects a generated pairing code"},
      {"empty code", json::object{{"addresses", json::array{node.tls_address()}}, {"code", ""}},
       "enter the node's pairing code or password"},
  };
  HeadlessHost host;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = host.call("pair_node", c.args, "main", 20s);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.text);
  }
  EXPECT_EQ(node.paired(), 0);
  EXPECT_EQ(node.tunnel_connections(), 0);
}

TEST(PairNode, LockedNodeNamesTheTime) {
  SimNodeOptions o = pairing_node();
  o.pairing.refuse = protocol::PairFailure{protocol::PairFailureLocked{1765843200123}};
  SimNode node(o);
  HeadlessHost host;
  auto r = host.call("pair_node", json::object{{"addresses", json::array{node.tls_address()}}, {"code", kCode}},
                     "main", 20s);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "pairing is locked after too many wrong attempts (until unix ms 1765843200123); setting a new pairing code "
            "on the node clears the lock");
}

TEST(PairNode, FirstOpenLinkPairsAndTheOthersAreDropped) {
  // The tunnel route starts first; the direct route 300 ms later never gets to pair.
  SimNode node(pairing_node());
  HeadlessHost host;
  auto r = host.call("pair_node",
                     json::object{{"addresses", json::array{node.tls_address()}}, {"pilkNodes", json::array{pilk(node)}},
                                  {"code", kCode}},
                     "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.as_object().at("address"), json::value("pilk:" + node.identity()));
  EXPECT_EQ(node.paired(), 1);
  EXPECT_EQ(node.received_types(), (std::vector<std::string>{"pair_start", "pair_proof"}));
}

TEST(PairNode, ExchangeThatOutlastsItsBoundTimesOut) {
  SimNode node(pairing_node(PairFault::SilenceAfterProof));
  app::ws::PairRoutes routes;
  routes.timings.exchange = 1s;
  std::vector<app::ws::PairCandidate> c{{false, node.tls_address(), std::nullopt, std::nullopt}};
  auto r = app::test::run(app::ws::pair_any(c, std::nullopt, kCode, routes));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "pairing timed out after 1s");
}

}  // namespace pair_node_test
