// The Tailscale and container sources inside a private network, with stand-ins on the
// search path for the `tailscale` and `docker` programs (they record their arguments and
// print what the test chose) and a stand-in for the Tailscale local API on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "discovery_stubs.hpp"
#include "marnox/testsupport/private_network.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using namespace marnox::testnet;
namespace fs = std::filesystem;

namespace sources_test {
namespace {

std::vector<std::string> addresses(const std::vector<protocol::DiscoveredNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.address + " " + n.source.value_or("-") + " " + n.hostname.value_or("-") +
                                            (n.is_kolm_daemon ? " daemon" : ""));
  return out;
}

struct ShortPrograms {
  explicit ShortPrograms(std::chrono::milliseconds limit) : saved(discovery::scan_settings()) {
    auto s = saved;
    s.program_limit = limit;
    discovery::set_scan_settings(s);
  }
  ~ShortPrograms() { discovery::set_scan_settings(saved); }
  discovery::ScanSettings saved;
};

// Whether a process has ended (a zombie nobody reaped yet counts as ended).
bool gone(pid_t pid) {
  for (int i = 0; i < 50; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

const char* kStatus = R"({
  "Self": {"HostName": "me", "TailscaleIPs": ["100.64.0.7", "fd7a::7"]},
  "Peer": {
    "k2": {"Online": true, "DNSName": "peer.tail.ts.net.", "HostName": "P", "TailscaleIPs": ["100.64.0.8", "fd7a::8"]},
    "k1": {"Online": false, "DNSName": "off.tail.ts.net.", "TailscaleIPs": ["100.64.0.9"]},
    "k3": {"Online": true, "DNSName": ".x", "HostName": "hn3", "TailscaleIPs": ["100.64.0.10"]},
    "k4": {"Online": true, "DNSName": "empty.ts.net.", "TailscaleIPs": []}
  }
})";

const std::string kTailnet =
    "ip link set lo up && ip addr add 100.64.0.7/32 dev lo && ip addr add 100.64.0.8/32 dev lo && "
    "ip addr add 100.64.0.10/32 dev lo";

TEST(DiscoverySources, TailscaleFromTheLocalApiOrItsProgram) {
  MARNOX_IN_PRIVATE_NETWORK(kTailnet);
  testsupport::SimNode self_loop(at("127.0.0.1", 9200, "self-loop"));
  testsupport::SimNode self_ts(at("100.64.0.7", 9201, "self-ts"));
  testsupport::SimNode peer(at("100.64.0.8", 9300, "peer-node"));
  testsupport::SimNode peer3(at("100.64.0.10", 9301, "third"));
  const std::vector<std::string> expected{
      "100.64.0.7:9200 tailscale me daemon", "100.64.0.7:9201 tailscale me daemon",
      "100.64.0.8:9300 tailscale peer daemon", "100.64.0.10:9301 tailscale hn3 daemon"};
  discovery::ConnectBudget budget(Runtime::get().executor());
  {
    // The local API's JSON counts whatever its status; the program is not asked.
    Shims shims;
    shims.program("tailscale", "echo '{}'");
    HttpStub api(41112, 500, kStatus);
    auto [nodes, ports] = test::run(discovery::scan_tailscale(budget));
    EXPECT_EQ(addresses(nodes), expected);
    EXPECT_EQ(ports, (std::set<std::uint16_t>{9200, 9201}));
    EXPECT_EQ(api.requests(), 1);
    EXPECT_TRUE(shims.calls("tailscale").empty());
  }
  {
    // No local API, or one that answers no JSON: the program's status is used.
    Shims shims;
    shims.file("status.json", kStatus);
    shims.program("tailscale", "cat '" + shims.path("status.json") + "'");
    HttpStub api(41112, 200, "<html>");
    auto [nodes, ports] = test::run(discovery::scan_tailscale(budget));
    EXPECT_EQ(addresses(nodes), expected);
    EXPECT_EQ(shims.calls("tailscale"), (std::vector<std::string>{"status --json"}));
  }
  {
    Shims shims;
    shims.program("tailscale", "echo '{\"Self\":{}}'; exit 1");
    auto [nodes, ports] = test::run(discovery::scan_tailscale(budget));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(shims.calls("tailscale").size(), 1u);
  }
  {
    // A program that hangs is killed at its limit, with what it started.
    ShortPrograms limit(400ms);
    Shims shims;
    shims.program("tailscale", "sleep 30 & echo $! > '" + shims.path("child.pid") + "'; wait");
    const auto start = std::chrono::steady_clock::now();
    auto [nodes, ports] = test::run(discovery::scan_tailscale(budget));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(nodes.empty());
    std::ifstream pidf(shims.path("child.pid"));
    pid_t child = 0;
    pidf >> child;
    ASSERT_GT(child, 0);
    EXPECT_TRUE(gone(child)) << "the program's child still runs";
  }
}

TEST(DiscoverySources, ContainersTheirPublishedPortsAndTheirOwnAddress) {
  MARNOX_IN_PRIVATE_NETWORK("ip link set lo up && ip addr add 172.17.0.2/32 dev lo");
  testsupport::SimNode published(at("127.0.0.1", 9250, "published"));
  testsupport::SimNode inside(at("172.17.0.2", 9178, "inside"));
  testsupport::SimNode also(at("172.17.0.2", 9250, "also"));
  Shims shims;
  shims.file("inspect.json", R"([
    {"Name": "/web", "NetworkSettings": {
       "Ports": {"9178/tcp": [{"HostIp": "0.0.0.0", "HostPort": "9250"}, {"HostIp": "172.17.0.2", "HostPort": "9250"},
                              {"HostIp": "127.0.0.1", "HostPort": ""}],
                 "8080/tcp": [{"HostIp": "", "HostPort": "9178"}],
                 "9501/tcp": [{"HostPort": "9179"}]},
       "Networks": {"a": {"IPAddress": ""}, "b": {"IPAddress": "172.17.0.2"}}}},
    {"Name": "/bare", "NetworkSettings": {}},
    {"Name": "/no-settings"}
  ])");
  shims.program("docker", "case \"$1\" in ps) printf 'abc\\r\\n\\ndef\\n' ;; inspect) cat '" + shims.path("inspect.json") +
                              "' ;; esac");
  discovery::ConnectBudget budget(Runtime::get().executor());
  auto nodes = test::run(discovery::scan_docker(budget));
  EXPECT_EQ(shims.calls("docker"), (std::vector<std::string>{"ps -q", "inspect abc def"}));
  // The published addresses first, then the container address's own ports, those already
  // published left out.
  EXPECT_EQ(addresses(nodes), (std::vector<std::string>{"127.0.0.1:9250 docker web daemon",
                                                         "172.17.0.2:9250 docker web daemon",
                                                         "172.17.0.2:9178 docker web daemon"}));

