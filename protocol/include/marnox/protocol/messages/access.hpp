#pragma once
// Reaching one message type inside ClientMessage or ServerMessage. get_if, holds and get
// compare the held index with the type's place in the catalogue, and need only the one
// record's header. visit calls its function with whichever alternative is held, so it needs
// every domain's records.
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace marnox::protocol {

template <class... A>
struct TypeList;

// The message as `T`, or null when it holds another type.
template <class T, class Message>
T* get_if(Message& msg) noexcept {
  static_assert(Message::template is_alternative<T>, "not an alternative of this catalogue");
  return msg.alternative_index() == Message::template index_of<T> ? static_cast<T*>(msg.data()) : nullptr;
}
template <class T, class Message>
const T* get_if(const Message& msg) noexcept {
  static_assert(Message::template is_alternative<T>, "not an alternative of this catalogue");
  return msg.alternative_index() == Message::template index_of<T> ? static_cast<const T*>(msg.data()) : nullptr;
}

template <class T, class Message>
bool holds(const Message& msg) noexcept {
  static_assert(Message::template is_alternative<T>, "not an alternative of this catalogue");
  return msg.alternative_index() == Message::template index_of<T> && msg.has_value();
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

namespace detail {

template <class First, class... Rest>
struct first_of {
  using type = First;
};

template <class F, class Message, class... A>
decltype(auto) visit_alternatives(F& f, Message& msg, TypeList<A...>*) {
  constexpr bool is_const = std::is_const_v<Message>;
  using First = typename first_of<A...>::type;
  using R = std::invoke_result_t<F&, std::conditional_t<is_const, const First&, First&>>;
  using Fn = R (*)(F&, void*);
  static constexpr Fn calls[] = {+[](F& fn, void* p) -> R {
    return std::invoke(fn, *static_cast<std::conditional_t<is_const, const A*, A*>>(p));
  }...};
  return calls[msg.alternative_index()](f, const_cast<void*>(static_cast<const void*>(msg.data())));
}

}  // namespace detail

// Calls `f` with the alternative the message holds (not on a moved-from message).
template <class F, class Message>
decltype(auto) visit(F&& f, Message& msg) {
  return detail::visit_alternatives(f, msg, static_cast<typename std::remove_const_t<Message>::alternatives*>(nullptr));
}

}  // namespace marnox::protocol
