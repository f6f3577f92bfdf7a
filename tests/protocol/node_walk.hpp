#pragma once
// The walk over every type of the node protocol that node_protocol_tables() makes once for
// the whole test program, with each record's operations. Its two halves are defined in
// empty_form_test.cpp and wire_keys_test.cpp.
#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "erased_record.hpp"
#include "field_table_list.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol::field_tables {

// Whether T is one of a list's alternatives, asked of one class with every alternative as a
// base.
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

// A record's operations behind plain pointers. A message's own row of the catalogue already
// makes, drops and compares it.
template <class T>
constexpr RecordOperations operations_of() {
  if constexpr (is_alternative_of<T, ClientMessage>)
    return {{nullptr, nullptr, nullptr, &detail::Hooks<T>::write, &detail::Hooks<T>::read},
            &detail::ClientAlternative<T>::ops};
  else if constexpr (is_alternative_of<T, ServerMessage>)
    return {{nullptr, nullptr, nullptr, &detail::Hooks<T>::write, &detail::Hooks<T>::read},
            &detail::ServerAlternative<T>::ops};
  else
    return {{&erased_record::make_record<T>, &erased_record::drop_record<T>, &erased_record::same_records<T>,
             &detail::Hooks<T>::write, &detail::Hooks<T>::read},
            nullptr};
}
template <class T>
struct OperationsOf {
  static constexpr RecordOperations operations = operations_of<T>();
};

// Where the two halves divide the catalogues: the first walks the requests and the node
// messages before these positions, the second those from them on: most domains fall whole
// in one half, and the halves are about as large.
inline constexpr std::size_t kClientMessagesInFirstHalf = 208;
inline constexpr std::size_t kServerMessagesInFirstHalf = 138;
static_assert(kClientMessagesInFirstHalf <= ClientMessageAlternatives::size &&
              kServerMessagesInFirstHalf <= ServerMessageAlternatives::size);

// The nodes of the alternatives [From, To) of a list, in its order; null for the others.
template <std::size_t From, std::size_t To, class... A>
constexpr auto slice_nodes(TypeList<A...>*) {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<const TypeNode*, sizeof...(A)>{
        node_of<std::conditional_t<(I >= From && I < To), A, void>, true>()...};
  }
  (std::index_sequence_for<A...>{});
}

// The halves, in empty_form_test.cpp and wire_keys_test.cpp: the first requests and node
// messages, then the others and the update service's manifest.
void walk_first_half(Tables& out, Seen& seen);
void walk_second_half(Tables& out, Seen& seen);

}  // namespace marnox::protocol::field_tables
