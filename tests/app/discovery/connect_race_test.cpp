// The route race with scripted attempts and shortened timings, address parsing and the
// candidates a connect builds from its arguments and profile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include "../app_test_util.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/handshake.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// What a scripted route does once its turn came. Addresses name their behaviour:
// "ok.*", "fail.*", "hang.*", "throw.*", "refuse.*", each with an optional delay "@{ms}".
struct Script {
  std::mutex m;
  Clock::time_point t0 = Clock::now();
  std::map<std::string, std::int64_t> started_ms;

  std::int64_t started(const std::string& host) {
    std::lock_guard lk(m);
    for (auto& [k, v] : started_ms)
      if (k.starts_with(host)) return v;
    return -1;
  }
};

Task<Expected<ws::AuthedLink, ws::ConnectError>> scripted(std::shared_ptr<Script> s, std::string address) {
  {
    std::lock_guard lk(s->m);
    s->started_ms[address] =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s->t0).count();
  }
  auto at = address.find('@');
  auto colon = address.rfind(':');
  if (at != std::string::npos) {
    asio::steady_timer t(co_await asio::this_coro::executor,
                         std::chrono::milliseconds(std::stoi(address.substr(at + 1, colon - at - 1))));
    co_await t.async_wait(asio::use_awaitable);
  }
  if (address.starts_with("ok")) {
    ws::AuthedLink link;
    link.info.route = ConnectRoute::Tls;
    co_return link;
  }
  if (address.starts_with("hang")) {
    asio::steady_timer t(co_await asio::this_coro::executor, 1h);
    co_await t.async_wait(asio::use_awaitable);
  }
  if (address.starts_with("throw")) throw std::runtime_error("attempt crashed");
  if (address.starts_with("refuse")) {
    ws::IdentityChanged ic{address, ws::Key{1}, ws::Key{2}};
    ws::ConnectError e = ws::ConnectError::other(ic.text());
    e.kind = ws::ConnectError::Kind::IdentityChanged;
    e.changed = ic;
    co_return unexpected(e);
  }
  co_return unexpected(ws::ConnectError::other("refused by test", {"cause"}));
}

ws::DirectAttempt attempt_of(std::shared_ptr<Script> s) {
  return [s](std::string address, std::optional<std::string>, std::string, std::optional<std::string>) {
    return scripted(s, std::move(address));
  };
}

ws::RaceTimings fast() {
  ws::RaceTimings t;
  t.stagger = 40ms;
  t.tunnel_offset = 100ms;
  t.fallback_hold = 600ms;
  t.deadline = 3s;
  return t;
}

struct RaceRun {
  Expected<ws::RaceWinner, std::string> result;
  std::shared_ptr<Script> script;
};

RaceRun race(std::vector<ws::Candidate> cands, ws::RaceTimings t = fast()) {
  auto s = std::make_shared<Script>();
  s->t0 = Clock::now();
  auto r = test::run(ws::try_connect_any_with(std::move(cands), "tok", std::nullopt, attempt_of(s), t));
  return {std::move(r), s};
}

ws::Candidate pref(std::string a) { return {std::move(a), std::nullopt, false}; }
ws::Candidate fb(std::string a) { return {std::move(a), std::nullopt, true}; }

// Start times are lower bounds; scheduling on a loaded machine only adds to them.
void expect_start(const Script& s, const RaceRun& run, const std::string& host, std::int64_t at_least,
                  std::int64_t below) {
  auto v = const_cast<Script&>(s).started(host);
  EXPECT_GE(v, at_least) << host;
  EXPECT_LT(v, below) << host;
  (void)run;
}

}  // namespace

TEST(ConnectAddress, ParsesAndRefuses) {
  struct Case {
    const char* in;
    std::optional<std::pair<std::string, std::uint16_t>> out;
  };
  const Case cases[] = {
      {"WSS://192.168.1.20:9200/WS/", {{"192.168.1.20", 9200}}},
      {"192.168.1.20", {{"192.168.1.20", 9178}}},
      {"192.168.1.20:", std::nullopt},
      {"192.168.1.20:65536", std::nullopt},
      {"192.168.1.20:+80", {{"192.168.1.20", 80}}},
      {"[::1]:9000", {{"[::1]", 9000}}},
      {"[::1]", {{"[::1]", 9178}}},
      {"[::1", std::nullopt},
      {"ws://", std::nullopt},
      {"/", std::nullopt},
      {"/ws", std::nullopt},
      // An unbracketed IPv6 address is refused rather than split at its last colon.
      {"fe80::1:9000", std::nullopt},
      {"::1", std::nullopt},
      {"ws://fe80::1", std::nullopt},
  };
  for (auto& c : cases) {
    auto hp = ws::parse_host_port(c.in);
    if (!c.out) {
      EXPECT_FALSE(hp) << c.in;
      continue;
    }
    ASSERT_TRUE(hp) << c.in;
    EXPECT_EQ(hp->host, c.out->first) << c.in;
    EXPECT_EQ(hp->port, c.out->second) << c.in;
  }
}

