// Handing a coroutine to another strand and back: its result or its exception comes back to
// the caller on the caller's own thread, and a caller that gives up ends the task, however
// the two race.
#include "marnox/util/run_on.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace run_on_test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

enum class Task { Answer, Throw, WaitLong };

// Runs on `strand`.
asio::awaitable<std::string> task(Task kind, asio::any_io_executor strand) {
  if (!marnox::util::running_in(strand)) co_return "ran off its strand";
  if (kind == Task::Throw) throw std::runtime_error("task failed");
  if (kind == Task::WaitLong) {
    asio::steady_timer t(strand, 30s);
    auto [ec] = co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return ec ? "cut short" : "waited it out";
  }
  co_return "answer";
}

struct Seen {
  std::string what;  // the task's answer, or the text of what it threw
  bool on_caller = false;
  std::chrono::steady_clock::duration took{};
};

// The caller runs on a thread of its own and, with `give_up`, is cancelled that long after
// it started.
Seen call(Task kind, std::optional<std::chrono::milliseconds> give_up) {
  // The task's side: a thread of its own, as a strand of the run time's pool would be.
  asio::io_context other;
  auto work = asio::make_work_guard(other);
  std::thread runner([&] { other.run(); });
  const asio::any_io_executor strand = asio::make_strand(asio::any_io_executor(other.get_executor()));
  asio::io_context io;
  asio::cancellation_signal cancel;
  asio::steady_timer timer(io);
  Seen seen;
  const auto start = std::chrono::steady_clock::now();
  // Runs on io's thread, as does everything else the caller's side does.
  auto caller = [&]() -> asio::awaitable<void> {
    try {
      seen.what = co_await marnox::util::run_on(strand, task(kind, strand));
    } catch (const std::exception& e) {
      seen.what = std::string("threw: ") + e.what();
    }
    seen.on_caller = io.get_executor().running_in_this_thread();
    seen.took = std::chrono::steady_clock::now() - start;
    timer.cancel();
  };
  asio::co_spawn(io, caller(), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  if (give_up) {
    timer.expires_after(*give_up);
    timer.async_wait([&](boost::system::error_code ec) {
      if (!ec) cancel.emit(asio::cancellation_type::terminal);
    });
  }
  io.run();
  work.reset();
  runner.join();
  return seen;
}

}  // namespace
}  // namespace run_on_test

using run_on_test::call;
using run_on_test::Task;
using namespace std::chrono_literals;

TEST(RunOn, HandsBackTheResultOrTheExceptionAndEndsATaskItsCallerGaveUp) {
  const struct Case {
    const char* name;
    Task task;
    std::optional<std::chrono::milliseconds> give_up;
    std::string what;
  } cases[] = {
      {"an answer", Task::Answer, std::nullopt, "answer"},
      {"an exception", Task::Throw, std::nullopt, "threw: task failed"},
      {"a caller that gives up", Task::WaitLong, 50ms, "cut short"},
  };
  for (const auto& c : cases) {
    const auto seen = call(c.task, c.give_up);
    EXPECT_EQ(seen.what, c.what) << c.name;
    EXPECT_TRUE(seen.on_caller) << c.name;
    EXPECT_LT(seen.took, 10s) << c.name;
  }
}

TEST(RunOn, ACancellationRacingTheTasksEndIsDroppedOrDelivered) {
  // The task ends at once while its caller gives up: the request reaches the strand before
  // or after the task's end, and after it there is nothing left to cancel. Run under ASan,
  // a request delivered into a finished call's memory shows up here.
  for (int i = 0; i < 200; ++i) {
    const auto seen = call(Task::Answer, std::chrono::milliseconds(i % 3));
    ASSERT_EQ(seen.what, "answer") << "round " << i;
    ASSERT_TRUE(seen.on_caller) << "round " << i;
  }
}
