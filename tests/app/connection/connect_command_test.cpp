// connect, disconnect, is_connected and probe_connection on a real AppState against the
// simulated node: install only while the attempt is current, what is sent after install,
// the cluster token kept in the profile, and the refusal of a changed identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/protocol/json_tree.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using testsupport::ProofFault;
using testsupport::SimNode;
using testsupport::SimNodeOptions;

namespace {

struct Events {
  std::mutex m;
  std::vector<std::string> names;
  int count(const std::string& n) {
    std::lock_guard lk(m);
    return static_cast<int>(std::count(names.begin(), names.end(), n));
  }
};

struct Fixture {
  std::shared_ptr<AppState> state = AppState::create();
  std::shared_ptr<Events> events = std::make_shared<Events>();
  Fixture() {
    state->set_event_sink([ev = events](std::string_view name, std::string) {
      std::lock_guard lk(ev->m);
      ev->names.emplace_back(name);
    });
    *state->profile_list.write_blocking() = {};
  }
  ~Fixture() { test::run(disconnect(*state)); }

  Expected<ConnectResult> connect(std::vector<std::string> addresses, std::string token = "node-token",
                                  std::optional<std::string> profile = std::nullopt) {
    ConnectArgs a;
    a.addresses = std::move(addresses);
    a.token = std::move(token);
    a.profile_name = std::move(profile);
    return test::run(run_connect(state, std::move(a), ws::try_connect_any));
  }
  bool connected() { return test::run(is_connected(*state)); }
  void add_profile(ConnectionProfile p) { state->profile_list.write_blocking()->push_back(std::move(p)); }
};

ConnectionProfile profile_for(const std::string& address, std::optional<std::string> pin,
                              std::optional<std::string> cluster_token = std::nullopt) {
  ConnectionProfile p;
  p.name = "home";
  p.token = "node-token";
  NodeEntry n;
  n.address = address;
  n.identity = std::move(pin);
  p.nodes = {n};
  p.cluster_token = std::move(cluster_token);
  return p;
}

}  // namespace

TEST(ConnectCommand, PlainConnectInstallsAndAsksForTheCluster) {
  SimNode node;
  Fixture f;
  EXPECT_FALSE(f.connected());
  auto r = f.connect({node.plain_address()});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->address, node.plain_address());
  EXPECT_EQ(r->route, ConnectRoute::Plain);
  EXPECT_EQ(r->connection_id, std::optional<std::string>("conn-1"));
  EXPECT_FALSE(r->identity);
  EXPECT_TRUE(f.connected());
  EXPECT_EQ(f.events->count("kolm:connected"), 1);
  ASSERT_TRUE(node.wait_for_type("get_cluster_config"));
  auto types = node.received_types();
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 3),
            (std::vector<std::string>{"auth", "cluster_status", "get_cluster_config"}));
  EXPECT_EQ(f.state->active_connection_id(), std::optional<std::string>("conn-1"));

  test::run(disconnect(*f.state));
  EXPECT_FALSE(f.connected());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(f.events->count("kolm:disconnected"), 0);
}

TEST(ConnectCommand, TlsConnectKeepsTheNewClusterTokenInTheProfile) {
  SimNodeOptions o;
  o.cluster_token = "cluster-2";
  SimNode node(o);
  Fixture f;
  f.add_profile(profile_for(node.tls_address(), node.identity()));
  auto r = f.connect({node.tls_address()}, "node-token", "home");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->route, ConnectRoute::Tls);
  EXPECT_EQ(r->identity, std::optional<std::string>(node.identity()));
  EXPECT_FALSE(r->identity_changed);
  EXPECT_EQ(r->cluster_token, std::optional<std::string>("cluster-2"));
  // The pinned key was presented: no identity step.
  EXPECT_EQ(node.received_types().front(), "auth");
  auto list = *f.state->profile_list.read_blocking();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].cluster_token, std::optional<std::string>("cluster-2"));
  EXPECT_NE(test::read_file(profiles::profiles_path()).find("\"cluster_token\": \"cluster-2\""), std::string::npos);
  auto conn = f.state->active_connection();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->token, "node-token");
  EXPECT_EQ(conn->profile_name, std::optional<std::string>("home"));
}

TEST(ConnectCommand, StoredClusterTokenIsPresentedButTheArgumentTokenKept) {
  SimNodeOptions o;
  o.cluster_token = "cluster-1";
  SimNode node(o);
  Fixture f;
  f.add_profile(profile_for(node.plain_address(), std::nullopt, "cluster-1"));
  auto r = f.connect({node.plain_address()}, "argument-token", "home");
  ASSERT_TRUE(r) << r.error();
  ASSERT_FALSE(node.received().empty());
  EXPECT_NE(node.received().front().find("\"token\":\"cluster-1\""), std::string::npos);
  auto conn = f.state->active_connection();
  EXPECT_EQ(conn->token, "argument-token");
}

