#include "marnox/app/link.hpp"

namespace marnox::app::ws {

namespace {

// Holds the writer while the message waits for room on its lane. The caller's executor.
Task<Status<>> queue(std::shared_ptr<PrioritySink> sink, WsMessage m, bool priority) {
  auto task = priority ? sink->send_priority(std::move(m)) : sink->send_normal(std::move(m));
  co_return co_await std::move(task);
}

template <bool Priority>
Task<Status<>> send_on_current(AppState& state, protocol::ClientMessage message) {
  auto current = Link::current(state);
  auto link = co_await std::move(current);
  if (!link) co_return unexpected(std::move(link.error()));
  auto task = Priority ? link->send_priority(message) : link->send(message);
  co_return co_await std::move(task);
}

}  // namespace

Task<Expected<Link>> Link::current(AppState& state) {
  auto conn = co_await state.active_connection.read();
  if (!conn->has_value()) co_return unexpected(std::string(kNotConnected));
  co_return Link((*conn)->sink, (*conn)->generation);
}

Task<Status<>> Link::send(const protocol::ClientMessage& msg) const {
  return queue(sink_, WsMessage::text(protocol::to_json(msg)), false);
}
Task<Status<>> Link::send_priority(const protocol::ClientMessage& msg) const {
  return queue(sink_, WsMessage::text(protocol::to_json(msg)), true);
}
Task<Status<>> Link::send_text(std::string json_text) const {
  return queue(sink_, WsMessage::text(std::move(json_text)), false);
}
Task<Status<>> Link::send_frame(WsMessage frame) const { return queue(sink_, std::move(frame), true); }

Task<Status<>> send(AppState& state, protocol::ClientMessage message) {
  return send_on_current<false>(state, std::move(message));
}
Task<Status<>> send_priority(AppState& state, protocol::ClientMessage message) {
  return send_on_current<true>(state, std::move(message));
}

}  // namespace marnox::app::ws
