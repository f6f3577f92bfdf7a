// Discovery's plain computations: address hosts, mDNS targets and their merging, the
// Tailscale and container targets, subnets, tunnel seeds, and the merge and order of the
// scan's records.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "marnox/app/discovery.hpp"

using namespace marnox::app;
using namespace marnox::app::discovery;
using marnox::protocol::DiscoveredNode;
namespace json = boost::json;

namespace discovery_targets_test {
namespace {

DiscoveredNode node(std::string address, std::string source, bool daemon = false, bool reachable = true,
                    std::optional<std::string> name = std::nullopt, std::optional<std::string> host = std::nullopt) {
  DiscoveredNode n;
  n.address = std::move(address);
  n.source = std::move(source);
  n.is_kolm_daemon = daemon;
  n.reachable = reachable;
  n.display_name = std::move(name);
  n.hostname = std::move(host);
  return n;
}

std::vector<std::string> addresses(const std::vector<DiscoveredNode>& v) {
  std::vector<std::string> out;
  for (const auto& n : v) out.push_back(n.address);
  return out;
}

TEST(DiscoveryTargets, AddressHostsAndPorts) {
  struct Case {
    std::string address, host;
  };
  for (const Case& c : std::vector<Case>{{"[FD7A::1]:9178", "fd7a::1"},
                                         {"NAS:9178", "nas"},
                                         {"fe80::1:9178", "fe80::1:9178"},
                                         {"nas", "nas"},
                                         {"[::1", "::1"},
                                         {"", ""}})
    EXPECT_EQ(address_host(c.address), c.host) << c.address;
  EXPECT_EQ(address_port("127.0.0.1:+9178"), 9178);
  EXPECT_EQ(address_port("h:70000"), std::nullopt);
  EXPECT_EQ(address_port("h"), std::nullopt);
  EXPECT_EQ(source_priority(std::string("tunnel")), 5);
  EXPECT_EQ(source_priority(std::string("Lan")), 6);
  EXPECT_EQ(source_priority(std::nullopt), 6);
}

TEST(DiscoveryTargets, MdnsTargetsAndTheirMerge) {
  EXPECT_EQ(mdns_probe_target({"box.local..", 9178, {"192.168.1.5", "192.168.1.5", "fe80::2"}, {{"node_id", ""}}}),
            (MdnsProbeTarget{{"192.168.1.5:9178", "fe80::2:9178"}, "box.local", std::nullopt}));
  EXPECT_EQ(mdns_probe_target({"box.local.", 9178, {}, {}}), std::nullopt);

  std::vector<MdnsProbeTarget> targets = {
      {{"10.0.0.9:1"}, "loose", std::nullopt},
      {{"10.0.0.2:1"}, "first", std::string("n1")},
      {{"10.0.0.1:1", "10.0.0.3:1"}, "second", std::string("n1")},
      {{"10.0.0.1:1"}, "claimed", std::nullopt},
      {{"10.0.0.9:1", "10.0.0.8:1"}, "late", std::nullopt},
  };
  const auto merged = deduplicate_mdns_targets(targets);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0], (MdnsProbeTarget{{"10.0.0.1:1", "10.0.0.2:1", "10.0.0.3:1"}, "first", std::string("n1")}));
  EXPECT_EQ(merged[1], (MdnsProbeTarget{{"10.0.0.9:1"}, "loose", std::nullopt}));
  EXPECT_EQ(merged[2], (MdnsProbeTarget{{"10.0.0.8:1"}, "late", std::nullopt}));
}

TEST(DiscoveryTargets, TailscaleSelfAndPeers) {
  auto [nodes, ports] = normalize_tailscale_self_nodes(
      "100.64.0.7", {node("127.0.0.1:9200", "tailscale", true), node("127.0.0.1:9300", "tailscale")},
      {node("100.64.0.7:9200", "tailscale"), node("100.64.0.7:9300", "tailscale", true)});
  EXPECT_EQ(addresses(nodes), (std::vector<std::string>{"100.64.0.7:9200", "100.64.0.7:9300"}));
  EXPECT_TRUE(nodes[0].is_kolm_daemon);
  EXPECT_TRUE(nodes[1].is_kolm_daemon);
  EXPECT_EQ(ports, (std::set<std::uint16_t>{9200, 9300}));

  const auto t = tailscale_targets(json::parse(R"({
    "Self": {"TailscaleIPs": ["100.64.0.7", "fd7a::7"]},
    "Peer": {
      "z": {"Online": true, "DNSName": "zed.tail.net.", "HostName": "Z", "TailscaleIPs": ["100.64.0.9", "x"]},
      "a": {"Online": true, "DNSName": ".odd", "HostName": "alpha", "TailscaleIPs": ["100.64.0.2"]},
      "b": {"Online": false, "HostName": "off", "TailscaleIPs": ["100.64.0.3"]},
      "c": {"HostName": "missing", "TailscaleIPs": ["100.64.0.4"]},
      "d": {"Online": true, "DNSName": "plain", "TailscaleIPs": []},
      "e": {"Online": true, "DNSName": "whole", "TailscaleIPs": ["100.64.0.5"]}
    }})"));
  EXPECT_EQ(t.self_ip, "100.64.0.7");
  EXPECT_EQ(t.self_hostname, std::nullopt);
  using Peer = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(t.peers, (std::vector<Peer>{{"100.64.0.2", "alpha"}, {"100.64.0.5", "whole"}, {"100.64.0.9", "zed"}}));
}