TEST(ConnectCommand, ChangedIdentityIsRefused) {
  SimNodeOptions o;
  o.proof_fault = ProofFault::WrongProof;
  SimNode node(o);
  Fixture f;
  const auto other = util::identity::identity_hex(testsupport::RawKey::generate().ed25519);
  f.add_profile(profile_for(node.tls_address(), other));
  auto r = f.connect({node.tls_address()}, "node-token", "home");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("IDENTITY_CHANGED:" + other + ":" + node.identity() + ":" + node.tls_address() + " "))
      << r.error();
  EXPECT_NE(r.error().find("\nTried:\n  - " + node.tls_address() + ": IDENTITY_CHANGED:"), std::string::npos);
  EXPECT_FALSE(f.connected());
  for (auto& t : node.received_types()) EXPECT_NE(t, "auth");
}

TEST(ConnectCommand, NewerAttemptSupersedesAnOlderOne) {
  SimNodeOptions slow_opts;
  slow_opts.auth_delay = 600ms;
  SimNode slow(slow_opts);
  SimNode fast;
  Fixture f;
  std::optional<Expected<ConnectResult>> first;
  std::thread t([&] { first = f.connect({slow.plain_address()}); });
  ASSERT_TRUE(slow.wait_for_type("auth"));
  auto second = f.connect({fast.plain_address()});
  t.join();
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(first);
  ASSERT_FALSE(*first);
  EXPECT_EQ(first->error(), "connection attempt superseded");
  auto conn = f.state->active_connection();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->address, fast.plain_address());
  EXPECT_EQ(f.events->count("kolm:connected"), 1);
}

TEST(ConnectCommand, DisconnectDuringTheRaceRefusesTheInstall) {
  SimNodeOptions o;
  o.auth_delay = 400ms;
  SimNode node(o);
  Fixture f;
  std::optional<Expected<ConnectResult>> r;
  std::thread t([&] { r = f.connect({node.plain_address()}); });
  ASSERT_TRUE(node.wait_for_type("auth"));
  test::run(disconnect(*f.state));
  t.join();
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error(), "connection attempt superseded");
  EXPECT_FALSE(f.connected());
}

TEST(ConnectCommand, ArgumentChecksAndFailures) {
  Fixture f;
  const auto gen = f.state->connection_generation.load();
  ConnectArgs none;
  auto r = test::run(run_connect(f.state, none, ws::try_connect_any));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "at least one address is required");
  EXPECT_EQ(f.state->connection_generation.load(), gen);  // nothing was taken

  std::uint16_t closed_port;
  {
    SimNode gone;
    closed_port = gone.port();
  }
  r = f.connect({"127.0.0.1:" + std::to_string(closed_port)});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("failed to connect to any cluster node.\nTried:\n  - 127.0.0.1:")) << r.error();
  EXPECT_EQ(f.state->connection_generation.load(), gen + 1);

  EXPECT_EQ(read_pilk_node(boost::json::array{}).error(), "invalid length 0, expected struct PilkNodeArg with 2 elements");
  EXPECT_EQ(read_pilk_node(boost::json::array{"a", "b", "c"}).error(), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(read_pilk_node(boost::json::object{{"relay_url", "x"}}).error(), "missing field `id`");
  // Repeated members survive only in the tree read from the text.
  protocol::Document doc;
  std::optional<protocol::TextPosition> trailing;
  ASSERT_FALSE(protocol::parse_tree(R"({"id":"a","relay_url":"r","id":"b"})", doc, nullptr, trailing));
  EXPECT_EQ(read_pilk_node(doc.root()).error(), "duplicate field `id`");
  auto ok = read_pilk_node(boost::json::array{"e1", nullptr});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, "e1");
  EXPECT_FALSE(ok->relay_url);
}

TEST(ConnectCommand, ProbeCountsPongs) {
  Fixture f;
  EXPECT_FALSE(*test::run(probe_connection(*f.state, 1000)));  // no link: no wait
  SimNode node;
  ASSERT_TRUE(f.connect({node.plain_address()}));
  EXPECT_TRUE(*test::run(probe_connection(*f.state, 2000)));
  EXPECT_FALSE(*test::run(probe_connection(*f.state, 0)));

  SimNodeOptions mute;
  mute.answer_pings = false;
  SimNode silent(mute);
  ASSERT_TRUE(f.connect({silent.plain_address()}));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(*test::run(probe_connection(*f.state, 300)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

// The node's ping is answered once, by the link's reader, with its own bytes; each pong the
// node sends is counted once.
TEST(ConnectCommand, NodePingGetsOnePongAndEachPongCountsOnce) {
  Fixture f;
  SimNode node;
  ASSERT_TRUE(f.connect({node.plain_address()}));
  const std::string payload("\x00\x01\xfe\xff node ping \x7f\x80", 16);
  node.push_ping(payload);
  ASSERT_TRUE(node.wait_for_pong(payload));
  std::this_thread::sleep_for(100ms);  // a second answer would have come by now
  auto pongs = node.pongs_received();
  EXPECT_EQ(std::count(pongs.begin(), pongs.end(), payload), 1);
  EXPECT_TRUE(f.connected());

  const auto before = ws::pong_count(*f.state);
  ASSERT_TRUE(*test::run(probe_connection(*f.state, 2000)));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ws::pong_count(*f.state), before + 1);
}
