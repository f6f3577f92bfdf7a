// A node that sends terminal output without pause to a client whose user interface takes
// its events slowly: the events waiting for the main thread stay within their budget (the
// reader stops reading and TCP slows the node down), none is lost or reordered, the main
// thread's loop keeps its turns, and the link's keep-alive goes on. And large lists one
// after another, each read into the memory of the payload before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app_test_util.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/link_reader.hpp"
#include "marnox/app/output_payload.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/web/context.hpp"
#include "marnox/web/headless.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using testsupport::SimNode;

namespace {

std::string output_frame(std::uint64_t seq) {
  static const std::string line = "\x1b[32mok\x1b[0m build \"step\" C:\\tmp caf\xc3\xa9 \xe2\x9c\x93\r\n";
  std::string f(1, '\x01');
  for (int i = 1; i <= 16; ++i) f.push_back(static_cast<char>(i));
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  while (f.size() + line.size() <= 4096) f += line;
  return f;
}

// The seq of a "kolm:output" payload, read without a parser.
std::uint64_t seq_of(std::string_view payload) {
  const auto at = payload.rfind("\"seq\":");
  return std::strtoull(payload.data() + at + 6, nullptr, 10);
}

// The simulated node and the back end on the headless framework, its events held to
// `budget` as the page's are.
struct Flood {
  SimNode node;
  web::HeadlessFramework fw{web::build_context(web::AssetStore::embedded())};
  std::shared_ptr<AppState> state = AppState::create();
  explicit Flood(std::size_t budget) {
    fw.set_event_budget(budget);
    fw.start();
    state->set_event_sink([this](std::string_view name, std::string json) { (void)fw.emit_json(name, std::move(json)); });
    state->set_event_batch_sink({[this](web::EventBatch b) { (void)fw.emit_batch(std::move(b)); }, fw.event_backlog()});
  }
  ::testing::AssertionResult connect(bool tls = false) {
    ConnectArgs args;
    args.addresses = {tls ? node.tls_address() : node.plain_address()};
    args.token = "node-token";
    auto linked = test::run(run_connect(state, std::move(args), ws::try_connect_any));
    if (!linked) return ::testing::AssertionFailure() << linked.error();
    auto conn = state->active_connection();
    reader = conn ? conn->reader_task : TaskHandle{};
    return ::testing::AssertionSuccess();
  }
  // The link's reader hands its batches to `fw` (through the sink it took when it started)
  // until it has ended, which a disconnect only asks for: the framework and the node must
  // outlive it.
  ~Flood() {
    test::run(disconnect(*state));
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (reader && !reader.finished() && std::chrono::steady_clock::now() < give_up) {
      fw.pump();
      (void)fw.take_emitted();
      fw.wait_for_work(1ms);
    }
    EXPECT_TRUE(!reader || reader.finished()) << "the link's reader did not end";
  }
  TaskHandle reader;
  // Takes the "kolm:output" events delivered within `wait`, until `want` of them came.
  std::vector<std::uint64_t> outputs(std::size_t want, std::chrono::milliseconds wait) {
    std::vector<std::uint64_t> seqs;
    const auto give_up = std::chrono::steady_clock::now() + wait;
    while (seqs.size() < want && std::chrono::steady_clock::now() < give_up) {
      fw.pump();
      for (const auto& b : fw.take_emitted())
        for (std::size_t i = 0; i < b.size(); ++i)
          if (b[i].name == "kolm:output") seqs.push_back(seq_of(b[i].payload));
      if (seqs.size() < want) fw.wait_for_work(1ms);
    }
    return seqs;
  }
};

}  // namespace

