// Faults of the node link, end to end through marnox-headless and the simulated node: a
// link dropped inside a frame, a node that stops reading and writing, a burst, garbage.
// Each must leave the host answering, with at most one disconnect report.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <boost/json.hpp>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using marnox::testsupport::HeadlessHost;
using marnox::testsupport::HostEvent;
using marnox::testsupport::LinkedHost;
using marnox::testsupport::SimNode;
using namespace std::chrono_literals;
namespace json = boost::json;

namespace link_faults_test {
namespace {

std::string session_bytes() { return std::string("\x00\x00\x00\x01\x00\x00\x40\x00\x80\x00\x00\x00\x00\x00\x00\x01", 16); }

std::string output_frame(std::uint64_t seq, std::string_view payload) {
  std::string f(1, '\x01');
  f += session_bytes();
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  f.append(payload);
  return f;
}

TEST(EventLoopFaults, LinkDroppedInsideAFrame) {
  LinkedHost l;
  l.connect();
  l.sync(30s);
  // The header of a 4 KiB binary frame and half its payload, then the socket closes.
  std::string whole = SimNode::binary_frame_bytes(output_frame(1, std::string(4096, 'x')));
  l.node.push_raw(whole.substr(0, whole.size() / 2));
  l.node.drop_link();
  ASSERT_TRUE(l.host.wait_event("kolm:disconnected"));
  std::this_thread::sleep_for(100ms);
  auto d = l.events_named("kolm:disconnected");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].payload.at("category"), "socket_error");
  EXPECT_TRUE(l.events_named("kolm:output").empty());  // nothing of the cut frame was handed on
  EXPECT_FALSE(l.connected());
  // Not wedged: the next link works.
  l.connect();
  l.sync(30s);
}

TEST(EventLoopFaults, AStalledNodeDoesNotWedgeTheClient) {
  LinkedHost l;
  l.connect();
  l.sync(30s);
  l.node.set_stalled(true);
  for (int i = 0; i < 50; ++i) l.node.push_binary(output_frame(i, "while stalled"));
  // Commands still answer; a probe of the silent link gives up on its own time.
  auto probe = l.host.call("probe_connection", json::object{{"timeoutMs", 200}});
  if (probe.ok) {
    EXPECT_EQ(probe.value, false);
  }
  EXPECT_TRUE(l.connected());
  auto snap = l.host.call("get_connection_snapshot");
  EXPECT_TRUE(snap.ok) << snap.error;
  EXPECT_TRUE(l.events_named("kolm:output").empty());
  // The node wakes up: what it held arrives in order and the link carries on.
  l.node.set_stalled(false);
  l.sync(30s);
  auto out = l.events_named("kolm:output");
  ASSERT_EQ(out.size(), 50u);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].payload.at("seq"), i);
  EXPECT_EQ(l.host.count_events("kolm:disconnected"), 0u);
  // A user disconnect of a stalled link returns too.
  l.node.set_stalled(true);
  EXPECT_TRUE(l.host.call("disconnect").ok);
  EXPECT_FALSE(l.connected());
  l.node.set_stalled(false);
}

TEST(EventLoopFaults, ABurstOfTenThousandMessagesArrivesWholeAndInOrder) {
  LinkedHost l;
  l.connect();
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) {
    if (i % 2) {
      l.node.push_binary(output_frame(i, "line " + std::to_string(i) + "\r\n"));
    } else {
      const std::string n = std::to_string(i);
      l.node.push_text(R"({"type":"task_deleted","task_id":"00000000-0000-4000-8000-)" + std::string(12 - n.size(), '0') +
                       n + R"("})");
    }
  }
  l.sync(30s);
  auto all = l.host.events();
  std::erase_if(all, [](const HostEvent& e) { return e.name != "kolm:output" && e.name != "kolm:task-deleted"; });
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    if (i % 2) {
      ASSERT_EQ(all[i].name, "kolm:output") << i;
      ASSERT_EQ(all[i].payload.at("seq"), i);
    } else {
      ASSERT_EQ(all[i].name, "kolm:task-deleted") << i;
    }
  }
  EXPECT_TRUE(l.connected());
}

TEST(EventLoopFaults, GarbageBinaryFramesAreDroppedAndTheLinkStays) {
  LinkedHost l;
  l.connect();
  std::mt19937 rng(12345);
  for (int i = 0; i < 300; ++i) {
    std::string junk(rng() % 64, '\0');
    for (auto& c : junk) c = static_cast<char>(rng());
    if (!junk.empty() && junk[0] == '\x01') junk[0] = '\x02';  // never an output frame by chance
    l.node.push_binary(std::move(junk));
  }
  l.node.push_binary(output_frame(1, std::string("\xff\xfe", 2)));  // an output frame that is no UTF-8
  l.node.push_binary(std::string(1, '\x01'));                       // an output frame's kind alone
  l.sync(30s);
  EXPECT_TRUE(l.events_named("kolm:output").empty());
  EXPECT_TRUE(l.connected());
}

TEST(EventLoopFaults, BytesThatAreNoWebSocketFrameEndTheLinkOnce) {
  LinkedHost l;
  l.connect();
  l.sync(30s);
  l.node.push_raw(std::string("\x8f\x05hello", 7));  // a reserved opcode
  ASSERT_TRUE(l.host.wait_event("kolm:disconnected"));
  std::this_thread::sleep_for(100ms);
  auto d = l.events_named("kolm:disconnected");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].payload.at("category"), "socket_error");
  EXPECT_TRUE(std::string(d[0].payload.at("reason").as_string()).starts_with("connection lost: "));
  l.connect();
  l.sync(30s);
}

}  // namespace

}  // namespace link_faults_test
