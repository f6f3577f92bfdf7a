// Discovery's probes against listeners of our own, inside a private network namespace the
// test creates (so the sweep of ports 9000 to 9500 meets nothing but them): what each kind
// of answer becomes, the order of a host's records, and the connection budget when the
// descriptor table is nearly full.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "../app_test_util.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/testsupport/private_network.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace marnox::app::discovery;
using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

namespace discovery_probes_test {
namespace {

using testnet::in_private_network;
using testnet::private_networks_here;

// Listeners on fixed loopback ports; each answers GET /identify as its row says, or
// accepts and never answers.
class Listeners {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool silent = false;
  };
  explicit Listeners(std::map<std::uint16_t, Answer> answers) : answers_(std::move(answers)) {
    for (const auto& [port, answer] : answers_) {
      auto a = std::make_unique<tcp::acceptor>(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
      accept(*a, answer);
      acceptors_.push_back(std::move(a));
    }
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Listeners() {
    io_.stop();
    thread_.join();
  }

 private:
  void accept(tcp::acceptor& a, const Answer& answer) {
    a.async_accept([this, &a, answer](boost::system::error_code ec, tcp::socket s) {
      // These listeners share the prober's descriptor table: when a sweep has filled it, an
      // accept fails for want of a descriptor and must be tried again, or the connection
      // waits in the backlog unanswered and the prober sees a silent node.
      if (ec == boost::asio::error::no_descriptors || ec == boost::asio::error::no_buffer_space ||
          ec.value() == ENFILE) {
        auto pause = std::make_shared<boost::asio::steady_timer>(io_, 5ms);
        pause->async_wait([this, &a, answer, pause](boost::system::error_code) { accept(a, answer); });
        return;
      }
      if (ec) return;
      auto sock = std::make_shared<tcp::socket>(std::move(s));
      held_.push_back(sock);
      if (!answer.silent) {
        auto buf = std::make_shared<boost::asio::streambuf>();
        boost::asio::async_read_until(*sock, *buf, "\r\n\r\n", [sock, buf, answer](boost::system::error_code e, std::size_t) {
          if (e) return;
          auto text = std::make_shared<std::string>(
              "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
          boost::asio::async_write(*sock, boost::asio::buffer(*text), [sock, text](auto, auto) {});
        });
      }
      accept(a, answer);
    });
  }
  std::map<std::uint16_t, Answer> answers_;
  boost::asio::io_context io_;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors_;
  std::vector<std::shared_ptr<tcp::socket>> held_;
  std::thread thread_;
};

const std::string kIdentity(64, 'c');

TEST(DiscoveryProbes, AHostSweepGivesEachAnswerItsRecordInPortOrder) {
  if (!std::getenv("MARNOX_TEST_NETNS") && !private_networks_here()) GTEST_SKIP() << "no private network namespace here";
  if (!in_private_network()) return;
  Listeners l({
      {9500, {200, R"({"version":""})"}},
      {9000, {200, R"({"version":"1.2.3","name":"alpha","identity":")" + kIdentity + R"("})"}},
      {9178, {404, "{}"}},
      {9300, {200, "not json"}},
      {9400, {200, R"({"version":"2.0","name":"beta","identity":"short"})"}},
      {9450, {200, "", true}},
      {8999, {200, R"({"version":"9"})"}},
      {9501, {200, R"({"version":"9"})"}},
  });
  ConnectBudget budget(Runtime::get().executor());
  const auto start = std::chrono::steady_clock::now();
  auto nodes = test::run(scan_host_ports(budget, "127.0.0.1", "localhost", std::string("localhost")));
  const auto took = std::chrono::steady_clock::now() - start;
  std::vector<std::string> got;
  for (const auto& n : nodes) got.push_back(n.address);
  EXPECT_EQ(got, (std::vector<std::string>{"127.0.0.1:9000", "127.0.0.1:9178", "127.0.0.1:9300", "127.0.0.1:9400",
                                           "127.0.0.1:9450", "127.0.0.1:9500"}));
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_TRUE(nodes[0].is_kolm_daemon);
  EXPECT_EQ(nodes[0].daemon_version, "1.2.3");
  EXPECT_EQ(nodes[0].display_name, "alpha");
  EXPECT_EQ(nodes[0].identity, kIdentity);
  EXPECT_EQ(nodes[0].hostname, "localhost");
  EXPECT_EQ(nodes[0].source, "localhost");
  for (std::size_t i : {1u, 2u, 4u, 5u}) {
    EXPECT_TRUE(nodes[i].reachable) << nodes[i].address;
    EXPECT_FALSE(nodes[i].is_kolm_daemon) << nodes[i].address;
    EXPECT_FALSE(nodes[i].daemon_version || nodes[i].display_name || nodes[i].identity) << nodes[i].address;
  }
  // A daemon whose identity has the wrong form keeps its version and name, not the identity.
  EXPECT_TRUE(nodes[3].is_kolm_daemon);
  EXPECT_EQ(nodes[3].display_name, "beta");
  EXPECT_FALSE(nodes[3].identity);
  // The silent port holds its probe for the 3 s of the identify step, no longer.
  EXPECT_LT(took, 6s);
  EXPECT_LE(budget.peak(), budget.limit());

  // A host with nothing open gives nothing after the port checks.
  auto none = test::run(scan_host_ports(budget, "127.0.0.2", "localhost", std::nullopt));
  EXPECT_TRUE(none.empty());
  auto subnet_miss = test::run(probe_subnet_host(budget, "127.0.0.1:9001"));
  EXPECT_FALSE(subnet_miss);
  auto subnet_hit = test::run(probe_subnet_host(budget, "127.0.0.1:9178"));
  ASSERT_TRUE(subnet_hit);
  EXPECT_EQ(subnet_hit->source, "subnet");
  EXPECT_FALSE(subnet_hit->hostname);
  EXPECT_TRUE(subnet_hit->reachable && !subnet_hit->is_kolm_daemon);
}

TEST(DiscoveryProbes, ANearlyFullDescriptorTableDoesNotHideADaemon) {
  if (!std::getenv("MARNOX_TEST_NETNS") && !private_networks_here()) GTEST_SKIP() << "no private network namespace here";
  if (!in_private_network()) return;
  Listeners l({{9499, {200, R"({"version":"1"})"}}});
  // Leave room for only a few dozen sockets: attempts beyond it fail for lack of
  // descriptors and are tried again, not taken for closed ports.
  int open_now = 0;
  for (int fd = 0; fd < 4096; ++fd) open_now += ::fcntl(fd, F_GETFD) != -1;
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  const rlimit tight{static_cast<rlim_t>(open_now + 40), lim.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  ConnectBudget budget(Runtime::get().executor());
  auto nodes = test::run(scan_host_ports(budget, "127.0.0.1", "localhost", std::nullopt));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].address, "127.0.0.1:9499");
  EXPECT_TRUE(nodes[0].is_kolm_daemon);
  EXPECT_LE(budget.peak(), 256u);
}

}  // namespace

}  // namespace discovery_probes_test