TEST(EventFlood, ASlowUserInterfaceHoldsTheNodeBackWithoutLosingOutput) {
  constexpr std::size_t kBudget = 1u << 20;
  auto timings = ws::link_timings();
  auto short_pings = timings;
  short_pings.ping_period = 200ms;
  ws::set_link_timings(short_pings);

  Flood f(kBudget);
  ASSERT_TRUE(f.connect());
  auto& node = f.node;
  auto& fw = f.fw;
  auto& state = f.state;

  // The node: chunks of 1 MiB, as fast as the link takes them, until the reader has been
  // held back for a while (a slow build, e.g. under the sanitizers, needs longer to fill
  // the budget), within a bound.
  std::atomic<std::uint64_t> sent{0};
  std::atomic<bool> flooding{true};
  std::atomic<bool> held_back{false};
  std::thread flood([&] {
    const auto start = std::chrono::steady_clock::now();
    auto until = start + 30s;
    bool saw_hold = false;
    std::uint64_t seq = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (!saw_hold && held_back.load() && std::chrono::steady_clock::now() - start > 2s) {
        saw_hold = true;
        until = std::min(until, std::chrono::steady_clock::now() + 1s);
      }
      if (node.queued_outbound() >= 2) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      std::string chunk;
      for (int i = 0; i < 256; ++i) chunk += SimNode::binary_frame_bytes(output_frame(seq++));
      node.push_raw(std::move(chunk));
      sent = seq;
    }
    flooding = false;
  });
  const int pings_before = node.pings_received();

  // The user interface: about 4 MB/s, one snapshot of the main thread's queue per turn.
  std::uint64_t next = 0;
  bool in_order = true;
  std::chrono::steady_clock::duration longest_turn{};
  auto last_turn = std::chrono::steady_clock::now();
  const auto give_up = last_turn + 60s;
  while ((flooding || next < sent) && std::chrono::steady_clock::now() < give_up) {
    fw.pump_snapshot();
    std::size_t bytes = 0;
    for (const auto& b : fw.take_emitted())
      for (std::size_t i = 0; i < b.size(); ++i) {
        const auto e = b[i];
        if (e.name != "kolm:output") continue;
        bytes += e.payload.size();
        if (seq_of(e.payload) != next) in_order = false;
        ++next;
      }
    if (fw.event_backlog()->peak() > kBudget) held_back = true;
    std::this_thread::sleep_for(std::chrono::microseconds(bytes / 4));
    const auto now = std::chrono::steady_clock::now();
    longest_turn = std::max(longest_turn, now - last_turn);
    last_turn = now;
    if (bytes == 0) fw.wait_for_work(5ms);
  }
  flood.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(next, sent.load()) << "still counted as waiting: " << fw.event_backlog()->pending() << " bytes";
  EXPECT_GT(sent.load(), 1000u);
  const auto* backlog = fw.event_backlog().get();
  // The node was faster than the page: the reader waited at the budget, and never let
  // more than one batch past it.
  EXPECT_GT(backlog->peak(), kBudget);
  EXPECT_LE(backlog->peak(), kBudget + ws::kEventBatchBytes + 64 * 1024);
  // The main thread's queue is drained a snapshot at a time, so its loop got its turns.
  EXPECT_LT(longest_turn, 2s);
  // Pings kept going out while the reader was held back.
  EXPECT_GE(node.pings_received() - pings_before, 3);
  test::run(disconnect(*state));
  ws::set_link_timings(timings);
}

// Short floods, each ending with a control frame right behind its last output frame and
// then nothing: the last frames still become events, the node's ping is answered and its
// pong is handled, although no data follows them. Where the control frame lands against
// the reader's reads (in the read that returns the last frame, in a read still waiting,
// after a pause) is a matter of timing, hence the many rounds; a small event budget keeps
// the reader stopping at it on the way.
// Frames of every length in one flood, each shorter or longer than the one before it: each
// event carries its own frame's text, none of an earlier one's (the link reads a message into
// the text of one the reader is done with), and frames past the size of those kept too.
TEST(EventFlood, EachOutputCarriesItsOwnFrameWhateverCameBeforeIt) {
  Flood f(8u << 20);
  ASSERT_TRUE(f.connect());
  protocol::Uuid session;
  for (std::uint8_t i = 0; i < 16; ++i) session.bytes[i] = static_cast<std::uint8_t>(i + 1);
  constexpr std::uint64_t kFrames = 600;
  std::vector<std::string> expected;
  std::string chunk;
  for (std::uint64_t seq = 0; seq < kFrames; ++seq) {
    std::string data((seq * 2654435761u) % 12000 + 1, ' ');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (seq + i) % 26);
    std::string frame(1, '\x01');
    frame.append(reinterpret_cast<const char*>(session.bytes.data()), session.bytes.size());
    for (int i = 7; i >= 0; --i) frame.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
    chunk += SimNode::binary_frame_bytes(frame + data);
    expected.push_back(ws::output_event_json(data, seq, session));
  }
  f.node.push_raw(std::move(chunk));
  std::vector<std::string> got;
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (got.size() < kFrames && std::chrono::steady_clock::now() < give_up) {
    f.fw.pump();
    for (const auto& b : f.fw.take_emitted())
      for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i].name == "kolm:output") got.emplace_back(b[i].payload);
    if (got.size() < kFrames) f.fw.wait_for_work(1ms);
  }
  ASSERT_EQ(got.size(), kFrames);
  for (std::size_t i = 0; i < kFrames; ++i)
    if (got[i] != expected[i]) {
      ADD_FAILURE() << "frame " << i << " of " << expected[i].size() << " bytes became " << got[i].size() << " bytes";
      break;
    }
}

