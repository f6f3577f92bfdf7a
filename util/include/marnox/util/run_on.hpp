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

// The spawned side of one run_on. `signal` and `done` are only touched on `strand`.
struct StrandCall {
  explicit StrandCall(boost::asio::any_io_executor s) : strand(std::move(s)) {}
  boost::asio::any_io_executor strand;
  boost::asio::cancellation_signal signal;
  bool done = false;
};

// Hands the awaiting side a cancellation handler that forwards to the task's strand.
template <class Handler>
boost::asio::cancellation_slot forward_cancellation(Handler& handler, const std::shared_ptr<StrandCall>& call) {
  auto slot = boost::asio::get_associated_cancellation_slot(handler);
  if (slot.is_connected()) {
    // Runs wherever the awaiting side emits; the request itself runs on the task's strand.
    slot.assign([call](boost::asio::cancellation_type type) {
      boost::asio::post(call->strand, [call, type] {
        if (!call->done) call->signal.emit(type);
      });
    });
  }
  return slot;
}

template <class T>
auto wrap_result(boost::asio::awaitable<T> task) -> boost::asio::awaitable<std::optional<T>> {
  T value = co_await std::move(task);
  co_return std::optional<T>(std::move(value));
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
// with the task's result or exception. Cancelling the caller cancels the task.
template <class T>
boost::asio::awaitable<T> run_on(boost::asio::any_io_executor strand, boost::asio::awaitable<T> task) {
  namespace asio = boost::asio;
  if constexpr (std::is_void_v<T>) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
        [](auto handler, asio::any_io_executor strand, asio::awaitable<void> task) {
          auto call = std::make_shared<detail::StrandCall>(strand);
          auto slot = detail::forward_cancellation(handler, call);
          // No executor is bound to the completion, so co_spawn runs it on the strand and
          // takes cancellations from call->signal synchronously, on the strand.
          asio::co_spawn(strand, std::move(task),
                         asio::bind_cancellation_slot(
                             call->signal.slot(), [call, slot, h = std::move(handler)](std::exception_ptr e) mutable {
                               call->done = true;
                               // The spawned coroutine may still be unwinding; keep its signal
                               // until the strand has moved on.
                               asio::post(call->strand, [call] {});
                               auto ex = asio::get_associated_executor(h);
                               asio::dispatch(ex, [slot, h = std::move(h), e]() mutable {
                                 slot.clear();
                                 std::move(h)(e);
                               });
                             }));
        },
        asio::use_awaitable, std::move(strand), std::move(task));
  } else {
    auto r = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, std::optional<T>)>(
        [](auto handler, asio::any_io_executor strand, asio::awaitable<T> task) {
          auto call = std::make_shared<detail::StrandCall>(strand);
          auto slot = detail::forward_cancellation(handler, call);
          asio::co_spawn(strand, detail::wrap_result(std::move(task)),
                         asio::bind_cancellation_slot(
                             call->signal.slot(),
                             [call, slot, h = std::move(handler)](std::exception_ptr e, std::optional<T> v) mutable {
                               call->done = true;
                               asio::post(call->strand, [call] {});
                               auto ex = asio::get_associated_executor(h);
                               asio::dispatch(ex, [slot, h = std::move(h), e, v = std::move(v)]() mutable {
                                 slot.clear();
                                 std::move(h)(e, std::move(v));
                               });
                             }));
        },
        asio::use_awaitable, std::move(strand), std::move(task));
    co_return std::move(*r);
  }
}

}  // namespace marnox::util
