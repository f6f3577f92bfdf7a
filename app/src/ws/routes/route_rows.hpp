#pragma once
// Writing a domain's routing rows: each keyed by the message type it routes, so a row for a
// message that does not exist does not compile, and a custom body receives its own type.
//
//   Task<void> session_killed(const LinkContext& link, const server::SessionKilled& m);
//   route<server::SessionKilled>(&session_killed)
//   rule_as<server::GitStatusResult>("kolm:git-status")
//
// Bodies run on the reader task of the link the message came on; one that moves parts of
// the message out takes it by non-const reference.
//
// The tables alone need neither the state nor the coroutine type, nor the records: a row of a
// standard kind names its message, which server_message.hpp declares, and only a custom body
// looks inside it. A file whose bodies await or read the message includes what they reach
// (state.hpp, async.hpp, its domain's records, ...).
#include <cstddef>
#include <type_traits>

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

// Its answer is Task<void>, named through T: a table of no custom row needs no definition of
// the coroutine type (task.hpp declares it), only a unit that makes such rows, whose bodies
// await and so include it.
template <class T>
using BodyAnswer = std::conditional_t<std::is_void_v<T>, void, void>;

// Not a coroutine of its own: it hands back the body's task, which the dispatcher awaits at
// once, so a row costs no second coroutine frame to compile.
template <class T, class M>
Task<BodyAnswer<T>> call_body(AnyBody body, const LinkContext& link, protocol::ServerMessage& msg) {
  auto fn = reinterpret_cast<Task<void> (*)(const LinkContext&, M&)>(body);
  return fn(link, protocol::get<T>(msg));
}

// A row whose body does the work, with the message as its own type (const or not).
template <class T, class M>
RouteRow route(Task<void> (*body)(const LinkContext&, M&)) {
  static_assert(std::is_same_v<std::remove_const_t<M>, T>, "the body takes the message type of its row");
  RouteRow row{checked_index<T>(), RouteKind::Custom};
  row.custom = &call_body<T, M>;
  row.body = reinterpret_cast<AnyBody>(body);
  return row;
}

// The hooks of the client-update download (set_artifact_hooks), copied under their lock.
ArtifactHooks artifact_hooks();

// Emits `payload` (written with its keys in order) under `name`.
void emit_object(const LinkContext& link, std::string_view name, const boost::json::object& payload);
// The standard rule's payload of a small message known by its type (the message is copied).
template <class T>
boost::json::object rule_payload_of(const T& m) {
  return rule_payload(protocol::ServerMessage(m));
}

}  // namespace routes
}  // namespace marnox::app::ws
