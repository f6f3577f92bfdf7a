// The reader of a link over a scripted stream, the end of a link, and the ping task.
#include <boost/json/serialize.hpp>

#include "link_fixture.hpp"
#include "marnox/protocol/binary_frame.hpp"
#include "marnox/protocol/files.hpp"
// What the desktop's pages were handed before the reader wrote their form itself.
#include "../../web/gtk/bridge_scripts.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace marnox::app::test;
namespace json = boost::json;

namespace {

std::string output_frame(const protocol::Uuid& session, std::uint64_t seq, std::string_view payload,
                         std::uint8_t kind = 1) {
  std::string f(1, static_cast<char>(kind));
  f.append(reinterpret_cast<const char*>(session.bytes.data()), 16);
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  f.append(payload);
  return f;
}

struct Reader : ::testing::Test {
  std::shared_ptr<AppState> state = fresh_state();
  EventLog log;
  FakeLink link;

  bool link_installed() { return state->active_connection() != nullptr; }
};

TEST_F(Reader, EventsFollowTheOrderOfFrames) {
  link.install_and_read(state, log.emitter());
  const auto s = uuid(1);
  link.text(R"({"type":"chat_deleted","chat_id":")" + uuid_text(10) + R"("})");
  link.push(ws::InboundMessage::binary(output_frame(s, 1, "hello")));
  link.text(R"({"type":"attached","session_id":")" + uuid_text(1) + R"("})");
  link.push(ws::InboundMessage::binary(output_frame(s, 2, "w\xc3\xb6rld")));
  link.text(R"({"type":"notes_changed"})");
  ASSERT_TRUE(eventually([&] { return log.all().size() == 5; }));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"kolm:chat-deleted", "kolm:output", "kolm:attached", "kolm:output",
                                                   "kolm:notes-changed"}));
  auto out = log.named("kolm:output");
  EXPECT_EQ(out[0].text, R"({"data":"hello","seq":1,"session_id":")" + uuid_text(1) + R"("})");
  EXPECT_EQ(out[1].payload.at("data"), "w\xc3\xb6rld");
  EXPECT_EQ(out[1].payload.at("seq"), 2);
}

TEST_F(Reader, BadFramesAreSkippedAndTheLinkStaysUp) {
  link.install_and_read(state, log.emitter());
  const auto s = uuid(1);
  link.text("not json at all");
  link.text(R"({"type":"chat_deleted"})");                      // required field missing
  link.text(R"({"type":"session_lost","session_id":"nope"})");  // not a UUID
  link.push(ws::InboundMessage::binary(std::string("\x01short", 6)));
  link.push(ws::InboundMessage::binary(output_frame(s, 1, "x", 2)));         // another frame kind
  link.push(ws::InboundMessage::binary(output_frame(s, 1, "ab\xe2\x82")));   // ends inside a character
  link.push(ws::InboundMessage::binary(output_frame(s, 1, "\xed\xa0\x80")));  // a surrogate
  link.push(ws::InboundMessage::binary(""));
  link.text(R"({"type":"notes_changed"})");
  ASSERT_TRUE(eventually([&] { return log.count("kolm:notes-changed") == 1; }));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"kolm:notes-changed"}));
  EXPECT_TRUE(link_installed());
}

TEST_F(Reader, HowTheStreamEndsDecidesTheDisconnectEvent) {
  struct Case {
    std::function<void(FakeLink&)> finish;
    std::string reason, category;
  };
  const std::vector<Case> cases = {
      {[](FakeLink& l) { l.push(ws::InboundMessage::close()); }, "connection closed", "server_close"},
      {[](FakeLink& l) { l.end(); }, "connection closed", "socket_error"},
      {[](FakeLink& l) { l.fail("Connection reset by peer"); }, "connection lost: Connection reset by peer",
       "socket_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason + "/" + c.category);
    auto st = fresh_state();
    EventLog events;
    FakeLink l;
    l.install_and_read(st, events.emitter());
    const auto gen_before = st->connection_generation.load();
    c.finish(l);
    ASSERT_TRUE(eventually([&] { return l.reader.finished(); }));
    auto d = events.named("kolm:disconnected");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].text, json::serialize(json::object{{"category", c.category}, {"reason", c.reason}}));
    EXPECT_FALSE(st->active_connection());
    EXPECT_EQ(st->connection_generation.load(), gen_before);  // the current-link path leaves it
    EXPECT_TRUE(l.script->destroyed);
    // The link's writer was stopped with it.
    ASSERT_TRUE(eventually([&] { return l.writer.finished(); }));
  }
}