TEST(ConnectAddress, PinsFollowTheProfileAfterParsing) {
  ConnectionProfile p;
  NodeEntry a;
  a.address = "10.0.0.1:9178";
  a.identity = std::string(64, 'a');
  NodeEntry b;
  b.address = "10.0.0.2";
  b.addresses = {"node-b.lan:9300"};
  b.identity = std::string(64, 'b');
  NodeEntry c;
  c.address = "10.0.0.3";
  c.pilk_endpoint_id = "e1";
  c.identity = std::string(64, 'c');
  p.nodes = {a, b, c};
  struct Case {
    const char* address;
    std::optional<std::string> pin;
  };
  const Case cases[] = {
      {"wss://10.0.0.1/ws", std::string(64, 'a')},  // default port, scheme and suffix ignored
      {"10.0.0.1:9179", std::nullopt},
      {"10.0.0.2:9178", std::string(64, 'b')},
      {"ws://node-b.lan:9300", std::string(64, 'b')},  // from the node's address list
      {"pilk:e1", std::string(64, 'c')},
      {"tunnel:e1", std::string(64, 'c')},
      {"pilk:10.0.0.1:9178", std::nullopt},  // a tunnel text never matches addresses
      {"not a host:x", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(pin_for_address(&p, c.address), c.pin) << c.address;
  EXPECT_EQ(pin_for_address(nullptr, "10.0.0.1:9178"), std::nullopt);
  EXPECT_TRUE(same_address("ws://h:1", "h:1"));
  EXPECT_FALSE(same_address("h:1", "H:1"));
  EXPECT_FALSE(same_address("h:x", "h:x"));
}

TEST(ConnectAddress, CandidatesKeepOrderAndPreferredCount) {
  ConnectArgs args;
  args.addresses = {"a:1", "pilk:e1", "b:2", "pilk:", "c:3"};
  args.preferred_address_count = 2;
  auto c = build_candidates(args, nullptr);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].address, "a:1");
  EXPECT_FALSE(c[0].fallback);
  EXPECT_TRUE(c[1].tunnel);  // the endpoint id without its prefix
  EXPECT_EQ(c[1].address, "e1");
  EXPECT_FALSE(c[1].fallback);
  EXPECT_EQ(c[2].address, "b:2");
  EXPECT_TRUE(c[2].fallback);  // index 2 counts the tunnel entry too
  EXPECT_EQ(c[3].address, "pilk:");  // nothing after the prefix: a direct address
  EXPECT_FALSE(c[3].tunnel);
  EXPECT_TRUE(c[4].fallback);
  args.preferred_address_count.reset();
  for (auto& x : build_candidates(args, nullptr)) EXPECT_FALSE(x.fallback);
}

TEST(ConnectRace, StartDelays) {
  ws::RaceTimings t;
  using ms = std::chrono::milliseconds;
  auto d = ws::start_delays(2, 2, t);
  EXPECT_EQ(d, (std::vector<Clock::duration>{ms(0), ms(300), ms(1100), ms(1400)}));
  EXPECT_EQ(ws::start_delays(1, 1, t), (std::vector<Clock::duration>{ms(0), ms(800)}));
  EXPECT_EQ(ws::start_delays(0, 3, t), (std::vector<Clock::duration>{ms(0), ms(300), ms(600)}));
  EXPECT_EQ(ws::start_delays(2, 0, t), (std::vector<Clock::duration>{ms(0), ms(300)}));
}

TEST(ConnectRace, FirstAuthenticatedRouteWins) {
  auto run = race({pref("fail.a:1"), pref("ok@50.b:2"), pref("hang.c:3")});
  ASSERT_TRUE(run.result) << run.result.error();
  EXPECT_EQ(run.result->label, "ok@50.b:2");
  EXPECT_FALSE(run.result->link.info.identity_refusal);
  expect_start(*run.script, run, "fail.a", 0, 150);
  expect_start(*run.script, run, "ok@50.b", 40, 190);
  expect_start(*run.script, run, "hang.c", 80, 230);
}

TEST(ConnectRace, FallbacksWaitForThePreferredRoutes) {
  struct Case {
    const char* name;
    std::vector<ws::Candidate> cands;
    const char* fallback_host;
    std::int64_t at_least, below;
  };
  const Case cases[] = {
      // The preferred route fails at once: the fallback starts after its own stagger.
      {"preferred fails", {pref("fail.a:1"), fb("ok.b:2")}, "ok.b", 40, 300},
      // The preferred route hangs: the fallback waits the whole hold, then its stagger.
      {"preferred hangs", {pref("hang.a:1"), fb("ok.b:2")}, "ok.b", 640, 900},
      // A preferred task that ends without an outcome releases the fallbacks too.
      {"preferred throws", {pref("throw.a:1"), fb("ok.b:2")}, "ok.b", 40, 300},
      // Every route a fallback: nothing is held back.
      {"all fallbacks", {fb("fail.a:1"), fb("ok.b:2")}, "ok.b", 40, 300},
  };
  for (auto& c : cases) {
    auto run = race(c.cands);
    ASSERT_TRUE(run.result) << c.name << ": " << run.result.error();
    auto v = run.script->started(c.fallback_host);
    EXPECT_GE(v, c.at_least) << c.name;
    EXPECT_LT(v, c.below) << c.name;
  }
}

