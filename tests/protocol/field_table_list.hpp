#pragma once
// The walk that gathers the rows of field_tables.hpp: every described type reachable from
// some roots, each handing its tables over as they are. It compiles a few lines for each
// type it reaches; include it only where a walk is made, not where its rows are checked.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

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

// The described type a member of type M holds inside optional values, lists and maps, or
// void when it holds none. A trait rather than a step of the walk: a walk meets several
// hundred member types, and a function apiece cost more to compile than their types.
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
    // void: a member that holds no described type.
    if constexpr (!std::is_void_v<T>) {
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
  }
  template <class... A>
  void list(TypeList<A...>*) {
    // An array, not a fold: clang refuses a fold over more than 256 messages.
    [[maybe_unused]] const int walked[] = {0, (type<A>(), 0)...};
  }

 private:
  template <class... F>
  void members(std::tuple<F...>*) {
    (type<typename Reached<typename F::member_type>::type>(), ...);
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
