// The reader of a link over a scripted stream, the end of a link, and the ping task.
#include <boost/json/serialize.hpp>

#include "event_loop_fixture.hpp"
#include "marnox/protocol/binary_frame.hpp"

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

  bool link_installed() { return state->active_connection.read_blocking()->has_value(); }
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
    EXPECT_FALSE(st->active_connection.read_blocking()->has_value());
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
  auto last = state->last_disconnect.lock_blocking();
  ASSERT_TRUE(last->has_value());
  EXPECT_EQ((*last)->first, gen);
  EXPECT_EQ((*last)->second, "connection lost: refused");
}

TEST_F(Reader, ASupersededLinkEndsWithoutATrace) {
  const auto gen = state->next_generation();
  state->next_generation();  // a newer attempt (or a disconnect) moved on
  link.reader = ws::spawn_reader(Runtime::get().executor(), log.emitter(), state, link.stream(), link.sink, gen, {});
  link.push(ws::InboundMessage::close());
  ASSERT_TRUE(eventually([&] { return link.reader.finished(); }));
  EXPECT_EQ(log.count("kolm:disconnected"), 0u);
  EXPECT_EQ(state->connection_generation.load(), gen + 1);
  EXPECT_FALSE(state->last_disconnect.lock_blocking()->has_value());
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
  EXPECT_FALSE(state->last_disconnect.lock_blocking()->has_value());
}

TEST_F(Reader, PingsAreAnsweredOnThePriorityLane) {
  link.install_and_read(state, log.emitter());
  link.push(ws::InboundMessage::ping("abc"));
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::WsMessage::Kind::Pong) == 1; }));
  EXPECT_EQ(link.wire->all().back(), ws::WsMessage::pong("abc"));
}

TEST_F(Reader, PongsMeasureTheRoundTripAndClearStaleness) {
  link.install_and_read(state, log.emitter());
  ASSERT_TRUE(test::run(ws::send_ping(*link.sink)));
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::WsMessage::Kind::Ping) == 1; }));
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
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::WsMessage::Kind::Ping) == 1; }));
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
      {R"({"type":")" + secret + R"(-Not A Tag","x":1})", std::nullopt},
      {"{\"type\":\"x\",\"v\":\"" + secret + "\"", std::nullopt},  // not JSON: no tag
  };
  for (const auto& c : cases) {
    auto decoded = protocol::decode_server_message(c.frame);
    const std::string error = decoded ? std::string("decoded") : decoded.error().what();
    auto d = ws::describe_undecodable(c.frame, error);
    EXPECT_EQ(d.tag, c.tag) << c.frame;
    EXPECT_EQ(d.len, c.frame.size());
    EXPECT_EQ(d.error.find(secret), std::string::npos) << d.error;
    EXPECT_EQ(d.error.find(secret.substr(0, 12)), std::string::npos) << d.error;
  }
}

TEST(UndecodableFrames, QuotedValuesAreShortened) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {R"x(invalid type: string "abcdefghijklmnop", expected u32)x",
       R"x(invalid type: string "abcdefgh...(16 bytes)", expected u32)x"},
      {"missing field `lines`", "missing field `lines`"},
      {R"x(string "a\"bcdefghijk")x", R"x(string "a\"bcdef...(13 bytes)")x"},
      {R"x(unterminated "abcdefghijkl)x", R"x(unterminated "abcdefgh...(12 bytes)")x"},
      {"unknown variant `averyveryverylongtag`, expected `a` or `b`",
       "unknown variant `averyver...(20 bytes)`, expected `a` or `b`"},
      {"caf\xc3\xa9 \"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"", "caf\xc3\xa9 \"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9...(10 bytes)\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::shorten_quoted_values(c.in), c.out) << c.in;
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
    if (link.wire->count(ws::WsMessage::Kind::Ping) > at.size()) at.push_back(std::chrono::steady_clock::now() - start);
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
  ASSERT_TRUE(eventually([&] { return link.wire->count(ws::WsMessage::Kind::Ping) >= 2; }));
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
