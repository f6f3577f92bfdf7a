// A task raced against a timer: which side is reported, and that the losing task has ended
// (its frame gone) by the time the race returns, since it writes into the race's own frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app_test_util.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;

namespace timer_race {

struct Case {
  const char* name;
  std::chrono::milliseconds op_wait;  // zero: the task ends without waiting
  bool op_throws;
  std::chrono::milliseconds timer;
  std::optional<int> expected;
};

// Marks the task's frame gone when it is destroyed, whichever way the task ended.
struct EndMark {
  std::shared_ptr<std::atomic<bool>> ended;
  ~EndMark() { ended->store(true); }
};

Task<int> raced_task(std::chrono::milliseconds wait, bool throws, std::shared_ptr<std::atomic<bool>> ended) {
  EndMark mark{std::move(ended)};
  if (wait > 0ms) {
    SteadyTimer t(co_await asio::this_coro::executor, wait);
    co_await t.async_wait();
  }
  if (throws) throw std::runtime_error("the raced task failed");
  co_return 7;
}

struct Outcome {
  std::optional<int> result;
  bool task_ended;
};

Task<Outcome> race(Case c) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  SteadyTimer timer(co_await asio::this_coro::executor, c.timer);
  auto op = raced_task(c.op_wait, c.op_throws, ended);
  auto r = co_await before(std::move(op), timer);
  co_return Outcome{r, ended->load()};
}

TEST(TimerRace, ReportsTheSideThatEndedFirstAfterTheLoserEnded) {
  const Case cases[] = {
      {"task first", 0ms, false, 10s, 7},
      {"timer first: the waiting task is cancelled", 10s, false, 20ms, std::nullopt},
      {"a task that throws leaves the win to the timer", 0ms, true, 20ms, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = test::run(race(c));
    EXPECT_EQ(out.result, c.expected);
    EXPECT_TRUE(out.task_ended);
  }
}

TEST(TimerRace, WithinGivesNoneWhenTheTimeRunsOut) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(test::run(within(raced_task(0ms, false, ended), 10s)), 7);
  EXPECT_EQ(test::run(within(raced_task(10s, false, ended), 20ms)), std::nullopt);
}

}  // namespace timer_race
