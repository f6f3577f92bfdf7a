// The event loop end to end: marnox-headless connected to the simulated node over loopback,
// seen only through its events, the node's side of the wire and the log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <boost/json.hpp>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using marnox::testsupport::HeadlessHost;
using marnox::testsupport::HostEvent;
using marnox::testsupport::LinkedHost;
using marnox::testsupport::names_of;
using marnox::testsupport::SimNode;
using namespace std::chrono_literals;
namespace json = boost::json;
namespace fs = std::filesystem;

namespace link_headless_test {
namespace {

constexpr auto kPeriod = 250ms;

std::string node_uuid_text(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", n, n);
  return buf;
}

// A binary output frame: kind 1, the session's 16 bytes, the sequence number big-endian.
std::string output_frame(int session, std::uint64_t seq, std::string_view payload) {
  std::string f(1, '\x01');
  const std::string id = node_uuid_text(session);
  for (std::size_t i = 0; i < id.size(); i += 2) {
    if (id[i] == '-') ++i;
    f.push_back(static_cast<char>(std::stoi(id.substr(i, 2), nullptr, 16)));
  }
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  f.append(payload);
  return f;
}

HeadlessHost::Options host_options(std::chrono::milliseconds ping_period = 60s,
                                   std::chrono::milliseconds frontend_wait = 300ms) {
  HeadlessHost::Options o;
  o.env["MARNOX_HEADLESS_PING_PERIOD_MS"] = std::to_string(ping_period.count());
  o.env["MARNOX_HEADLESS_FRONTEND_WAIT_MS"] = std::to_string(frontend_wait.count());
  return o;
}

TEST(EventLoopHeadless, EventsFollowTheOrderOfFrames) {
  LinkedHost l(host_options());
  l.connect();
  l.node.push_text(R"({"type":"chat_deleted","chat_id":")" + node_uuid_text(10) + R"("})");
  l.node.push_binary(output_frame(1, 1, "hello"));
  l.node.push_text(R"({"type":"attached","session_id":")" + node_uuid_text(1) + R"("})");
  l.node.push_binary(output_frame(1, 2, "w\xc3\xb6rld"));
  l.node.push_text(R"({"type":"daemon_update_ack","node_id":"n1","ok":true,"message":"m"})");
  l.node.push_text(R"({"type":"plugin_error","message":"bad manifest"})");
  l.sync();
  auto ev = l.routed();
  EXPECT_EQ(names_of(ev),
            (std::vector<std::string>{"kolm:chat-deleted", "kolm:output", "kolm:attached", "kolm:output",
                                      "kolm:daemon-update-ack", "kolm:cluster-action-ack", "kolm:plugin-error",
                                      "kolm:notes-changed"}));
  ASSERT_EQ(ev.size(), 8u);
  EXPECT_EQ(json::serialize(ev[1].payload), R"({"data":"hello","seq":1,"session_id":")" + node_uuid_text(1) + R"("})");
  EXPECT_EQ(ev[3].payload.at("data"), "w\xc3\xb6rld");
  // The plugin events carry the whole message; an absent plugin id is left out.
  EXPECT_EQ(json::serialize(ev[6].payload), R"({"type":"plugin_error","message":"bad manifest"})");
}

TEST(EventLoopHeadless, DisconnectedOnceForTheCurrentLinkNeverForASupersededOne) {
  struct Case {
    std::string how;
    std::string reason, category;
  };
  const std::vector<Case> cases = {
      {"close", "connection closed", "server_close"},
      {"drop", "connection closed", "socket_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    LinkedHost l(host_options());
    l.connect();
    // A second connect replaces the first link: its end is not reported.
    l.connect();
    EXPECT_EQ(l.node.authenticated(), 2);
    l.sync();
    if (c.how == "close")
      l.node.close_link();
    else
      l.node.drop_link();
    ASSERT_TRUE(l.host.wait_event("kolm:disconnected"));
    std::this_thread::sleep_for(100ms);
    auto d = l.host.events();
    std::erase_if(d, [](const HostEvent& e) { return e.name != "kolm:disconnected"; });
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(json::serialize(d[0].payload),
              json::serialize(json::object{{"category", c.category}, {"reason", c.reason}}));
    auto connected = l.host.call("is_connected");
    ASSERT_TRUE(connected.ok);
    EXPECT_EQ(connected.value, false);
  }
}

TEST(EventLoopHeadless, AUserDisconnectRaisesNoDisconnectedEvent) {
  LinkedHost l(host_options());
  l.connect();
  ASSERT_TRUE(l.host.call("disconnect").ok);
  // A fresh link still works and ends with exactly one report.
  l.connect();
  l.sync();
  l.node.close_link();
  ASSERT_TRUE(l.host.wait_event("kolm:disconnected"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(l.host.count_events("kolm:disconnected"), 1u);
}

TEST(EventLoopHeadless, PingScheduleRoundTripStaleAndFreshAgain) {
  LinkedHost l(host_options(kPeriod));
  l.connect();
  const auto start = l.node.authenticated_at();
  // The first ping one period after the link started, then one per period.
  ASSERT_TRUE(l.host.wait_event("kolm:connection-rtt", 3, 10s));
  auto pings = l.node.ping_times();
  ASSERT_GE(pings.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(pings[i] - start, kPeriod * (i + 1)) << "ping " << i;
    // Deadlines are fixed from the start, so a late tick does not shift the later ones.
    EXPECT_LT(pings[i] - start, kPeriod * (i + 1) + 2s) << "ping " << i;
  }
  for (auto& e : l.host.events()) {
    if (e.name != "kolm:connection-rtt") continue;
    EXPECT_EQ(e.payload.at("connection_id"), "conn-1");
    EXPECT_TRUE(e.payload.at("latency_ms").is_int64() || e.payload.at("latency_ms").is_uint64());
  }
  EXPECT_EQ(l.host.count_events("kolm:connection-stale"), 0u);

  // The node goes quiet and half a minute passes: stale at every check, the link stays.
  // Once a ping has gone unanswered, no pong is left in flight to refresh the link.
  l.node.set_answer_pings(false);
  const auto pings_before = l.node.pings_received();
  for (int i = 0; i < 1000 && l.node.pings_received() <= pings_before; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(l.node.pings_received(), pings_before);
  l.host.send_line(R"({"advance_wall_clock_ms":30001})");
  ASSERT_TRUE(l.host.wait_event("kolm:connection-stale", 2, 10s));
  for (auto& e : l.host.events()) {
    if (e.name == "kolm:connection-stale") {
      EXPECT_GE(e.payload.at("seconds").as_int64(), 30);
    }
  }
  auto connected = l.host.call("is_connected");
  ASSERT_TRUE(connected.ok);
  EXPECT_EQ(connected.value, true);
  EXPECT_EQ(l.host.count_events("kolm:connection-fresh"), 0u);

  // Pongs again: fresh exactly once, and no more stale reports.
  l.node.set_answer_pings(true);
  ASSERT_TRUE(l.host.wait_event("kolm:connection-fresh", 1, 10s));
  const auto stale = l.host.count_events("kolm:connection-stale");
  const auto rtt = l.host.count_events("kolm:connection-rtt");
  ASSERT_TRUE(l.host.wait_event("kolm:connection-rtt", rtt + 2, 10s));
  EXPECT_EQ(l.host.count_events("kolm:connection-fresh"), 1u);
  EXPECT_EQ(l.host.count_events("kolm:connection-stale"), stale);
}

TEST(EventLoopHeadless, NodePingIsAnsweredWithItsOwnBytes) {
  for (bool tls : {false, true}) {
    LinkedHost l(host_options());
    ASSERT_TRUE(l.connect(LinkedHost::Await::Answer, tls ? LinkedHost::Via::Tls : LinkedHost::Via::Plain));
    const std::string payload("\x10\x00\x20\xff" "0123456789ab", 16);
    l.node.push_ping(payload);
    ASSERT_TRUE(l.node.wait_for_pong(payload)) << (tls ? "tls" : "plain");
    // The link goes on: later frames are still handled, and no second pong followed.
    l.sync();
    auto pongs = l.node.pongs_received();
    EXPECT_EQ(std::count(pongs.begin(), pongs.end(), payload), 1) << (tls ? "tls" : "plain");
    auto connected = l.host.call("is_connected");
    ASSERT_TRUE(connected.ok);
    EXPECT_EQ(connected.value, true);
  }
}

// The link's start and its health checks read one clock: after the host's clock was moved
// on, a new link is not taken for one that has been silent since before the move.
TEST(EventLoopHeadless, ANewLinkAfterTheClockMovedOnIsFresh) {
  LinkedHost l(host_options(kPeriod));
  l.host.send_line(R"({"advance_wall_clock_ms":600000})");
  l.connect();
  // Two checks with answered pings in between.
  ASSERT_TRUE(l.host.wait_event("kolm:connection-rtt", 2, 10s));
  EXPECT_EQ(l.host.count_events("kolm:connection-stale"), 0u);
  EXPECT_EQ(l.host.count_events("kolm:connection-fresh"), 0u);
}

TEST(EventLoopHeadless, NodeErrorTextsThatReachTheUser) {
  LinkedHost l(host_options());
  l.connect();
  const std::string s = node_uuid_text(7);
  struct Case {
    std::string text;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"boom", true},
      {"session " + s + " not found", true},
      {"node " + s + " unreachable", true},
      {"cluster mode not enabled", false},
      {"not in cluster mode", false},
      {"Cluster mode not enabled", true},
      {"cluster mode not enabled.", true},
      {"not in cluster mode ", true},
      {"", true},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    l.node.push_text(json::serialize(json::object{{"type", "error"}, {"message", c.text}}));
    if (c.reported) expected.push_back(json::serialize(json::object{{"message", c.text}}));
  }
  l.node.push_text(R"({"type":"unsupported_request","request_type":"frob","message":"not in cluster mode"})");
  expected.push_back(R"({"message":"not in cluster mode","request_type":"frob"})");
  l.sync();
  std::vector<std::string> got;
  for (auto& e : l.routed())
    if (e.name == "kolm:error") got.push_back(json::serialize(e.payload));
  EXPECT_EQ(got, expected);
}

// The node's side: the answers the client sent, parsed.
std::vector<json::object> answers_of(SimNode& node, std::string_view type) {
  std::vector<json::object> out;
  for (auto& t : node.received()) {
    auto v = json::parse(t);
    if (const auto* t = v.as_object().at("type").if_string(); t && *t == type) out.push_back(v.as_object());
  }
  return out;
}

TEST(EventLoopHeadless, RemoteDiagnosticsAnswered) {
  LinkedHost l(host_options(60s, 5s));
  l.connect();
  // The app log: answered on the link with the most recent lines.
  l.node.push_text(R"({"type":"app_log_request","request_id":")" + node_uuid_text(1) + R"(","lines":5})");
  ASSERT_TRUE(l.node.wait_for_type("app_log_response"));
  auto app = answers_of(l.node, "app_log_response");
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].at("request_id"), node_uuid_text(1).c_str());
  EXPECT_LE(app[0].at("lines").as_array().size(), 5u);
  EXPECT_FALSE(app[0].contains("error"));

  // The user interface answers in time: the node gets exactly that answer.
  l.node.push_text(R"({"type":"frontend_diagnostics_request","request_id":")" + node_uuid_text(2) + R"("})");
  ASSERT_TRUE(l.host.wait_event("kolm:frontend-log-request"));
  auto req = l.host.events();
  std::erase_if(req, [](const HostEvent& e) { return e.name != "kolm:frontend-log-request"; });
  EXPECT_EQ(json::serialize(req.at(0).payload), R"({"lines":null,"request_id":")" + node_uuid_text(2) + R"("})");
  auto ok = l.host.call("send_frontend_diagnostics_response",
                        json::object{{"requestId", node_uuid_text(2)}, {"lines", json::array{"ui line"}}});
  ASSERT_TRUE(ok.ok) << ok.error;

  ASSERT_TRUE(l.node.wait_for_type("frontend_diagnostics_response"));
  auto fe = answers_of(l.node, "frontend_diagnostics_response");
  ASSERT_EQ(fe.size(), 1u);
  EXPECT_EQ(json::serialize(fe[0]), R"({"type":"frontend_diagnostics_response","request_id":")" + node_uuid_text(2) +
                                        R"(","lines":["ui line"]})");
}

TEST(EventLoopHeadless, RemoteDiagnosticsTimedOutAndAnsweredLate) {
  LinkedHost l(host_options(60s, 200ms));
  l.connect();
  // Nobody answers: after the wait the node gets the error answer; a late answer is not sent.
  l.node.push_text(R"({"type":"frontend_diagnostics_request","request_id":")" + node_uuid_text(3) + R"(","lines":2})");
  ASSERT_TRUE(l.node.wait_for_type("frontend_diagnostics_response"));
  auto late = l.host.call("send_frontend_diagnostics_response",
                          json::object{{"requestId", node_uuid_text(3)}, {"lines", json::array{"too late"}}});
  EXPECT_TRUE(late.ok) << late.error;
  l.sync();
  auto fe = answers_of(l.node, "frontend_diagnostics_response");
  ASSERT_EQ(fe.size(), 1u);
  EXPECT_EQ(fe[0].at("request_id"), node_uuid_text(3).c_str());
  EXPECT_TRUE(fe[0].at("lines").as_array().empty());
  EXPECT_EQ(fe[0].at("error"),
            "the app's WebView did not answer within 5s - a mobile app in the background has its WebView paused; "
            "open the app and retry");
}

TEST(EventLoopHeadless, UndecodableFramesKeepTheLinkAndLeaveNoSecretInTheLog) {
  LinkedHost l(host_options());
  l.connect();
  const std::string secret = "sekret-5f2b9c1e7a3d4b6f8e0a";
  l.node.push_text("{\"type\":\"app_log_request\",\"request_id\":\"" + secret + "\"}");
  l.node.push_text("{\"type\":\"daemon_log\",\"node_id\":\"n\",\"lines\":\"" + secret + "\"}");
  l.node.push_text("not json " + secret);
  l.node.push_text("{\"type\":\"" + secret + "\",\"v\":1");
  l.node.push_binary(output_frame(1, 1, "ab\xe2\x82" + secret));  // ends inside a character
  l.sync();
  auto connected = l.host.call("is_connected");
  ASSERT_TRUE(connected.ok);
  EXPECT_EQ(connected.value, true);
  EXPECT_EQ(names_of(l.routed()), (std::vector<std::string>{"kolm:notes-changed"}));
  const std::string log = l.log_after_exit();
  EXPECT_NE(log.find("ws reader: invalid server message"), std::string::npos);
  EXPECT_NE(log.find("ws reader: binary output frame has non-UTF-8 payload"), std::string::npos);
  EXPECT_EQ(log.find(secret.substr(0, 12)), std::string::npos);
  EXPECT_EQ(log.find("node-token"), std::string::npos);
}

}  // namespace
}  // namespace link_headless_test
