#include "marnox/app/async.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>
#include <string>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>

#include "marnox/app/app_log.hpp"

namespace marnox::app {

// What a spawned task and its handles share.
struct TaskHandle::Control {
  explicit Control(asio::any_io_executor ex) : strand(asio::make_strand(ex)) {}
  asio::strand<asio::any_io_executor> strand;
  asio::cancellation_signal signal;
  std::atomic<bool> done{false};
  bool aborted = false;  // only touched on the strand
};

Runtime& Runtime::get() {
  // Leaked on purpose: worker threads may still run while the process exits.
  static Runtime* rt = new Runtime();
  return *rt;
}

namespace {
// The cores the process may run on (a cpuset or taskset narrows them), not every core of the
// machine: workers past that only take turns on the same cores, and each wake-up of a strand
// lands on a thread that has not run for a while. The blocking pool's threads wait more than
// they compute, and keep the machine's count.
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}
}  // namespace

Runtime::Runtime()
    : work_(asio::make_work_guard(io_)),
      blocking_(std::max(2u, std::thread::hardware_concurrency())) {
  unsigned n = std::max(2u, usable_cores());
  for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { io_.run(); });
  for (auto& t : workers_) t.detach();
}

asio::any_io_executor Runtime::executor() { return io_.get_executor(); }

std::size_t Runtime::worker_count() const { return workers_.size(); }

void TaskHandle::abort() const {
  if (!ctl_) return;
  auto c = ctl_;
  // The signal is only touched on the task's own strand, where the task runs and ends, so
  // nothing is emitted into a task that has finished.
  asio::post(c->strand, [c] {
    if (c->done.load()) return;
    c->aborted = true;
    c->signal.emit(asio::cancellation_type::terminal);
  });
}

namespace {
// The exception Asio raises in an aborted task at its next await, which ends the task.
bool is_abort_unwinding(std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const boost::system::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}
}  // namespace

bool TaskHandle::finished() const { return !ctl_ || ctl_->done.load(); }

TaskHandle spawn_task(asio::any_io_executor ex, Task<void> task) {
  auto c = std::make_shared<TaskHandle::Control>(ex);
  // A strand given is the task's own: a link's tasks share the link's strand, so the
  // socket's completions and the tasks that wait for them run without a hop between strands.
  if (auto* s = ex.target<asio::strand<asio::any_io_executor>>()) c->strand = *s;
  asio::co_spawn(
      c->strand, std::move(task),
      // Runs on the task's strand, as abort()'s request does.
      asio::bind_cancellation_slot(c->signal.slot(), [c](std::exception_ptr ep) {
        c->done = true;
        if (ep && !(c->aborted && is_abort_unwinding(ep))) end_on_fault(ep);
      }));
  return TaskHandle(c);
}

namespace {
// The two spawns without a handle: they differ only in the executor and in what becomes of
// an exception that leaves the task.
void spawn_unhandled(asio::any_io_executor ex, Task<void> task, void (*done)(std::exception_ptr)) {
  asio::co_spawn(ex, std::move(task), done);
}
// As Asio's detached: whatever the task ends with is dropped.
void drop_ending(std::exception_ptr) {}
}  // namespace

void spawn_detached(asio::any_io_executor ex, Task<void> task) {
  spawn_unhandled(asio::make_strand(ex), std::move(task), &drop_ending);
}

void spawn_on(asio::any_io_executor ex, Task<void> task) { spawn_unhandled(ex, std::move(task), &end_on_fault); }

