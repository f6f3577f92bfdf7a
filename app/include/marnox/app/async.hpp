#pragma once
// The small asynchronous building blocks the back end needs on top of Asio: the worker
// pool, cancellable task handles, an async mutex and read-write lock (waiters yield
// instead of blocking a thread), a wake-up signal and a one-shot reply channel.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "marnox/app/cells.hpp"
#include "marnox/app/task.hpp"
#include "marnox/base/contract.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/util/await.hpp"

namespace marnox::app {

using util::Channel;
using util::SteadyTimer;
using util::TcpResolver;
using util::TcpSocket;
using util::use_tuple;
using util::UseTuple;

// The asynchronous run time: one io_context served by a worker pool, plus a separate
// pool for blocking work (file-tree walks, key derivation) so workers stay free.
// Started on first use and never torn down: the process ends from the window loop.
class Runtime {
 public:
  static Runtime& get();
  // The workers' io_context, type-erased; any thread.
  asio::any_io_executor executor();
  asio::thread_pool& blocking_pool() { return blocking_; }
  // How many threads serve executor(): one a core the process may run on, at least two.
  std::size_t worker_count() const;

 private:
  Runtime();
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

// Runs fn on the blocking pool and resumes the calling coroutine with its result.
template <class F>
auto run_blocking(F fn) -> Task<decltype(fn())> {
  using R = decltype(fn());
  auto ex = co_await asio::this_coro::executor;
  // The initiation and the operation are named before they are awaited: g++ 12 destroys a
  // temporary inside a co_await expression twice, and this one holds a copy of the
  // caller's executor (its strand would be released once too often).
  auto initiation = [fn = std::move(fn), ex](auto handler) mutable {
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        asio::post(Runtime::get().blocking_pool(), [fn = std::move(fn), h, ex]() mutable {
          std::exception_ptr ep;
          std::optional<R> r;
          try {
            r.emplace(fn());
          } catch (...) {
            ep = std::current_exception();
          }
          asio::post(ex, [h, ep, r = std::move(r)]() mutable {
            std::move (*h)(ep, r ? std::move(*r) : R{});
          });
        });
      };
  auto op = asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(std::move(initiation),
                                                                                           asio::use_awaitable);
  co_return co_await std::move(op);
}

// Runs `op` until it ends or `timer` fires and cancels the other; both have ended when this
// returns. True when `op` ended first and did not throw (one that threw leaves the win to the
// timer). Every race with a timer here goes through it.
Task<bool> ends_first(Task<void> op, SteadyTimer& timer);

namespace detail {
template <class T>
Task<void> await_into(Task<T> op, std::optional<T>& out) {
  out.emplace(co_await std::move(op));
}
}  // namespace detail

// `op`'s result, or none when `timer` fired first; either way `op` has ended (an operation it
// was waiting for is cancelled). The tasks are named before they are awaited (g++ 12 and
// temporaries in a co_await expression, above).
template <class T>
Task<std::optional<T>> before(Task<T> op, SteadyTimer& timer) {
  std::optional<T> out;
  auto run = detail::await_into(std::move(op), out);
  const bool first = co_await ends_first(std::move(run), timer);
  if (!first) co_return std::nullopt;
  co_return std::move(out);
}

// `op`'s result, or none when `d` passed first.
template <class T>
Task<std::optional<T>> within(Task<T> op, std::chrono::steady_clock::duration d) {
  SteadyTimer timer(co_await asio::this_coro::executor, d);
  auto raced = before(std::move(op), timer);
  co_return co_await std::move(raced);
}

// Awaits `op` as the one call of `method` in flight on `mark`, in whichever task awaits it:
// the check of a seam that has one caller at a time (Debug builds wrap its calls in it).
template <class T>
Task<T> sole_call(base::SoleCall& mark, const char* method, Task<T> op) {
  base::SoleCall::InFlight in_flight(mark, method);
  co_return co_await std::move(op);
}

// The guard is named before it goes into the result: g++ 12 destroys a temporary built
// inside a co_await expression at once, which would release the lock as soon as it is taken.
template <class T>
Task<typename RwCell<T>::Read> RwCell<T>::read() {
  auto guard = co_await lock_.read();
  co_return Read{std::move(guard), &value_};
}
template <class T>
Task<typename RwCell<T>::Write> RwCell<T>::write() {
  auto guard = co_await lock_.write();
  co_return Write{std::move(guard), &value_};
}

// Runs `task` on ex when it is a strand, else on a new strand of ex; cancellation requests
// are delivered on the same serial context the task runs on. An aborted task unwinds from
// its next await (Asio's "co_await: Operation canceled"); any other exception that leaves
// it is a fault, handled as end_on_fault() does. The task is a coroutine's frame, not yet
// started: what it needs lives in its parameters (a lambda's captures would die with the
// lambda, before the task runs).
TaskHandle spawn_task(asio::any_io_executor ex, Task<void> task);
// Runs `task` on a new strand of ex with no handle: nothing can cancel it, and an exception
// that leaves it is dropped (Asio's detached). The task is a coroutine's frame, as above.
void spawn_detached(asio::any_io_executor ex, Task<void> task);
// Runs `task` on ex itself (a strand stays serial) with no handle; an exception that leaves it
// is a fault (end_on_fault).
void spawn_on(asio::any_io_executor ex, Task<void> task);

// The completion of a spawned coroutine that must not fail: an exception that escapes it is
// a fault, logged with its text before the process ends, never dropped.
void end_on_fault(std::exception_ptr ep);

// Async mutex: a channel with room for one message, the lock's holder, so Asio keeps the
// queue of waiters; FIFO hand-off. A waiting task is not interrupted by cancellation: it
// gets the lock and the guard releases it as the task unwinds.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }

   private:
    AsyncMutex* m_ = nullptr;
  };

  // The channel lives on the run time's executor, which completes a blocking lock.
  AsyncMutex();
  ~AsyncMutex();
  Task<Guard> lock();
  // Non-suspending attempt, for code that runs outside the run time.
  std::optional<Guard> try_lock();
  // Blocks the calling thread; only for threads that are not workers of the run time.
  Guard lock_blocking();

 private:
  void unlock();
  // A waiter's completion runs on its own executor; the channel's own (a worker of the run
  // time) only completes a blocking lock.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> holder_;
};

// A value guarded by an async mutex.
template <class T>
class MutexCell {
 public:
  struct Locked {
    AsyncMutex::Guard guard;
    T* value;
    T& operator*() const { return *value; }
    T* operator->() const { return value; }
  };
  Task<Locked> lock() {
    auto guard = co_await mutex_.lock();  // named first, as in RwCell
    co_return Locked{std::move(guard), &value_};
  }
  Locked lock_blocking() { return Locked{mutex_.lock_blocking(), &value_}; }

 private:
  AsyncMutex mutex_;
  T value_{};
};

// Wakes the coroutine that waits on it; signals while nobody waits collapse into one, which
// the next wait takes at once. A channel with room for one message, a notify its try_send.
// A wake-up may come that the waiter no longer needs: it checks its condition again.
class WakeSignal {
 public:
  explicit WakeSignal(asio::any_io_executor ex);
  ~WakeSignal();
  // Any thread.
  void notify();
  // Completes when notified (or with an error when the awaiting task is cancelled), on the
  // awaiting task's executor. One waiter at a time: a cancelled wait's mark wakes whichever
  // receive waits. A notify that comes after a cancelled wait is kept for the next one.
  Task<boost::system::error_code> wait();

 private:
  Channel<void(boost::system::error_code)> ch_;
};

// One-shot reply channel. Dropping (or replacing) the sender without sending closes it.
enum class RecvError { Closed, TimedOut };

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;

namespace detail {
// A channel of capacity 1 whose message tells whether the value is in its place (true) or
// a receiver has given up there (false, its mark). The value itself lives beside the
// channel (OneShotState): the sender puts it there before its message, and the receiver
// takes it only after that message. Whichever message is first owns the place, so a sender
// is told true exactly when its value is there for the receiver to take. Out of line and
// over no value type: the replies of every type share it, and only the place and the two
// small ends are of the reply's type.
class OneShotCore {
 public:
  // How a receiver's wait ended: with the value in its place, or with the reason for none.
  enum class Waited { Value, Closed, TimedOut };
  explicit OneShotCore(asio::any_io_executor ex);
  ~OneShotCore();
  // The sender's value is in its place; false when the receiver is gone or has given up.
  bool offer();
  void close();
  // Waits for the value, the sender's drop, or the time-out, on the awaiting task's
  // executor. `self` keeps the place alive for the timer, which may fire after the wait.
  static Task<Waited> wait(std::shared_ptr<OneShotCore> self, std::chrono::steady_clock::duration timeout);

