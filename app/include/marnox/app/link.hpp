#pragma once
// The one way commands, routes and transfers put messages on the current node link: a
// send on the normal lane, a send on the priority lane (keystrokes, resizes, probes), or an
// exchange that waits in one of the domain's reply slots for the node's answer. Success of
// a send means queued, not answered. Without a link every way fails with
// "not connected to daemon".
//
// Inside a co_await expression, g++ 12 destroys twice an aggregate or a lambda that is built
// there and owns something (a string, a shared pointer, a capture by value): such a value is
// named before the await. Calls, their results, objects of classes with constructors and the
// awaitable itself may stand in the expression (tests/app/await_shapes_test.cpp holds which).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

//
// Sending needs the coroutine type alone here (the exchanges' queueing lambdas return a
// send's task); a unit that exchanges includes its domain's reply slots (reply_slots.hpp).
#include <boost/asio/awaitable.hpp>

#include "marnox/app/state.hpp"
#include "marnox/app/task.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app {
struct SlotFailure;
template <class R>
class SingleSlot;
template <class K, class R>
class KeyedSlots;
}  // namespace marnox::app

namespace marnox::app::ws {

class PrioritySink;  // link_writer.hpp
struct OutgoingMessage;

// A shared reference to one link's writer. It stays bound to that link: a transfer that
// holds it never moves to a link installed after it started.
class Link {
 public:
  // The link current now. Any thread, without waiting.
  static Expected<Link> current(const AppState& state);

  Link(std::shared_ptr<PrioritySink> sink, std::uint64_t generation)
      : sink_(std::move(sink)), generation_(generation) {}

  // The connect attempt that installed this link.
  std::uint64_t generation() const { return generation_; }

  // The message is written as JSON here, before the call returns, so it need not outlive
  // the call.
  Task<Status<>> send(const protocol::ClientMessage& msg) const;
  Task<Status<>> send_priority(const protocol::ClientMessage& msg) const;
  // send_priority() without a wait, from any thread: nothing when the lane is full, and the
  // caller sends the ordinary way, waiting for room.
  std::optional<Status<>> try_send_priority(const protocol::ClientMessage& msg) const;
  // A message already written as JSON text (normal lane), and a WebSocket control frame
  // (priority lane).
  Task<Status<>> send_text(std::string json_text) const;
  Task<Status<>> send_frame(OutgoingMessage frame) const;

 private:
  std::shared_ptr<PrioritySink> sink_;
  std::uint64_t generation_ = 0;
};

// On the current link: `message` on the normal / the priority lane.
Task<Status<>> send(AppState& state, protocol::ClientMessage message);
Task<Status<>> send_priority(AppState& state, protocol::ClientMessage message);
// The same as Link::try_send_priority on the current link; without a link, the failure.
std::optional<Status<>> try_send_priority(const AppState& state, const protocol::ClientMessage& message);

// Parks in `slot` (under `key`), sends `message` on the current link's normal lane and
// waits `timeout` for the answer, with the slot's contract: a request that gives up takes
// back its own waiter only, and a newer request in a single slot closes the older one.
template <class R>
Task<Expected<R, SlotFailure>> exchange(AppState& state, SingleSlot<R>& slot, protocol::ClientMessage message,
                                        std::chrono::steady_clock::duration timeout,
                                        std::optional<std::string> key = std::nullopt) {
  auto queue = [&state, &message] { return ws::send(state, std::move(message)); };
  auto task = slot.exchange(queue, timeout, std::move(key));
  co_return co_await std::move(task);
}
template <class K, class R>
Task<Expected<R, SlotFailure>> exchange(AppState& state, KeyedSlots<K, R>& slots, K key,
                                        protocol::ClientMessage message,
                                        std::chrono::steady_clock::duration timeout) {
  auto queue = [&state, &message] { return ws::send(state, std::move(message)); };
  auto task = slots.exchange(std::move(key), queue, timeout);
  co_return co_await std::move(task);
}

}  // namespace marnox::app::ws
