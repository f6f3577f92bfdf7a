#include "marnox/app/link.hpp"

#include "marnox/app/async.hpp"
#include "marnox/app/link_writer.hpp"

namespace marnox::app::ws {

namespace {

// A send's outcome known at once, as the task its caller awaits.
Task<Status<>> immediately(Status<> s) { co_return s; }

// Holds the writer while the message waits for room on its lane. The caller's executor.
Task<Status<>> queue(std::shared_ptr<PrioritySink> sink, OutgoingMessage m, bool priority) {
  auto task = priority ? sink->send_priority(std::move(m)) : sink->send_normal(std::move(m));
  co_return co_await std::move(task);
}

// The link is the one current when the call is made; the message is written as JSON before
// the call returns.
template <bool Priority>
Task<Status<>> send_on_current(const AppState& state, const protocol::ClientMessage& message) {
  auto link = Link::current(state);
  if (!link) return immediately(Status<>(unexpected(std::move(link.error()))));
  return Priority ? link->send_priority(message) : link->send(message);
}

}  // namespace

Expected<Link> Link::current(const AppState& state) {
  auto conn = state.active_connection();
  if (!conn) return unexpected(std::string(kNotConnected));
  return Link(conn->sink, conn->generation);
}

Task<Status<>> Link::send(const protocol::ClientMessage& msg) const {
  return queue(sink_, OutgoingMessage::text(protocol::to_json(msg)), false);
}
Task<Status<>> Link::send_priority(const protocol::ClientMessage& msg) const {
  return queue(sink_, OutgoingMessage::text(protocol::to_json(msg)), true);
}
std::optional<Status<>> Link::try_send_priority(const protocol::ClientMessage& msg) const {
  OutgoingMessage m = OutgoingMessage::text(protocol::to_json(msg));
  return sink_->try_send_priority(m);
}
Task<Status<>> Link::send_text(std::string json_text) const {
  return queue(sink_, OutgoingMessage::text(std::move(json_text)), false);
}
Task<Status<>> Link::send_frame(OutgoingMessage frame) const { return queue(sink_, std::move(frame), true); }

Task<Status<>> send(AppState& state, protocol::ClientMessage message) { return send_on_current<false>(state, message); }
Task<Status<>> send_priority(AppState& state, protocol::ClientMessage message) {
  return send_on_current<true>(state, message);
}
std::optional<Status<>> try_send_priority(const AppState& state, const protocol::ClientMessage& message) {
  auto link = Link::current(state);
  if (!link) return Status<>(unexpected(std::move(link.error())));
  return link->try_send_priority(message);
}

}  // namespace marnox::app::ws
