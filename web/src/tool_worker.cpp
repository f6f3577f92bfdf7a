// The desktop helpers' thread: started by the first job, ended by stop().
#include "tool_worker.hpp"

namespace marnox::web {

bool ToolWorker::add(std::function<void(std::stop_token)> job) {
  {
    std::lock_guard lk(mu_);
    if (stopped_) return false;
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) {
      // Its own thread: waits for jobs and runs them, until stop().
      thread_ = std::jthread([this](std::stop_token stop) {
        for (;;) {
          std::function<void(std::stop_token)> next;
          {
            std::unique_lock lk(mu_);
            if (!cv_.wait(lk, stop, [&] { return !jobs_.empty(); })) return;
            next = std::move(jobs_.front());
            jobs_.pop_front();
          }
          next(stop);
          if (stop.stop_requested()) return;
        }
      });
    }
  }
  cv_.notify_one();
  return true;
}

void ToolWorker::stop() {
  std::jthread t;
  std::deque<std::function<void(std::stop_token)>> dropped;
  {
    std::lock_guard lk(mu_);
    stopped_ = true;
    t = std::move(thread_);
    dropped.swap(jobs_);
  }
  // Ends the job running and wakes the idle wait; the join ends the thread.
  if (t.joinable()) {
    t.request_stop();
    t.join();
  }
}

}  // namespace marnox::web