TEST_F(Reader, ALinkEndingBeforeItsInstallLeavesItsCloseText) {
  const auto gen = state->next_generation();
  link.reader = ws::spawn_reader(Runtime::get().executor(), log.emitter(), state, link.stream(), link.sink, gen, {});
  link.fail("refused");
  ASSERT_TRUE(eventually([&] { return link.reader.finished(); }));
  EXPECT_EQ(log.count("kolm:disconnected"), 0u);
  EXPECT_EQ(state->connection_generation.load(), gen + 1);
  auto last = state->last_disconnect();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->first, gen);
  EXPECT_EQ(last->second, "connection lost: refused");
}

TEST_F(Reader, ASupersededLinkEndsWithoutATrace) {
  const auto gen = state->next_generation();
  state->next_generation();  // a newer attempt (or a disconnect) moved on
  link.reader = ws::spawn_reader(Runtime::get().executor(), log.emitter(), state, link.stream(), link.sink, gen, {});
  link.push(ws::InboundMessage::close());
  ASSERT_TRUE(eventually([&] { return link.reader.finished(); }));
  EXPECT_EQ(log.count("kolm:disconnected"), 0u);
  EXPECT_EQ(state->connection_generation.load(), gen + 1);
  EXPECT_FALSE(state->last_disconnect().has_value());
}

TEST_F(Reader, AnInstalledOlderLinkStillReportsWhileANewerAttemptRaces) {
  link.install_and_read(state, log.emitter());
  state->next_generation();  // a newer attempt is racing, not installed yet
  link.end();
  ASSERT_TRUE(eventually([&] { return link.reader.finished(); }));
  EXPECT_EQ(log.count("kolm:disconnected"), 1u);
}

TEST_F(Reader, AReplacedLinksReaderIsAbortedSilently) {
  link.install_and_read(state, log.emitter());
  FakeLink newer;
  newer.install_and_read(state, log.emitter());  // aborts the older link's tasks
  ASSERT_TRUE(eventually([&] { return link.reader.finished(); }));
  link.end();
  newer.push(ws::InboundMessage::close());
  ASSERT_TRUE(eventually([&] { return newer.reader.finished(); }));
  EXPECT_EQ(log.count("kolm:disconnected"), 1u);  // the newer link's only
  EXPECT_FALSE(state->last_disconnect().has_value());
}

TEST_F(Reader, PingsAreAnsweredOnThePriorityLane) {
  link.install_and_read(state, log.emitter());
  link.push(ws::InboundMessage::ping("abc"));
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::OutgoingMessage::Kind::Pong) == 1; }));
  EXPECT_EQ(link.wire->all().back(), ws::OutgoingMessage::pong("abc"));
}

TEST_F(Reader, PongsMeasureTheRoundTripAndClearStaleness) {
  link.install_and_read(state, log.emitter());
  ASSERT_TRUE(test::run(ws::send_ping(*link.sink)));
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::OutgoingMessage::Kind::Ping) == 1; }));
  const std::string payload = link.wire->all().back().data;
  EXPECT_EQ(payload.size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(payload[6]) >> 4, 4);  // a version-4 UUID

  state->connection_stale = true;
  state->last_pong_ms = 1;
  link.push(ws::InboundMessage::pong("unrelated"));
  link.push(ws::InboundMessage::pong(payload));
  link.push(ws::InboundMessage::pong(payload));  // the probe is spent
  link.text(R"({"type":"notes_changed"})");
  ASSERT_TRUE(eventually([&] { return log.count("kolm:notes-changed") == 1; }));
  EXPECT_EQ(log.count("kolm:connection-fresh"), 1u);
  auto rtt = log.named("kolm:connection-rtt");
  ASSERT_EQ(rtt.size(), 1u);
  EXPECT_EQ(rtt[0].payload.at("connection_id"), "conn-1");
  EXPECT_TRUE(rtt[0].payload.at("latency_ms").is_int64());
  EXPECT_GT(state->last_pong_ms.load(), 1'600'000'000'000);
  EXPECT_FALSE(state->connection_stale);
}

