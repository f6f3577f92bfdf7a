#pragma once
// Events on their way to the windows: a batch (a run of events from one producer, in order,
// in one buffer) and the backlog, the bytes handed to the framework and not yet delivered.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace marnox::web {

// Flood-sized buffers of batches that are done with, kept for the batches after them: in a
// flood each batch is written into memory that is already there instead of fresh pages
// faulted in one by one (and freed again once the batch is out), which also keeps the peak
// of memory lower. Holds at most `bound` bytes. Any thread.
class BatchBuffers {
 public:
  // The sizes that are kept: smaller buffers are cheap to come by, larger ones rare.
  static constexpr std::size_t kSmallest = 64u << 10, kLargest = 1u << 20;

  explicit BatchBuffers(std::size_t bound);
  ~BatchBuffers();
  BatchBuffers(const BatchBuffers&) = delete;
  BatchBuffers& operator=(const BatchBuffers&) = delete;

  // The smallest kept buffer of at least `n` bytes, no longer kept, with its size in `cap`;
  // null when there is none.
  char* take(std::size_t n, std::size_t& cap);
  // Keeps `buf` (from new[], `cap` bytes) when it is of a kept size and there is room for it
  // under the bound; frees it otherwise.
  void give(char* buf, std::size_t cap) noexcept;
  // Bytes of the buffers kept.
  std::size_t bytes() const;
  std::size_t bound() const { return bound_; }

  // The store of every EventBatch, bounded to half of kDefaultEventBudget.
  static BatchBuffers& shared();

 private:
  struct Kept {
    char* buf;
    std::size_t cap;
  };
  const std::size_t bound_;
  mutable std::mutex mu_;
  std::vector<Kept> kept_;  // room for all it can hold reserved up front: give() never allocates
  std::size_t bytes_ = 0;
};

// The memory of the last large payload let go (a list of many records, which a link's
// reader writes into the memory of the list's own text), kept for the next large message a
// link reads. A text that size is above the C library's mmap threshold: otherwise it is
// fresh memory every time, each page zeroed and faulted in on its first touch, and unmapped
// again once the event is out. One text at most, only while a link's reader runs (Use), and
// given back as soon as a reader takes an item far smaller than it (fit), which an idle
// link's pongs are, every ping period. Any thread.
class SpentText {
 public:
  // The capacities kept: smaller texts the C library hands out from memory it already holds;
  // the largest is a link's largest message with the room a text keeps past it.
  static constexpr std::size_t kSmallest = 1u << 20, kLargest = (256u << 20) + (32u << 20);
  // An item under 1/kFitRatio of the kept text's capacity gives the text back.
  static constexpr std::size_t kFitRatio = 8;

  SpentText() = default;
  ~SpentText();
  SpentText(const SpentText&) = delete;
  SpentText& operator=(const SpentText&) = delete;

  // Texts given are kept while at least one Use lives; the last to go takes the kept text.
  class Use {
   public:
    explicit Use(SpentText& store);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    SpentText& store_;
  };

  // Keeps `text` for a later take() when its capacity is of a kept size and a Use lives, in
  // place of the text kept before (the latest is the likeliest to fit the next); frees it
  // otherwise.
  void give(std::string text) noexcept;
  // The kept text, no longer kept, when its capacity is within [at_least, at_most]; an empty
  // string otherwise. Its bytes are still the last payload's: room to overwrite.
  std::string take(std::size_t at_least, std::size_t at_most);
  // Before a reader handles an item of `bytes`.
  void fit(std::size_t bytes);
  // The kept text's capacity.
  std::size_t bytes() const;

  // The store of every link's reader and every EventBatch.
  static SpentText& shared();

 private:
  mutable std::mutex mu_;
  std::string text_;
  std::size_t uses_ = 0;
};

class EventBatch {
 public:
  // How a payload was written. Json: JSON text of any writer. Page: written by our own
  // writer, which fixed its keys (none is "__proto__"), with every character outside ASCII
  // already an escape: a page takes it as it is.
  enum class Form : std::uint8_t { Json, Page };
  struct Event {
    std::string_view name;
    std::string_view payload;  // JSON text
    Form form = Form::Json;
  };

  EventBatch() = default;
  EventBatch(EventBatch&& o) noexcept { *this = std::move(o); }
  EventBatch& operator=(EventBatch&& o) noexcept;
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;
  ~EventBatch() { release(); }

  // One event whose payload is already JSON text.
  void add(std::string_view name, std::string_view payload_json);
  // The same for a payload the caller is done with: into an empty batch, a large one (a
  // list of many records) becomes the batch's buffer, its name written after it, instead
  // of being copied; anything else is copied as add() does.
  void adopt(std::string_view name, std::string payload_json, Form form = Form::Json);

  // Writing a payload in place, with no intermediate string: begin() the event, reserve
  // room and write into it, commit() what was written, then end() it with its form (or cancel() it,
  // which leaves the batch as it was before begin()).
  void begin(std::string_view name);
  char* reserve(std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    return buf_ + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  void append(std::string_view s) {
    std::memcpy(reserve(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  void end(Form form = Form::Json);
  void cancel();

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  // Bytes of names and payloads held.
  std::size_t bytes() const { return size_; }
  Event operator[](std::size_t i) const {
    const Span& s = spans_[i];
    return {std::string_view(buf_ + s.name_off, s.name_len), std::string_view(buf_ + s.payload_off, s.payload_len),
            s.form};
  }
  void clear() {
    size_ = 0;
    spans_.clear();
  }

 private:
  struct Span {
    std::uint32_t name_off, name_len, payload_off, payload_len;
    Form form;
  };
  void grow(std::size_t n);
  // Gives the buffer back to BatchBuffers::shared() (which keeps it or frees it), or frees
  // the adopted string.
  void release() noexcept;

  char* buf_ = nullptr;  // not zero-filled: only committed bytes are ever read
  std::string adopted_;  // the buffer, when buf_ is its text (see adopt)
  bool is_adopted_ = false;
  std::size_t size_ = 0, cap_ = 0;
  std::size_t open_ = 0;  // where the event being written began
  std::size_t open_name_len_ = 0;
  std::vector<Span> spans_;
};

// Bytes of events waiting for the main thread or for a page. Producers that can wait (the
// readers of node links) stop taking input while it is over budget and go on once it has
// fallen to half the budget, so a fast node meets TCP back-pressure instead of filling
// memory. Everything else (answers, single events) is counted and never held back.
class EventBacklog {
 public:
  explicit EventBacklog(std::size_t budget) : budget_(budget) {}
  std::size_t budget() const { return budget_; }
  // Any thread.
  void add(std::size_t n);
  void release(std::size_t n);
  bool over_budget() const { return pending_.load(std::memory_order_relaxed) > budget_; }
  std::size_t pending() const { return pending_.load(std::memory_order_relaxed); }
  // The most that was ever pending.
  std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
  // Calls `room` once (on the thread that releases, without locks held) when the backlog
  // is down to half the budget; returns false and drops `room` when it is already under
  // budget.
  bool when_room(std::function<void()> room);

 private:
  const std::size_t budget_;
  std::atomic<std::size_t> pending_{0}, peak_{0};
  std::atomic<bool> has_waiters_{false};
  std::mutex mu_;
  std::vector<std::function<void()>> waiters_;
};

// Room for about eight thousand screens of terminal output.
inline constexpr std::size_t kDefaultEventBudget = 8u << 20;

}  // namespace marnox::web
