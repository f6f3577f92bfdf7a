#pragma once
// Every described type reachable from some roots, as lines of text: one per record field
// (its key, flags, alias and page key), per alternative of a tagged enumeration (its tag)
// and per unit value (its wire text and name). The keys of the tables are what the wire
// carries, so a list kept beside the tests holds them byte for byte.
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/catalogue.hpp"

namespace marnox::protocol::field_tables {

using Lines = std::set<std::string>;

// Calls `visit.template type<T>()` once for each described type reachable from the types
// it is started on: the types of a record's members (inside optional values, lists and
// maps) and the alternatives of a tagged enumeration.
template <class Visit>
class TypeWalk {
 public:
  explicit TypeWalk(Visit& visit) : visit_(visit) {}

  template <class T>
  void type() {
    using namespace detail;
    if (!seen_.insert(std::type_index(typeid(T))).second) return;
    visit_.template type<T>();
    if constexpr (is_record<T>()) {
      // One expansion over the types of the fields, no access to a field: the walk over
      // every table stays cheap to compile.
      members(static_cast<typename RecordOps<T>::Fields*>(nullptr));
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
  std::set<std::type_index> seen_;
};

inline std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

inline void add_field(Lines& out, const std::string& record, std::string_view key, unsigned flags,
                      std::string_view alias, std::string_view page_key) {
  // The page's own flags are the commands' business, not the wire's.
  std::string line = "R " + record + " " + std::string(key) + " " + hex(flags & ~kPageFlags);
  if (!alias.empty()) line += " alias=" + std::string(alias);
  if (!page_key.empty()) line += " page=" + std::string(page_key);
  out.insert(std::move(line));
}

template <class F>
constexpr std::string_view page_key_of(const F& f) {
  if constexpr (requires { f.page_key; }) return f.page_key;
  else return {};
}

// Each field's page key (or nothing), found as the record's table is compiled.
template <class T>
struct PageKeys {
  static constexpr auto keys = apply_fields(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{page_key_of(f)...}; },
      detail::desc_of<T>.fields);
};

// A record's rows as the codec's own tables hold them.
struct RecordRows {
  std::string_view name;
  std::size_t size;
  const std::string_view* keys;
  const unsigned* flags;
  const std::string_view* aliases;
  const std::string_view* page_keys;
};

inline void add_record(Lines& out, const RecordRows& r) {
  const std::string name(r.name);
  if (r.size == 0) out.insert("R " + name);
  for (std::size_t i = 0; i < r.size; ++i) add_field(out, name, r.keys[i], r.flags[i], r.aliases[i], r.page_keys[i]);
}

inline void add_tagged(Lines& out, std::string_view name, std::string_view tag_key, const AltEntry* alts,
                       std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    out.insert("T " + std::string(name) + " " + std::string(tag_key) + " " + std::string(alts[i].tag) +
               (alts[i].is_catch_all ? " *" : ""));
}

inline void add_unit(Lines& out, std::string_view name, std::string_view wire, std::string_view shown,
                     bool catch_all) {
  out.insert("U " + std::string(name) + " " + std::string(wire) + " " + std::string(shown) + (catch_all ? " *" : ""));
}

// The lines of one type's table. Each type hands its tables over as they are, and the
// lines are made by the functions above: the walk reaches several hundred types, and each
// compiles no more than that. With `records`, each record's rows are kept there too, in the
// order the walk met them, for checks over the tables that need no walk of their own.
struct TableLines {
  Lines& out;
  std::vector<RecordRows>* records = nullptr;

  template <class T>
  void type() {
    using namespace detail;
    constexpr auto& desc = desc_of<T>;
    if constexpr (is_record<T>()) {
      using R = RecordOps<T>;
      const RecordRows rows{desc.name, R::N, R::keys.data(), R::flags.data(), R::aliases.data(), PageKeys<T>::keys.data()};
      add_record(out, rows);
      if (records) records->push_back(rows);
    } else if constexpr (is_tagged<T>()) {
      add_tagged(out, desc.name, desc.tag_key, desc.alts.data(), desc.alts.size());
    } else if constexpr (is_unit_enum<T>()) {
      for (const auto& u : desc.values) add_unit(out, desc.name, u.wire, u.name, u.catch_all);
    }
  }
};

template <class T>
void walk(Lines& out) {
  TableLines lines{out};
  TypeWalk<TableLines>(lines).type<T>();
}

template <class... A>
void walk_list(Lines& out, TypeList<A...>*) {
  TableLines lines{out};
  TypeWalk<TableLines>(lines).list(static_cast<TypeList<A...>*>(nullptr));
}

// The lines of `text` (a list kept beside the tests) that `now` lacks.
inline std::vector<std::string> missing_from(const Lines& now, std::string_view text) {
  std::vector<std::string> missing;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty() && !now.contains(std::string(line))) missing.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return missing;
}

}  // namespace marnox::protocol::field_tables