TEST_F(Reader, NoRoundTripEventWithoutAConnectionId) {
  link.install_and_read(state, log.emitter(), std::nullopt);
  ASSERT_TRUE(test::run(ws::send_ping(*link.sink)));
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::OutgoingMessage::Kind::Ping) == 1; }));
  link.push(ws::InboundMessage::pong(link.wire->all().back().data));
  link.text(R"({"type":"notes_changed"})");
  ASSERT_TRUE(eventually([&] { return log.count("kolm:notes-changed") == 1; }));
  EXPECT_EQ(log.count("kolm:connection-rtt"), 0u);
}

TEST_F(Reader, ABurstIsHandledInOrderWithoutLoss) {
  link.install_and_read(state, log.emitter());
  constexpr int kCount = 10000;
  const auto s = uuid(1);
  for (int i = 0; i < kCount; ++i) {
    if (i % 2)
      link.push(ws::InboundMessage::binary(output_frame(s, i, "x")));
    else
      link.text(R"({"type":"task_deleted","task_id":")" + uuid_text(i) + R"("})");
  }
  ASSERT_TRUE(eventually([&] { return log.all().size() == kCount; }, 30s)) << log.all().size();
  auto all = log.all();
  for (int i = 0; i < kCount; ++i) {
    if (i % 2)
      ASSERT_EQ(all[i].payload.at("seq"), i);
    else
      ASSERT_EQ(all[i].payload.at("task_id"), uuid_text(i).c_str());
  }
}

// A list's payload is written into the memory its text came in, and its tree into blocks an
// earlier tree may have left: whatever those held (the text itself, another list's tree,
// after lists of the same and other sizes and small messages between them), each event is
// its message's payload by the standard rule and nothing else.
TEST_F(Reader, EachPayloadIsItsMessagesWhateverTextCameBefore) {
  link.install_and_read(state, log.emitter());
  const auto listing = [](std::size_t n, bool full) {
    protocol::server::FsListResult m;
    m.node_id = uuid_text(1);
    m.path = "/srv/\"quoted\"/caf\xc3\xa9";
    if (full) m.parent = "/srv";
    for (std::size_t i = 0; i < n; ++i) {
      protocol::FsEntry e;
      e.name = "entry-" + std::to_string(i) + (i % 3 ? "" : "\n\ttabbed \xe2\x86\x92");
      e.path = m.path + "/" + e.name;
      e.kind = static_cast<protocol::FsEntryKind>(i % 3);
      e.size = i * 4099;
      if (full) e.modified = 1765000000 + static_cast<std::int64_t>(i);
      m.entries.push_back(std::move(e));
    }
    return protocol::server_message_text(protocol::ServerMessage(std::move(m)));
  };
  const std::vector<std::string> texts = {
      listing(3000, true),
      R"({"type":"chat_deleted","chat_id":")" + uuid_text(10) + R"("})",
      listing(2000, false),
      listing(1, true),
      listing(3000, true),
      listing(3000, true),
      listing(2500, false),
      listing(3100, true),
      listing(0, false),
  };
  std::vector<std::string> expected;
  for (const auto& t : texts) {
    auto msg = protocol::decode_server_message(t);
    ASSERT_TRUE(msg.has_value()) << msg.error().what();
    std::string payload;
    protocol::write_event_payload(*msg, payload);
    expected.push_back(std::move(payload));
  }
  for (const auto& t : texts) link.text(t);
  ASSERT_TRUE(eventually([&] { return log.all().size() == texts.size(); }));
  const auto all = log.all();
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(all[i].text, expected[i]) << "message " << i;
}

// ---------------------------------------------------------------------------------------
// Undecodable frames in the log

