// The link writer, the generation rule and the reply slots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include "app_test_util.hpp"
#include "link_fixture.hpp"
#include "marnox/app/cluster_commands.hpp"
#include "marnox/app/dispatcher.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/state.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using test::eventually;
using ws::Link;
using ws::OutgoingMessage;

namespace link_test {
namespace {

// A socket write half that records messages and can be held (to keep the writer busy)
// or made to fail.
struct FakeSocket {
  std::mutex m;
  std::vector<OutgoingMessage> written;
  std::atomic<bool> hold{false};
  std::atomic<bool> fail{false};
  std::atomic<int> in_write{0};
  std::vector<OutgoingMessage> snapshot() {
    std::lock_guard lk(m);
    return written;
  }
};

class FakeWriteHalf : public ws::WsWriteHalf {
 public:
  explicit FakeWriteHalf(std::shared_ptr<FakeSocket> s) : s_(std::move(s)) {}

 private:
  // The link's writer.
  Task<Status<>> send_impl(OutgoingMessage msg) override {
    ++s_->in_write;
    asio::steady_timer t(co_await asio::this_coro::executor);
    while (s_->hold) {
      t.expires_after(1ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    --s_->in_write;
    if (s_->fail) co_return unexpected(std::string("broken pipe"));
    std::lock_guard lk(s_->m);
    s_->written.push_back(std::move(msg));
    co_return Unit{};
  }

  std::shared_ptr<FakeSocket> s_;
};

auto spawn_sink(std::shared_ptr<FakeSocket> s) {
  return ws::PrioritySink::spawn(Runtime::get().executor(), std::make_unique<FakeWriteHalf>(std::move(s)));
}

// Leaves one message in the held writer's hands and the normal lane full behind it; returns
// false when the writer never took the first.
bool fill_normal_lane(const std::shared_ptr<ws::PrioritySink>& sink, FakeSocket& sock) {
  test::run([](std::shared_ptr<ws::PrioritySink> s) -> Task<void> {
    (void)co_await s->send_normal(OutgoingMessage::text("first"));
  }(sink));
  if (!eventually([&] { return sock.in_write == 1; })) return false;
  test::run([](std::shared_ptr<ws::PrioritySink> s) -> Task<void> {
    for (std::size_t i = 0; i < ws::PrioritySink::kNormalCapacity; ++i)
      (void)co_await s->send_normal(OutgoingMessage::text("q"));
  }(sink));
  return true;
}

// Sends `text` on `lane` from a task of its own, which may wait for room; `done` once the
// send completed.
void send_detached(const std::shared_ptr<ws::PrioritySink>& sink, Lane lane, std::string text,
                   std::atomic<bool>& done) {
  asio::co_spawn(
      Runtime::get().executor(),
      [](std::shared_ptr<ws::PrioritySink> s, Lane l, std::string t, std::atomic<bool>* d) -> Task<void> {
        OutgoingMessage m = OutgoingMessage::text(std::move(t));
        auto send = l == Lane::Priority ? s->send_priority(std::move(m)) : s->send_normal(std::move(m));
        (void)co_await std::move(send);
        *d = true;
      }(sink, lane, std::move(text), &done),
      asio::detached);
}

}  // namespace

TEST(PrioritySink, PingQueuedDuringANormalWriteGoesNext) {
  auto sock = std::make_shared<FakeSocket>();
  sock->hold = true;
  auto [sink, task] = spawn_sink(sock);
  test::run([](std::shared_ptr<ws::PrioritySink> s) -> Task<void> {
    for (int i = 0; i < 3; ++i) (void)co_await s->send_normal(OutgoingMessage::text("n" + std::to_string(i)));
  }(sink));
  ASSERT_TRUE(eventually([&] { return sock->in_write == 1; }));
  test::run([](std::shared_ptr<ws::PrioritySink> s) -> Task<void> {
    (void)co_await s->send_priority(OutgoingMessage::ping("p"));
  }(sink));
  sock->hold = false;
  ASSERT_TRUE(eventually([&] { return sock->snapshot().size() == 4; }));
  auto w = sock->snapshot();
  EXPECT_EQ(w[0].data, "n0");
  EXPECT_EQ(w[1].kind, OutgoingMessage::Kind::Ping);
  EXPECT_EQ(w[2].data, "n1");
  EXPECT_EQ(w[3].data, "n2");
  task.abort();
}

TEST(PrioritySink, FullNormalLaneWaitsWhilePriorityProceeds) {
  auto sock = std::make_shared<FakeSocket>();
  sock->hold = true;
  auto [sink, task] = spawn_sink(sock);
  // One message in the writer's hands, 256 in the lane.
  ASSERT_TRUE(fill_normal_lane(sink, *sock));
  std::atomic<bool> extra_done{false};
  send_detached(sink, Lane::Normal, "257th", extra_done);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(extra_done.load()) << "a send on a full lane must wait";
  auto prio = test::run([](std::shared_ptr<ws::PrioritySink> s) -> Task<Status<>> {
    co_return co_await s->send_priority(OutgoingMessage::pong("x"));
  }(sink));
  EXPECT_TRUE(prio.has_value());
  sock->hold = false;
  ASSERT_TRUE(eventually([&] { return extra_done.load(); }));
  ASSERT_TRUE(eventually([&] { return sock->snapshot().size() == 259; }));
  auto w = sock->snapshot();
  EXPECT_EQ(w[1].kind, OutgoingMessage::Kind::Pong);
  EXPECT_EQ(w.back().data, "257th");
  task.abort();
}

TEST(PrioritySink, FailedWriteEndsWriterAndLaterSendsFail) {
  auto sock = std::make_shared<FakeSocket>();
  sock->fail = true;
  auto [sink, task] = spawn_sink(sock);
  auto first = test::run(sink->send_normal(OutgoingMessage::text("a")));
  EXPECT_TRUE(first.has_value()) << "queued before the writer noticed the failure";
  ASSERT_TRUE(eventually([&, t = task] { return t.finished(); }));
  for (bool priority : {false, true}) {
    auto r = test::run(priority ? sink->send_priority(OutgoingMessage::ping("p")) : sink->send_normal(OutgoingMessage::text("b")));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "ws writer task gone");
  }
}

// A sender waiting for room on a full lane learns that the writer ended, however it ended,
// and so does every sender after it.
TEST(PrioritySink, SendersWaitingOnAFullLaneAreToldTheWriterIsGone) {
  enum class End { FailedWrite, Abort };
  for (End end : {End::FailedWrite, End::Abort}) {
    SCOPED_TRACE(end == End::FailedWrite ? "a failed write" : "an abort");
    auto sock = std::make_shared<FakeSocket>();
    sock->hold = true;
    auto [sink, task] = spawn_sink(sock);
    ASSERT_TRUE(fill_normal_lane(sink, *sock));
    constexpr int kWaiting = 3;
    std::atomic<int> told_gone{0};
    std::atomic<int> done{0};
    for (int i = 0; i < kWaiting; ++i)
      asio::co_spawn(
          asio::make_strand(Runtime::get().executor()),
          [](std::shared_ptr<ws::PrioritySink> s, std::atomic<int>* gone, std::atomic<int>* finished) -> Task<void> {
            auto r = co_await s->send_normal(OutgoingMessage::text("waits"));
            if (!r && r.error() == ws::kWriterGone) ++*gone;
            ++*finished;
          }(sink, &told_gone, &done),
          asio::detached);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(done.load(), 0) << "a send on a full lane waits";
    // The writer ends in the write it holds, before it takes another message (which would
    // let one waiting sender in).
    if (end == End::FailedWrite) {
      sock->fail = true;
      sock->hold = false;
    } else {
      task.abort();
    }
    ASSERT_TRUE(eventually([&, t = task] { return t.finished(); }));
    sock->hold = false;
    ASSERT_TRUE(eventually([&] { return done.load() == kWaiting; })) << "a waiting sender was left waiting";
    EXPECT_EQ(told_gone.load(), kWaiting);
    auto later = test::run(sink->send_normal(OutgoingMessage::text("later")));
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error(), ws::kWriterGone);
  }
}

// A priority send without a wait: queued while the lane has room; refused with its message
// left whole once the lane is full, and still while a sender waits for room (the lane stays
// full until that one is in), so it never goes before a waiting sender; told the writer is
// gone once it is.
TEST(PrioritySink, APrioritySendWithoutAWaitNeverGoesBeforeAWaitingSender) {
  auto sock = std::make_shared<FakeSocket>();
  sock->hold = true;
  auto [sink, task] = spawn_sink(sock);
  auto queued = [&s = sink](std::string text) {
    OutgoingMessage m = OutgoingMessage::text(std::move(text));
    auto r = s->try_send_priority(m);
    return r && r->has_value();
  };
  ASSERT_TRUE(queued("first"));
  ASSERT_TRUE(eventually([&] { return sock->in_write == 1; }));
  for (std::size_t i = 0; i < ws::PrioritySink::kPriorityCapacity; ++i)
    ASSERT_TRUE(queued("k" + std::to_string(i))) << "the lane has room for " << i;
  OutgoingMessage refused = OutgoingMessage::text("refused");
  EXPECT_FALSE(sink->try_send_priority(refused));
  EXPECT_EQ(refused, OutgoingMessage::text("refused"));
  std::atomic<bool> waited{false};
  send_detached(sink, Lane::Priority, "waits", waited);
  std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(waited.load());
  // One write done: the writer takes the next message, and the waiting sender's goes in.
  sock->hold = false;
  ASSERT_TRUE(eventually([&] { return waited.load(); }));
  ASSERT_TRUE(eventually([&] { return queued("after"); }));
  ASSERT_TRUE(eventually([&] { return sock->snapshot().size() == ws::PrioritySink::kPriorityCapacity + 3; }));
  const auto w = sock->snapshot();
  EXPECT_EQ(w[w.size() - 2].data, "waits");
  EXPECT_EQ(w.back().data, "after");
  for (const auto& m : w) EXPECT_NE(m.data, "refused");
  task.abort();
  ASSERT_TRUE(eventually([&, t = task] { return t.finished(); }));
  OutgoingMessage gone = OutgoingMessage::text("gone");
  auto r = sink->try_send_priority(gone);
  ASSERT_TRUE(r);
  ASSERT_FALSE(r->has_value());
  EXPECT_EQ(r->error(), ws::kWriterGone);
}

TEST(PrioritySink, DroppingTheLastHandleEndsWriterWithoutWritingQueued) {
  auto sock = std::make_shared<FakeSocket>();
  sock->hold = true;
  auto [sink, task] = spawn_sink(sock);
  test::run([](std::shared_ptr<ws::PrioritySink> s) -> Task<void> {
    for (int i = 0; i < 5; ++i) (void)co_await s->send_normal(OutgoingMessage::text("m"));
  }(sink));
  ASSERT_TRUE(eventually([&] { return sock->in_write == 1; }));
  sink.reset();
  sock->hold = false;
  ASSERT_TRUE(eventually([&, t = task] { return t.finished(); }));
  EXPECT_EQ(sock->snapshot().size(), 1u);
}

TEST(PrioritySink, RoundTripProbeMatchesOnlyTheOutstandingPing) {
  auto sock = std::make_shared<FakeSocket>();
  auto [sink, task] = spawn_sink(sock);
  auto ping = [&, &sink = sink](std::string p) {
    ASSERT_TRUE(test::run(sink->send_priority(OutgoingMessage::ping(p))));
    ASSERT_TRUE(eventually([&] {
      auto w = sock->snapshot();
      return !w.empty() && w.back().data == p;
    }));
  };
  ping("old-ping-payload");
  ping("new-ping-payload");
  EXPECT_FALSE(sink->receive_rtt_pong("old-ping-payload")) << "a pong of an older ping gives nothing";
  EXPECT_FALSE(sink->receive_rtt_pong("new-ping-payloa")) << "length must match";
  EXPECT_TRUE(sink->receive_rtt_pong("new-ping-payload"));
  EXPECT_FALSE(sink->receive_rtt_pong("new-ping-payload")) << "the probe is cleared after a match";
  // A ping on the normal lane arms nothing.
  ASSERT_TRUE(test::run(sink->send_normal(OutgoingMessage::ping("normal-lane"))));
  ASSERT_TRUE(eventually([&] { return sock->snapshot().back().data == "normal-lane"; }));
  EXPECT_FALSE(sink->receive_rtt_pong("normal-lane"));
  task.abort();
}

namespace {
// One half of a link whose call, once started on `io`, stays in flight: a read with nothing
// to read, a write into a held socket. Returns what starts one more call.
struct OverlapCase {
  const char* method;
  std::function<std::function<void()>(asio::io_context& io)> make;
};
const OverlapCase kOverlapCases[] = {
    {"MessageStream::next",
     [](asio::io_context& io) -> std::function<void()> {
       auto script = std::make_shared<test::ScriptedStream::Script>();
       script->wake = std::make_unique<WakeSignal>(io.get_executor());
       auto in = std::make_shared<test::ScriptedStream>(script);
       return [&io, in] { asio::co_spawn(io, in->next(), asio::detached); };
     }},
    {"WsWriteHalf::send",
     [](asio::io_context& io) -> std::function<void()> {
       auto sock = std::make_shared<FakeSocket>();
       sock->hold = true;
       auto out = std::make_shared<FakeWriteHalf>(sock);
       return [&io, out] {
         asio::co_spawn(
             io, [out]() -> Task<void> { (void)co_await out->send(OutgoingMessage::text("m")); }, asio::detached);
       };
     }},
};
}  // namespace

// Each half of a link has one caller at a time (the link's reader, its writer): a second
// call entered while one is in flight is the caller's fault, and a Debug build stops there.
TEST(LinkHalves, ASecondCallWhileOneIsInFlightIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "the halves' contracts are checked in Debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : kOverlapCases) {
    SCOPED_TRACE(c.method);
    EXPECT_DEATH(
        {
          asio::io_context io;
          const auto start_call = c.make(io);
          start_call();
          start_call();
          io.run_for(10s);
        },
        std::string(c.method) + ": contract broken");
  }
#endif
}

