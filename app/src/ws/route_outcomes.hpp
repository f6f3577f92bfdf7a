#pragma once
// The outcomes of a race's route tasks, in the order they came: the connect race's and the
// pairing race's. The race waits on the run time's one wake-up signal instead of a channel
// of its own payload (each channel type is a channel's code to compile).
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "marnox/app/async.hpp"

namespace marnox::app::ws {

// A route task may outlive its race (it is aborted, not awaited): it holds the queue by a
// shared pointer.
template <class Outcome>
class RouteOutcomes {
 public:
  explicit RouteOutcomes(asio::any_io_executor ex) : wake_(std::move(ex)) {}

  // Any thread: a route task as it ends.
  void push(std::shared_ptr<Outcome> out) {
    {
      std::lock_guard lk(m_);
      ready_.push_back(std::move(out));
    }
    wake_.notify();
  }

  // The race's task: the next outcome, or none when `deadline` passed first.
  Task<std::shared_ptr<Outcome>> next(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      {
        std::lock_guard lk(m_);
        if (!ready_.empty()) {
          auto out = std::move(ready_.front());
          ready_.pop_front();
          co_return out;
        }
      }
      if (!co_await wake_.wait_for(deadline - std::chrono::steady_clock::now())) co_return nullptr;
    }
  }

 private:
  std::mutex m_;
  std::deque<std::shared_ptr<Outcome>> ready_;
  WakeSignal wake_;
};

}  // namespace marnox::app::ws