TEST(UndecodableFrames, TheLogGetsTagLengthAndAShortenedError) {
  const std::string secret = "tok_5f2b9c1e7a3d4b6f8e0a2c4d";
  struct Case {
    std::string frame;
    std::optional<std::string> tag;
  };
  const std::vector<Case> cases = {
      {R"({"type":"app_log_request","request_id":")" + secret + R"("})", "app_log_request"},
      {R"({"type":"daemon_log","node_id":"n","lines":")" + secret + R"("})", "daemon_log"},
      {R"({"type":")" + secret + R"(-Not A Tag","type":5})", std::nullopt},
      {"{\"type\":\"x\",\"v\":\"" + secret + "\"", std::nullopt},  // not JSON: no tag
      // A value that imitates the text around it is still the frame's, and shortened.
      {R"({"type":"client_notice","notice":{"level":"info","code":"` or `)" + secret +
           R"(","message":"m"}})",
       "client_notice"},
  };
  for (const auto& c : cases) {
    auto decoded = ws::decode_frame(c.frame);
    ASSERT_FALSE(decoded) << c.frame;
    const auto& d = decoded.error();
    EXPECT_EQ(d.tag, c.tag) << c.frame;
    EXPECT_EQ(d.len, c.frame.size());
    EXPECT_EQ(d.error.find(secret), std::string::npos) << d.error;
    EXPECT_EQ(d.error.find(secret.substr(0, 12)), std::string::npos) << d.error;
  }
}

// Only what came from the frame is shortened: field names and the accepted names of our own
// tables stay whole.
TEST(UndecodableFrames, OnlyTheFramesValuesAreShortened) {
  const std::string id = "00000000-0000-4000-8000-000000000001";
  const std::string log = R"({"type":"github_check_log","account_id":")" + id + R"(","repo":"r",)";
  struct Case {
    std::string frame, error;
  };
  const std::vector<Case> cases = {
      {log + R"("check_run_id":1,"log":"l"})", "missing field `truncated`"},
      {log + R"("check_run_id":1,"log":"l","truncated":true,"truncated":false})", "duplicate field `truncated`"},
      {log + R"("check_run_id":"1234567890abcdef","log":"l","truncated":true})",
       R"x(invalid type: string "12345678...(16 bytes)", expected u64)x"},
      {log + R"("check_run_id":-12345678901,"log":"l","truncated":true})",
       "invalid value: integer `-1234567...(12 bytes)`, expected u64"},
      {R"({"type":"client_notice","notice":{"level":"warning","code":"output_lagging_behind","message":"m"}})",
       "unknown variant `output_l...(21 bytes)`, expected one of `cluster_owner_lookup`, `output_lagged`, "
       "`output_backpressure`"},
      {R"({"type":"github_check_log","account_id":"not-a-uuid-at-all"})",
       "UUID parsing failed: invalid character: found `n` at 0"},
  };
  for (const auto& c : cases) {
    auto decoded = ws::decode_frame(c.frame);
    ASSERT_FALSE(decoded) << c.frame;
    EXPECT_EQ(decoded.error().error, c.error) << c.frame;
  }
}

// The same frames read outside the log keep their values whole.
TEST(UndecodableFrames, TheDecoderItselfQuotesWhole) {
  auto r = protocol::decode_server_message(
      R"({"type":"client_notice","notice":{"level":"warning","code":"output_lagging_behind","message":"m"}})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "unknown variant `output_lagging_behind`, expected one of `cluster_owner_lookup`, `output_lagged`, "
            "`output_backpressure`");
}

// ---------------------------------------------------------------------------------------
// Ping task and link health

TEST(LinkHealth, StaleOnlyAboveThirtySeconds) {
  struct Case {
    std::int64_t last_pong, now;
    bool stale;
    std::int64_t seconds;
  };
  const std::int64_t t = 1'700'000'000'000;
  const std::vector<Case> cases = {
      {t, t + 30000, false, 0}, {t, t + 30001, true, 30}, {t, t + 75999, true, 75},
      {0, t, false, 0},         {-5, t, false, 0},        {t, t - 60000, false, 0},  // a clock that went back
  };
  for (const auto& c : cases) {
    auto st = fresh_state();
    EventLog events;
    st->last_pong_ms = c.last_pong;
    ws::check_link_health(events.emitter(), *st, c.now);
    EXPECT_EQ(st->connection_stale.load(), c.stale) << c.now - c.last_pong;
    auto stale = events.named("kolm:connection-stale");
    ASSERT_EQ(stale.size(), c.stale ? 1u : 0u);
    if (c.stale) {
      EXPECT_EQ(stale[0].text, R"({"seconds":)" + std::to_string(c.seconds) + "}");
    }
    EXPECT_EQ(events.count("kolm:connection-fresh"), 0u);
  }
}

