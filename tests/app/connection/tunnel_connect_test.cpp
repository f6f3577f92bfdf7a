// connect over the tunnel end to end: marnox-headless reaches the simulated node through
// its tunnel listener, keeps the link alive with pings across the tunnel, and refuses a
// peer that cannot prove the endpoint id's key.
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/json.hpp>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/identity.hpp"

using namespace marnox;
using namespace std::chrono_literals;
using marnox::testsupport::HeadlessHost;
using testsupport::RawKey;
using testsupport::SimNode;
using testsupport::SimNodeOptions;
namespace json = boost::json;

namespace tunnel_connect_test {
namespace {

SimNodeOptions tunnel_node() {
  SimNodeOptions o;
  o.tunnel = true;
  return o;
}

json::object connect_args(json::array pilk_nodes, json::array addresses = {}) {
  return json::object{{"addresses", std::move(addresses)}, {"token", "node-token"}, {"pilkNodes", std::move(pilk_nodes)}};
}

json::object pilk(std::string id, std::string relay) { return json::object{{"id", id}, {"relay_url", relay}}; }

// The first line of a race failure for one route, without its elapsed time.
std::string route_line(const std::string& error) {
  auto start = error.find("  - ");
  if (start == std::string::npos) return error;
  auto end = error.find(" (after ", start);
  return error.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
}

}  // namespace

TEST(TunnelConnect, ConnectsAuthenticatesAndKeepsTheLinkAlive) {
  SimNode node(tunnel_node());
  HeadlessHost host;
  auto r = host.call("connect", connect_args(json::array{pilk(node.identity(), node.relay_url())}), "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  auto& o = r.value.as_object();
  EXPECT_EQ(o.at("address"), json::value("pilk:" + node.identity()));
  EXPECT_EQ(o.at("route"), json::value("tunnel"));
  EXPECT_EQ(o.at("identity"), json::value(node.identity()));
  EXPECT_EQ(o.at("identity_changed"), json::value(false));
  EXPECT_EQ(node.tunnel_connections(), 1);
  // The transport authenticated the endpoint id, so no identity proof was asked for.
  ASSERT_TRUE(node.wait_for_type("get_cluster_config"));
  auto types = node.received_types();
  EXPECT_EQ(types, (std::vector<std::string>{"auth", "cluster_status", "get_cluster_config"}));

  // A ping goes through the tunnel and its pong comes back.
  auto probe = host.call("probe_connection", json::object{{"timeoutMs", 3000}}, "main", 10s);
  ASSERT_TRUE(probe.ok) << probe.error;
  EXPECT_EQ(probe.value, json::value(true));

  // What the node pushes arrives as events.
  node.push_text(R"({"type":"error","message":"over the tunnel"})");
  EXPECT_TRUE(host.wait_event("kolm:error"));

  // The node ends the link: the client reports it.
  node.close_link();
  EXPECT_TRUE(host.wait_event("kolm:disconnected"));
  auto connected = host.call("is_connected");
  EXPECT_EQ(connected.value, json::value(false));
}

// A node that drops TCP without closing its TLS session has ended the stream, cleanly: the
// link ends as closed, not as lost to a transport error.
TEST(TunnelConnect, PeerDroppingTcpEndsTheStreamCleanly) {
  SimNode node(tunnel_node());
  HeadlessHost host;
  auto r = host.call("connect", connect_args(json::array{pilk(node.identity(), node.relay_url())}), "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(node.wait_for_type("get_cluster_config"));
  node.drop_link();
  ASSERT_TRUE(host.wait_event("kolm:disconnected"));
  const auto events = host.events();
  auto it = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "kolm:disconnected"; });
  ASSERT_NE(it, events.end());
  EXPECT_EQ(it->payload, (json::value{{"category", "socket_error"}, {"reason", "connection closed"}}));
}

TEST(TunnelConnect, TunnelAddressAndRelayOfTheRoute) {
  SimNode node(tunnel_node());
  HeadlessHost host;
  // "tunnel:{id}" addresses take their relay from the saved profiles.
  json::object profile{{"name", "home"},
                       {"token", "node-token"},
                       {"nodes", json::array{json::object{{"address", "10.255.255.1:9178"},
                                                          {"pilk_endpoint_id", node.identity()},
                                                          {"pilk_relay_url", node.relay_url()}}}}};
  auto saved = host.call("save_profile", json::object{{"profile", profile}});
  ASSERT_TRUE(saved.ok) << saved.error;
  auto r = host.call("connect", json::object{{"addresses", json::array{"tunnel:" + node.identity()}}, {"token", "node-token"}},
                     "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.as_object().at("route"), json::value("tunnel"));
  EXPECT_EQ(r.value.as_object().at("address"), json::value("pilk:" + node.identity()));
}

TEST(TunnelConnect, RefusalsOfTheTransport) {
  SimNodeOptions impostor = tunnel_node();
  impostor.tunnel_key = RawKey::generate();
  SimNodeOptions no_alpn = tunnel_node();
  no_alpn.tunnel_without_alpn = true;
  SimNode node(tunnel_node()), fake(impostor), deaf(no_alpn);
  const std::string stranger = util::identity::identity_hex(RawKey::generate().ed25519);
  struct Case {
    const char* name;
    json::object pilk_node;
    std::string line;
  } cases[] = {
      {"a peer without the endpoint's key", pilk(fake.identity(), fake.relay_url()),
       "pilk:" + fake.identity() + ": tunnel connect failed"},
      {"a peer that does not speak the tunnel", pilk(deaf.identity(), deaf.relay_url()),
       "pilk:" + deaf.identity() + ": tunnel connect failed"},
      {"a relay that does not know the endpoint", pilk(stranger, node.relay_url()),
       "pilk:" + stranger + ": tunnel connect failed"},
      {"a malformed endpoint id", pilk("xyz", node.relay_url()),
       "pilk:xyz: invalid tunnel endpoint id: an endpoint id has 64 hex or 52 base32 characters, not 3"},
      {"a malformed relay URL", pilk(node.identity(), "relay"), "pilk:" + node.identity() + ": invalid tunnel relay URL"},
  };
  HeadlessHost host;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = host.call("connect", connect_args(json::array{c.pilk_node}), "main", 20s);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with("failed to connect to any cluster node.\nTried:\n")) << r.error;
    EXPECT_EQ(route_line(r.error), c.line);
  }
  // Nothing was authenticated, and the impostor never saw the token.
  EXPECT_EQ(node.authenticated() + fake.authenticated() + deaf.authenticated(), 0);
  EXPECT_TRUE(fake.received().empty());
}

TEST(TunnelConnect, NetworkChangedLeavesTheLinkAndRebindsForTheNextDial) {
  SimNode node(tunnel_node());
  HeadlessHost host;
  auto before = host.call("network_changed");  // before any tunnel: nothing to tell
  ASSERT_TRUE(before.ok);
  EXPECT_EQ(before.value, json::value(nullptr));
  ASSERT_TRUE(host.call("connect", connect_args(json::array{pilk(node.identity(), node.relay_url())}), "main", 20s).ok);
  ASSERT_TRUE(host.call("network_changed").ok);
  auto probe = host.call("probe_connection", json::object{{"timeoutMs", 3000}}, "main", 10s);
  EXPECT_EQ(probe.value, json::value(true));  // the running link keeps its endpoint
  auto again = host.call("connect", connect_args(json::array{pilk(node.identity(), node.relay_url())}), "main", 20s);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(node.tunnel_connections(), 2);
}

}  // namespace tunnel_connect_test
