#pragma once
// Reaching one message type inside ClientMessage or ServerMessage. Code outside the
// catalogue goes through these instead of std::get / std::visit, so the catalogue is free
// to choose how it stores its alternatives.
#include <utility>
#include <variant>

namespace marnox::protocol {

// The message as `T`, or null when it holds another type.
template <class T, class Message>
T* get_if(Message& msg) noexcept {
  return std::get_if<T>(&msg.as_variant());
}
template <class T, class Message>
const T* get_if(const Message& msg) noexcept {
  return std::get_if<T>(&msg.as_variant());
}

template <class T, class Message>
bool holds(const Message& msg) noexcept {
  return get_if<T>(msg) != nullptr;
}

// The message as `T`; the caller knows it holds one (a routing row keyed by that type).
template <class T, class Message>
T& get(Message& msg) {
  return *get_if<T>(msg);
}
template <class T, class Message>
const T& get(const Message& msg) {
  return *get_if<T>(msg);
}

// Calls `f` with the alternative the message holds.
template <class F, class Message>
decltype(auto) visit(F&& f, Message& msg) {
  return std::visit(std::forward<F>(f), msg.as_variant());
}

}  // namespace marnox::protocol