TEST(DiscoveryTargets, ContainersAndSubnets) {
  EXPECT_EQ(container_ids("abc\r\n\ndef\n"), (std::vector<std::string>{"abc", "def"}));
  const auto targets = container_targets(json::parse(R"([
    {"Name": "/web", "NetworkSettings": {
      "Ports": {"9178/tcp": [{"HostIp": "0.0.0.0", "HostPort": "9178"}, {"HostIp": "10.1.1.1", "HostPort": "19178"},
                             {"HostIp": "", "HostPort": "1"}, {"HostPort": "2"}, {"HostIp": "1.2.3.4", "HostPort": ""}],
                "8080/tcp": [{"HostIp": "0.0.0.0", "HostPort": "8080"}],
                "9501/tcp": [{"HostPort": "9501"}],
                "+9500/tcp": [{"HostIp": "::", "HostPort": "9500"}],
                "9200/tcp": null},
      "Networks": {"b": {"IPAddress": "172.17.0.3"}, "a": {"IPAddress": ""}, "c": {"IPAddress": "172.18.0.2"}}}},
    {"Name": "skipped"},
    {"NetworkSettings": {}}
  ])"));
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], (ContainerTarget{{"::" ":9500", "127.0.0.1:9178", "10.1.1.1:19178", "127.0.0.1:1", "127.0.0.1:2"},
                                         "web",
                                         std::string("172.17.0.3")}));
  EXPECT_EQ(targets[1], (ContainerTarget{{}, "", std::nullopt}));

  EXPECT_EQ(subnet_addresses({"192.168.1.10", "169.254.3.4", "127.0.0.1", "100.64.0.7", "fe80::1", "172.15.0.1",
                              "172.32.0.1", "172.16.0.1", "172.31.255.1", "10.1.2.3", "192.168.1.20"}),
            (std::vector<std::string>{"192.168.1.10", "172.16.0.1", "172.31.255.1", "10.1.2.3", "192.168.1.20"}));
  const auto c = subnet_candidates({"192.168.1.10", "192.168.1.20"});
  ASSERT_EQ(c.size(), 253u);
  EXPECT_EQ(c.front(), "192.168.1.1:9178");
  EXPECT_EQ(c.back(), "192.168.1.254:9178");
  EXPECT_EQ(std::count(c.begin(), c.end(), "192.168.1.10:9178"), 0);
  EXPECT_EQ(std::count(c.begin(), c.end(), "192.168.1.20:9178"), 1);
}

