#pragma once
// The walk over every type of the node protocol that node_protocol_tables() makes once for
// the whole test program. It compiles a few lines for each of several hundred types: its two
// halves are compiled in two units, so that neither unit holds all of it at once.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "field_table_list.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol::field_tables {

template <class T>
void* make_empty_record() {
  return new T{};
}
template <class T>
void destroy_record(void* p) {
  delete static_cast<T*>(p);
}
template <class T>
bool equal_records(const void* a, const void* b) {
  return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}

// Whether T is one of a list's alternatives, asked of one class with every alternative as a
// base. The catalogue's own index_of compares T with each alternative in turn: for each of the
// several hundred types a walk meets, that cost more than its rows (about 6 s of a half).
template <class T>
struct AlternativeMark {};
template <class List>
struct AlternativeMarks;
template <class... A>
struct AlternativeMarks<TypeList<A...>> : AlternativeMark<A>... {};
template <class T, class Message>
inline constexpr bool is_alternative_of =
    std::is_base_of_v<AlternativeMark<T>, AlternativeMarks<typename Message::alternatives>>;
static_assert(is_alternative_of<client::Auth, ClientMessage> && !is_alternative_of<client::Auth, ServerMessage>);

// The rows, and each record's operations behind plain pointers.
struct RowsAndOperations : TableRows {
  template <class T>
  void type() {
    TableRows::type<T>();
    if constexpr (detail::is_record<T>()) {
      // A message's own row of the catalogue already makes, drops and compares it.
      if constexpr (is_alternative_of<T, ClientMessage>) add<T>(detail::ClientAlternative<T>::ops);
      else if constexpr (is_alternative_of<T, ServerMessage>) add<T>(detail::ServerAlternative<T>::ops);
      else
        add_erased(out, {detail::desc_of<T>.name, &make_empty_record<T>, &destroy_record<T>, &equal_records<T>,
                         &detail::Hooks<T>::write, &detail::Hooks<T>::read});
    }
  }
  template <class T>
  void add(const detail::AlternativeOps& ops) {
    add_erased(out, {detail::desc_of<T>.name, ops.make, ops.destroy, ops.equal, &detail::Hooks<T>::write,
                     &detail::Hooks<T>::read});
  }
  static void add_erased(Tables& out, const ErasedRecord& r) { out.erased.push_back(r); }
};

// The node messages reach more types, and more of their own, than the requests: the first
// half walks the requests and this many of the node messages, which leaves the two halves
// about as large.
inline constexpr std::size_t kServerMessagesInFirstHalf = 30;

// Walks the alternatives [From, To) of a list, in its order.
template <std::size_t From, std::size_t To, class Walk, class... A>
void walk_slice(Walk& walk, TypeList<A...>*) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto one = [&]<std::size_t K, class T>() {
      if constexpr (K >= From && K < To) walk.template type<T>();
    };
    // An array, not a fold: clang refuses a fold over more than 256 messages.
    [[maybe_unused]] const int walked[] = {0, (one.template operator()<I, A>(), 0)...};
  }(std::index_sequence_for<A...>{});
}

// The halves, in empty_form_test.cpp and wire_keys_test.cpp: the requests and the first node
// messages, then the other node messages and the update service's manifest.
void walk_first_half(Tables& out, Seen& seen);
void walk_second_half(Tables& out, Seen& seen);

}  // namespace marnox::protocol::field_tables