 private:
  std::optional<Waited> take_ready();
  Waited give_up(Waited why);
  Channel<void(boost::system::error_code, bool)> ch_;
};

template <class T>
struct OneShotState : OneShotCore {
  using OneShotCore::OneShotCore;
  std::optional<T> value;
};

// A sender's hold on its place whatever the value type (as a reply slot parks it): dropping
// or replacing it unsent closes the channel.
class ErasedSender {
 public:
  ErasedSender() = default;
  explicit ErasedSender(std::shared_ptr<OneShotCore> s) : s_(std::move(s)) {}
  ErasedSender(ErasedSender&&) noexcept = default;
  ErasedSender& operator=(ErasedSender&& o) noexcept {
    if (this != &o) {
      close();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~ErasedSender() { close(); }
  explicit operator bool() const { return static_cast<bool>(s_); }
  bool feeds(const OneShotCore* place) const { return s_ && s_.get() == place; }
  // The place, no longer closed by this hold.
  std::shared_ptr<OneShotCore> release() { return std::exchange(s_, nullptr); }

 private:
  void close() {
    if (auto s = std::exchange(s_, nullptr)) s->close();
  }
  std::shared_ptr<OneShotCore> s_;
};
}  // namespace detail

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> s) : tx_(std::move(s)) {}
  // A hold that feeds a place of this type (a reply slot of this type parked it).
  explicit OneShotSender(detail::ErasedSender tx) : tx_(std::move(tx)) {}
  // Returns false when the receiver is gone or has given up; the value is dropped then.
  bool send(T v) {
    auto s = tx_.release();
    if (!s) return false;
    auto& place = static_cast<detail::OneShotState<T>&>(*s);
    place.value.emplace(std::move(v));
    if (s->offer()) return true;
    place.value.reset();  // refused: no receiver reads the place
    return false;
  }
  explicit operator bool() const { return static_cast<bool>(tx_); }
  // Whether this sender feeds `rx` (and not some later channel).
  bool feeds(const OneShotReceiver<T>& rx) const;
  // The hold without its type, for a reply slot to park.
  detail::ErasedSender erase() && { return std::move(tx_); }

 private:
  detail::ErasedSender tx_;
};

template <class T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> s) : s_(std::move(s)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  ~OneShotReceiver() {
    if (s_) s_->close();
  }
  friend class OneShotSender<T>;
  // The place this receiver waits on, for telling its sender among others.
  const detail::OneShotCore* place() const { return s_.get(); }
  // Waits for the value, the sender's drop, or the time-out. A wait whose task is
  // cancelled ends as closed: nothing will be received on it any more.
  Task<Expected<T, RecvError>> recv(std::chrono::steady_clock::duration timeout) {
    // Named before it is awaited: the conversion of the pointer is a temporary (g++ 12 and
    // temporaries in a co_await expression, above).
    auto wait = detail::OneShotCore::wait(s_, timeout);
    const auto waited = co_await std::move(wait);
    if (waited == detail::OneShotCore::Waited::Closed) co_return unexpected(RecvError::Closed);
    if (waited == detail::OneShotCore::Waited::TimedOut) co_return unexpected(RecvError::TimedOut);
    Expected<T, RecvError> out(std::move(*s_->value));
    s_->value.reset();
    co_return std::move(out);
  }

 private:
  std::shared_ptr<detail::OneShotState<T>> s_;
};

template <class T>
bool OneShotSender<T>::feeds(const OneShotReceiver<T>& rx) const {
  return tx_.feeds(rx.s_.get());
}

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot(asio::any_io_executor ex) {
  auto s = std::make_shared<detail::OneShotState<T>>(ex);
  return {OneShotSender<T>(s), OneShotReceiver<T>(s)};
}

}  // namespace marnox::app
