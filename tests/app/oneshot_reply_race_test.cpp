// The one-shot reply under the races a waiting request meets: its sender replaced while it
// waits, a send (or a slot's answer) landing as its time-out fires, and its own task
// cancelled. Each case is run with a small random offset between the two sides, so repeated
// runs cover both orders.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "app_test_util.hpp"
#include "marnox/app/reply_slots.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;

namespace oneshot_race {

// Microseconds for the second side to wait before it acts.
std::chrono::microseconds jitter() {
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng));
}

asio::any_io_executor strand() { return asio::make_strand(Runtime::get().executor()); }

// A waiting receiver whose sender is replaced ends closed, not at its time-out.
void sender_replaced_while_waiting() {
  auto ex = strand();
  auto [tx, rx] = make_oneshot<int>(ex);
  // Runs on a thread of its own, as a completer on another worker would.
  std::thread other([tx = std::move(tx), ex, wait = jitter()]() mutable {
    std::this_thread::sleep_for(wait);
    tx = make_oneshot<int>(ex).first;
  });
  auto r = test::run(rx.recv(30s));
  other.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), RecvError::Closed);
}

// A send racing the time-out: the sender is told true exactly when the value arrives.
void send_racing_the_time_out() {
  auto ex = strand();
  auto [tx, rx] = make_oneshot<int>(ex);
  std::promise<bool> sent;
  // Runs on a thread of its own, as a completer on another worker would.
  std::thread other([tx = std::move(tx), &sent, wait = jitter()]() mutable {
    std::this_thread::sleep_for(wait);
    sent.set_value(tx.send(7));
  });
  auto r = test::run(rx.recv(1500us));
  other.join();
  const bool delivered = sent.get_future().get();
  if (delivered) {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 7);
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), RecvError::TimedOut);
  }
}

// A single slot's answer racing its exchange's time-out: the completer is told true exactly
// when the exchange ends with the answer, and an exchange that timed out leaves no waiter.
void slot_answer_racing_the_time_out() {
  SingleSlot<int> slot;
  std::promise<bool> answered;
  // Runs on a thread of its own, as the link's reader would.
  std::thread reader([&slot, &answered, wait = jitter()] {
    std::this_thread::sleep_for(wait);
    answered.set_value(test::run(slot.complete(7)));
  });
  auto send = []() -> Task<Status<>> { co_return Unit{}; };
  auto r = test::run(slot.exchange(send, 1500us));
  reader.join();
  if (answered.get_future().get()) {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 7);
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, SlotFailure::Kind::TimedOut);
  }
  EXPECT_FALSE(test::run(slot.has_waiter()));
}

enum class End { Value, Closed, TimedOut, Unwound };

// Records how the task ended, also when the abort unwinds it before the wait returns.
struct Report {
  std::promise<End>* p;
  std::optional<End> end;
  ~Report() { p->set_value(end.value_or(End::Unwound)); }
};

// Runs on the strand the test gives it.
Task<void> wait_and_report(std::shared_ptr<OneShotReceiver<int>> rxp, std::promise<End>* ended) {
  Report report{ended, std::nullopt};
  // The frame owns the receiver, so it is gone before the report is made.
  OneShotReceiver<int> mine(std::move(*rxp));
  auto r = co_await mine.recv(30s);
  report.end = r ? End::Value : r.error() == RecvError::Closed ? End::Closed : End::TimedOut;
}

// A receiver whose task is aborted stops waiting; a send after that reaches nobody.
void receiver_cancelled() {
  auto ex = strand();
  auto [tx, rx] = make_oneshot<int>(ex);
  std::promise<End> ended;
  auto rxp = std::make_shared<OneShotReceiver<int>>(std::move(rx));
  TaskHandle task = spawn_task(ex, wait_and_report(rxp, &ended));
  std::this_thread::sleep_for(jitter());
  task.abort();
  auto f = ended.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  const End end = f.get();
  EXPECT_TRUE(end == End::Closed || end == End::Unwound);
  EXPECT_FALSE(tx.send(1));
}

struct RaceCase {
  const char* name;
  void (*run)();
};

class OneShotRace : public testing::TestWithParam<RaceCase> {};

TEST_P(OneShotRace, EndsConsistently) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Races, OneShotRace,
                         testing::Values(RaceCase{"SenderReplacedWhileWaiting", sender_replaced_while_waiting},
                                         RaceCase{"SendRacingTheTimeOut", send_racing_the_time_out},
                                         RaceCase{"SlotAnswerRacingTheTimeOut", slot_answer_racing_the_time_out},
                                         RaceCase{"ReceiverCancelled", receiver_cancelled}),
                         [](const testing::TestParamInfo<RaceCase>& i) { return std::string(i.param.name); });

}  // namespace oneshot_race