namespace {
// Queues JSON text on the current link, the way commands reach it.
Status<> send_json(AppState& state, std::string text) {
  return test::run([](AppState& s, std::string t) -> Task<Status<>> {
    auto link = Link::current(s);
    if (!link) co_return unexpected(link.error());
    auto task = link->send_text(std::move(t));
    co_return co_await std::move(task);
  }(state, std::move(text)));
}

ActiveConnection make_link(std::shared_ptr<FakeSocket> sock, std::uint64_t generation, std::string address = "a:1") {
  auto [sink, writer] = spawn_sink(std::move(sock));
  ActiveConnection c;
  c.sink = sink;
  c.writer_task = writer;
  c.address = std::move(address);
  c.generation = generation;
  return c;
}
}  // namespace

TEST(AppStateLink, SendWithoutLinkFails) {
  auto state = AppState::create();
  auto r = send_json(*state, "{\"type\":\"cluster_status\"}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "not connected to daemon");
}

TEST(AppStateLink, InstalledLinkCarriesSendsAndWriterEndIsReported) {
  auto state = AppState::create();
  auto sock = std::make_shared<FakeSocket>();
  auto gen = state->next_generation();
  ASSERT_TRUE(test::run(state->install_connection(make_link(sock, gen), std::string("conn-1"))).has_value());
  ASSERT_TRUE(send_json(*state, "{\"type\":\"cluster_status\"}").has_value());
  ASSERT_TRUE(eventually([&] { return sock->snapshot().size() == 1; }));
  EXPECT_EQ(sock->snapshot()[0], OutgoingMessage::text("{\"type\":\"cluster_status\"}"));
  sock->fail = true;
  (void)send_json(*state, "{}");
  ASSERT_TRUE(eventually([&] {
    auto r = send_json(*state, "{}");
    return !r.has_value() && r.error() == "ws writer task gone";
  }));
}

TEST(AppStateLink, OlderAttemptLosesAndLeavesConnectionIdAlone) {
  auto state = AppState::create();
  auto sock1 = std::make_shared<FakeSocket>(), sock2 = std::make_shared<FakeSocket>();
  auto g1 = state->next_generation();
  auto g2 = state->next_generation();
  auto link1 = make_link(sock1, g1, "old:1");
  auto writer1 = link1.writer_task;
  ASSERT_TRUE(test::run(state->install_connection(make_link(sock2, g2, "new:1"), std::string("id-new"))).has_value());
  auto lost = test::run(state->install_connection(std::move(link1), std::string("id-old")));
  ASSERT_FALSE(lost.has_value());
  EXPECT_FALSE(lost.error().close_text.has_value());
  EXPECT_TRUE(eventually([&] { return writer1.finished(); })) << "the losing link's tasks are aborted";
  EXPECT_EQ(state->active_connection()->address, "new:1");
  EXPECT_EQ(state->active_connection_id(), std::optional<std::string>("id-new"));
}

TEST(AppStateLink, ReaderOfAStaleLinkDoesNotClearTheCurrentOne) {
  auto state = AppState::create();
  auto g1 = state->next_generation();
  ASSERT_TRUE(test::run(state->install_connection(make_link(std::make_shared<FakeSocket>(), g1), {})).has_value());
  auto g2 = state->next_generation();
  ASSERT_TRUE(test::run(state->install_connection(make_link(std::make_shared<FakeSocket>(), g2, "b:2"), {})).has_value());
  EXPECT_FALSE(test::run(state->clear_connection_if_current(g1, "closed")));
  EXPECT_EQ(state->connection_generation.load(), g2) << "an older reader must not move the counter";
  EXPECT_TRUE(test::run(state->clear_connection_if_current(g2, "closed")));
  EXPECT_FALSE(Link::current(*state).has_value());
}

TEST(AppStateLink, LinkEndingBeforeInstallReportsItsCloseText) {
  auto state = AppState::create();
  auto g = state->next_generation();
  auto link = make_link(std::make_shared<FakeSocket>(), g);
  EXPECT_FALSE(test::run(state->clear_connection_if_current(g, "node went away")));
  EXPECT_EQ(state->connection_generation.load(), g + 1);
  auto r = test::run(state->install_connection(std::move(link), std::string("never")));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().close_text, std::optional<std::string>("node went away"));
  EXPECT_FALSE(state->active_connection_id().has_value()) << "an attempt that loses never records its connection id";
}

