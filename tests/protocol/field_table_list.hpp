#pragma once
// The walk that gathers the rows of field_tables.hpp: every described type reachable from
// some roots, each handing its tables over as they are. Include it where a walk is made;
// the checks over the rows need field_tables.hpp alone.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "field_tables.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/catalogue.hpp"

namespace marnox::protocol::field_tables {

// The described type a member of type M holds inside optional values, lists and maps, or
// void when it holds none.
template <class M>
struct Reached {
  using type = std::conditional_t<detail::Described<M>, M, void>;
};
template <class M>
struct Reached<std::optional<M>> : Reached<M> {};
template <class M>
struct Reached<ThreeState<M>> : Reached<std::remove_cvref_t<decltype(std::declval<ThreeState<M>>().value)>> {};
template <class M>
struct Reached<std::vector<M>> : Reached<M> {};
template <class M>
struct Reached<std::map<std::string, M>> : Reached<M> {};
template <class M>
struct Reached<std::map<Uuid, M>> : Reached<M> {};
template <class M>
struct Reached<std::unordered_map<std::string, M>> : Reached<M> {};

template <class F>
constexpr std::string_view page_key_of(const F& f) {
  if constexpr (requires { f.page_key; }) return f.page_key;
  else return {};
}

// A record's fields as rows (key, flags, alias and page key), from one expansion over its
// description.
template <class T>
struct FieldRows {
  static constexpr auto rows = apply_fields(
      [](const auto&... f) {
        return std::array<FieldRow, sizeof...(f)>{FieldRow{f.key, f.flags, f.alias, page_key_of(f)}...};
      },
      detail::desc_of<T>.fields);
};

// A unit enumeration's values as rows.
template <class E>
struct UnitRows {
  static constexpr auto rows = [] {
    constexpr auto& desc = detail::desc_of<E>;
    std::array<UnitRow, desc.values.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = {desc.name, desc.values[i].wire, desc.values[i].name, desc.values[i].catch_all};
    return out;
  }();
};

// Where a record of the node protocol makes, drops, compares, writes and reads itself, for
// a walk that takes the records' operations. A message's own row of the catalogue already
// makes, drops and compares it: its own three are null.
struct RecordOperations : RecordFns {
  const detail::AlternativeOps* message;
};

// A described type as data: its rows, the described types it reaches (a record's members,
// inside optional values, lists and maps, or a tagged enumeration's alternatives; null for
// a member that holds none) and, in a walk that takes them, a record's operations. A walk
// follows these at run time, from one constant node per type.
struct TypeNode {
  enum class Kind : unsigned char { Record, Tagged, Unit };
  Kind kind;
  std::string_view name;
  std::size_t size;  // of the fields, alternatives or values
  const FieldRow* fields;
  std::string_view tag_key;
  const AltEntry* alts;
  const UnitRow* units;
  const TypeNode* const* reached;
  std::size_t reached_size;
  const RecordOperations* operations;
};

template <class T>
constexpr bool is_node_type() {
  if constexpr (std::is_void_v<T>) return false;
  else return detail::is_record<T>() || detail::is_tagged<T>() || detail::is_unit_enum<T>();
}

// With `Operations` the nodes of records carry their operations (RecordOperations), which
// node_walk.hpp defines; the nodes of other walks carry none.
template <class T, bool Operations>
struct Node;
template <class T>
struct OperationsOf;

template <class T, bool Operations>
constexpr const TypeNode* node_of() {
  if constexpr (is_node_type<T>()) return &Node<T, Operations>::node;
  else return nullptr;
}

template <class Types, bool Operations>
struct ReachedNodes {
  static constexpr std::array<const TypeNode*, 0> nodes{};
};
template <class... F, bool Operations>
struct ReachedNodes<std::tuple<F...>, Operations> {
  static constexpr std::array<const TypeNode*, sizeof...(F)> nodes{
      node_of<typename Reached<typename F::member_type>::type, Operations>()...};
};
template <class... A, bool Operations>
struct ReachedNodes<std::variant<A...>, Operations> {
  static constexpr std::array<const TypeNode*, sizeof...(A)> nodes{node_of<A, Operations>()...};
};

template <class T, bool Operations>
struct Node {
  static constexpr TypeNode make() {
    using namespace detail;
    constexpr auto& desc = desc_of<T>;
    if constexpr (is_record<T>()) {
      using Reaches = ReachedNodes<typename std::remove_cvref_t<decltype(desc.fields)>::types, Operations>;
      const RecordOperations* ops = nullptr;
      if constexpr (Operations) ops = &OperationsOf<T>::operations;
      return {TypeNode::Kind::Record, desc.name, FieldRows<T>::rows.size(), FieldRows<T>::rows.data(), {}, nullptr,
              nullptr, Reaches::nodes.data(), Reaches::nodes.size(), ops};
    } else if constexpr (is_tagged<T>()) {
      using Reaches = ReachedNodes<variant_base_t<T>, Operations>;
      return {TypeNode::Kind::Tagged, desc.name, desc.alts.size(), nullptr, desc.tag_key, desc.alts.data(), nullptr,
              Reaches::nodes.data(), Reaches::nodes.size(), nullptr};
    } else {
      return {TypeNode::Kind::Unit, desc.name, UnitRows<T>::rows.size(), nullptr, {}, nullptr,
              UnitRows<T>::rows.data(), nullptr, 0, nullptr};
    }
  }
  static constexpr TypeNode node = make();
};

// The parts of a walk that do not depend on the type: adds each node's rows
// (and a record's operations) in the order the walk meets them, its first meeting only.
inline void add_operations(Tables& out, const TypeNode& n) {
  const RecordOperations& o = *n.operations;
  RecordFns f = o;
  if (o.message) {
    f.make = o.message->make;
    f.destroy = o.message->destroy;
    f.equal = o.message->equal;
  }
  out.erased.push_back({f, n.name});
}
inline void walk_node(Tables& out, Seen& seen, const TypeNode* n) {
  if (n == nullptr || !seen.insert(n).second) return;
  switch (n->kind) {
    case TypeNode::Kind::Record:
      out.records.push_back({n->name, n->size, n->fields});
      if (n->operations) add_operations(out, *n);
      break;
    case TypeNode::Kind::Tagged:
      out.tagged.push_back({n->name, n->tag_key, n->alts, n->size});
      break;
    case TypeNode::Kind::Unit:
      for (std::size_t i = 0; i < n->size; ++i) out.units.push_back(n->units[i]);
      break;
  }
  for (std::size_t i = 0; i < n->reached_size; ++i) walk_node(out, seen, n->reached[i]);
}
inline void walk_nodes(Tables& out, Seen& seen, const TypeNode* const* roots, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) walk_node(out, seen, roots[i]);
}

// The nodes of a list of roots.
template <bool Operations, class... T>
inline constexpr std::array<const TypeNode*, sizeof...(T)> root_nodes{node_of<T, Operations>()...};

// The tables of every type reachable from the roots, in one walk.
template <class... T>
Tables tables_of(TypeList<T...>*) {
  Tables out;
  Seen seen;
  constexpr auto& roots = root_nodes<false, T...>;
  walk_nodes(out, seen, roots.data(), roots.size());
  return out;
}

}  // namespace marnox::protocol::field_tables
