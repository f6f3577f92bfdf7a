// The main thread's queue: what any thread posts, run on the main thread in order.
#include "main_queue.hpp"

namespace marnox::web {

bool MainQueue::push(Item item) {
  bool was_empty, wake;
  {
    std::lock_guard lk(mu_);
    if (closed_) return false;
    was_empty = q_.empty();
    q_.push_back(std::move(item));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (was_empty) cv_.notify_all();
  if (wake && wake_) wake_();
  return true;
}

bool MainQueue::settle() {
  std::lock_guard lk(mu_);
  if (!q_.empty()) return true;
  wake_pending_ = false;
  return false;
}

bool MainQueue::drain_turn() {
  drain();
  return settle();
}

bool MainQueue::post(std::function<void()> fn) { return push(Item(std::move(fn))); }
bool MainQueue::post_events(PostedEvents ev) { return push(Item(std::move(ev))); }

std::size_t MainQueue::drain() {
  std::deque<Item> snapshot;
  {
    std::lock_guard lk(mu_);
    snapshot.swap(q_);
  }
  std::vector<PostedEvents> run;
  auto deliver = [&] {
    if (run.empty()) return;
    if (events_) events_(run);
    run.clear();
  };
  for (auto& item : snapshot) {
    if (auto* ev = std::get_if<PostedEvents>(&item)) {
      // Events for one window alone are delivered alone, so a run has one audience.
      if (!run.empty() && (ev->only || run.back().only)) deliver();
      run.push_back(std::move(*ev));
      continue;
    }
    deliver();
    std::get<std::function<void()>>(item)();
  }
  deliver();
  return snapshot.size();
}

bool MainQueue::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return !q_.empty() || closed_; }) && !q_.empty();
}

void MainQueue::close() {
  std::deque<Item> dropped;
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    dropped.swap(q_);
  }
  cv_.notify_all();
  // `dropped` dies here, outside the lock: closures may own Replies whose destructors post.
}

bool MainQueue::closed() const {
  std::lock_guard lk(mu_);
  return closed_;
}

}  // namespace marnox::web
