#pragma once
// The storage shared by ClientMessage and ServerMessage: the index of the alternative in
// wire order and the alternative itself on the heap, reached through a table of
// operations with one row per alternative. Each row is defined in the unit of the domain
// that declares the record (MARNOX_CLIENT_MESSAGES / MARNOX_SERVER_MESSAGES), so no unit
// needs every domain's records: adding a message touches its own domain only, and every
// file that only passes messages around sees forward declarations.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

template <class... A>
struct TypeList {
  static constexpr std::size_t size = sizeof...(A);
};

struct PayloadEdit;  // server_message.hpp

namespace detail {

// Position of T in the list, or the list's size when T is not in it. Only compares
// types, so the alternatives may be incomplete.
template <class T, class... A>
constexpr std::size_t index_in(TypeList<A...>*) {
  constexpr bool match[] = {std::is_same_v<T, A>..., false};
  for (std::size_t i = 0; i < sizeof...(A); ++i)
    if (match[i]) return i;
  return sizeof...(A);
}

// What the catalogue can do with one alternative it holds as `void*`.
struct AlternativeOps {
  void* (*make)();  // a default-constructed alternative
  void* (*clone)(const void*);
  void (*destroy)(void*) noexcept;
  bool (*equal)(const void*, const void*);
  void (*write_members)(const void*, JsonWriter&);  // the fields, after the tag
  void (*debug)(const void*, std::string&);
  // Server messages only (null for client requests, which are never read back):
  // reads the fields into the alternative; `enum_name` goes into the expectation texts.
  bool (*read)(const Value&, void*, std::string&, std::string_view enum_name);
  void (*collect_members)(const void*, MemberList&);
  // The same members less those marked ValueOmitWhenAbsent / ValueOmitWhenFalse that hold
  // no value (server_message_to_value).
  void (*collect_value_members)(const void*, MemberList&);
  // The event payload, as a route edits it when `edit` is given (see write_event_payload).
  void (*write_payload)(const void*, std::string&, const PayloadEdit* edit);
};

// One row per alternative; defined in src/messages/alternative_ops.hpp, which only the
// domain units include.
template <class T>
struct ClientAlternative {
  static const AlternativeOps ops;
};
template <class T>
struct ServerAlternative {
  static const AlternativeOps ops;
};

template <template <class> class Row, class... A>
constexpr auto ops_rows(TypeList<A...>*) {
  struct Rows {
    const AlternativeOps* rows[sizeof...(A)];
  };
  return Rows{{&Row<A>::ops...}};
}

}  // namespace detail

// The alternatives of `List`, one at a time. Moved-from messages hold nothing: they may
// only be destroyed or assigned to (written, they give nothing; get_if gives null).
template <class List>
class ErasedMessage {
 public:
  using alternatives = List;
  static constexpr std::size_t size = List::size;
  template <class T>
  static constexpr std::size_t index_of = detail::index_in<std::remove_cvref_t<T>>(static_cast<List*>(nullptr));
  template <class T>
  static constexpr bool is_alternative = index_of<T> < size;

  // Position of the held alternative in wire order.
  std::size_t alternative_index() const noexcept { return index_; }
  bool has_value() const noexcept { return ptr_ != nullptr; }
  void* data() noexcept { return ptr_; }
  const void* data() const noexcept { return ptr_; }

 protected:
  ErasedMessage(std::size_t index, void* p) noexcept : index_(static_cast<std::uint32_t>(index)), ptr_(p) {}
  std::uint32_t index_;
  void* ptr_;
};

}  // namespace marnox::protocol