TEST(AppStateLink, DisconnectDuringAttemptMakesInstallFail) {
  auto state = AppState::create();
  auto g = state->next_generation();
  auto link = make_link(std::make_shared<FakeSocket>(), g);
  state->next_generation();  // disconnect
  test::run(state->clear_connection());
  EXPECT_FALSE(test::run(state->install_connection(std::move(link), {})).has_value());
}

TEST(ReplySlots, SecondParkClosesFirstWaiter) {
  auto state = AppState::create();
  auto r = test::run([](std::shared_ptr<AppState> s) -> Task<Expected<std::vector<std::string>, RecvError>> {
    auto first = co_await s->room<app::cluster::Replies>().local_addresses.park();
    auto second = co_await s->room<app::cluster::Replies>().local_addresses.park();
    (void)second;
    co_return co_await first.recv(1s);
  }(state));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), RecvError::Closed);
}

// Two requests through one slot: the newer one is sent while the older still waits, the
// older ends at once with its channel closed, and the answer goes to the newer one. An
// older request whose send fails only after the newer one parked leaves that one waiting.
TEST(ReplySlots, ANewerExchangeIsSentAtOnceAndDisplacesTheOlder) {
  struct Case {
    bool older_send_fails_late;
    const char* older;
  };
  const Case cases[] = {{false, "closed"}, {true, "send failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.older_send_fails_late);
    // Shared with the requests, which may outlive a failed check.
    struct Shared {
      SingleSlot<std::string> slot;
      std::atomic<int> sends{0};
      std::atomic<bool> release{false};
    };
    auto shared = std::make_shared<Shared>();
    auto& sends = shared->sends;
    auto request = [&](bool held) {
      return asio::co_spawn(
          Runtime::get().executor(),
          [](std::shared_ptr<Shared> sh, bool held) -> Task<std::string> {
            // A named function: g++ 12 mis-destroys a temporary passed to a coroutine here.
            std::function<Task<Status<>>()> send = [sh, held]() -> Task<Status<>> {
              ++sh->sends;
              if (!held) co_return Unit{};
              asio::steady_timer t(co_await asio::this_coro::executor);
              while (!sh->release.load()) {
                t.expires_after(1ms);
                co_await t.async_wait(asio::use_awaitable);
              }
              co_return unexpected(std::string("broken pipe"));
            };
            auto r = co_await sh->slot.exchange(send, 10s);
            if (r) co_return *r;
            switch (r.error().kind) {
              case SlotFailure::Kind::Closed: co_return "closed";
              case SlotFailure::Kind::SendFailed: co_return "send failed";
              case SlotFailure::Kind::TimedOut: break;
            }
            co_return "timed out";
          }(shared, held),
          asio::use_future);
    };
    auto older = request(c.older_send_fails_late);
    ASSERT_TRUE(eventually([&] { return sends.load() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    auto newer = request(false);
    ASSERT_TRUE(eventually([&] { return sends.load() == 2; })) << "the newer request is sent at once";
    shared->release = true;
    ASSERT_EQ(older.wait_for(3s), std::future_status::ready) << "the older request ends at once";
    EXPECT_EQ(older.get(), c.older);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(test::run(shared->slot.complete(std::string("answer"))));
    ASSERT_EQ(newer.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(newer.get(), "answer");
  }
}

namespace {
std::function<Task<Status<>>()> ok_send = []() -> Task<Status<>> { co_return Unit{}; };
std::function<Task<Status<>>()> failing_send = []() -> Task<Status<>> {
  co_return unexpected(std::string("not connected to daemon"));
};
}  // namespace

TEST(ReplySlots, TimeOutAndSendFailureLeaveNoSenderBehind) {
  auto state = AppState::create();
  auto& slot = state->room<app::files::Replies>().project_create;
  auto timed = test::run(slot.exchange(ok_send, 20ms));
  ASSERT_FALSE(timed.has_value());
  EXPECT_EQ(timed.error().kind, SlotFailure::Kind::TimedOut);
  EXPECT_FALSE(test::run(slot.has_waiter()));
  auto failed = test::run(slot.exchange(failing_send, 1s));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SlotFailure::Kind::SendFailed);
  EXPECT_EQ(failed.error().text, "not connected to daemon");
  EXPECT_FALSE(test::run(slot.complete(Unit{}))) << "nobody waits any more";
}

// A keyed exchange that gives up takes back its own waiter only: another key still waits.
TEST(ReplySlots, KeyedExchangeThatGivesUpLeavesOtherKeysWaiting) {
  KeyedSlots<std::string, Status<>> slots;
  auto other = test::run(slots.park("b"));
  auto timed = test::run(slots.exchange("a", ok_send, 20ms));
  ASSERT_FALSE(timed.has_value());
  EXPECT_EQ(timed.error().kind, SlotFailure::Kind::TimedOut);
  auto failed = test::run(slots.exchange("a", failing_send, 1s));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SlotFailure::Kind::SendFailed);
  EXPECT_EQ(std::move(failed.error()).say("closed", "timed out"), "not connected to daemon");
  EXPECT_EQ(test::run(slots.keys()), std::vector<std::string>{"b"});
  EXPECT_TRUE(test::run(slots.complete("b", Unit{})));
  EXPECT_TRUE(test::run(other.recv(1s)).has_value());
}

TEST(ReplySlots, KeyedSlotReplacingAKeyClosesTheOlderWaiter) {
  auto state = AppState::create();
  auto r = test::run([](std::shared_ptr<AppState> s) -> Task<std::pair<bool, std::string>> {
    auto& chunks = s->room<app::files::Replies>().chunks;
    auto older = co_await chunks.park("req-1");
    auto newer = co_await chunks.park("req-1");
    auto old_r = co_await older.recv(1s);
    FsChunkReply chunk;
    chunk.offset = 7;
    (void)co_await chunks.complete("req-1", Expected<FsChunkReply>(chunk));
    auto new_r = co_await newer.recv(1s);
    co_return std::pair{!old_r.has_value() && old_r.error() == RecvError::Closed,
                        new_r && new_r->has_value() ? std::to_string((*new_r)->offset) : std::string("none")};
  }(state));
  EXPECT_TRUE(r.first);
  EXPECT_EQ(r.second, "7");
}

TEST(AsyncLocks, WriterIsNotStarvedAndExcludesReaders) {
  AsyncRwLock lock;
  std::atomic<int> inside{0}, max_inside{0};
  std::atomic<bool> writer_inside{false}, overlap{false};
  std::vector<std::future<void>> fs;
  for (int i = 0; i < 40; ++i) {
    bool writer = i % 5 == 0;
    fs.push_back(asio::co_spawn(
        Runtime::get().executor(),
        [&, writer]() -> Task<void> {
          asio::steady_timer t(co_await asio::this_coro::executor);
          if (writer) {
            auto g = co_await lock.write();
            if (inside.load() > 0) overlap = true;
            writer_inside = true;
            t.expires_after(1ms);
            co_await t.async_wait(asio::use_awaitable);
            writer_inside = false;
          } else {
            auto g = co_await lock.read();
            if (writer_inside) overlap = true;
            int n = ++inside;
            max_inside = std::max(max_inside.load(), n);
            t.expires_after(1ms);
            co_await t.async_wait(asio::use_awaitable);
            --inside;
          }
        },
        asio::use_future));
  }
  for (auto& f : fs) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(overlap.load());
}

// The cells hand out their value with the lock held until the guard goes: two holders of
// a write or of the mutex never overlap, however the run time interleaves them.
TEST(AsyncLocks, CellsHoldTheirLockWhileTheValueIsOut) {
  RwCell<int> rw;
  MutexCell<int> mx;
  std::atomic<int> rw_inside{0}, mx_inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::future<void>> fs;
  for (int i = 0; i < 40; ++i) {
    fs.push_back(asio::co_spawn(
        Runtime::get().executor(),
        [&, i]() -> Task<void> {
          asio::steady_timer t(co_await asio::this_coro::executor);
          t.expires_after(1ms);
          if (i % 2 == 0) {
            auto w = co_await rw.write();
            if (++rw_inside > 1) overlap = true;
            co_await t.async_wait(asio::use_awaitable);
            ++*w;
            --rw_inside;
          } else {
            auto l = co_await mx.lock();
            if (++mx_inside > 1) overlap = true;
            co_await t.async_wait(asio::use_awaitable);
            ++*l;
            --mx_inside;
          }
        },
        asio::use_future));
  }
  for (auto& f : fs) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(*rw.write_blocking(), 20);
  EXPECT_EQ(*mx.lock_blocking(), 20);
}

// A mutex is a channel on the run time's executor: making one starts no thread (the system
// executor's first use starts Asio's pool of twice as many threads as cores).
TEST(AsyncLocks, AMutexStartsNoThread) {
  auto threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  (void)Runtime::get();
  const std::size_t before = threads();
  auto mx = std::make_unique<MutexCell<int>>();
  auto other = std::make_unique<AsyncMutex>();
  EXPECT_LE(threads(), before);
  EXPECT_EQ(*mx->lock_blocking(), 0);
}

}  // namespace link_test
