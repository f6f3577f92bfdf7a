// The simulated node's chaos, seen from a plain WebSocket client over loopback: what each
// fault does to the frames a client reads, that the faults which only reshape the stream
// lose nothing, and that a seed replays its faults.
#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>

#include <chrono>
#include <string>
#include <vector>

#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/ws_client.hpp"

namespace chaos_node_test {
namespace {

using marnox::testsupport::ChaosOptions;
using marnox::testsupport::ChaosRates;
using marnox::testsupport::SimNode;
using namespace std::chrono_literals;

struct Client {
  marnox::testsupport::WsClient ws;

  explicit Client(SimNode& node) : ws(node.port()) { ws.read_message_max(1u << 20); }
  void send(const std::string& text) { ws.send(text); }
  // The next message, or the error that ended the link.
  std::string read(boost::system::error_code& ec) { return ws.read(ec); }
  std::string read() {
    boost::system::error_code ec;
    auto m = read(ec);
    if (ec) ADD_FAILURE() << ec.message();
    return m;
  }
  bool auth() {
    send(R"({"type":"auth","token":"node-token"})");
    boost::system::error_code ec;
    return read(ec).find("\"auth_result\"") != std::string::npos;
  }
};

ChaosOptions with(ChaosRates rates, std::uint64_t seed = 7) {
  ChaosOptions o;
  o.seed = seed;
  o.rates = rates;
  return o;
}

std::string pushed(int i) { return R"({"type":"notes_changed","n":)" + std::to_string(i) + "}"; }

// The faults that only reshape the byte stream: every frame arrives, whole and in order.
TEST(ChaosNode, DelaysSplitsAndCoalescingLoseNothing) {
  const std::vector<std::pair<const char*, ChaosRates>> cases = {
      {"split", {.split = 1}},
      {"coalesce", {.coalesce = 1}},
      {"delay", {.delay = 0.3}},
      {"all three", {.delay = 0.1, .split = 0.5, .coalesce = 0.5}},
  };
  for (const auto& [name, rates] : cases) {
    SCOPED_TRACE(name);
    SimNode node;
    node.set_chaos(with(rates));
    Client c(node);
    ASSERT_TRUE(c.auth());
    for (int i = 0; i < 200; ++i) node.push_text(pushed(i));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(c.read(), pushed(i)) << i;
    // Answers too, and nothing after them.
    c.send(R"({"type":"list_tasks"})");
    EXPECT_NE(c.read().find("\"task_list\""), std::string::npos);
    EXPECT_GT(node.chaos_faults(), 0u);
  }
}

// Junk goes in between good frames, never in place of one.
TEST(ChaosNode, JunkFramesComeBetweenGoodOnes) {
  SimNode node;
  node.set_chaos(with({.undecodable = 1, .unknown = 1}));
  Client c(node);
  ASSERT_TRUE(c.auth());  // before authentication nothing is added
  for (int i = 0; i < 20; ++i) node.push_text(pushed(i));
  std::vector<std::string> good;
  int junk = 0;
  while (good.size() < 20) {
    auto m = c.read();
    if (m.empty()) break;
    if (m.rfind(R"({"type":"notes_changed")", 0) == 0) {
      good.push_back(m);
    } else {
      ++junk;
    }
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(good.at(i), pushed(i));
  EXPECT_EQ(junk, 40);
}

// Answers: never, twice, late.
TEST(ChaosNode, AnswersComeNeverTwiceOrLate) {
  {
    SimNode node;
    node.set_chaos(with({.never = 1}));
    Client c(node);
    ASSERT_TRUE(c.auth());
    c.send(R"({"type":"list_tasks"})");
    ASSERT_TRUE(node.wait_for_type("list_tasks"));
    node.push_text(pushed(1));
    EXPECT_EQ(c.read(), pushed(1));  // the answer never came before it
  }
  {
    SimNode node;
    node.set_chaos(with({.twice = 1}));
    Client c(node);
    ASSERT_TRUE(c.auth());
    c.send(R"({"type":"list_tasks"})");
    const auto first = c.read();
    EXPECT_NE(first.find("\"task_list\""), std::string::npos);
    EXPECT_EQ(c.read(), first);
  }
  {
    SimNode node;
    ChaosOptions o = with({.late = 1});
    o.max_late = 400ms;
    node.set_chaos(o);
    Client c(node);
    ASSERT_TRUE(c.auth());
    const auto t0 = std::chrono::steady_clock::now();
    c.send(R"({"type":"list_tasks"})");
    ASSERT_TRUE(node.wait_for_type("list_tasks"));
    node.push_text(pushed(1));
    EXPECT_EQ(c.read(), pushed(1));  // a push overtakes the late answer
    EXPECT_NE(c.read().find("\"task_list\""), std::string::npos);
    const auto trace = node.chaos_trace();
    ASSERT_EQ(trace.size(), 1u);
    const auto ms = std::stoi(trace[0].substr(trace[0].find("late ") + 5));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ms));
  }
}

// The faults that end the link: a frame cut off, an oversized frame.
TEST(ChaosNode, ACutOrOversizedFrameEndsTheLink) {
  const std::vector<std::pair<const char*, ChaosRates>> cases = {
      {"cut", {.drop_mid_frame = 1}},
      {"oversized", {.oversized = 1}},
  };
  for (const auto& [name, rates] : cases) {
    SCOPED_TRACE(name);
    SimNode node;
    node.set_chaos(with(rates));
    Client c(node);
    c.send(R"({"type":"auth","token":"node-token"})");
    boost::system::error_code ec;
    std::string m = c.read(ec);
    if (!ec) {
      // Junk comes only after authentication: the answer to auth went out whole.
      EXPECT_EQ(std::string(name), "oversized");
      node.push_text(pushed(1));
      m = c.read(ec);
    }
    // An oversized frame ends in the client's "too big" or in the reset that follows it.
    EXPECT_TRUE(ec) << m;
    EXPECT_EQ(node.chaos_faults(), 1u);
  }
}

TEST(ChaosNode, PongsAreWithheld) {
  SimNode node;
  // The n-th ping of the node's life, then a push read back: any pong comes before it.
  auto ping_then_push = [&](Client& client, const char* ping, int n) {
    client.ws.ping(ping);
    for (int i = 0; i < 200 && node.pings_received() < n; ++i) std::this_thread::sleep_for(5ms);
    node.push_text(pushed(n));
    EXPECT_EQ(client.read(), pushed(n));
  };
  node.set_chaos(with({.withhold_pong = 1}));
  Client c(node);
  ASSERT_TRUE(c.auth());
  ping_then_push(c, "p1", 1);
  EXPECT_TRUE(c.ws.pongs().empty());
  node.set_chaos(std::nullopt);  // the next connection is answered again
  Client d(node);
  ASSERT_TRUE(d.auth());
  ping_then_push(d, "p2", 2);
  EXPECT_EQ(d.ws.pongs(), std::vector<std::string>{"p2"});
}

// A TLS ClientHello answered by a close, or only after the stall.
TEST(ChaosNode, TlsHandshakesAreRefusedOrStalled) {
  auto handshake = [](SimNode& node, std::chrono::milliseconds& took) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(node.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    gnutls_certificate_credentials_t cred;
    gnutls_certificate_allocate_credentials(&cred);
    gnutls_session_t s;
    gnutls_init(&s, GNUTLS_CLIENT | GNUTLS_ENABLE_RAWPK);
    gnutls_priority_set_direct(s, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509", nullptr);
    gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred);
    gnutls_transport_set_int(s, fd);
    gnutls_handshake_set_timeout(s, 10000);
    const auto t0 = std::chrono::steady_clock::now();
    int rc;
    do rc = gnutls_handshake(s);
    while (rc < 0 && !gnutls_error_is_fatal(rc));
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    gnutls_deinit(s);
    gnutls_certificate_free_credentials(cred);
    ::close(fd);
    return rc == 0;
  };
  std::chrono::milliseconds took{};
  {
    SimNode node;
    node.set_chaos(with({.refuse_tls = 1}));
    EXPECT_FALSE(handshake(node, took));
    EXPECT_EQ(node.tls_handshakes(), 0);
  }
  {
    SimNode node;
    ChaosOptions o = with({.stall_tls = 1});
    o.tls_stall = 300ms;
    node.set_chaos(o);
    EXPECT_TRUE(handshake(node, took));
    EXPECT_GE(took, 300ms);
  }
  {
    SimNode node;  // no chaos: no stall
    EXPECT_TRUE(handshake(node, took));
    EXPECT_LT(took, 300ms);
  }
}

// The same seed over the same traffic gives the same faults; another seed others.
TEST(ChaosNode, ASeedReplaysItsFaults) {
  auto run = [](std::uint64_t seed) {
    SimNode node;
    // No late answers here: when one goes out depends on the clock, and so the number of
    // the frames after it.
    node.set_chaos(with({.delay = 0.05, .split = 0.2, .coalesce = 0.2, .twice = 0.1, .never = 0.1,
                         .undecodable = 0.1, .unknown = 0.1, .withhold_pong = 0.5},
                        seed));
    for (int conn = 0; conn < 2; ++conn) {
      Client c(node);
      EXPECT_TRUE(c.auth());
      for (int i = 0; i < 30; ++i) {
        c.ws.ping("x");
        c.send(R"({"type":"list_tasks"})");
      }
      // The node answers everything before the close, and the close last.
      c.ws.close();
    }
    return node.chaos_trace();
  };
  const auto a = run(11), b = run(11), other = run(12);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
}

}  // namespace
}  // namespace chaos_node_test
