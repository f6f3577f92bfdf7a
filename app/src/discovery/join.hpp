#pragma once
// Discovery's one way of running many probes: all at once, their results in start order.
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "marnox/app/async.hpp"

namespace marnox::app::discovery {

// Runs every task at once on the run time and gives their results in start order; a task
// that throws gives none.
template <class T>
Task<std::vector<std::optional<T>>> join_in_order(std::vector<Task<T>> tasks) {
  auto ex = Runtime::get().executor();
  std::vector<OneShotReceiver<T>> receivers;
  receivers.reserve(tasks.size());
  for (auto& t : tasks) {
    auto [tx, rx] = make_oneshot<T>(ex);
    receivers.push_back(std::move(rx));
    asio::co_spawn(
        ex,
        [](Task<T> task, OneShotSender<T> tx) -> Task<void> {
          T value = co_await std::move(task);
          tx.send(std::move(value));
        }(std::move(t), std::move(tx)),
        asio::detached);
  }
  std::vector<std::optional<T>> out;
  out.reserve(receivers.size());
  for (auto& rx : receivers) {
    auto receive = rx.recv(std::chrono::hours(1));
    auto r = co_await std::move(receive);
    out.push_back(r ? std::optional<T>(std::move(*r)) : std::nullopt);
  }
  co_return out;
}

}  // namespace marnox::app::discovery