void end_on_fault(std::exception_ptr ep) {
  if (!ep) return;
  std::string what = "an exception that is not a std::exception";
  try {
    std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  app_log::error("marnox::runtime", "a task failed with an exception", {{"error", what}});
  app_log::flush();
  // The log may not be open yet (early start, tests): the text goes to stderr as well.
  std::fprintf(stderr, "marnox: a task failed with an exception: %s\n", what.c_str());
  std::terminate();
}

// The run time's executor, not the system executor: the first use of that one starts
// Asio's system thread pool (twice as many threads as cores), which would only sit idle.
AsyncMutex::AsyncMutex() : holder_(Runtime::get().executor(), 1) {}
AsyncMutex::~AsyncMutex() = default;

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  if (!holder_.try_send(boost::system::error_code{})) {
    auto wait = holder_.async_send(boost::system::error_code{},
                                   asio::bind_cancellation_slot(asio::cancellation_slot(), use_tuple));
    (void)co_await std::move(wait);
  }
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  if (!holder_.try_send(boost::system::error_code{})) return std::nullopt;
  return Guard(this);
}

AsyncMutex::Guard AsyncMutex::lock_blocking() {
  if (!holder_.try_send(boost::system::error_code{})) holder_.async_send(boost::system::error_code{}, asio::use_future).get();
  return Guard(this);
}

// Taking the holder's message lets the first waiter's in, which completes its lock.
void AsyncMutex::unlock() { (void)holder_.try_receive([](boost::system::error_code) {}); }

// Every reader and writer passes the gate in the order they came: a writer keeps it for its
// whole turn, a reader only while it counts itself in, so the readers that follow one
// another are inside together and a reader behind a waiting writer waits for it.
struct AsyncRwLock::Turns {
  AsyncMutex gate;
  // The gate, while a writer has it; only that writer touches it.
  AsyncMutex::Guard writer;
  std::atomic<int> readers{0};
  // Told when the last reader inside goes; a writer that has the gate waits for it. A word
  // left from earlier only sends the writer back to count again.
  Channel<void(boost::system::error_code)> drained{Runtime::get().executor(), 1};
};

AsyncRwLock::AsyncRwLock() : turns_(std::make_unique<Turns>()) {}
AsyncRwLock::~AsyncRwLock() = default;

Task<AsyncRwLock::ReadGuard> AsyncRwLock::read() {
  auto turn = co_await turns_->gate.lock();
  turns_->readers.fetch_add(1);
  turn.release();
  co_return ReadGuard(this);
}

Task<AsyncRwLock::WriteGuard> AsyncRwLock::write() {
  auto turn = co_await turns_->gate.lock();
  // As the gate's own wait: the writer's cancellation is kept out, it takes its turn and
  // its guard gives it back.
  while (turns_->readers.load() > 0) {
    auto drained = turns_->drained.async_receive(asio::bind_cancellation_slot(asio::cancellation_slot(), use_tuple));
    (void)co_await std::move(drained);
  }
  turns_->writer = std::move(turn);
  co_return WriteGuard(this);
}

AsyncRwLock::ReadGuard AsyncRwLock::read_blocking() {
  auto turn = turns_->gate.lock_blocking();
  turns_->readers.fetch_add(1);
  turn.release();
  return ReadGuard(this);
}

AsyncRwLock::WriteGuard AsyncRwLock::write_blocking() {
  auto turn = turns_->gate.lock_blocking();
  while (turns_->readers.load() > 0) turns_->drained.async_receive(asio::use_future).get();
  turns_->writer = std::move(turn);
  return WriteGuard(this);
}

void AsyncRwLock::unlock_shared() {
  if (turns_->readers.fetch_sub(1) == 1) (void)turns_->drained.try_send(boost::system::error_code{});
}

void AsyncRwLock::unlock() { turns_->writer.release(); }

WakeSignal::WakeSignal(asio::any_io_executor ex) : ch_(ex, 1) {}

WakeSignal::~WakeSignal() = default;

void WakeSignal::notify() { ch_.try_send(boost::system::error_code{}); }

