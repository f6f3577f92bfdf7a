#pragma once
// Awaiting a coroutine that runs on another strand, with a cancellation that stays safe
// however the two race.
//
// Asio 1.81's co_spawn hands a cancellation on to the spawned coroutine by dispatching an
// emit that points into the awaiting operation's slot memory; when the spawned coroutine
// finishes first, the awaiting side clears that slot before the emit runs, and the emit
// then writes through freed memory. Here the awaiting side never emits into co_spawn's own
// state: its cancellation handler posts the request to the task's strand, where a signal
// owned jointly by every posted request and the task delivers it, unless the task has
// already finished.
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace marnox::util {

namespace detail {

// Runs the task and keeps its result where the awaiting side reads it once the task is done.
template <class T>
boost::asio::awaitable<void> store_result(std::optional<T>& out, boost::asio::awaitable<T> task) {
  out.emplace(co_await std::move(task));
}

}  // namespace detail

// Whether the calling thread runs `ex`'s work now: inside the strand, or on a thread of the
// io_context. An executor of another kind says false, and its work is handed over.
inline bool running_in(const boost::asio::any_io_executor& ex) {
  namespace asio = boost::asio;
  if (auto* io = ex.target<asio::io_context::executor_type>()) return io->running_in_this_thread();
  if (auto* s = ex.target<asio::strand<asio::any_io_executor>>()) return s->running_in_this_thread();
  if (auto* s = ex.target<asio::strand<asio::io_context::executor_type>>()) return s->running_in_this_thread();
  return false;
}

// Runs `task` on `strand` (a serial executor) and resumes the caller on its own executor
// once the task has finished, with its exception if it threw. Cancelling the caller cancels
// the task. The overload with a result below goes through this one.
boost::asio::awaitable<void> run_on(boost::asio::any_io_executor strand, boost::asio::awaitable<void> task);

// The same with the task's result. The task writes it into the caller's frame, which waits
// for the task to finish before it reads it, so the spawn above carries every result type.
template <class T>
boost::asio::awaitable<T> run_on(boost::asio::any_io_executor strand, boost::asio::awaitable<T> task) {
  std::optional<T> out;
  // Named: g++ 12 mishandles a class temporary passed to a coroutine within a co_await.
  auto storing = detail::store_result(out, std::move(task));
  co_await run_on(std::move(strand), std::move(storing));
  co_return std::move(*out);
}

}  // namespace marnox::util
