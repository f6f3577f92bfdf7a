#include "marnox/util/run_on.hpp"

namespace marnox::util {
namespace {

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

}  // namespace

boost::asio::awaitable<void> run_on(boost::asio::any_io_executor strand, boost::asio::awaitable<void> task) {
  namespace asio = boost::asio;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
      [](auto handler, asio::any_io_executor strand, asio::awaitable<void> task) {
        auto call = std::make_shared<StrandCall>(strand);
        auto slot = forward_cancellation(handler, call);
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
}

}  // namespace marnox::util
