// The helpers every test uses to run a coroutine: the result or the exception comes back,
// and a coroutine that outlives its bound fails the test by name and still ends safely.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app_test_util.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;

namespace app_test_util_test {

// Runs on a strand of the run time.
Task<std::string> answers(std::string text) {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  co_return text;
}

// Runs on a strand of the run time.
Task<std::string> breaks() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error("the body broke");
}

// Runs on a strand of the run time; ends `late` after the test gave up on it.
Task<std::string> outlives(std::shared_ptr<std::atomic<bool>> ended, std::chrono::milliseconds late) {
  SteadyTimer timer(co_await asio::this_coro::executor, late);
  (void)co_await timer.async_wait();
  ended->store(true);
  co_return std::string(4096, 'x');
}
Task<void> outlives_void(std::shared_ptr<std::atomic<bool>> ended, std::chrono::milliseconds late) {
  (void)co_await outlives(std::move(ended), late);
}

void wait_for(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag.load(); ++i) std::this_thread::sleep_for(10ms);
  // The run time ends the coroutine's frame right after its last step.
  std::this_thread::sleep_for(50ms);
}

TEST(RunHelpers, TheResultOrTheExceptionComesBack) {
  EXPECT_EQ(test::run(answers("on a strand")), "on a strand");
  EXPECT_EQ(test::run_on(asio::make_strand(Runtime::get().executor()), answers("on its own")), "on its own");
  try {
    test::run(breaks());
    ADD_FAILURE() << "the coroutine's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the body broke");
  }
  try {
    test::run([]() -> Task<void> { (void)co_await breaks(); }());
    ADD_FAILURE() << "the coroutine's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the body broke");
  }
}

// The coroutine still writes its result after the test stopped waiting: what it writes into
// must outlive the wait (the sanitizers see it otherwise).
TEST(RunHelpers, ACoroutinePastItsBoundFailsByNameAndEndsSafely) {
  struct Case {
    const char* name;
    bool returns_value;
  } const cases[] = {{"test::run", false}, {"test::run_on", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
      if (c.returns_value)
        (void)test::run(outlives(ended, 300ms), 50ms);
      else
        test::run(outlives_void(ended, 300ms), 50ms);
      ADD_FAILURE() << "the wait did not end at its bound";
    } catch (const test::RunTimedOut& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string(c.name) + ": the coroutine did not finish within 0 s (it hangs)");
    }
    EXPECT_FALSE(ended->load());
    wait_for(*ended);
    EXPECT_TRUE(ended->load());
  }
}

}  // namespace app_test_util_test
