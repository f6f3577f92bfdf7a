#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "marnox/web/framework.hpp"

namespace marnox::web {

// Runs a window test's main loop; a run that has not ended after `limit` is ended with
// code 3, so a hung case fails with its own message instead of holding the suite until
// ctest gives up on it. The watch runs on a thread of its own: exit() may be called from any.
inline Expected<int> run_watched(Framework& fw, std::chrono::seconds limit) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread dog([&] {
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, limit, [&] { return done; })) fw.exit(3);
  });
  auto code = fw.run({"test_web_gui"});
  {
    std::lock_guard lk(mu);
    done = true;
  }
  cv.notify_all();
  dog.join();
  return code;
}

}  // namespace marnox::web