TEST(LinkHealth, RecoveryIsReportedOnce) {
  auto st = fresh_state();
  EventLog events;
  st->connection_stale = true;  // left set by an earlier link
  st->last_pong_ms = 1000;
  ws::check_link_health(events.emitter(), *st, 2000);
  ws::check_link_health(events.emitter(), *st, 3000);
  EXPECT_EQ(events.count("kolm:connection-fresh"), 1u);
  EXPECT_FALSE(st->connection_stale);
}

TEST(PingTask, FirstPingOnePeriodAfterStartThenEveryPeriod) {
  auto st = fresh_state();
  EventLog events;
  FakeLink link;
  constexpr auto kPeriod = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto task = ws::spawn_ping_task(Runtime::get().executor(), events.emitter(), st, link.sink, {kPeriod, {}});
  std::vector<std::chrono::steady_clock::duration> at;
  while (at.size() < 3 && std::chrono::steady_clock::now() - start < 5s) {
    if (link.wire->count(ws::OutgoingMessage::Kind::Ping) > at.size()) at.push_back(std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(1ms);
  }
  task.abort();
  ASSERT_EQ(at.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(at[i], kPeriod * (i + 1)) << i;
    EXPECT_LT(at[i], kPeriod * (i + 1) + 150ms) << i;
  }
  // Every ping carries fresh bytes.
  auto wire = link.wire->all();
  EXPECT_NE(wire[0].data, wire[1].data);
}

TEST(PingTask, StaleAfterThirtySecondsWithoutPongThenFreshAgain) {
  auto st = fresh_state();
  EventLog events;
  FakeLink link;
  std::atomic<std::int64_t> wall{1'700'000'000'000};
  st->last_pong_ms = wall.load();
  ws::PingOptions opts{20ms, [&] { return wall.load(); }};
  auto task = ws::spawn_ping_task(Runtime::get().executor(), events.emitter(), st, link.sink, opts);
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::OutgoingMessage::Kind::Ping) >= 2; }));
  EXPECT_EQ(events.count("kolm:connection-stale"), 0u);
  wall += 30001;
  ASSERT_TRUE(eventually([&] { return events.count("kolm:connection-stale") >= 2; }));
  EXPECT_TRUE(st->connection_stale);
  EXPECT_FALSE(task.finished());  // a stale link is only reported
  st->last_pong_ms = wall.load();  // a pong arrived
  ASSERT_TRUE(eventually([&] { return events.count("kolm:connection-fresh") == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events.count("kolm:connection-fresh"), 1u);
  EXPECT_FALSE(st->connection_stale);
  task.abort();
}

TEST(PingTask, EndsWhenTheWriterIsGone) {
  auto st = fresh_state();
  EventLog events;
  FakeLink link;
  link.wire->fail = true;
  // Whether the send itself reports the failure is not the point: the writer fails on this
  // write and ends.
  (void)test::run(ws::send_ping(*link.sink));
  ASSERT_TRUE(eventually([&] { return link.writer.finished(); }));
  auto task = ws::spawn_ping_task(Runtime::get().executor(), events.emitter(), st, link.sink, {10ms, {}});
  ASSERT_TRUE(eventually([&] { return task.finished(); }));
  EXPECT_TRUE(events.all().empty());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The reader's events in batches, and the backlog it stops at

namespace {

// One record for the emitter and the batch sink, so the order between them shows.
// Shared, and kept by the emitter and the sink it hands out: the reader may still deliver a
// last batch after the test body has ended, and must find the record alive.
struct Delivery : std::enable_shared_from_this<Delivery> {
  std::mutex m;
  std::vector<std::vector<std::pair<std::string, std::string>>> posts;  // one per batch or single
  std::vector<bool> batched;
  std::shared_ptr<web::EventBacklog> backlog;
  std::vector<std::size_t> held;  // bytes of batches not yet "delivered"
  std::vector<web::EventBatch::Form> forms;  // of each batched event
  bool hold = false;

  explicit Delivery(std::size_t budget = web::kDefaultEventBudget)
      : backlog(std::make_shared<web::EventBacklog>(budget)) {}

  static std::shared_ptr<Delivery> make(std::size_t budget = web::kDefaultEventBudget) {
    return std::make_shared<Delivery>(budget);
  }

  ws::Emitter emitter() {
    return [self = shared_from_this()](std::string_view name, std::string text) -> Status<> {
      std::lock_guard lk(self->m);
      self->posts.push_back({{std::string(name), std::move(text)}});
      self->batched.push_back(false);
      return Unit{};
    };
  }
  EventBatchSink sink() {
    return {[self = shared_from_this(), this](web::EventBatch b) {
              std::vector<std::pair<std::string, std::string>> evs;
              for (std::size_t i = 0; i < b.size(); ++i) evs.emplace_back(b[i].name, b[i].payload);
              backlog->add(b.bytes());
              bool release_now;
              {
                std::lock_guard lk(m);
                for (std::size_t i = 0; i < b.size(); ++i) forms.push_back(b[i].form);
                posts.push_back(std::move(evs));
                batched.push_back(true);
                release_now = !hold;
                if (hold) held.push_back(b.bytes());
              }
              if (release_now) backlog->release(b.bytes());
            },
            backlog};
  }
  void deliver_held() {
    std::vector<std::size_t> h;
    {
      std::lock_guard lk(m);
      hold = false;
      h.swap(held);
    }
    for (auto n : h) backlog->release(n);
  }
  // Every event in order, with the seq of each output.
  std::vector<std::string> names() {
    std::lock_guard lk(m);
    std::vector<std::string> out;
    for (auto& p : posts)
      for (auto& e : p) out.push_back(e.first);
    return out;
  }
  std::vector<std::int64_t> output_seqs() {
    std::lock_guard lk(m);
    std::vector<std::int64_t> out;
    for (auto& p : posts)
      for (auto& e : p)
        if (e.first == "kolm:output") out.push_back(json::parse(e.second).at("seq").as_int64());
    return out;
  }
};

}  // namespace

TEST_F(Reader, OutputThatIsWaitingGoesOutAsOneBatchAndTextMessagesKeepTheirPlace) {
  auto delivery = Delivery::make();
  auto& d = *delivery;
  state->set_event_batch_sink(d.sink());
  const auto s = uuid(1);
  // Queued before the reader starts: it never waits between them.
  for (int i = 1; i <= 3; ++i) link.push(ws::InboundMessage::binary(output_frame(s, i, "out")));
  link.text(R"({"type":"notes_changed"})");
  for (int i = 4; i <= 5; ++i) link.push(ws::InboundMessage::binary(output_frame(s, i, "out")));
  link.install_and_read(state, d.emitter());
  ASSERT_TRUE(eventually([&] { return d.names().size() == 6; }));
  std::lock_guard lk(d.m);
  ASSERT_EQ(d.posts.size(), 3u);
  EXPECT_EQ(d.posts[0].size(), 3u);
  EXPECT_TRUE(d.batched[0]);
  EXPECT_EQ(d.posts[1][0].first, "kolm:notes-changed");
  EXPECT_FALSE(d.batched[1]);
  EXPECT_EQ(d.posts[2].size(), 2u);
  EXPECT_TRUE(d.batched[2]);
  EXPECT_EQ(d.posts[0][1].second, R"({"data":"out","seq":2,"session_id":")" + uuid_text(1) + R"("})");
}

// Where the pages take output in their own form, the reader writes its batches in it.
TEST_F(Reader, OutputIsWrittenInTheFormOfItsSink) {
  auto delivery = Delivery::make();
  auto& d = *delivery;
  auto sink = d.sink();
  sink.form = web::EventBatch::Form::Page;
  state->set_event_batch_sink(std::move(sink));
  link.push(ws::InboundMessage::binary(output_frame(uuid(1), 1, "w\xc3\xb6rld \xf0\x9f\x9a\x80")));
  link.install_and_read(state, d.emitter());
  ASSERT_TRUE(eventually([&] { return d.names().size() == 1; }));
  std::lock_guard lk(d.m);
  ASSERT_TRUE(d.batched[0]);
  EXPECT_EQ(d.forms, std::vector{web::EventBatch::Form::Page});
  EXPECT_EQ(d.posts[0][0].second,
            R"({"data":"w\u00f6rld \ud83d\ude80","seq":1,"session_id":")" + uuid_text(1) + R"("})");
}

TEST_F(Reader, ABatchIsCutAtItsSize) {
  auto delivery = Delivery::make();
  auto& d = *delivery;
  state->set_event_batch_sink(d.sink());
  const std::string text(4000, 'x');
  constexpr int kFrames = 200;  // about three batches
  for (int i = 0; i < kFrames; ++i) link.push(ws::InboundMessage::binary(output_frame(uuid(1), i, text)));
  link.install_and_read(state, d.emitter());
  ASSERT_TRUE(eventually([&] { return d.output_seqs().size() == kFrames; }));
  std::vector<std::int64_t> want(kFrames);
  for (int i = 0; i < kFrames; ++i) want[i] = i;
  EXPECT_EQ(d.output_seqs(), want);
  std::lock_guard lk(d.m);
  EXPECT_GE(d.posts.size(), 3u);
  for (const auto& p : d.posts) {
    std::size_t bytes = 0;
    for (const auto& e : p) bytes += e.first.size() + e.second.size();
    EXPECT_LT(bytes, ws::kEventBatchBytes + 4200);
  }
}

TEST_F(Reader, OverItsBudgetTheReaderStopsReadingUntilTheEventsAreDelivered) {
  auto delivery = Delivery::make(64 * 1024);
  auto& d = *delivery;
  d.hold = true;
  state->set_event_batch_sink(d.sink());
  const std::string text(4000, 'y');
  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i) link.push(ws::InboundMessage::binary(output_frame(uuid(1), i, text)));
  link.install_and_read(state, d.emitter());
  // It stops once what it handed over is above the budget, and stays stopped.
  ASSERT_TRUE(eventually([&] { return d.backlog->over_budget(); }));
  std::this_thread::sleep_for(100ms);
  const auto left = link.pending();
  EXPECT_GT(left, 20u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(link.pending(), left);
  EXPECT_LE(d.backlog->peak(), 64 * 1024 + ws::kEventBatchBytes);
  // Delivering lets it go on, in order, with nothing lost.
  for (;;) {
    d.deliver_held();
    if (d.output_seqs().size() == kFrames) break;
    ASSERT_TRUE(eventually([&] { return d.backlog->over_budget() || d.output_seqs().size() == kFrames; }));
    {
      std::lock_guard lk(d.m);
      d.hold = true;
    }
  }
  std::vector<std::int64_t> want(kFrames);
  for (int i = 0; i < kFrames; ++i) want[i] = i;
  EXPECT_EQ(d.output_seqs(), want);
}

TEST_F(Reader, AReaderWaitingForRoomIsAbortedSilently) {
  auto delivery = Delivery::make(16 * 1024);
  auto& d = *delivery;
  d.hold = true;
  state->set_event_batch_sink(d.sink());
  for (int i = 0; i < 50; ++i) link.push(ws::InboundMessage::binary(output_frame(uuid(1), i, std::string(4000, 'z'))));
  link.install_and_read(state, d.emitter());
  ASSERT_TRUE(eventually([&] { return d.backlog->over_budget(); }));
  run(state->clear_connection());
  ASSERT_TRUE(eventually([&] { return link.reader.finished(); }));
  d.deliver_held();
  std::this_thread::sleep_for(50ms);
  for (const auto& n : d.names()) EXPECT_EQ(n, "kolm:output");
}

TEST(OutputPayload, OnePassMatchesTheCodecAndRefusesBrokenText) {
  const auto session = uuid(7);
  auto frame = [&](std::uint64_t seq, std::string_view data, std::uint8_t kind = 1) {
    std::string f(1, static_cast<char>(kind));
    f.append(reinterpret_cast<const char*>(session.bytes.data()), 16);
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
    f.append(data);
    return f;
  };
  std::string every_ascii;
  for (int c = 0; c < 128; ++c) every_ascii.push_back(static_cast<char>(c));
  std::string terminal = "\x1b[1;32muser@host\x1b[0m:~$ echo \"a\\b\" | grep '\xc3\xa9t\xc3\xa9' \xe2\x94\x80\xf0\x9f\x98\x80\r\n\t";
  const std::vector<std::string> valid = {
      "", "a", "plain ascii text, long enough for several words", every_ascii, terminal,
      // Characters that straddle each position of an eight-byte word.
      "1234567\xc3\xa9", "123456\xe2\x82\xac", "12345\xf0\x9f\x98\x80xyz", "\"\"\"\"\"\"\"\"\\\\\\\\\\\\\\\\",
      std::string(4071, 'q') + "\x1b", std::string("\0\0\0\0\0\0\0\0\x7f", 9)};
  for (const auto& data : valid) {
    web::EventBatch b;
    ASSERT_EQ(ws::append_output_event(b, frame(1ull << 40, data)), ws::OutputFrame::Appended) << data;
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].name, "kolm:output");
    EXPECT_EQ(b[0].payload, R"({"data":)" + json::serialize(json::string(data)) + R"(,"seq":1099511627776,"session_id":")" +
                                session.to_string() + R"("})");
  }
  const std::vector<std::string> broken = {"\xc3", "abcdefgh\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                           "\x80", "\xe0\x80\x80", "ok so far\xff", std::string(100, 'a') + "\xc3("};
  for (const auto& data : broken) {
    web::EventBatch b;
    b.add("kolm:before", "{}");
    EXPECT_EQ(ws::append_output_event(b, frame(2, data)), ws::OutputFrame::NotUtf8) << ::testing::PrintToString(data);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b.bytes(), std::string_view("kolm:before{}").size());
  }
  for (const auto& bytes : {std::string(), std::string("\x01short", 6), frame(3, "other kind", 2), frame(3, "x", 0)}) {
    web::EventBatch b;
    EXPECT_EQ(ws::append_output_event(b, bytes), ws::OutputFrame::NotOutput);
    EXPECT_TRUE(b.empty());
  }
}

