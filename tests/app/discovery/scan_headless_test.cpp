// scan_for_daemons through the whole back end (marnox-headless) inside a private network
// the test builds: every source finds the simulated node put where it looks (loopback,
// Tailscale, mDNS, a container, the /24 of a veth link, saved tunnel endpoints and their
// vouched-for peers), duplicates go by the rules of the merge, and the list comes back in
// its order. The machine's real programs and networks are never reached.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "discovery_stubs.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/ids.hpp"
#include "marnox/testsupport/private_network.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "mdns_responder.hpp"

using marnox::testsupport::HeadlessHost;
using namespace marnox;
using namespace marnox::testnet;
using namespace std::chrono_literals;
namespace json = boost::json;

namespace {

const std::string kWorld = std::string(kLan) +
                           " && ip addr add 192.168.77.5/24 dev v0 && ip addr add 192.168.77.6/24 dev v0"
                           " && ip addr add 100.64.0.8/32 dev lo && ip addr add 172.17.0.2/32 dev lo";

std::vector<std::string> summary(const json::value& result) {
  std::vector<std::string> out;
  for (const auto& v : result.as_array()) {
    const auto& o = v.as_object();
    auto text = [&](const char* k) { return o.at(k).is_string() ? std::string(o.at(k).as_string()) : std::string("-"); };
    std::string line = text("address") + " " + (o.contains("source") ? text("source") : "-") + " " + text("hostname") +
                       " " + text("display_name");
    if (o.at("is_kolm_daemon").as_bool()) line += " daemon";
    out.push_back(line);
  }
  return out;
}

HeadlessHost::Options with_shims(const Shims& shims) {
  HeadlessHost::Options o;
  o.env["PATH"] = shims.path("") + ":/usr/bin:/bin";
  o.env["MARNOX_HEADLESS_DISCOVERY_PROGRAM_WAIT_MS"] = "2000";
  return o;
}

TEST(ScanHeadless, NothingAnywhereIsAnEmptyList) {
  MARNOX_IN_PRIVATE_NETWORK("ip link set lo up");
  Shims shims;
  shims.program("docker", "exit 1");
  shims.program("tailscale", "exit 1");
  HeadlessHost host(with_shims(shims));
  const auto start = std::chrono::steady_clock::now();
  auto r = host.call("scan_for_daemons", json::object{}, "main", 30s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, json::array{});
  // The mDNS window holds the scan for its 3 s, no longer.
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 8s);
}

