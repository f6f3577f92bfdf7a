#pragma once
// Private to the web framework: the queue of closures and events that the main thread
// runs, which every other thread posts to.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marnox/web/event_batch.hpp"

namespace marnox::web {

// Events posted to the main thread: one batch, for every window or for one.
struct PostedEvents {
  EventBatch batch;
  std::optional<std::string> only;
};

// FIFO of closures and events run on the main thread, in the order they were posted.
// post() is callable from any thread and never blocks beyond a short lock; after close()
// it refuses work.
class MainQueue {
 public:
  // Main thread: delivers a run of consecutive posted events (one or more batches).
  using EventsHandler = std::function<void(std::vector<PostedEvents>& run)>;

  // `wake` is called (any thread, without the lock held) when work is posted and no wake
  // is pending, so the main loop can schedule a drain. The wake is pending from then until
  // a drain finds nothing left (drain_turn): a post meanwhile only joins the queue, so a
  // reader that posts while the main thread is busy with the last run wakes nobody.
  explicit MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  // Set before anything is posted.
  void set_events_handler(EventsHandler h) { events_ = std::move(h); }
  bool post(std::function<void()> fn);
  bool post_events(PostedEvents ev);
  // Main thread: runs what is queued now (a snapshot); what is posted meanwhile waits for
  // the next drain, so the loop gets its turn between drains. Returns the items run.
  std::size_t drain();
  // Main thread, for the drain a wake scheduled: a drain, then true when more was posted
  // meanwhile, which the same wake takes at the loop's next turn (no new wake was made for
  // it); false when the queue is empty, and the next post wakes anew.
  bool drain_turn();
  // Blocks until work is queued or `timeout` passes.
  bool wait(std::chrono::milliseconds timeout);
  void close();
  bool closed() const;

 private:
  using Item = std::variant<std::function<void()>, PostedEvents>;
  bool push(Item item);
  // Ends the wake when nothing is left; true when something is.
  bool settle();
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> q_;
  bool closed_ = false;
  bool wake_pending_ = false;  // a wake was made and its drains have not yet found the queue empty
  std::function<void()> wake_;
  EventsHandler events_;
};

}  // namespace marnox::web
