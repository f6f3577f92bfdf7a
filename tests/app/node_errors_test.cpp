// The node error policy: which waiting requests a node error ends, and when the user hears.
#include "link_fixture.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/node_errors.hpp"
#include "marnox/protocol/connection.hpp"

#include <future>

#include <boost/asio/detached.hpp>

using namespace marnox;
using namespace marnox::app;
using namespace marnox::app::test;

namespace {

TEST(ErrorTexts, UuidsAndNamedSessions) {
  const std::string a = uuid_text(0xa1), b = uuid_text(0xb2);
  struct Case {
    std::string text;
    std::size_t uuids;
    std::vector<protocol::Uuid> named;
  };
  const std::vector<Case> cases = {
      {"session " + a + " not found", 1, {uuid(0xa1)}},
      {"Session " + a + ", gone", 1, {uuid(0xa1)}},
      {"SESSION " + a + ".", 1, {uuid(0xa1)}},
      {"session (" + a + ")", 1, {}},            // the parenthesis stays: 37 bytes
      {"session=" + a, 1, {}},                   // one word
      {"sessions " + a, 1, {}},                  // plural
      {"session: " + a, 1, {}},                  // colon attached to the word
      {"no such thing " + a, 1, {}},             // no "session" before it
      {"session\u00a0" + a + " and session\t" + b, 2, {uuid(0xa1), uuid(0xb2)}},  // Unicode white space
      {"x" + a + "-1", 0, {}},                   // a longer run only contains a UUID
      {"deadbeef" + a, 0, {}},
      {std::string(a).replace(0, 8, "ABCDEF01"), 1, {}},  // upper case parses
      {"", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ws::uuids_in(c.text).size(), c.uuids) << c.text;
    EXPECT_EQ(ws::named_sessions_in(c.text), c.named) << c.text;
  }
}

TEST(ErrorTexts, ClusterModeTextsAreNotReported) {
  struct Case {
    std::string text;
    bool report;
  };
  const std::vector<Case> cases = {
      {"cluster mode not enabled", false}, {"not in cluster mode", false}, {"Cluster mode not enabled", true},
      {"cluster mode not enabled.", true}, {"not in cluster mode ", true}, {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::server_error_policy(c.text).report, c.report) << c.text;
}

TEST(ErrorTexts, KillsFailedByNamedOrAll) {
  const std::vector<protocol::Uuid> awaited = {uuid(1), uuid(2), uuid(3)};
  EXPECT_EQ(ws::kills_failed_by("boom", awaited), awaited);
  EXPECT_EQ(ws::kills_failed_by("session " + uuid_text(2) + " busy", awaited), (std::vector{uuid(2)}));
  EXPECT_TRUE(ws::kills_failed_by("session " + uuid_text(9), awaited).empty());
}

// Every reply slot an error may end, parked, then one error with `text`.
struct Waiters {
  std::optional<OneShotReceiver<Expected<std::string>>> create;
  std::optional<OneShotReceiver<Status<>>> pc, pu, pd;
  std::map<int, OneShotReceiver<Status<>>> kills;
};

struct ErrorRow : ::testing::Test {
  std::shared_ptr<AppState> state = fresh_state();
  app::sessions::Replies& sessions = state->room<app::sessions::Replies>();
  app::files::Replies& files = state->room<app::files::Replies>();
  EventLog log;

  Waiters park_all(std::initializer_list<int> kills) {
    Waiters w;
    w.create.emplace(run(sessions.create.park()));
    w.pc.emplace(run(files.project_create.park()));
    w.pu.emplace(run(files.project_update.park()));
    w.pd.emplace(run(files.project_delete.park()));
    for (int k : kills) w.kills.emplace(k, run(sessions.kills.park(uuid(k))));
    return w;
  }
  void error(const std::string& text) {
    protocol::server::Error e;
    e.message = text;
    run(ws::dispatch_event(ws::LinkContext{log.emitter(), state, 1}, protocol::ServerMessage(e)));
  }
  // The failure text a waiter got, or "waiting".
  template <class R>
  static std::string outcome(OneShotReceiver<R>& rx) {
    auto r = run(rx.recv(20ms));
    if (!r) return r.error() == RecvError::TimedOut ? "waiting" : "closed";
    return r->has_value() ? "ok" : r->error();
  }
};

TEST_F(ErrorRow, FailsWaitersByTheText) {
  struct Case {
    std::string text;
    bool create_failed;
    std::vector<int> kills_failed;  // of kills 1 and 2
    bool reported;
  };
  const std::vector<Case> cases = {
      {"cluster mode not enabled", true, {1, 2}, false},
      {"not in cluster mode", true, {1, 2}, false},
      {"session " + uuid_text(1) + " is busy", false, {1}, true},
      {"node " + uuid_text(9) + " unreachable", false, {1, 2}, true},
      {"", true, {1, 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    log.events.clear();
    auto w = park_all({1, 2});
    error(c.text);
    EXPECT_EQ(outcome(*w.create), c.create_failed ? c.text : "waiting");
    EXPECT_EQ(outcome(*w.pc), c.text);
    EXPECT_EQ(outcome(*w.pu), c.text);
    EXPECT_EQ(outcome(*w.pd), c.text);
    for (int k : {1, 2}) {
      const bool failed = std::find(c.kills_failed.begin(), c.kills_failed.end(), k) != c.kills_failed.end();
      EXPECT_EQ(outcome(w.kills.at(k)), failed ? c.text : "waiting") << "kill " << k;
    }
    auto errs = log.named("kolm:error");
    ASSERT_EQ(errs.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(errs[0].payload.at("message"), c.text.c_str());
    }
    // Leave no waiter behind for the next case.
    (void)run(sessions.create.complete(Expected<std::string>(std::string("x"))));
    for (int k : {1, 2}) (void)run(sessions.kills.complete(uuid(k), Status<>(Unit{})));
  }
}

// The awaited kills are listed and failed under one hold of the lock. A kill parked while the
// error holds it (here: parked from inside the choice, where the lock is certainly held)
// comes after the error: it is not failed by it and gets its own answer later, and the
// waiter it replaces still gets the error.
TEST_F(ErrorRow, AKillParkedWhileTheErrorChoosesComesAfterIt) {
  auto first = run(sessions.kills.park(uuid(1)));
  std::promise<std::vector<OneShotReceiver<Status<>>>> parked;
  auto later = parked.get_future();
  const std::string text = "session " + uuid_text(1) + " is busy";
  auto choose = [&](const std::vector<protocol::Uuid>& awaited) {
    asio::co_spawn(
        asio::make_strand(Runtime::get().executor()),
        [&]() -> Task<void> {
          std::vector<OneShotReceiver<Status<>>> rx;
          rx.push_back(co_await sessions.kills.park(uuid(1)));
          rx.push_back(co_await sessions.kills.park(uuid(3)));
          parked.set_value(std::move(rx));
        },
        asio::detached);
    return ws::kills_failed_by(text, awaited);
  };
  const Status<> failed = unexpected(text);
  auto done = run(sessions.kills.complete_chosen(choose, failed));
  EXPECT_EQ(done, (std::vector{uuid(1)}));
  EXPECT_EQ(outcome(first), text);
  // Still parked after the error: their own answers reach them.
  auto rx = later.get();
  for (int k : {1, 3}) EXPECT_TRUE(run(sessions.kills.complete(uuid(k), Status<>(Unit{})))) << k;
  EXPECT_EQ(outcome(rx[0]), "ok");
  EXPECT_EQ(outcome(rx[1]), "ok");
}

TEST_F(ErrorRow, UnsupportedRequestEndsNoWaiter) {
  auto w = park_all({1});
  protocol::server::UnsupportedRequest u;
  u.request_type = "frobnicate";
  u.message = "cluster mode not enabled";
  run(ws::dispatch_event(ws::LinkContext{log.emitter(), state, 1}, protocol::ServerMessage(u)));
  EXPECT_EQ(outcome(*w.create), "waiting");
  EXPECT_EQ(outcome(*w.pc), "waiting");
  EXPECT_EQ(outcome(w.kills.at(1)), "waiting");
  auto errs = log.named("kolm:error");
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].text, R"({"message":"cluster mode not enabled","request_type":"frobnicate"})");
}

TEST_F(ErrorRow, WithNobodyWaitingOnlyReports) {
  error("boom");
  EXPECT_EQ(log.names(), (std::vector<std::string>{"kolm:error"}));
}

}  // namespace
