// An exception that escapes a spawned task is a fault: it ends the process with its text
// on the way out instead of vanishing with the task. Aborting a task is not one, and neither
// is an exception leaving a detached task, which is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app_test_util.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;

namespace async_task_fault {

// Runs on a strand of the run time.
Task<void> breaks() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error("the body broke");
}

// Runs on a strand of the run time.
Task<void> waits_twice(std::promise<void>* waiting) {
  SteadyTimer timer(co_await asio::this_coro::executor, 1h);
  waiting->set_value();
  (void)co_await timer.async_wait();
  // Asio ends an aborted task at its next await by raising "Operation canceled".
  SteadyTimer again(co_await asio::this_coro::executor, 1h);
  (void)co_await again.async_wait();
}

TEST(TaskFault, AnExceptionLeavingATaskEndsTheProcessWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        spawn_task(Runtime::get().executor(), breaks());
        std::this_thread::sleep_for(30s);
      },
      "a task failed with an exception: the body broke");
}

// Runs on a strand of the run time: sets *unwound while the exception leaves the task.
Task<void> breaks_telling(std::promise<void>* unwound) {
  struct Tell {
    std::promise<void>* p;
    ~Tell() { p->set_value(); }
  } tell{unwound};
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error("the body broke");
}

TEST(TaskFault, ATaskWithoutAHandleFaultsOrNotAsItsSpawnSays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        spawn_on(asio::make_strand(Runtime::get().executor()), breaks());
        std::this_thread::sleep_for(30s);
      },
      "a task failed with an exception: the body broke");
  // Detached: the exception is dropped once it has left the task, and the process goes on.
  EXPECT_EXIT(
      {
        std::promise<void> unwound;
        spawn_detached(Runtime::get().executor(), breaks_telling(&unwound));
        unwound.get_future().wait();
        std::this_thread::sleep_for(500ms);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Runs on the strand it was spawned on.
Task<void> records(std::vector<int>* order, int i, std::promise<void>* last) {
  order->push_back(i);
  if (last) last->set_value();
  co_return;
}

// The priority forwards rely on it: tasks spawned on one strand start in the order spawned.
TEST(TaskFault, TasksSpawnedOnOneStrandStartInTheOrderSpawned) {
  const asio::any_io_executor strand = asio::make_strand(Runtime::get().executor());
  constexpr int kTasks = 64;
  std::vector<int> order, expected;
  std::promise<void> last;
  for (int i = 0; i < kTasks; ++i) {
    expected.push_back(i);
    spawn_on(strand, records(&order, i, i + 1 == kTasks ? &last : nullptr));
  }
  ASSERT_EQ(last.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(order, expected);
}

TEST(TaskFault, AnAbortedTaskEndsQuietly) {
  std::promise<void> waiting;
  TaskHandle task = spawn_task(Runtime::get().executor(), waits_twice(&waiting));
  waiting.get_future().wait();
  task.abort();
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!task.finished() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(task.finished());
}

}  // namespace async_task_fault
