// An exception that escapes a spawned task is a fault: it ends the process with its text
// on the way out instead of vanishing with the task. Aborting a task is not one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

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