TEST(DiscoveryTargets, TunnelSeedsWavesAndMerge) {
  ConnectionProfile a, b;
  a.token = "ta";
  a.cluster_token = "ca";
  b.token = "tb";
  NodeEntry e1, e2, e3;
  e1.pilk_endpoint_id = "ep1";
  e1.pilk_relay_url = "relay-a";
  e1.display_name = "One";
  e2.pilk_endpoint_id = "";
  e3.pilk_endpoint_id = "ep1";
  a.nodes = {e1, e2};
  b.nodes = {e3, e1};
  NodeEntry e4;
  e4.pilk_endpoint_id = "ep2";
  b.nodes.push_back(e4);
  const auto seeds = tunnel_seeds({a, b});
  EXPECT_EQ(seeds, (std::vector<TunnelSeed>{{"ep1", "ca", std::string("relay-a"), std::string("One"), std::nullopt},
                                            {"ep2", "tb", std::nullopt, std::nullopt, std::nullopt}}));

  // Wave two: a peer is probed once, with the first listing's token, and only when the
  // listing node reported an identity that is the key of the peer's endpoint id.
  const std::string k3(64, 'a'), k4(64, 'b'), k5(64, 'd'), other(64, 'e');
  marnox::protocol::NodeInfo p1, p2, p3, p4, p5;
  p1.tunnel_endpoint_id = "ep1";  // the node itself
  p2.tunnel_endpoint_id = k3;
  p2.identity = k3;
  p3.tunnel_endpoint_id = "";
  p4.tunnel_endpoint_id = k4;  // no identity reported: not vouched for
  p5.tunnel_endpoint_id = k5;
  p5.identity = other;  // another key than the endpoint's
  TunnelFound f1{node("pilk:ep1", "tunnel", true), {}, peer_seeds({p1, p2, p3, p4, p5}, "k1")};
  TunnelFound f2{node("pilk:ep2", "tunnel", true), {}, peer_seeds({p2}, "k2")};
  EXPECT_EQ(peer_seeds({p3, p4}, "k1"), (std::vector<TunnelSeed>{{k4, "k1", std::nullopt, std::nullopt, std::nullopt}}));
  EXPECT_EQ(second_wave(seeds, {f1, f2}), (std::vector<TunnelSeed>{{k3, "k1", std::nullopt, std::nullopt, k3}}));
  // A later listing that vouches for an id an earlier one did not still seeds it.
  marnox::protocol::NodeInfo p4v = p4;
  p4v.identity = k4;
  TunnelFound f3{node("pilk:ep2", "tunnel", true), {}, peer_seeds({p4v}, "k3")};
  EXPECT_EQ(second_wave(seeds, {f1, f3}), (std::vector<TunnelSeed>{{k3, "k1", std::nullopt, std::nullopt, k3},
                                                                    {k4, "k3", std::nullopt, std::nullopt, k4}}));

  // Merge: a unique host already found as a daemon drops the tunnel node; a shared host
  // or loopback decides nothing; a known name (any case) drops it.
  std::vector<DiscoveredNode> nodes = {node("192.168.1.5:9178", "subnet", true, true, std::string("build-box")),
                                       node("10.0.0.4:9178", "subnet", false, true, std::string("Other"))};
  std::vector<TunnelFound> found = {
      {node("pilk:a", "tunnel", true), {"192.168.1.5:9178"}, {}},
      {node("pilk:b", "tunnel", true), {"10.9.9.9:1", "127.0.0.1:9178", "[::1]:9178"}, {}},
      {node("pilk:c", "tunnel", true, true, std::string("BUILD-BOX")), {}, {}},
      {node("pilk:d", "tunnel", true, true, std::string("other")), {"10.9.9.9:2"}, {}},
  };
  merge_tunnel_nodes(nodes, found);
  EXPECT_EQ(addresses(nodes),
            (std::vector<std::string>{"192.168.1.5:9178", "10.0.0.4:9178", "pilk:b", "pilk:d"}));
}

TEST(DiscoveryResult, MergeDropsRepeatsBySourceRules) {
  SourceResults r;
  r.tailscale = {node("100.64.0.7:9178", "tailscale", true)};
  r.own_ports = {9178};
  r.mdns = {node("100.64.0.7:9999", "lan"), node("nocolon", "lan"), node("192.168.1.5:9178", "lan", true)};
  r.loopback = {node("127.0.0.1:9178", "localhost", true), node("127.0.0.1:9179", "localhost"),
                node("127.0.0.1:9179", "localhost")};
  r.docker = {node("127.0.0.1:9178", "docker"), node("127.0.0.1:9179", "docker")};
  r.subnet = {node("192.168.1.5:9178", "subnet"), node("192.168.1.6:9178", "subnet")};
  EXPECT_EQ(addresses(merge_sources(r)),
            (std::vector<std::string>{"100.64.0.7:9178", "192.168.1.5:9178", "127.0.0.1:9179", "127.0.0.1:9179",
                                      "127.0.0.1:9178", "192.168.1.6:9178"}));
}

TEST(DiscoveryResult, OrderKeepsTheBestRankedOfEachNameThenSorts) {
  auto ordered = order_nodes({
      node("s:1", "subnet", true, true, std::string("box")),
      node("l:1", "lan", true, true, std::string("box")),
      node("d:1", "docker", true, true, std::string("twin")),
      node("d:2", "docker", true, true, std::string("twin")),
      node("x:1", "weird", true, true),
      node("t:1", "tunnel", true, true),
      node("u:1", "localhost", false, false),
      node("r:1", "localhost", false, true),
      node("h:3", "subnet", true, true, std::string(""), std::string("alphabet")),
      node("h:2", "subnet", true, true, std::string(""), std::string("alpha")),
      node("h:1", "subnet", true, true, std::string(""), std::string("Alpha")),
      node("h:0", "subnet", true, true, std::string("")),
  });
  EXPECT_EQ(addresses(ordered), (std::vector<std::string>{"l:1", "d:1", "h:0", "h:1", "h:2", "h:3", "t:1", "x:1",
                                                          "r:1", "u:1"}));
  EXPECT_TRUE(order_nodes({}).empty());
}

}  // namespace

}  // namespace discovery_targets_test
