#pragma once
// Private to discovery (app/src/discovery): its one way of running many probes, all at once,
// their results in start order.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "marnox/app/async.hpp"

namespace marnox::app::discovery {

namespace detail {

// A task's result on the heap, its type known only to the code that started the task; null
// for none. The tasks are started and waited for through one channel type for every result
// type, whatever the discovery's eight kinds of result.
using Erased = std::shared_ptr<void>;

template <class T>
Task<Erased> erased(Task<T> task) {
  co_return std::make_shared<T>(co_await std::move(task));
}

template <class T>
std::optional<T> take(Erased& e) {
  if (!e) return std::nullopt;
  return std::move(*static_cast<T*>(e.get()));
}

// Starts every task on the run time at once and waits for each in start order (an hour at
// most); null for a task that threw.
Task<std::vector<Erased>> join_erased(std::vector<Task<Erased>> tasks);

// Starts the task on a strand of its own; its result arrives through the receiver (none
// when the task threw). The strand keeps the task's time-outs and the reads they cancel on
// one serial context.
OneShotReceiver<Erased> start_erased(Task<Erased> task);

}  // namespace detail

// Runs `fn` on the blocking pool and resumes when it returned (what it throws is thrown
// here). The wait cannot be given up, so `fn` may use what lives in the caller's frame.
// Every blocking call of the discovery goes through this one callable type.
Task<void> on_blocking_pool(std::function<void()> fn);

// Runs every task at once on the run time and gives their results in start order; a task
// that throws gives none.
template <class T>
Task<std::vector<std::optional<T>>> join_in_order(std::vector<Task<T>> tasks) {
  std::vector<Task<detail::Erased>> erased;
  erased.reserve(tasks.size());
  for (auto& t : tasks) erased.push_back(detail::erased(std::move(t)));
  auto joining = detail::join_erased(std::move(erased));
  auto results = co_await std::move(joining);
  std::vector<std::optional<T>> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back(detail::take<T>(r));
  co_return out;
}

}  // namespace marnox::app::discovery