TEST(EventFlood, EveryShortFloodEndsWithItsLastFramesAndItsControlFrame) {
  constexpr int kRounds = 100;
  Flood f(64u << 10);
  ASSERT_TRUE(f.connect());
  auto& node = f.node;
  auto& fw = f.fw;
  auto& state = f.state;

  std::uint64_t sent = 0, next = 0;
  std::string failure;  // the first round that failed; the link is still taken down after it
  for (int round = 0; round < kRounds; ++round) {
    const int frames = 1 + (round * 37) % 96;
    std::string chunk;
    for (int i = 0; i < frames; ++i) chunk += SimNode::binary_frame_bytes(output_frame(sent++));
    node.push_raw(std::move(chunk));
    // Every third control frame comes after a pause, once the reader has read everything.
    if (round % 3 == 2) std::this_thread::sleep_for(5ms);
    const bool ping = round % 2 == 0;
    const std::string payload = "round-" + std::to_string(round);
    const auto pongs = ws::pong_count(*state);
    if (ping) {
      node.push_ping(payload);
    } else {
      // An unasked pong (a heartbeat a node may send at any time).
      std::string pong = "\x8a";
      pong.push_back(static_cast<char>(payload.size()));
      node.push_raw(pong + payload);
    }
    const auto give_up = std::chrono::steady_clock::now() + 3s;
    bool in_order = true;
    while (next < sent && std::chrono::steady_clock::now() < give_up) {
      fw.pump();
      for (const auto& b : fw.take_emitted())
        for (std::size_t i = 0; i < b.size(); ++i) {
          const auto e = b[i];
          if (e.name != "kolm:output") continue;
          if (seq_of(e.payload) != next) in_order = false;
          ++next;
        }
      if (next < sent) fw.wait_for_work(1ms);
    }
    const std::string at = "round " + std::to_string(round) + ": ";
    if (!in_order) failure = at + "output out of order";
    else if (next != sent) failure = at + "the last frames of the flood never became events";
    else if (ping && !node.wait_for_pong(payload, 3s)) failure = at + "the node's ping was never answered";
    if (!ping && failure.empty()) {
      while (ws::pong_count(*state) == pongs && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
      if (ws::pong_count(*state) == pongs) failure = at + "the node's pong was never handled";
    }
    if (!failure.empty()) break;
  }
  EXPECT_EQ(failure, "");
  test::run(disconnect(*state));
}

// A few frames, then the start of one whose rest is late: the link reads on only to wait
// for the node, and what came before that wait reaches the user interface meanwhile (the
// reader is woken in large pieces during a flood, so a wake-up held for "more to come"
// would keep these frames until the node sends again). Over both transports, the late frame
// cut inside its header and inside its payload.
TEST(EventFlood, FramesBeforeALateFrameAreNotHeldBack) {
  struct Case {
    const char* name;
    bool tls;
    std::size_t cut;  // bytes of the late frame sent at first
  };
  const Case cases[] = {{"plain, cut in the header", false, 1},
                        {"plain, cut in the payload", false, 2000},
                        {"TLS, cut in the header", true, 3},
                        {"TLS, cut in the payload", true, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Flood f(8u << 20);
    ASSERT_TRUE(f.connect(c.tls));
    constexpr std::uint64_t kBefore = 5;
    std::string chunk;
    for (std::uint64_t i = 0; i < kBefore; ++i) chunk += SimNode::binary_frame_bytes(output_frame(i));
    const std::string late = SimNode::binary_frame_bytes(output_frame(kBefore));
    f.node.push_raw(chunk + late.substr(0, c.cut));
    const auto first = f.outputs(kBefore, 3s);
    EXPECT_EQ(first, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    f.node.push_raw(late.substr(c.cut));
    EXPECT_EQ(f.outputs(1, 3s), std::vector<std::uint64_t>{kBefore});
    test::run(disconnect(*f.state));
  }
}

namespace {

// A directory listing of `entries` entries as the node's text, and its payload by the
// standard rule.
std::pair<std::string, std::string> listing(std::size_t entries, char mark) {
  protocol::server::FsListResult m;
  m.node_id = "node-1";
  m.path = std::string("/srv/") + mark;
  m.parent = "/srv";
  for (std::size_t i = 0; i < entries; ++i) {
    protocol::FsEntry e;
    e.name = std::string(1, mark) + "-entry-" + std::to_string(i) + (i % 5 ? "" : " caf\xc3\xa9 \"q\"");
    e.path = m.path + "/" + e.name;
    e.kind = static_cast<protocol::FsEntryKind>(i % 3);
    e.size = i * 4099;
    e.modified = 1765000000 + static_cast<std::int64_t>(i);
    m.entries.push_back(std::move(e));
  }
  const protocol::ServerMessage msg(std::move(m));
  std::string payload;
  protocol::write_event_payload(msg, payload);
  return {protocol::server_message_text(msg), std::move(payload)};
}

// `text` as a text message in fragments of `piece` bytes.
std::string fragments(std::string_view text, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::string f = SimNode::binary_frame_bytes(text.substr(at, piece));
    const bool first = at == 0, last = at + piece >= text.size();
    f[0] = static_cast<char>((last ? 0x80 : 0x00) | (first ? 0x1 : 0x0));
    out += f;
  }
  return out;
}

}  // namespace

// Lists of megabytes one after another, shorter and longer than the one before, in one frame
// and in fragments: each list is read into the memory of the payload before it once the
// page has that, and each event is its own list's payload alone, none of the earlier bytes
// that memory held. A small message then takes the memory back, as an idle link's pongs do.
TEST(EventFlood, ALargeListIsReadIntoThePayloadBeforeItAndCarriesOnlyItsOwn) {
  Flood f(web::kDefaultEventBudget);
  ASSERT_TRUE(f.connect());
  web::SpentText& spent = web::SpentText::shared();
  struct Case {
    const char* name;
    std::size_t entries;
    char mark;
    std::size_t piece;  // 0: one frame
    bool reuses;        // the room of the payload before fits
  };
  const Case cases[] = {
      {"the first list", 16000, 'a', 0, false},
      {"a shorter list", 15500, 'b', 0, true},
      {"the same list in fragments", 15500, 'c', 16u << 10, true},
      {"a list grown a little", 15700, 'd', 0, true},
      {"a far longer list", 40000, 'e', 0, false},
  };
  const char* last_room = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [text, expected] = listing(c.entries, c.mark);
    ASSERT_GT(text.size(), web::SpentText::kSmallest);
    if (c.piece) f.node.push_raw(fragments(text, c.piece));
    else f.node.push_text(text);
    std::optional<std::string> got;
    const char* room = nullptr;
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!got && std::chrono::steady_clock::now() < give_up) {
      f.fw.pump();
      for (const auto& b : f.fw.take_emitted())
        for (std::size_t i = 0; i < b.size(); ++i)
          if (b[i].name == "kolm:fs-list") got.emplace(b[i].payload), room = b[i].payload.data();
      if (!got) f.fw.wait_for_work(1ms);
    }
    ASSERT_TRUE(got) << "no kolm:fs-list";
    if (*got != expected) ADD_FAILURE() << "the payload of " << expected.size() << " bytes became " << got->size();
    EXPECT_EQ(room == last_room, c.reuses);
    // Delivered: its memory waits for the next list.
    EXPECT_GE(spent.bytes(), expected.size());
    last_room = room;
  }
  f.node.push_text(R"({"type":"chat_deleted","chat_id":"00000000-0000-4000-8000-000000000001"})");
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  bool deleted = false;
  while (!deleted && std::chrono::steady_clock::now() < give_up) {
    f.fw.pump();
    for (const auto& b : f.fw.take_emitted())
      for (std::size_t i = 0; i < b.size(); ++i) deleted = deleted || b[i].name == "kolm:chat-deleted";
    if (!deleted) f.fw.wait_for_work(1ms);
  }
  ASSERT_TRUE(deleted);
  EXPECT_EQ(spent.bytes(), 0u) << "a large list's memory held past a small message";
}

