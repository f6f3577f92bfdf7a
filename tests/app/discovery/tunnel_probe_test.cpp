// The tunnel probe of discovery against simulated nodes behind their tunnel listeners:
// what a reached node becomes, a cluster status that comes late or after other messages,
// a refused token, a listed peer that cannot prove the token (it never gets it), the
// probe's own limit, and what a probe leaves behind when the node never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/pilk_transport.hpp"
#include "marnox/testsupport/ids.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace marnox::app::discovery;
using namespace std::chrono_literals;
using testsupport::SimNode;
using testsupport::SimNodeOptions;

namespace tunnel_probe_test {
namespace {

SimNodeOptions tunnel_node() {
  SimNodeOptions o;
  o.tunnel = true;
  o.cluster_token = "cluster-secret";
  return o;
}

struct Settings {
  explicit Settings(std::chrono::milliseconds status_wait, std::chrono::milliseconds limit = 10s)
      : saved(scan_settings()) {
    auto s = saved;
    s.tunnel_status_wait = status_wait;
    s.tunnel_probe_limit = limit;
    set_scan_settings(s);
    ws::dialer().set_relay_url("kolm-relay://127.0.0.1:1");  // no relay of the deployment
  }
  ~Settings() {
    set_scan_settings(saved);
    ws::dialer().set_relay_url(std::nullopt);
  }
  ScanSettings saved;
};

protocol::ClusterInfo status_listing(const std::vector<protocol::NodeInfo>& peers) {
  protocol::ClusterInfo c;
  c.node_id = protocol::Uuid::parse(marnox::testsupport::kSimNodeId).value();
  c.display_name = "Build Box";
  c.version = "2.0.0";
  c.addresses = {"192.168.1.5:9178"};
  c.peers = peers;
  return c;
}

TEST(TunnelProbe, AReachedNodeAndItsCluster) {
  Settings s(1500ms);
  SimNode node(tunnel_node());
  protocol::NodeInfo peer;
  peer.tunnel_endpoint_id = std::string(64, 'a');
  peer.identity = std::string(64, 'a');
  peer.display_name = "Peer";
  node.cluster().set_status(status_listing({peer}));
  node.cluster().set_status_after_auth(200ms);  // after an error message, within the wait
  auto f = test::run(probe_tunnel({node.identity(), "node-token", node.relay_url(), std::string("Saved"), std::nullopt}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->node.address, "pilk:" + node.identity());
  EXPECT_EQ(f->node.hostname, "Saved");
  EXPECT_TRUE(f->node.reachable && f->node.is_kolm_daemon);
  EXPECT_EQ(f->node.daemon_version, "1.15.6");  // the handshake's, before the status's
  EXPECT_EQ(f->node.display_name, "Build Box");
  EXPECT_EQ(f->node.identity, node.identity());
  EXPECT_EQ(f->node.source, "tunnel");
  EXPECT_EQ(f->addresses, (std::vector<std::string>{"192.168.1.5:9178"}));
  // The peers take the cluster token the node handed out.
  ASSERT_EQ(f->peers.size(), 1u);
  EXPECT_EQ(f->peers[0].token, "cluster-secret");
  EXPECT_EQ(f->peers[0].identity, std::string(64, 'a'));
  // A saved endpoint is its own proof: no identity step.
  EXPECT_EQ(node.received_types().front(), "auth");
}

TEST(TunnelProbe, ALateStatusLeavesTheNodeWithoutIt) {
  Settings s(300ms);
  SimNode node(tunnel_node());
  node.cluster().set_status(status_listing({}));
  node.cluster().set_status_after_auth(1500ms);
  const auto start = std::chrono::steady_clock::now();
  auto f = test::run(probe_tunnel({node.identity(), "node-token", node.relay_url(), std::nullopt, std::nullopt}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->node.display_name);
  EXPECT_FALSE(f->node.hostname);
  EXPECT_TRUE(f->addresses.empty());
  EXPECT_TRUE(f->peers.empty());
}

TEST(TunnelProbe, RefusalsGiveNothing) {
  Settings s(300ms);
  SimNode node(tunnel_node());
  auto refused = test::run(probe_tunnel_endpoint({node.identity(), "wrong", node.relay_url(), std::nullopt, std::nullopt}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "authentication failed: invalid token");
  EXPECT_FALSE(test::run(probe_tunnel({node.identity(), "wrong", node.relay_url(), std::nullopt, std::nullopt})));
  auto bad_id = test::run(probe_tunnel_endpoint({"not-an-id", "t", node.relay_url(), std::nullopt, std::nullopt}));
  ASSERT_FALSE(bad_id);
  EXPECT_NE(bad_id.error().find("invalid tunnel endpoint id"), std::string::npos);

  // A peer another node listed must prove the token before it is sent: one that cannot
  // never sees an auth message.
  SimNodeOptions liar = tunnel_node();
  liar.proof_fault = testsupport::ProofFault::WrongProof;
  SimNode impostor(liar);
  auto unproven =
      test::run(probe_tunnel({impostor.identity(), "cluster-secret", impostor.relay_url(), std::nullopt, impostor.identity()}));
  EXPECT_FALSE(unproven);
  for (const auto& t : impostor.received_types()) EXPECT_NE(t, "auth");
  // One that can is reached.
  SimNode member(tunnel_node());
  auto proven =
      test::run(probe_tunnel({member.identity(), "cluster-secret", member.relay_url(), std::nullopt, member.identity()}));
  ASSERT_TRUE(proven);
  EXPECT_EQ(member.received_types().front(), "prove_identity");
}

TEST(TunnelProbe, TheLimitEndsAProbeThatHangs) {
  Settings s(300ms, 600ms);
  SimNodeOptions slow = tunnel_node();
  slow.auth_fault = testsupport::AuthFault::Silence;
  SimNode node(slow);
  const auto start = std::chrono::steady_clock::now();
  auto wave = test::run(probe_tunnel_wave({{node.identity(), "node-token", node.relay_url(), std::nullopt, std::nullopt}}));
  EXPECT_TRUE(wave.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(test::run(probe_tunnel_wave({})).empty());
}

// The process's open descriptors, the node's own sockets left out (those whose local port
// is the node's tunnel port): a node that never answers keeps its side of every link.
std::size_t client_descriptors(std::uint16_t node_port) {
  std::set<std::string> node_inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == node_port)
        node_inodes.insert(inode);
    }
  }
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec) continue;  // closed meanwhile, the listing's own descriptor among them
    if (target.starts_with("socket:[") && node_inodes.count(target.substr(8, target.size() - 9))) continue;
    ++n;
  }
  return n;
}

// The references to the tunnel dialer besides the slot's own: each half of an open link
// holds one, so a task that still holds a probe's link shows here.
long link_references() {
  auto d = test::run(ws::dialer().current());
  return d ? d.use_count() - 2 : 0;
}

// Whether `count()` comes down to `limit` within a few seconds.
bool settles_at(const std::function<long()>& count, long limit) {
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (count() > limit) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(TunnelProbe, RepeatedProbesOfANodeThatNeverAnswersLeaveNothingBehind) {
  struct Case {
    const char* name;
    bool deaf_after_auth;
    testsupport::AuthFault auth_fault;
    bool found;
  };
  const Case cases[] = {
      {"silent after auth: the status wait ends", true, testsupport::AuthFault::None, true},
      {"silent at auth: the handshake's wait ends", false, testsupport::AuthFault::Silence, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s(200ms, 600ms);
    SimNodeOptions o = tunnel_node();
    o.deaf_after_auth = c.deaf_after_auth;
    o.auth_fault = c.auth_fault;
    SimNode node(o);
    const TunnelSeed seed{node.identity(), "node-token", node.relay_url(), std::nullopt, std::nullopt};
    auto scan = [&] {
      auto found = test::run(probe_tunnel_wave({seed, seed}));
      EXPECT_EQ(found.size(), c.found ? 2u : 0u);
    };
    scan();  // the dialer is bound and whatever a first probe sets up is in place
    const long descriptors = static_cast<long>(client_descriptors(node.tunnel_port()));
    const long references = link_references();
    for (int round = 0; round < 4; ++round) scan();
    EXPECT_TRUE(settles_at([&] { return static_cast<long>(client_descriptors(node.tunnel_port())); }, descriptors))
        << client_descriptors(node.tunnel_port()) << " descriptors, " << descriptors << " before";
    EXPECT_TRUE(settles_at(link_references, references)) << link_references() << " link halves, " << references << " before";
  }
}

}  // namespace
}  // namespace tunnel_probe_test
