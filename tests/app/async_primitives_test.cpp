// The wake-up signal, the async mutex and the read-write lock where their waiters race: the
// order in which queued waiters get in, a waiter whose task is aborted while it waits, a
// notify or a release that comes first or from a thread outside the run time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "app_test_util.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::eventually;

namespace async_primitives_test {
namespace {

asio::any_io_executor new_strand() { return asio::make_strand(Runtime::get().executor()); }

// Whether a wait on `signal` ends within `d` (a wait still pending then is cancelled).
bool woken_within(WakeSignal& signal, Clock::duration d) {
  auto wait = [](WakeSignal* s, Clock::duration d) -> Task<bool> {
    auto woken = co_await within(s->wait(), d);
    co_return woken && !*woken;
  };
  return test::run(wait(&signal, d));
}

// A task that waits on `signal` once, in a task that can be aborted; `waiting` once the wait
// was started, `result` once it ended.
struct AbortableWait {
  std::atomic<bool> waiting{false};
  std::atomic<bool> ended{false};
  boost::system::error_code result;
  TaskHandle task;

  void start(WakeSignal& signal) {
    auto body = [](WakeSignal* s, AbortableWait* self) -> Task<void> {
      self->waiting = true;
      self->result = co_await s->wait();
      self->ended = true;
    };
    task = spawn_task(Runtime::get().executor(), body(&signal, this));
    // The task's abort runs on its strand after the step that started the wait.
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
  }
};

}  // namespace

// A notify with nobody waiting is kept for the next wait, and more of them are still one.
TEST(WakeSignal, NotifiesBeforeTheWaitAreKeptAsOne) {
  WakeSignal signal(Runtime::get().executor());
  signal.notify();
  signal.notify();
  signal.notify();
  EXPECT_TRUE(woken_within(signal, 5s));
  EXPECT_FALSE(woken_within(signal, 50ms));
}

// Notifies from a thread outside the run time, each sent once the previous wake-up was taken
// (or while the waiter is on its way to the wait): none is lost.
TEST(WakeSignal, NotifiesFromAnotherThreadWakeTheWaiterEachTime) {
  constexpr int kRounds = 200;
  WakeSignal signal(Runtime::get().executor());
  std::atomic<int> woken{0};
  auto waiter = [](WakeSignal* s, std::atomic<int>* woken) -> Task<void> {
    for (int i = 0; i < kRounds; ++i) {
      if (co_await s->wait()) co_return;
      ++*woken;
    }
  };
  auto done = asio::co_spawn(new_strand(), waiter(&signal, &woken), asio::use_future);
  std::thread notifier([&] {
    for (int i = 0; i < kRounds; ++i) {
      signal.notify();
      const auto end = Clock::now() + 5s;
      while (woken.load() <= i && Clock::now() < end) std::this_thread::yield();
    }
  });
  notifier.join();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(woken.load(), kRounds);
}

// A wait whose task is aborted ends with an error, and the signal goes on working: a notify
// after it (or racing the abort) reaches the next wait, so no wake-up is lost.
TEST(WakeSignal, AWaitAbortedWhileWaitingLosesNoLaterNotify) {
  struct Case {
    const char* name;
    bool notify_races_abort;
  };
  for (const Case c : {Case{"notify after the abort", false}, Case{"notify racing the abort", true}}) {
    WakeSignal signal(Runtime::get().executor());
    AbortableWait aborted;
    aborted.start(signal);
    std::thread notifier;
    if (c.notify_races_abort) notifier = std::thread([&] { signal.notify(); });
    aborted.task.abort();
    ASSERT_TRUE(eventually([&] { return aborted.task.finished(); })) << c.name;
    if (notifier.joinable()) notifier.join();
    if (!c.notify_races_abort) {
      EXPECT_TRUE(aborted.ended.load()) << c.name;
      EXPECT_TRUE(aborted.result) << c.name;  // ended unnotified
    }
    // The notify is the next wait's, unless the aborted wait took it first (racing only).
    if (!c.notify_races_abort || (aborted.ended.load() && !aborted.result)) signal.notify();
    EXPECT_TRUE(woken_within(signal, 5s)) << c.name;
  }
}

// Waiters queued on a held mutex get it one at a time in the order they came, whichever
// thread lets the holder's lock go.
TEST(AsyncMutex, QueuedWaitersGetTheLockInTheOrderTheyCame) {
  constexpr int kWaiters = 12;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  auto waiter = [](AsyncMutex* mx, int i, std::mutex* m, std::vector<int>* order, std::atomic<int>* inside,
                   std::atomic<bool>* overlap) -> Task<void> {
    auto guard = co_await mx->lock();
    if (++*inside > 1) *overlap = true;
    {
      std::lock_guard lk(*m);
      order->push_back(i);
    }
    SteadyTimer t(co_await asio::this_coro::executor, 1ms);
    (void)co_await t.async_wait();
    --*inside;
  };
  // One strand starts them all, so each is queued before the next begins.
  auto queue = new_strand();
  std::vector<std::future<void>> done;
  for (int i = 0; i < kWaiters; ++i)
    done.push_back(asio::co_spawn(queue, waiter(&mutex, i, &m, &order, &inside, &overlap), asio::use_future));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(mutex.try_lock());
  std::thread([g = std::move(*held)]() mutable { g.release(); }).join();
  for (auto& d : done) ASSERT_EQ(d.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(overlap.load());
  std::vector<int> expected;
  for (int i = 0; i < kWaiters; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(mutex.try_lock());
}

// A waiter whose task is aborted while it is queued still takes its turn, and its guard gives
// the lock back as the task unwinds: the waiter behind it gets in.
TEST(AsyncMutex, AWaiterAbortedWhileQueuedTakesItsTurnAndGivesItBack) {
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  std::atomic<bool> waiting{false}, got{false}, after_abort{false};
  auto aborted_waiter = [](AsyncMutex* mx, std::atomic<bool>* waiting, std::atomic<bool>* got,
                           std::atomic<bool>* after) -> Task<void> {
    *waiting = true;
    auto guard = co_await mx->lock();
    *got = true;
    SteadyTimer t(co_await asio::this_coro::executor, 10ms);  // the abort unwinds the task here
    (void)co_await t.async_wait();
    *after = true;
  };
  auto task = spawn_task(Runtime::get().executor(), aborted_waiter(&mutex, &waiting, &got, &after_abort));
  ASSERT_TRUE(eventually([&] { return waiting.load(); }));
  auto next = asio::co_spawn(
      new_strand(), [](AsyncMutex* mx) -> Task<void> { auto guard = co_await mx->lock(); }(&mutex), asio::use_future);
  task.abort();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(task.finished());
  held->release();
  ASSERT_TRUE(eventually([&] { return task.finished(); }));
  EXPECT_TRUE(got.load());
  EXPECT_FALSE(after_abort.load());
  EXPECT_EQ(next.wait_for(5s), std::future_status::ready);
}

namespace {

// One task of a read-write lock's queue, which holds its turn until the test lets it go.
struct Turn {
  bool writer = false;
  std::atomic<bool> entered{false};
  WakeSignal go{Runtime::get().executor()};
};

Task<void> take_turn(AsyncRwLock* lock, Turn* t) {
  if (t->writer) {
    auto guard = co_await lock->write();
    t->entered = true;
    (void)co_await t->go.wait();
  } else {
    auto guard = co_await lock->read();
    t->entered = true;
    (void)co_await t->go.wait();
  }
}

}  // namespace

// Tasks queued behind a held writer get in as the queue had them: the readers next to one
// another together, each writer alone, and no reader passes a writer queued before it.
TEST(AsyncRwLock, QueuedTasksGetInInTheirOrderReadersTogether) {
  for (const std::string queue : {"RRWR", "WRRW", "RWRRRW", "WWR"}) {
    AsyncRwLock lock;
    auto held = lock.write_blocking();
    std::vector<std::unique_ptr<Turn>> turns;
    std::vector<std::future<void>> done;
    auto strand = new_strand();  // each starts (and is queued) before the next
    for (char kind : queue) {
      turns.push_back(std::make_unique<Turn>());
      turns.back()->writer = kind == 'W';
      done.push_back(asio::co_spawn(strand, take_turn(&lock, turns.back().get()), asio::use_future));
    }
    std::this_thread::sleep_for(20ms);
    for (auto& t : turns) EXPECT_FALSE(t->entered.load()) << queue;
    std::thread([g = std::move(held)]() mutable { g.release(); }).join();
    // The queue in its batches: a run of readers, or one writer.
    for (std::size_t first = 0; first < turns.size();) {
      std::size_t end = first + 1;
      if (!turns[first]->writer)
        while (end < turns.size() && !turns[end]->writer) ++end;
      for (std::size_t i = first; i < end; ++i)
        ASSERT_TRUE(eventually([&] { return turns[i]->entered.load(); })) << queue << " turn " << i;
      std::this_thread::sleep_for(20ms);
      for (std::size_t i = end; i < turns.size(); ++i) EXPECT_FALSE(turns[i]->entered.load()) << queue << " turn " << i;
      for (std::size_t i = first; i < end; ++i) turns[i]->go.notify();
      first = end;
    }
    for (auto& d : done) ASSERT_EQ(d.wait_for(5s), std::future_status::ready) << queue;
    test::run([](AsyncRwLock* l) -> Task<void> { auto free_again = co_await l->write(); }(&lock), 5s);
  }
}

// A waiter whose task is aborted while it waits (a writer, for the readers inside or behind
// another writer; a reader, behind a writer) still takes its turn and gives it back as it
// unwinds; the holder before it lets go from a thread outside the run time, and the one
// queued behind it (a reader behind a writer, a writer behind a reader) gets in.
TEST(AsyncRwLock, AWaiterAbortedWhileWaitingTakesItsTurnAndGivesItBack) {
  struct Case {
    const char* name;
    bool behind_writer;
    bool aborted_reads;  // the aborted waiter reads, and a writer waits behind it
  };
  for (const Case c : {Case{"a writer behind a reader", false, false}, Case{"a writer behind a writer", true, false},
                       Case{"a reader behind a writer", true, true}}) {
    AsyncRwLock lock;
    std::optional<AsyncRwLock::ReadGuard> reading;
    std::optional<AsyncRwLock::WriteGuard> writing;
    if (c.behind_writer)
      writing.emplace(lock.write_blocking());
    else
      reading.emplace(lock.read_blocking());
    std::atomic<bool> waiting{false}, got{false}, after_abort{false};
    auto waiter = [](AsyncRwLock* l, bool reads, std::atomic<bool>* waiting, std::atomic<bool>* got,
                     std::atomic<bool>* after) -> Task<void> {
      *waiting = true;
      std::optional<AsyncRwLock::ReadGuard> read_turn;
      std::optional<AsyncRwLock::WriteGuard> write_turn;
      if (reads)
        read_turn.emplace(co_await l->read());
      else
        write_turn.emplace(co_await l->write());
      *got = true;
      SteadyTimer t(co_await asio::this_coro::executor, 10ms);  // the abort unwinds the task here
      (void)co_await t.async_wait();
      *after = true;
    };
    auto task = spawn_task(Runtime::get().executor(), waiter(&lock, c.aborted_reads, &waiting, &got, &after_abort));
    ASSERT_TRUE(eventually([&] { return waiting.load(); })) << c.name;
    auto follower = asio::co_spawn(
        new_strand(),
        [](AsyncRwLock* l, bool writes) -> Task<void> {
          if (writes) {
            auto turn = co_await l->write();
          } else {
            auto turn = co_await l->read();
          }
        }(&lock, c.aborted_reads),
        asio::use_future);
    std::this_thread::sleep_for(20ms);
    task.abort();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(task.finished()) << c.name;
    EXPECT_EQ(follower.wait_for(0s), std::future_status::timeout) << c.name;
    std::thread([&] {
      reading.reset();
      writing.reset();
    }).join();
    ASSERT_TRUE(eventually([&] { return task.finished(); })) << c.name;
    EXPECT_TRUE(got.load()) << c.name;
    EXPECT_FALSE(after_abort.load()) << c.name;
    EXPECT_EQ(follower.wait_for(5s), std::future_status::ready) << c.name;
  }
}

}  // namespace async_primitives_test