// The wait's cancellation sends a mark of its own instead of cancelling the receive: Asio
// 1.81 leaves a buffered channel whose receive was cancelled refusing every try_send until
// the next receive, which would lose the notify that comes in between. The mark goes to the
// waiting receive, or, when a notify got there first, stays as one more wake-up.
Task<boost::system::error_code> WakeSignal::wait() {
  // Set by the cancellation handler, which runs where the cancellation is emitted.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  auto initiation = [this, cancelled](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([this, cancelled](asio::cancellation_type type) {
        if ((type & (asio::cancellation_type::terminal | asio::cancellation_type::partial |
                     asio::cancellation_type::total)) == asio::cancellation_type::none)
          return;
        cancelled->store(true);
        (void)ch_.try_send(asio::experimental::error::channel_cancelled);
      });
    }
    ch_.async_receive(asio::bind_cancellation_slot(asio::cancellation_slot(), std::move(handler)));
  };
  auto receive = asio::async_initiate<const UseTuple&, void(boost::system::error_code)>(std::move(initiation), use_tuple);
  auto [ec] = co_await std::move(receive);
  // A mark that an earlier wait's cancellation left behind is a wake-up like any other.
  if (ec == asio::experimental::error::channel_cancelled && cancelled->load()) co_return ec;
  co_return boost::system::error_code{};
}

namespace detail {

OneShotCore::OneShotCore(asio::any_io_executor ex) : ch_(ex, 1) {}

OneShotCore::~OneShotCore() = default;

bool OneShotCore::offer() { return ch_.try_send(boost::system::error_code{}, true); }

void OneShotCore::close() { ch_.close(); }

Task<OneShotCore::Waited> OneShotCore::wait(std::shared_ptr<OneShotCore> self, std::chrono::steady_clock::duration timeout) {
  if (auto ready = self->take_ready()) co_return *ready;
  if (timeout <= std::chrono::steady_clock::duration::zero()) co_return self->give_up(Waited::TimedOut);
  // The time-out is a mark sent into the channel, not a cancellation of the receive:
  // Asio 1.81 leaves a buffered channel whose receive was cancelled refusing every
  // try_send until the next receive, which would turn the sender's late value into a
  // false "closed". The handler runs on this task's executor.
  SteadyTimer timer(co_await asio::this_coro::executor, timeout);
  timer.async_wait([s = self](boost::system::error_code ec) {
    if (!ec) s->ch_.try_send(boost::system::error_code{}, false);
  });
  auto receive = self->ch_.async_receive();
  auto [ec, value] = co_await std::move(receive);
  if (!ec && value) co_return Waited::Value;
  if (ec == asio::experimental::error::channel_closed) co_return Waited::Closed;
  // The timer's mark (or one left by an earlier wait): the place is taken again, so a
  // send that comes later is refused, unless its value got in first.
  if (!ec) co_return self->give_up(Waited::TimedOut);
  co_return self->give_up(Waited::Closed);  // this task was cancelled
}

// The value or the sender's drop, when either is there already (or this receiver's own
// mark, which goes back in its place).
std::optional<OneShotCore::Waited> OneShotCore::take_ready() {
  std::optional<Waited> out;
  bool marked = false;
  ch_.try_receive([&out, &marked](boost::system::error_code, bool value) {
    if (value) out = Waited::Value;
    else marked = true;
  });
  if (marked) out = give_up(Waited::TimedOut);
  if (!out && !ch_.is_open()) out = Waited::Closed;
  return out;
}

// Marks the place as given up, unless a value or the drop got there first.
OneShotCore::Waited OneShotCore::give_up(Waited why) {
  if (ch_.try_send(boost::system::error_code{}, false)) return why;
  if (auto ready = take_ready()) return *ready;
  return Waited::Closed;
}

}  // namespace detail

Task<bool> ends_first(Task<void> op, SteadyTimer& timer) {
  using namespace asio::experimental::awaitable_operators;
  auto expiry = timer.async_wait();
  auto r = co_await (std::move(op) || std::move(expiry));
  co_return r.index() == 0;
}

}  // namespace marnox::app