  // No containers, a failing listing, an inspection that is no array: nothing.
  for (const char* body : {"exit 0", "exit 3", "case \"$1\" in ps) echo abc ;; inspect) echo '{}' ;; esac"}) {
    Shims none;
    none.program("docker", body);
    EXPECT_TRUE(test::run(discovery::scan_docker(budget)).empty()) << body;
  }
  {
    ShortPrograms limit(400ms);
    Shims hung;
    hung.program("docker", "exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(test::run(discovery::scan_docker(budget)).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
}

// Address texts hold IPv6 literals without brackets; the identify request still reaches
// the daemon there.
TEST(DiscoverySources, AnIpv6AddressGetsItsIdentifyRequest) {
  MARNOX_IN_PRIVATE_NETWORK("ip link set lo up");
  HttpStub daemon(9178, 200, R"({"version":"1.2.3","name":"six"})", "::1");
  discovery::ConnectBudget budget(Runtime::get().executor());
  auto p = test::run(discovery::probe_address(budget, "::1:9178"));
  EXPECT_TRUE(p.reachable);
  ASSERT_TRUE(p.identify);
  EXPECT_EQ(p.identify->name, "six");
  EXPECT_EQ(daemon.requests(), 2);  // the connection check, then the request
}

}  // namespace
}  // namespace sources_test