// The link ends while a large list's event still waits for the page: its memory, let go
// once the page has it, goes back to the C library instead of waiting for a link that may
// never come.
TEST(EventFlood, ALargeListDeliveredAfterItsLinkEndedIsNotKept) {
  Flood f(web::kDefaultEventBudget);
  ASSERT_TRUE(f.connect());
  const auto [text, expected] = listing(16000, 'a');
  ASSERT_TRUE(f.node.push_text(text));
  const auto backlog = f.fw.event_backlog();
  for (auto until = std::chrono::steady_clock::now() + 20s;
       backlog->pending() < expected.size() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(backlog->pending(), expected.size()) << "the list never reached the framework";
  test::run(disconnect(*f.state));
  for (auto until = std::chrono::steady_clock::now() + 10s; !f.reader.finished() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(f.reader.finished());
  bool delivered = false;
  for (auto until = std::chrono::steady_clock::now() + 10s; !delivered && std::chrono::steady_clock::now() < until;) {
    f.fw.pump();
    for (const auto& b : f.fw.take_emitted())
      for (std::size_t i = 0; i < b.size(); ++i) delivered = delivered || b[i].payload == expected;
  }
  ASSERT_TRUE(delivered);
  EXPECT_EQ(web::SpentText::shared().bytes(), 0u) << "a large list's memory kept with no link";
}
