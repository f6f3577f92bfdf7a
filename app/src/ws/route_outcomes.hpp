#pragma once
// The outcomes of a race's route tasks, in the order they came: the connect race's and the
// pairing race's. Both races share one channel type of an erased outcome (route_outcomes.cpp), whatever
// each race's payload.
#include <chrono>
#include <cstddef>
#include <memory>

#include "marnox/app/async.hpp"

namespace marnox::app::ws {

namespace detail {
class ErasedOutcomes {
 public:
  // `room` holds every route's outcome, so that no route task ever waits to hand its own in.
  ErasedOutcomes(const asio::any_io_executor& ex, std::size_t room);
  ~ErasedOutcomes();
  // Any thread: a route task as it ends. Dropped when the race has given up waiting.
  void push(std::shared_ptr<void> out);
  // The race's task: the next outcome, or none when `deadline` passed first. An outcome
  // already in hand is taken even when the deadline has passed.
  Task<std::shared_ptr<void>> next(std::chrono::steady_clock::time_point deadline);

 private:
  Channel<void(boost::system::error_code, std::shared_ptr<void>)> ch_;
};
}  // namespace detail

// A route task may outlive its race (it is aborted, not awaited): it holds the queue by a
// shared pointer.
template <class Outcome>
class RouteOutcomes {
 public:
  RouteOutcomes(asio::any_io_executor ex, std::size_t room) : erased_(std::move(ex), room) {}

  // Any thread: a route task as it ends.
  void push(std::shared_ptr<Outcome> out) { erased_.push(std::move(out)); }

  // The race's task: the next outcome, or none when `deadline` passed first.
  Task<std::shared_ptr<Outcome>> next(std::chrono::steady_clock::time_point deadline) {
    auto waiting = erased_.next(deadline);
    co_return std::static_pointer_cast<Outcome>(co_await std::move(waiting));
  }

 private:
  detail::ErasedOutcomes erased_;
};

}  // namespace marnox::app::ws
