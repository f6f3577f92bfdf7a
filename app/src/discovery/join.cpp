// The erased cores of discovery's task joins (one channel type for every result type) and
// of its calls on the blocking pool.
#include "join.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace marnox::app::discovery::detail {

namespace {
// Runs on the executor the task was spawned on.
Task<void> run_into(Task<Erased> task, OneShotSender<Erased> tx) {
  Erased value = co_await std::move(task);
  tx.send(std::move(value));
}
}  // namespace

OneShotReceiver<Erased> start_erased(Task<Erased> task) {
  auto ex = asio::make_strand(Runtime::get().executor());
  auto [tx, rx] = make_oneshot<Erased>(ex);
  asio::co_spawn(ex, run_into(std::move(task), std::move(tx)), asio::detached);
  return std::move(rx);
}

Task<std::vector<Erased>> join_erased(std::vector<Task<Erased>> tasks) {
  auto ex = Runtime::get().executor();
  std::vector<OneShotReceiver<Erased>> receivers;
  receivers.reserve(tasks.size());
  for (auto& t : tasks) {
    auto [tx, rx] = make_oneshot<Erased>(ex);
    receivers.push_back(std::move(rx));
    asio::co_spawn(ex, run_into(std::move(t), std::move(tx)), asio::detached);
  }
  std::vector<Erased> out;
  out.reserve(receivers.size());
  for (auto& rx : receivers) {
    auto receive = rx.recv(std::chrono::hours(1));
    auto r = co_await std::move(receive);
    out.push_back(r ? std::move(*r) : Erased{});
  }
  co_return out;
}

}  // namespace marnox::app::discovery::detail

namespace marnox::app::discovery {

Task<void> on_blocking_pool(std::function<void()> fn) {
  auto run = run_blocking([fn = std::move(fn)] {
    fn();
    return true;
  });
  co_await std::move(run);
}

}  // namespace marnox::app::discovery
