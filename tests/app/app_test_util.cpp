#include "app_test_util.hpp"

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace marnox::app::test::detail {

std::shared_ptr<RunState> share(std::unique_ptr<RunState> state) { return std::shared_ptr<RunState>(std::move(state)); }

void run_and_wait(const asio::any_io_executor& ex, Task<void> body, std::shared_ptr<RunState> state,
                  std::chrono::steady_clock::duration bound, const char* what) {
  auto ended = state->ended.get_future();
  asio::co_spawn(
      ex,
      [](Task<void> body, std::shared_ptr<RunState> state) -> Task<void> {
        try {
          co_await std::move(body);
        } catch (...) {
          state->error = std::current_exception();
        }
        state->ended.set_value();
      }(std::move(body), state),
      asio::detached);
  if (ended.wait_for(bound) != std::future_status::ready)
    throw RunTimedOut(std::string(what) + ": the coroutine did not finish within " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
                      " s (it hangs)");
  if (state->error) std::rethrow_exception(state->error);
}

}  // namespace marnox::app::test::detail

namespace marnox::app::test {

void run(Task<void> t, std::chrono::steady_clock::duration bound) {
  detail::run_and_wait(asio::make_strand(Runtime::get().executor()), std::move(t),
                       std::make_shared<detail::RunState>(), bound, "test::run");
}

bool eventually(Condition pred, std::chrono::steady_clock::duration limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

}  // namespace marnox::app::test
