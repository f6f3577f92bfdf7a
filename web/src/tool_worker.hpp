#pragma once
// Private to the web framework: the thread that runs the desktop's helpers.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace marnox::web {

// The framework's own thread for the desktop's helpers, so that one that is slow or hangs
// never holds the main thread. Jobs run one after another in the order they were added.
// stop() ends the job running (it sees its stop token requested), drops the rest and joins
// the thread: the framework calls it when its loop ends and before its backend is gone.
class ToolWorker {
 public:
  ToolWorker() = default;
  ToolWorker(const ToolWorker&) = delete;
  ToolWorker& operator=(const ToolWorker&) = delete;
  ~ToolWorker() { stop(); }
  // Any thread. False (and `job` dropped) once stopped.
  bool add(std::function<void(std::stop_token)> job);
  // Any thread but the worker's own; idempotent.
  void stop();

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::function<void(std::stop_token)>> jobs_;
  bool stopped_ = false;
  std::jthread thread_;  // last: joined before the rest is destroyed
};

}  // namespace marnox::web