TEST(ConnectRace, FailureListNamesEveryRoute) {
  auto run = race({pref("fail.a:1"), pref("ws://fail.a:1"), pref("x:y"), pref("fe80::1"), pref("fail@20.b:2")});
  ASSERT_FALSE(run.result);
  const std::string& e = run.result.error();
  EXPECT_TRUE(e.starts_with("failed to connect to any cluster node.\nTried:\n"
                            "  - x:y: invalid address format\n"
                            "  - fe80::1: invalid address format\n"
                            "  - fail.a:1: refused by test (after "))
      << e;
  EXPECT_NE(e.find("ms)\n  - fail@20.b:2: refused by test (after "), std::string::npos) << e;
  EXPECT_TRUE(e.ends_with("ms)")) << e;
  // The duplicate written with a scheme prefix was not started.
  EXPECT_EQ(run.script->started_ms.size(), 2u);
}

TEST(ConnectRace, NothingToStart) {
  auto run = race({pref("x:y")});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error(), "failed to connect to any cluster node.\nTried:\n  - x:y: invalid address format");
  run = race({});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error(), "failed to connect to any cluster node.\nTried:\n");
}

TEST(ConnectRace, IdentityRefusal) {
  ws::IdentityChanged ic{"refuse.a:1", ws::Key{1}, ws::Key{2}};
  // Everything fails: the refusal's text leads, so programs find the prefix at the start.
  auto lost = race({pref("refuse.a:1"), pref("fail@30.b:2")});
  ASSERT_FALSE(lost.result);
  EXPECT_TRUE(lost.result.error().starts_with(ic.text() + "\nTried:\n  - refuse.a:1: " + ic.text())) << lost.result.error();
  EXPECT_TRUE(lost.result.error().starts_with("IDENTITY_CHANGED:"));
  // Another route wins: the refusal travels with the winner.
  auto won = race({pref("refuse.a:1"), pref("ok@30.b:2")});
  ASSERT_TRUE(won.result) << won.result.error();
  ASSERT_TRUE(won.result->link.info.identity_refusal);
  EXPECT_EQ(won.result->link.info.identity_refusal->text(), ic.text());
}

TEST(ConnectRace, DeadlineEndsTheRace) {
  auto t = fast();
  t.deadline = 1s;
  auto run = race({pref("fail.a:1"), pref("hang.b:2")}, t);
  ASSERT_FALSE(run.result);
  EXPECT_TRUE(run.result.error().ends_with("\n  - connection race timed out after 1s")) << run.result.error();
}

// The flag that holds the fallbacks back: set from another thread it ends every waiting wait
// at once, and every later one; a wait whose task is aborted ends without it, and leaves the
// other waits waiting; the hold alone ends a wait too.
TEST(ReleaseSignal, SetEndsEveryWaitAndAnAbortedWaitEndsAlone) {
  auto release = std::make_shared<ws::ReleaseSignal>(Runtime::get().executor());
  const auto hold = 30s;
  auto wait_on = [](std::shared_ptr<ws::ReleaseSignal> r, Clock::duration hold) -> Task<void> {
    co_await r->wait(hold);
  };
  auto short_hold = asio::co_spawn(asio::make_strand(Runtime::get().executor()), wait_on(release, 20ms), asio::use_future);
  EXPECT_EQ(short_hold.wait_for(5s), std::future_status::ready);

  std::vector<std::future<void>> waits;
  for (int i = 0; i < 8; ++i)
    waits.push_back(asio::co_spawn(asio::make_strand(Runtime::get().executor()), wait_on(release, hold), asio::use_future));
  // The abort comes once the task waits: it reaches the task's strand after the step that
  // started the wait.
  std::atomic<bool> waiting{false};
  auto flag_and_wait = [](std::shared_ptr<ws::ReleaseSignal> r, Clock::duration hold, std::atomic<bool>* w) -> Task<void> {
    w->store(true);
    co_await r->wait(hold);
  };
  auto aborted = spawn_task(Runtime::get().executor(), flag_and_wait(release, hold, &waiting));
  for (auto end = Clock::now() + 5s; !waiting.load() && Clock::now() < end;) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  aborted.abort();
  for (auto end = Clock::now() + 5s; !aborted.finished() && Clock::now() < end;) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(aborted.finished());
  EXPECT_FALSE(release->is_set());
  for (auto& w : waits) EXPECT_EQ(w.wait_for(50ms), std::future_status::timeout);

  std::thread([release] { release->set(); }).join();
  EXPECT_TRUE(release->is_set());
  for (auto& w : waits) EXPECT_EQ(w.wait_for(5s), std::future_status::ready);
  auto late = asio::co_spawn(asio::make_strand(Runtime::get().executor()), wait_on(release, hold), asio::use_future);
  EXPECT_EQ(late.wait_for(5s), std::future_status::ready);
}
