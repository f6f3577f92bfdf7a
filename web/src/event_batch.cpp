#include "marnox/web/event_batch.hpp"

#include <algorithm>
#include <utility>

namespace marnox::web {

EventBatch& EventBatch::operator=(EventBatch&& o) noexcept {
  if (this != &o) {
    delete[] buf_;
    buf_ = std::exchange(o.buf_, nullptr);
    size_ = std::exchange(o.size_, 0);
    cap_ = std::exchange(o.cap_, 0);
    open_ = std::exchange(o.open_, 0);
    open_name_len_ = std::exchange(o.open_name_len_, 0);
    spans_ = std::move(o.spans_);
    o.spans_.clear();
  }
  return *this;
}

void EventBatch::grow(std::size_t n) {
  const std::size_t want = std::max({size_ + n, cap_ * 2, std::size_t(4096)});
  char* fresh = new char[want];
  if (size_) std::memcpy(fresh, buf_, size_);
  delete[] buf_;
  buf_ = fresh;
  cap_ = want;
}

void EventBatch::begin(std::string_view name) {
  open_ = size_;
  append(name);
  open_name_len_ = name.size();
}

void EventBatch::end(Form form) {
  const std::size_t payload = open_ + open_name_len_;
  spans_.push_back(Span{static_cast<std::uint32_t>(open_), static_cast<std::uint32_t>(open_name_len_),
                        static_cast<std::uint32_t>(payload), static_cast<std::uint32_t>(size_ - payload), form});
}

void EventBatch::cancel() { size_ = open_; }

void EventBatch::add(std::string_view name, std::string_view payload_json) {
  begin(name);
  append(payload_json);
  end();
}

void EventBacklog::add(std::size_t n) {
  const std::size_t now = pending_.fetch_add(n) + n;
  std::size_t peak = peak_.load(std::memory_order_relaxed);
  while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void EventBacklog::release(std::size_t n) {
  const std::size_t now = pending_.fetch_sub(n) - n;
  if (now > budget_ / 2 || !has_waiters_.load()) return;
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard lk(mu_);
    woken.swap(waiters_);
    has_waiters_.store(false);
  }
  for (auto& w : woken) w();
}

bool EventBacklog::when_room(std::function<void()> room) {
  std::lock_guard lk(mu_);
  has_waiters_.store(true);
  // Read after announcing the waiter: a release that brought the backlog down either sees
  // the announcement or is seen here.
  if (pending_.load() <= budget_) {
    has_waiters_.store(!waiters_.empty());
    return false;
  }
  waiters_.push_back(std::move(room));
  return true;
}

}  // namespace marnox::web
