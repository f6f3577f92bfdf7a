#pragma once
// The handles and guarded values the shared state is made of: a spawned task's handle and
// a value under an async read-write lock. Their declarations need no more than the
// coroutine vocabulary (task.hpp); what runs them, and RwCell's awaiting members, are in
// async.hpp, which a unit that spawns or awaits includes.
#include <memory>
#include <utility>

#include "marnox/app/task.hpp"

namespace marnox::app {

// A handle to a spawned task; abort() requests cancellation and does not wait.
class TaskHandle {
 public:
  TaskHandle() = default;
  void abort() const;
  bool finished() const;
  explicit operator bool() const { return static_cast<bool>(ctl_); }

  // What the task and its handles share (async.hpp).
  struct Control;
  explicit TaskHandle(std::shared_ptr<Control> c) : ctl_(std::move(c)) {}

 private:
  std::shared_ptr<Control> ctl_;
};

// Async read-write lock; FIFO: a reader queues behind a waiting writer, so writers are not
// starved, and readers next to one another in the queue hold the lock together. A waiting
// task is not interrupted by cancellation: it gets the lock, and the guard releases it as the
// task unwinds. Built of channels (async.cpp): a mutex that every reader and writer passes in
// turn, which a writer holds for its whole turn, and a wake-up for the writer that waits for
// the readers before it to go.
class AsyncRwLock {
 public:
  // Out of line, with the channels they make and free (async.cpp).
  AsyncRwLock();
  ~AsyncRwLock();

  class ReadGuard {
   public:
    ReadGuard() = default;
    explicit ReadGuard(AsyncRwLock* l) : l_(l) {}
    ReadGuard(ReadGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&& o) noexcept {
      if (this != &o) {
        release();
        l_ = std::exchange(o.l_, nullptr);
      }
      return *this;
    }
    ~ReadGuard() { release(); }
    void release() {
      if (l_) std::exchange(l_, nullptr)->unlock_shared();
    }

   private:
    AsyncRwLock* l_ = nullptr;
  };
  class WriteGuard {
   public:
    WriteGuard() = default;
    explicit WriteGuard(AsyncRwLock* l) : l_(l) {}
    WriteGuard(WriteGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&& o) noexcept {
      if (this != &o) {
        release();
        l_ = std::exchange(o.l_, nullptr);
      }
      return *this;
    }
    ~WriteGuard() { release(); }
    void release() {
      if (l_) std::exchange(l_, nullptr)->unlock();
    }

   private:
    AsyncRwLock* l_ = nullptr;
  };

  Task<ReadGuard> read();
  Task<WriteGuard> write();
  // Block the calling thread; only for threads outside the run time (the set-up hook).
  ReadGuard read_blocking();
  WriteGuard write_blocking();

  // The channels and the count of readers inside (async.cpp).
  struct Turns;

 private:
  // Any thread.
  void unlock_shared();
  void unlock();
  std::unique_ptr<Turns> turns_;
};

// A value guarded by an async read-write lock.
template <class T>
class RwCell {
 public:
  RwCell() = default;
  explicit RwCell(T v) : value_(std::move(v)) {}
  struct Read {
    AsyncRwLock::ReadGuard guard;
    const T* value;
    const T& operator*() const { return *value; }
    const T* operator->() const { return value; }
  };
  struct Write {
    AsyncRwLock::WriteGuard guard;
    T* value;
    T& operator*() const { return *value; }
    T* operator->() const { return value; }
  };
  // Defined in async.hpp, which a unit that awaits them includes.
  Task<Read> read();
  Task<Write> write();
  Read read_blocking() { return Read{lock_.read_blocking(), &value_}; }
  Write write_blocking() { return Write{lock_.write_blocking(), &value_}; }

 private:
  AsyncRwLock lock_;
  T value_{};
};

}  // namespace marnox::app
