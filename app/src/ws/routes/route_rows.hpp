#pragma once
// Writing a domain's routing rows: each keyed by the message type it routes, so a row for a
// message that does not exist does not compile, and a custom body receives its own type.
//
//   Task<void> session_killed(const LinkContext& link, const server::SessionKilled& m);
//   route<&session_killed>()
//   rule_as<server::GitStatusResult>("kolm:git-status")
//
// A custom row's message type is the one its body takes. Bodies run on the reader task of
// the link the message came on; one that moves parts of the message out takes it by
// non-const reference.
//
// A row of a standard kind names its message and no more: the dispatcher writes its event
// from the decoded message. A file whose bodies read the message or the state includes what
// they reach (state.hpp, async.hpp, its domain's records, ...).
#include <cstddef>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/node_routing.hpp"

namespace marnox::app::ws {

// The place of message type T among the alternatives of ServerMessage.
template <class T>
constexpr std::size_t message_index() {
  return protocol::ServerMessage::index_of<T>;
}
// The place of the type a decoded message holds.
inline std::size_t message_index(const protocol::ServerMessage& msg) { return msg.alternative_index(); }

namespace routes {

template <class T>
constexpr std::size_t checked_index() {
  static_assert(protocol::ServerMessage::is_alternative<T>, "a routing row names a message type of ServerMessage");
  return message_index<T>();
}

template <class T>
RouteRow rule_as(std::string_view event) {
  return {checked_index<T>(), RouteKind::Rule, event};
}
template <class T>
RouteRow binary_as(std::string_view event) {
  return {checked_index<T>(), RouteKind::Binary, event};
}
template <class T>
RouteRow ack(std::string_view action) {
  return {checked_index<T>(), RouteKind::ActionAck, "kolm:cluster-action-ack", {}, action};
}
template <class T>
RouteRow unrouted() {
  return {checked_index<T>(), RouteKind::Unrouted};
}
template <class T>
RouteRow silent() {
  return {checked_index<T>(), RouteKind::Silent};
}

// What a custom row's body takes: the link, and the message as its own type, const or not.
template <class F>
struct RouteBody {
  static_assert(sizeof(F) == 0, "a route's body is Task<void> f(const LinkContext&, [const] Message&)");
};
template <class M>
struct RouteBody<Task<void> (*)(const LinkContext&, M&)> {
  using Message = std::remove_const_t<M>;
};

// The body's own task, handed back for the dispatcher to await: the body runs as the
// dispatcher's next step, with the decoded message as its type.
template <auto Body>
Task<void> call_body(const LinkContext& link, protocol::ServerMessage& msg) {
  using M = typename RouteBody<decltype(Body)>::Message;
  return Body(link, protocol::get<M>(msg));
}

// A row whose body does the work.
template <auto Body>
RouteRow route() {
  using M = typename RouteBody<decltype(Body)>::Message;
  RouteRow row{checked_index<M>(), RouteKind::Custom};
  row.custom = &call_body<Body>;
  return row;
}

// The hooks of the client-update download (set_artifact_hooks), copied under their lock.
ArtifactHooks artifact_hooks();

// Emits `payload` (written with its keys in order) under `name`.
void emit_object(const LinkContext& link, std::string_view name, const boost::json::object& payload);

}  // namespace routes
}  // namespace marnox::app::ws