// The page's form of an output payload is, byte for byte, what the page was handed when the
// JSON form was escaped on its way in (append_ascii), and text that is not UTF-8 is refused
// in either form.
TEST(OutputPayload, ThePagesFormIsTheTextThePageWasHandedBefore) {
  using Form = web::EventBatch::Form;
  const auto session = uuid(9);
  auto frame = [&](std::string_view data) {
    std::string f(1, '\x01');
    f.append(reinterpret_cast<const char*>(session.bytes.data()), 16);
    f.append(8, '\x07');
    f.append(data);
    return f;
  };
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  const std::vector<std::string> valid = {
      "",
      "plain",
      controls + "\x7f",
      // Line and paragraph separators, which a script literal once could not hold.
      "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c",
      "</script><script>alert(1)</script>",
      std::string("nul \0 inside\0", 13),
      "\"__proto__\"",
      "__proto__",
      "\\u2028 written out \\ud800",
      // The first and last characters of each length, the byte order mark and the first
      // above U+FFFF (a surrogate pair).
      "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xef\xbb\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
      "\xed\x9f\xbf\xee\x80\x80",  // around the surrogates
      // Characters at each place of a sixteen-byte block and across its end.
      "0123456789abcde\xc3\xa9", "0123456789abcdef\xe2\x94\x82", "0123456789abcd\xf0\x9f\x9a\x80",
      std::string(40, 'x') + "\xe2\x9c\x93" + std::string(13, 'y') + "\xc3\xa9\"\\",
  };
  for (const auto& data : valid) {
    web::EventBatch json, page;
    ASSERT_EQ(ws::append_output_event(json, frame(data)), ws::OutputFrame::Appended);
    ASSERT_EQ(ws::append_output_event(page, frame(data), Form::Page), ws::OutputFrame::Appended);
    std::string before;
    web::gtk::append_ascii(before, json[0].payload);
    EXPECT_EQ(page[0].payload, before) << ::testing::PrintToString(data);
    EXPECT_EQ(page[0].form, Form::Page);
    EXPECT_EQ(json[0].form, Form::Json);
    EXPECT_EQ(page[0].name, "kolm:output");
  }
  // Lone surrogates (high and low) as UTF-8 would encode them, bytes that start nothing, an
  // overlong NUL and a character cut short.
  for (const std::string data : {"\xed\xa0\x80", "ok \xed\xbf\xbf", "\xff", "\xc0\x80", "\xf0\x9f\x9a"}) {
    web::EventBatch page;
    EXPECT_EQ(ws::append_output_event(page, frame(data), Form::Page), ws::OutputFrame::NotUtf8)
        << ::testing::PrintToString(data);
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(page.bytes(), 0u);
  }
}
