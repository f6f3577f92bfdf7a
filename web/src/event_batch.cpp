#include "marnox/web/event_batch.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace marnox::web {

BatchBuffers::BatchBuffers(std::size_t bound) : bound_(bound) { kept_.reserve(bound / kSmallest); }

BatchBuffers::~BatchBuffers() {
  for (const Kept& k : kept_) delete[] k.buf;
}

char* BatchBuffers::take(std::size_t n, std::size_t& cap) {
  std::lock_guard lk(mu_);
  auto best = kept_.end();
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->cap >= n && (best == kept_.end() || it->cap < best->cap)) best = it;
  if (best == kept_.end()) return nullptr;
  char* buf = best->buf;
  cap = best->cap;
  bytes_ -= cap;
  *best = kept_.back();
  kept_.pop_back();
  return buf;
}

void BatchBuffers::give(char* buf, std::size_t cap) noexcept {
  if (buf && cap >= kSmallest && cap <= kLargest) {
    std::lock_guard lk(mu_);
    if (bytes_ + cap <= bound_ && kept_.size() < kept_.capacity()) {
      kept_.push_back(Kept{buf, cap});
      bytes_ += cap;
      return;
    }
  }
  delete[] buf;
}

std::size_t BatchBuffers::bytes() const {
  std::lock_guard lk(mu_);
  return bytes_;
}

BatchBuffers& BatchBuffers::shared() {
  // Never destroyed: batches may still be let go on other threads while the process exits.
  static BatchBuffers* const store = new BatchBuffers(kDefaultEventBudget / 2);
  return *store;
}

SpentText::~SpentText() = default;

SpentText::Use::Use(SpentText& store) : store_(store) {
  std::lock_guard lk(store_.mu_);
  ++store_.uses_;
}

SpentText::Use::~Use() {
  std::string gone;
  std::lock_guard lk(store_.mu_);
  if (--store_.uses_ == 0) gone.swap(store_.text_);
}

void SpentText::give(std::string text) noexcept {
  if (text.capacity() < kSmallest || text.capacity() > kLargest) return;
  // Whatever goes is freed after the lock: unmapping a large text takes a while.
  std::lock_guard lk(mu_);
  if (uses_ > 0) text.swap(text_);
}

std::string SpentText::take(std::size_t at_least, std::size_t at_most) {
  std::string out;
  std::lock_guard lk(mu_);
  const std::size_t room = text_.capacity();
  if (room >= kSmallest && room >= at_least && room <= at_most) out.swap(text_);
  return out;
}

void SpentText::fit(std::size_t bytes) {
  std::string gone;
  std::lock_guard lk(mu_);
  if (bytes < text_.capacity() / kFitRatio) gone.swap(text_);
}

std::size_t SpentText::bytes() const {
  std::lock_guard lk(mu_);
  return text_.capacity() < kSmallest ? 0 : text_.capacity();
}

SpentText& SpentText::shared() {
  // Never destroyed, as the batch buffers' store.
  static SpentText* const store = new SpentText();
  return *store;
}

void EventBatch::release() noexcept {
  if (is_adopted_) SpentText::shared().give(std::exchange(adopted_, std::string()));
  else BatchBuffers::shared().give(buf_, cap_);
  is_adopted_ = false;
  buf_ = nullptr;
  cap_ = 0;
}

EventBatch& EventBatch::operator=(EventBatch&& o) noexcept {
  if (this != &o) {
    release();
    is_adopted_ = std::exchange(o.is_adopted_, false);
    adopted_ = std::move(o.adopted_);
    buf_ = std::exchange(o.buf_, nullptr);
    if (is_adopted_) buf_ = adopted_.data();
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
  std::size_t cap = want;
  char* fresh = want >= BatchBuffers::kSmallest ? BatchBuffers::shared().take(want, cap) : nullptr;
  if (!fresh) {
    fresh = new char[want];
    cap = want;
  }
  if (size_) std::memcpy(fresh, buf_, size_);
  release();
  buf_ = fresh;
  cap_ = cap;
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

void EventBatch::adopt(std::string_view name, std::string payload_json, Form form) {
  if (!spans_.empty() || size_ != 0 || payload_json.size() < BatchBuffers::kSmallest ||
      payload_json.size() > std::numeric_limits<std::uint32_t>::max() - name.size()) {
    begin(name);
    append(payload_json);
    end(form);
    return;
  }
  release();
  const std::size_t payload = payload_json.size();
  payload_json.append(name);
  adopted_ = std::move(payload_json);
  is_adopted_ = true;
  buf_ = adopted_.data();
  // No room past what it holds: an event added later moves the batch to a buffer of its own.
  size_ = cap_ = adopted_.size();
  spans_.push_back(Span{static_cast<std::uint32_t>(payload), static_cast<std::uint32_t>(name.size()), 0,
                        static_cast<std::uint32_t>(payload), form});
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