TEST(ScanHeadless, EverySourceFindsItsNodeAndTheMergeKeepsOneOfEach) {
  MARNOX_IN_PRIVATE_NETWORK(kWorld);
  // Loopback, and a Tailscale peer (this machine's own node has no address yet).
  testsupport::SimNode loop_node(at("127.0.0.1", 9010, "loop-node"));
  testsupport::SimNode ts_peer(at("100.64.0.8", 9300, "ts-peer"));
  // A subnet host, and one whose name an mDNS record also shows (mDNS ranks higher).
  testsupport::SimNode subnet(at("192.168.77.5", 9178, "subnet-node"));
  testsupport::SimNode lan_too(at("192.168.77.6", 9178, "lan-node"));
  testsupport::SimNode lan(at("192.168.77.6", 9180, "lan-node"));
  testwire::MdnsResponder responder(
      "192.168.77.1", {{"L._kolm._tcp.local.", "_kolm._tcp.local.", "box.local.", 9180, {"node_id=L"}, {"192.168.77.6"}}});
  // A container published at its own address.
  testsupport::SimNode container(at("172.17.0.2", 9251, "docker-node"));
  Shims shims;
  shims.file("inspect.json", R"([{"Name": "/web", "NetworkSettings": {
      "Ports": {"9251/tcp": [{"HostIp": "172.17.0.2", "HostPort": "9251"}]}, "Networks": {}}}])");
  shims.program("docker", "case \"$1\" in ps) echo c1 ;; inspect) cat '" + shims.path("inspect.json") + "' ;; esac");
  shims.program("tailscale", "exit 1");
  HttpStub api(41112, 200, R"({"Self": {"HostName": "me", "TailscaleIPs": []},
      "Peer": {"p": {"Online": true, "DNSName": "peer.ts.net.", "TailscaleIPs": ["100.64.0.8"]}}})");

  // Tunnel: a saved endpoint whose cluster lists a vouched-for peer and one without an
  // identity; the peer takes the cluster token and must prove it first.
  testsupport::SimNodeOptions to;
  to.tunnel = true;
  to.cluster_token = "cluster-secret";
  to.node_name = "t1";
  testsupport::SimNodeOptions po = to;
  po.node_token = "peer-own-token";
  po.node_name = "t2";
  testsupport::SimNode peer(po);
  testsupport::SimNodeOptions so = to;
  so.node_name = "t3";
  testsupport::SimNode stranger(so);
  testsupport::SimNode first(to);
  protocol::ClusterInfo status;
  status.node_id = protocol::Uuid::parse(marnox::testsupport::kSimNodeId).value();
  status.display_name = "tunnel-one";
  status.version = "9.9.9";
  protocol::NodeInfo p1, p2;
  p1.tunnel_endpoint_id = peer.identity();
  p1.tunnel_relay_url = peer.relay_url();
  p1.identity = peer.identity();
  p1.display_name = "Peer";
  p2.tunnel_endpoint_id = stranger.identity();
  p2.tunnel_relay_url = stranger.relay_url();
  status.peers = {p1, p2};
  first.cluster().set_status(status);
  first.cluster().set_status_after_auth(100ms);
  protocol::ClusterInfo peer_status = status;
  peer_status.display_name = "tunnel-two";
  peer_status.peers = {};
  peer.cluster().set_status(peer_status);
  peer.cluster().set_status_after_auth(0ms);

  HeadlessHost host(with_shims(shims));
  json::object profile{{"name", "home"},
                       {"token", "node-token"},
                       {"cluster_token", "cluster-secret"},
                       {"nodes", json::array{json::object{{"address", "10.255.255.1:9178"},
                                                          {"pilk_endpoint_id", first.identity()},
                                                          {"pilk_relay_url", first.relay_url()},
                                                          {"display_name", "Saved"}}}}};
  auto saved = host.call("save_profile", json::object{{"profile", profile}});
  ASSERT_TRUE(saved.ok) << saved.error;

  auto r = host.call("scan_for_daemons", json::object{}, "main", 60s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(summary(r.value), (std::vector<std::string>{
                                  "100.64.0.8:9300 tailscale peer ts-peer daemon",
                                  "192.168.77.6:9180 lan box.local lan-node daemon",
                                  "127.0.0.1:9010 localhost localhost loop-node daemon",
                                  "172.17.0.2:9251 docker web docker-node daemon",
                                  "192.168.77.5:9178 subnet - subnet-node daemon",
                                  // Equal in all but the host name, which orders them.
                                  "pilk:" + peer.identity() + " tunnel Peer tunnel-two daemon",
                                  "pilk:" + first.identity() + " tunnel Saved tunnel-one daemon",
                              }));
  // The record's full form: every key in its order, the source last.
  const auto& tunnel = r.value.as_array()[6].as_object();
  EXPECT_EQ(json::serialize(tunnel), R"({"address":"pilk:)" + first.identity() +
                                         R"(","hostname":"Saved","reachable":true,"is_kolm_daemon":true,"daemon_version":"1.15.6","display_name":"tunnel-one","identity":")" +
                                         first.identity() + R"(","source":"tunnel"})");
  // The peer proved the cluster token before it was sent; the stranger never saw it.
  EXPECT_EQ(stranger.tunnel_connections(), 0);
  const auto types = peer.received_types();
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[0], "prove_identity");
  EXPECT_EQ(types[1], "auth");
  EXPECT_EQ(peer.authenticated(), 1);
  EXPECT_GT(responder.queries(), 0);
  EXPECT_EQ(shims.calls("docker"), (std::vector<std::string>{"ps -q", "inspect c1"}));
}

}  // namespace
