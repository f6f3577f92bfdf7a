#pragma once
// The walk that gathers the rows of field_tables.hpp: every described type reachable from
// some roots, each handing its tables over as they are. It compiles a few lines for each
// type it reaches; include it only where a walk is made, not where its rows are checked.
#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>

#include "field_tables.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/catalogue.hpp"

namespace marnox::protocol::field_tables {

// The parts of a walk's step that do not depend on the type, compiled once instead of in the
// step of each of the several hundred types a walk meets.
inline bool first_meeting(Seen& seen, const std::type_info& type) { return seen.insert(std::type_index(type)).second; }
inline void add_record(Tables& out, std::string_view name, std::size_t size, const FieldRow* fields) {
  out.records.push_back({name, size, fields});
}
inline void add_tagged(Tables& out, std::string_view name, std::string_view tag_key, const AltEntry* alts,
                       std::size_t size) {
  out.tagged.push_back({name, tag_key, alts, size});
}
inline void add_unit(Tables& out, std::string_view name, std::string_view wire, std::string_view shown,
                     bool catch_all) {
  out.units.push_back({name, wire, shown, catch_all});
}

// Calls `visit.template type<T>()` once for each described type reachable from the types
// it is started on: the types of a record's members (inside optional values, lists and
// maps) and the alternatives of a tagged enumeration. Each type is met once in all the
// walks that share `seen`.
template <class Visit>
class TypeWalk {
 public:
  TypeWalk(Visit& visit, Seen& seen) : visit_(visit), seen_(seen) {}

  template <class T>
  void type() {
    using namespace detail;
    if (!first_meeting(seen_, typeid(T))) return;
    visit_.template type<T>();
    if constexpr (is_record<T>()) {
      // One expansion over the types of the fields, no access to a field, and the types
      // taken from the description itself rather than from the codec's operations for the
      // record, which a walk over every table then never instantiates.
      members(static_cast<typename std::remove_cvref_t<decltype(desc_of<T>.fields)>::types*>(nullptr));
    } else if constexpr (is_tagged<T>()) {
      alternatives(static_cast<variant_base_t<T>*>(nullptr));
    }
  }
  template <class... A>
  void list(TypeList<A...>*) {
    // An array, not a fold: clang refuses a fold over more than 256 messages.
    [[maybe_unused]] const int walked[] = {0, (type<A>(), 0)...};
  }

 private:
  template <class M>
  void member() {
    using namespace detail;
    if constexpr (is_optional<M>::value) member<typename M::value_type>();
    else if constexpr (is_three_state<M>::value) member<std::remove_cvref_t<decltype(std::declval<M>().value)>>();
    else if constexpr (is_vector<M>::value) member<typename M::value_type>();
    else if constexpr (is_sorted_map<M>::value || is_hash_map<M>::value || is_uuid_map<M>::value)
      member<typename M::mapped_type>();
    else if constexpr (Described<M>) type<M>();
  }
  template <class... F>
  void members(std::tuple<F...>*) {
    (member<typename F::member_type>(), ...);
  }
  template <class... A>
  void alternatives(std::variant<A...>*) {
    (type<A>(), ...);
  }

  Visit& visit_;
  Seen& seen_;
};

template <class F>
constexpr std::string_view page_key_of(const F& f) {
  if constexpr (requires { f.page_key; }) return f.page_key;
  else return {};
}

// A record's fields as rows, from one expansion over its description: the walk reaches
// several hundred records, and a table apiece of the codec's (keys, flags, aliases) with one
// of page keys beside them was four.
template <class T>
struct FieldRows {
  static constexpr auto rows = apply_fields(
      [](const auto&... f) {
        return std::array<FieldRow, sizeof...(f)>{FieldRow{f.key, f.flags, f.alias, page_key_of(f)}...};
      },
      detail::desc_of<T>.fields);
};

// Each type's rows, pointing into its description. The walk reaches several hundred
// types, and each compiles no more than this.
struct TableRows {
  Tables& out;

  template <class T>
  void type() {
    using namespace detail;
    constexpr auto& desc = desc_of<T>;
    if constexpr (is_record<T>()) {
      add_record(out, desc.name, FieldRows<T>::rows.size(), FieldRows<T>::rows.data());
    } else if constexpr (is_tagged<T>()) {
      add_tagged(out, desc.name, desc.tag_key, desc.alts.data(), desc.alts.size());
    } else if constexpr (is_unit_enum<T>()) {
      for (const auto& u : desc.values) add_unit(out, desc.name, u.wire, u.name, u.catch_all);
    }
  }
};

// The tables of every type reachable from the roots, in one walk.
template <class... T>
Tables tables_of(TypeList<T...>* roots) {
  Tables out;
  TableRows rows{out};
  Seen seen;
  TypeWalk<TableRows>(rows, seen).list(roots);
  return out;
}

}  // namespace marnox::protocol::field_tables
