#pragma once
// The generic reader, writers and diagnostic renderer behind Codec<T>. Include this only
// in .cpp files that define codecs (MARNOX_CODEC_INSTANTIATE); headers that declare types
// need codec.hpp alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/input_echo.hpp"
#include "marnox/protocol/json_tree.hpp"
#include "marnox/protocol/json_writer.hpp"
#include "marnox/protocol/text_format.hpp"

namespace marnox::protocol {
namespace detail {

// ---- type classification --------------------------------------------------------------

template <class T>
concept Described = requires { marnox_describe(type_tag<T>{}); };


template <class D>
struct is_record_desc : std::false_type {};
template <class T, class... F>
struct is_record_desc<RecordDesc<T, F...>> : std::true_type {};
template <class D>
struct is_tagged_desc : std::false_type {};
template <class T, std::size_t K>
struct is_tagged_desc<TaggedDesc<T, K>> : std::true_type {};
template <class D>
struct is_unit_desc : std::false_type {};
template <class E, std::size_t N>
struct is_unit_desc<UnitEnumDesc<E, N>> : std::true_type {};

template <class T>
constexpr bool is_record() {
  if constexpr (Described<T>) return is_record_desc<std::remove_cvref_t<decltype(desc_of<T>)>>::value;
  else return false;
}
template <class T>
constexpr bool is_tagged() {
  if constexpr (Described<T>) return is_tagged_desc<std::remove_cvref_t<decltype(desc_of<T>)>>::value;
  else return false;
}
template <class T>
constexpr bool is_unit_enum() {
  if constexpr (Described<T>) return is_unit_desc<std::remove_cvref_t<decltype(desc_of<T>)>>::value;
  else return false;
}

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_three_state : std::false_type {};
template <class T> struct is_three_state<ThreeState<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};
template <class T> struct is_sorted_map : std::false_type {};
template <class T> struct is_sorted_map<std::map<std::string, T>> : std::true_type {};
template <class T> struct is_uuid_map : std::false_type {};
template <class T> struct is_uuid_map<std::map<Uuid, T>> : std::true_type {};
template <class T> struct is_hash_map : std::false_type {};
template <class T> struct is_hash_map<std::unordered_map<std::string, T>> : std::true_type {};

template <class T>
constexpr bool is_unsigned_int() {
  return std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
         std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>;
}
template <class T>
constexpr bool is_signed_int() {
  return std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>;
}

template <class... A>
std::variant<A...>& as_variant(std::variant<A...>& v) { return v; }
template <class... A>
const std::variant<A...>& as_variant(const std::variant<A...>& v) { return v; }
template <class T>
using variant_base_t = std::remove_cvref_t<decltype(as_variant(std::declval<T&>()))>;

// ---- shared helpers (codec.cpp) ------------------------------------------------------------

std::string invalid_type(const Value& v, std::string_view expected);
std::string invalid_value(const Value& v, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string elements_text(std::size_t n, bool in_sequence);  // "N elements" / "1 element"
std::string one_of(const std::string_view* names, std::size_t n);  // "`a`", "`a` or `b`", "one of ..."
boost::json::value sorted_value(const boost::json::value& v);
void write_json_value(const boost::json::value& v, JsonWriter& w);
void debug_json_value(const boost::json::value& v, std::string& out);
bool read_json_value_tree(const Value& v, boost::json::value& out);
// True while a command argument is being read (ArgumentReadingScope): a tag given as a
// variant index is refused there, as a node message alone may carry it.
bool argument_reading();
// Whether the one-key object form of a unit value may hold `{}` in place of null: in a
// node message, unless its domain gives null alone (NullOnlyUnits); never in a command
// argument, including the parts of one read by the node-message rules.
bool unit_may_be_empty_object();
class NullOnlyUnits {
 public:
  NullOnlyUnits();
  ~NullOnlyUnits();
  NullOnlyUnits(const NullOnlyUnits&) = delete;
  NullOnlyUnits& operator=(const NullOnlyUnits&) = delete;
};
// Reads inside it follow the node-message rules again (except for the unit values' `{}`,
// which an argument never takes). The alternatives of a tagged
// enumeration are read this way on both paths, so a surplus of array elements in one
// counts the elements in sequence wherever the value came from.
class ArgumentReadingPause {
 public:
  ArgumentReadingPause();
  ~ArgumentReadingPause();
  ArgumentReadingPause(const ArgumentReadingPause&) = delete;
  ArgumentReadingPause& operator=(const ArgumentReadingPause&) = delete;

 private:
  int saved_;
};
// Tag lookup of a tagged enumeration: index of `text` in `tags`, or -1.
int find_tag(const std::string_view* tags, std::size_t n, std::string_view text);

// What reading a tagged enumeration needs besides its alternatives' readers.
struct TaggedTable {
  std::string_view name;
  std::string_view tag_key;
  const std::string_view* tags;
  std::size_t size;
  int catch_all;  // the alternative unknown tags read as, or -1
};
// The alternative the tag value `tag` names (codec.cpp): a string, or an unsigned variant
// index. The index form belongs to node messages only, so a command argument names its
// variant, unless `index_in_arguments` (the catalogues) takes it there too.
bool alternative_of_tag(const TaggedTable& t, const Value& tag, bool index_in_arguments, int& index,
                        std::string& err);
// The alternative a tagged value names, read the same way for every enumeration
// (codec.cpp): on success `index` is its position and `content` what it is read from,
// `v` itself or the elements after the tag of the array form, kept in `rest`.
bool find_alternative(const TaggedTable& t, const Value& v, int& index, Value& rest, const Value*& content,
                      std::string& err);
// The position among `wires` of the unit value `v` names (codec.cpp), or -1 with `err` set;
// `catch_all` is the value unknown names read as, or -1.
int find_unit(const Value& v, const std::string_view* wires, std::size_t n, int catch_all,
              std::string_view expectation, std::string& err);

template <class M>
bool is_empty_value(const M& m) {
  if constexpr (std::is_same_v<M, bool>) return !m;
  else if constexpr (requires { m.empty(); }) return m.empty();
  else if constexpr (std::is_same_v<M, Base64Bytes>) return m.bytes.empty();
  else return false;
}

// Makes `m` the value OmitWhenEmpty leaves out (is_empty_value); false when its type has none.
template <class M>
bool make_empty_value(M& m) {
  if constexpr (std::is_same_v<M, bool>) {
    m = false;
    return true;
  } else if constexpr (requires { m.empty(); m.clear(); }) {
    m.clear();
    return true;
  } else if constexpr (std::is_same_v<M, Base64Bytes>) {
    m.bytes.clear();
    return true;
  } else {
    return false;
  }
}

template <class F>
constexpr bool array_default_of(const F& f) {
  using M = typename F::member_type;
  if (f.flags & NoArrayDefault) return false;
  if (f.flags & (ArrayDefault | DefaultWhenMissing)) return true;
  if constexpr (is_optional<M>::value || is_three_state<M>::value) return (f.flags & OmitWhenAbsent) != 0;
  return false;
}

// ---- records ----------------------------------------------------------------------------------
//
// A record is read, written and shown by loops over its table of fields (codec.cpp), which
// find each member through its field's member_at and handle it through functions of the
// member's type alone: a field is a row of data, and one loop reads every record the same
// way.

using MemberReadFn = bool (*)(const Value&, void*, std::string&);
// Settles a member that is missing; false when it is required.
using MemberSettleFn = bool (*)(void*, unsigned flags);
using MemberWriteFn = void (*)(const void*, std::string_view key, unsigned flags, JsonWriter&);
using MemberCollectFn = void (*)(const void*, std::string_view key, unsigned flags, MemberList&);
using MemberDebugFn = void (*)(const void*, unsigned flags, std::string&);
// One field's member in the record at `record`.
using MemberAtFn = const void* (*)(const void* record);

template <class M>
bool settle_member(void* p, unsigned flags) {
  M& m = *static_cast<M*>(p);
  if constexpr (is_optional<M>::value) {
    m.reset();
    return true;
  } else if constexpr (is_three_state<M>::value) {
    m.state = M::State::Keep;
    return true;
  } else {
    // What the writer leaves out reads back as what it was: the empty value, whatever the
    // record's default.
    if ((flags & OmitWhenEmpty) && make_empty_value(m)) return true;
    return (flags & DefaultWhenMissing) != 0;
  }
}

template <class M>
void write_member(const void* p, std::string_view key, unsigned flags, JsonWriter& w) {
  const M& m = *static_cast<const M*>(p);
  if constexpr (is_optional<M>::value) {
    if (!m) {
      if (flags & OmitWhenAbsent) return;
      w.plain_key(key);
      w.null();
      return;
    }
    if ((flags & OmitWhenEmpty) && is_empty_value(*m)) return;
    w.plain_key(key);
    Codec<typename M::value_type>::write(*m, w);
  } else if constexpr (is_three_state<M>::value) {
    using S = typename M::State;
    if (m.state == S::Keep) return;
    w.plain_key(key);
    if (m.state == S::Clear) w.null();
    else Codec<std::remove_cvref_t<decltype(m.value)>>::write(m.value, w);
  } else {
    if ((flags & OmitWhenEmpty) && is_empty_value(m)) return;
    w.plain_key(key);
    Codec<M>::write(m, w);
  }
}

template <class M>
void collect_member(const void* p, std::string_view key, unsigned flags, MemberList& out) {
  const M& m = *static_cast<const M*>(p);
  if constexpr (is_optional<M>::value) {
    if (!m) {
      if (!(flags & OmitWhenAbsent)) out.emplace_back(key, nullptr);
      return;
    }
    if ((flags & OmitWhenEmpty) && is_empty_value(*m)) return;
    out.emplace_back(key, Codec<typename M::value_type>::to_value(*m));
  } else if constexpr (is_three_state<M>::value) {
    using S = typename M::State;
    if (m.state == S::Keep) return;
    if (m.state == S::Clear) out.emplace_back(key, nullptr);
    else out.emplace_back(key, Codec<std::remove_cvref_t<decltype(m.value)>>::to_value(m.value));
  } else {
    if ((flags & OmitWhenEmpty) && is_empty_value(m)) return;
    out.emplace_back(key, Codec<M>::to_value(m));
  }
}

inline constexpr std::string_view kMask = "<redacted>";

template <class M>
void debug_member(const void* p, unsigned flags, std::string& out) {
  const M& m = *static_cast<const M*>(p);
  if constexpr (is_optional<M>::value) {
    if (flags & Masked) {
      if (m) {
        out.append("Some(");
        out.append(kMask);
        out.push_back(')');
      } else {
        out.append("None");
      }
      return;
    }
  }
  if (flags & Masked) {
    out.append(kMask);
    return;
  }
  Codec<M>::debug(m, out);
}

// The member functions of the common member types, defined in codec.cpp.
#define MARNOX_MEMBER_FNS(Prefix, M)                                                              \
  Prefix template bool settle_member<M>(void*, unsigned);                                        \
  Prefix template void write_member<M>(const void*, std::string_view, unsigned, JsonWriter&);    \
  Prefix template void collect_member<M>(const void*, std::string_view, unsigned, MemberList&); \
  Prefix template void debug_member<M>(const void*, unsigned, std::string&);
#define MARNOX_MEMBER_FNS_EXTERN(M) MARNOX_MEMBER_FNS(extern, M)
MARNOX_COMMON_MEMBER_TYPES(MARNOX_MEMBER_FNS_EXTERN)
#undef MARNOX_MEMBER_FNS_EXTERN

// A record's fields as data: keys in declaration order, the second key each is read under
// (or empty), flags, and whether the field may be missing at the end of the array form.
struct RecordTable {
  std::string_view name;
  std::size_t size;
  const std::string_view* keys;
  const std::string_view* aliases;
  const unsigned* flags;
  const bool* array_defaults;
  bool refuses_unknown;
};

// The loops, in codec.cpp. `members` finds each field's member in the record at `v`.
bool read_record(const RecordTable& t, const MemberAtFn* members, const MemberReadFn* readers,
                 const MemberSettleFn* settlers, const Value& v, void* out, std::string& err,
                 std::string_view enum_name);
void write_record_members(const RecordTable& t, const MemberAtFn* members, const MemberWriteFn* writers,
                          const void* v, JsonWriter& w);
void collect_record_members(const RecordTable& t, const MemberAtFn* members, const MemberCollectFn* collectors,
                            const void* v, MemberList& out);
void debug_record(const RecordTable& t, const MemberAtFn* members, const MemberDebugFn* debuggers, const void* v,
                  std::string& out);

template <class T>
struct RecordOps {
  static constexpr auto& desc = desc_of<T>;
  using Fields = typename std::remove_cvref_t<decltype(desc.fields)>::types;
  static constexpr std::size_t N = std::remove_cvref_t<decltype(desc)>::size;

  template <std::size_t I>
  static constexpr const auto& field() { return field_at<I>(desc.fields); }

  // Every table is built by one expansion over the field descriptions, in their order.
  static constexpr std::array<std::string_view, N> keys =
      apply_fields([](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, desc.fields);
  static constexpr std::array<std::string_view, N> aliases =
      apply_fields([](const auto&... f) { return std::array<std::string_view, N>{f.alias...}; }, desc.fields);
  static constexpr std::array<unsigned, N> flags =
      apply_fields([](const auto&... f) { return std::array<unsigned, N>{f.flags...}; }, desc.fields);
  static constexpr std::array<bool, N> array_defaults =
      apply_fields([](const auto&... f) { return std::array<bool, N>{array_default_of(f)...}; }, desc.fields);
  static constexpr RecordTable table{desc.name,    N,           keys.data(), aliases.data(), flags.data(),
                                     array_defaults.data(), requires { typename T::refuses_unknown_fields; }};

  template <class... F>
  static constexpr std::array<MemberReadFn, N> readers_of(std::tuple<F...>*) {
    return {&Hooks<typename F::member_type>::read...};
  }
  template <class... F>
  static constexpr std::array<MemberSettleFn, N> settlers_of(std::tuple<F...>*) {
    return {&settle_member<typename F::member_type>...};
  }
  template <class... F>
  static constexpr std::array<MemberWriteFn, N> writers_of(std::tuple<F...>*) {
    return {&write_member<typename F::member_type>...};
  }
  template <class... F>
  static constexpr std::array<MemberCollectFn, N> collectors_of(std::tuple<F...>*) {
    return {&collect_member<typename F::member_type>...};
  }
  template <class... F>
  static constexpr std::array<MemberDebugFn, N> debuggers_of(std::tuple<F...>*) {
    return {&debug_member<typename F::member_type>...};
  }
  // Each table stands alone: a record that is only ever written has no reader made.
  static constexpr std::array<MemberReadFn, N> readers = readers_of(static_cast<Fields*>(nullptr));
  static constexpr std::array<MemberSettleFn, N> settlers = settlers_of(static_cast<Fields*>(nullptr));
  static constexpr std::array<MemberWriteFn, N> writers = writers_of(static_cast<Fields*>(nullptr));
  static constexpr std::array<MemberCollectFn, N> collectors = collectors_of(static_cast<Fields*>(nullptr));
  static constexpr std::array<MemberDebugFn, N> debuggers = debuggers_of(static_cast<Fields*>(nullptr));

  // Field I's member, through its member pointer: a member of a base (a record of a shared
  // shape) is reached through the base's.
  template <std::size_t I>
  static const void* member_at(const void* record) {
    constexpr auto member = field<I>().member;
    return &(static_cast<const T*>(record)->*member);
  }
  template <std::size_t... I>
  static constexpr std::array<MemberAtFn, N> members_of(std::index_sequence<I...>) {
    return {&member_at<I>...};
  }
  static constexpr std::array<MemberAtFn, N> members = members_of(std::make_index_sequence<N>{});

  static void write_members(const T& v, JsonWriter& w) {
    if constexpr (N > 0) write_record_members(table, members.data(), writers.data(), &v, w);
  }
  static void collect_members(const T& v, MemberList& out) {
    if constexpr (N > 0) collect_record_members(table, members.data(), collectors.data(), &v, out);
  }
  static void debug(const T& v, std::string& out) { debug_record(table, members.data(), debuggers.data(), &v, out); }
};

// The members in ascending key order as an object (codec.cpp).
boost::json::value object_from(MemberList& members);

template <class T>
void collect_members_of(const void* v, MemberList& out) {
  Codec<T>::collect_members(*static_cast<const T*>(v), out);
}
using CollectMembersFn = void (*)(const void*, MemberList&);
// The value form of a record or tagged enumeration from its members (codec.cpp): the list
// and the object are made there, not in every record's own code.
boost::json::value value_of_members(const void* v, CollectMembersFn collect);
// "struct {name}" and "internally tagged enum {name}" (codec.cpp).
std::string struct_expectation(std::string_view name);
std::string tagged_expectation(std::string_view name);

// ---- tagged enumerations ----------------------------------------------------------------------

// A tagged enumeration whose alternatives are read by the node-message rules on both paths:
// their content is taken apart before it is read, so surplus array elements are counted
// "in sequence" even in a command argument. Specialise it before the codec is defined.
template <class T>
inline constexpr bool kAlternativesReadAsNodeContent = false;

template <class T>
struct TaggedOps {
  static constexpr auto& desc = desc_of<T>;
  using V = variant_base_t<T>;
  static constexpr std::size_t K = std::variant_size_v<V>;
  static_assert(std::remove_cvref_t<decltype(desc)>::size == K,
                "a tagged enumeration lists every alternative of its variant");

  // Tables are built by expanding the variant's types together with their indexes: entry I
  // of each table is alternative I's.
  template <std::size_t I, class A>
  static bool read_alt(const Value& content, T& out, std::string& err) {
    std::optional<ArgumentReadingPause> pause;
    if constexpr (kAlternativesReadAsNodeContent<T>) pause.emplace();
    auto& alt = as_variant(out).template emplace<I>();
    if constexpr (RecordOps<A>::N == 0) {
      if (content.kind() == Value::Kind::Array && !content.as_array().empty()) {
        err = invalid_length(content.as_array().size(), elements_text(0, true));
        return false;
      }
      return true;
    } else {
      return Codec<A>::read_variant(content, alt, err, desc.name);
    }
  }
  template <std::size_t I, class A>
  static void write_alt(const T& v, JsonWriter& w) {
    w.plain_key(desc.tag_key);
    w.plain_string(tags[I]);
    Codec<A>::write_members(*std::get_if<I>(&as_variant(v)), w);
  }
  template <std::size_t I, class A>
  static void collect_alt(const T& v, MemberList& out) {
    out.emplace_back(desc.tag_key, boost::json::string(tags[I]));
    Codec<A>::collect_members(*std::get_if<I>(&as_variant(v)), out);
  }
  template <std::size_t I, class A>
  static void debug_alt(const T& v, std::string& out) {
    Codec<A>::debug(*std::get_if<I>(&as_variant(v)), out);
  }

  using ReadAltFn = bool (*)(const Value&, T&, std::string&);
  using WriteAltFn = void (*)(const T&, JsonWriter&);
  using CollectAltFn = void (*)(const T&, MemberList&);
  using DebugAltFn = void (*)(const T&, std::string&);
  // One table per operation, each made only where it is used: a catalogue that is only
  // ever written (ClientMessage) has no reader and no diagnostic text.
  template <class... A, std::size_t... I>
  static constexpr std::array<ReadAltFn, K> make_read(std::variant<A...>*, std::index_sequence<I...>) {
    return {&read_alt<I, A>...};
  }
  template <class... A, std::size_t... I>
  static constexpr std::array<WriteAltFn, K> make_write(std::variant<A...>*, std::index_sequence<I...>) {
    return {&write_alt<I, A>...};
  }
  template <class... A, std::size_t... I>
  static constexpr std::array<CollectAltFn, K> make_collect(std::variant<A...>*, std::index_sequence<I...>) {
    return {&collect_alt<I, A>...};
  }
  template <class... A, std::size_t... I>
  static constexpr std::array<DebugAltFn, K> make_debug(std::variant<A...>*, std::index_sequence<I...>) {
    return {&debug_alt<I, A>...};
  }
  static constexpr std::array<ReadAltFn, K> alt_readers = make_read(static_cast<V*>(nullptr), std::make_index_sequence<K>{});
  static constexpr std::array<WriteAltFn, K> alt_writers =
      make_write(static_cast<V*>(nullptr), std::make_index_sequence<K>{});
  static constexpr std::array<CollectAltFn, K> alt_collectors =
      make_collect(static_cast<V*>(nullptr), std::make_index_sequence<K>{});
  static constexpr std::array<DebugAltFn, K> alt_debuggers =
      make_debug(static_cast<V*>(nullptr), std::make_index_sequence<K>{});

  template <std::size_t... I>
  static constexpr std::array<std::string_view, K> tags_impl(std::index_sequence<I...>) {
    return {desc.alts[I].tag...};
  }
  static constexpr std::array<std::string_view, K> tags = tags_impl(std::make_index_sequence<K>{});

  template <std::size_t... I>
  static constexpr int catch_all_impl(std::index_sequence<I...>) {
    int c = -1;
    ((desc.alts[I].is_catch_all ? (c = static_cast<int>(I)) : 0), ...);
    return c;
  }
  static constexpr int catch_all_index = catch_all_impl(std::make_index_sequence<K>{});

  static int match(std::string_view tag) {
    const int i = find_tag(tags.data(), K, tag);
    return i >= 0 ? i : catch_all_index;
  }

  static std::string unknown_variant(std::string_view tag) {
    return "unknown " + echo_input("variant", tag, '`') + ", expected " + one_of(tags.data(), K);
  }

  // Each read finds its alternative by its tag through one function for every
  // enumeration, which also words the unknown and missing tags the same way for all.
  static constexpr TaggedTable table{desc.name, desc.tag_key, tags.data(), K, catch_all_index};
  static bool read(const Value& v, T& out, std::string& err) {
    int index = -1;
    Value rest;
    const Value* content = nullptr;
    if (!find_alternative(table, v, index, rest, content, err)) return false;
    return alt_readers[static_cast<std::size_t>(index)](*content, out, err);
  }

  static void write(const T& v, JsonWriter& w) {
    w.begin_object();
    write_members(v, w);
    w.end_object();
  }
  // A variant left valueless by a failed allocation writes and prints nothing.
  static void write_members(const T& v, JsonWriter& w) {
    if (const auto i = as_variant(v).index(); i < K) alt_writers[i](v, w);
  }
  static void collect_members(const T& v, MemberList& out) {
    if (const auto i = as_variant(v).index(); i < K) alt_collectors[i](v, out);
  }
  static void debug(const T& v, std::string& out) {
    if (const auto i = as_variant(v).index(); i < K) alt_debuggers[i](v, out);
  }
};

// ---- unit enumerations ------------------------------------------------------------------------

template <class E>
struct UnitOps {
  static constexpr auto& desc = desc_of<E>;
  static constexpr std::size_t N = std::remove_cvref_t<decltype(desc)>::size;

  template <std::size_t... I>
  static constexpr std::array<std::string_view, N> wires_impl(std::index_sequence<I...>) {
    return {desc.values[I].wire...};
  }
  static constexpr std::array<std::string_view, N> wires = wires_impl(std::make_index_sequence<N>{});

  static constexpr int catch_all_index = [] {
    for (std::size_t i = 0; i < N; ++i)
      if (desc.values[i].catch_all) return static_cast<int>(i);
    return -1;
  }();

  static const UnitValue<E>* find(E e) {
    for (const auto& u : desc.values)
      if (u.value == e) return &u;
    return nullptr;
  }
  static bool read(const Value& v, E& out, std::string& err) {
    const int i = find_unit(v, wires.data(), N, catch_all_index, desc.expectation, err);
    if (i < 0) return false;
    out = desc.values[static_cast<std::size_t>(i)].value;
    return true;
  }
};

}  // namespace detail

// ---- Codec<T> --------------------------------------------------------------------------------------

template <class T>
void Codec<T>::write(const T& v, JsonWriter& w) {
  using namespace detail;
  if constexpr (std::is_same_v<T, std::string>) w.string(v);
  else if constexpr (std::is_same_v<T, bool>) w.boolean(v);
  else if constexpr (is_unsigned_int<T>()) w.u64(v);
  else if constexpr (is_signed_int<T>()) w.i64(v);
  else if constexpr (std::is_same_v<T, double>) w.f64(v);
  else if constexpr (std::is_same_v<T, float>) w.f32(v);
  else if constexpr (std::is_same_v<T, Uuid>) {
    char text[Uuid::kTextSize];
    w.plain_string({text, static_cast<std::size_t>(v.write_text(text) - text)});
  } else if constexpr (std::is_same_v<T, UtcTime>) {
    char text[UtcTime::kMaxTextSize];
    w.plain_string({text, static_cast<std::size_t>(v.write_rfc3339(text) - text)});
  } else if constexpr (std::is_same_v<T, Base64Bytes>) base64_field::serialize(v.bytes, w);
  else if constexpr (std::is_same_v<T, JsonValue>) write_json_value(v, w);
  else if constexpr (is_optional<T>::value) {
    if (v) Codec<typename T::value_type>::write(*v, w);
    else w.null();
  } else if constexpr (is_three_state<T>::value) {
    if (v.state == T::State::Set) Codec<std::remove_cvref_t<decltype(v.value)>>::write(v.value, w);
    else w.null();
  } else if constexpr (is_vector<T>::value) {
    w.begin_array();
    for (const auto& x : v) {
      w.element();
      Codec<typename T::value_type>::write(x, w);
    }
    w.end_array();
  } else if constexpr (is_sorted_map<T>::value || is_hash_map<T>::value) {
    w.begin_object();
    for (const auto& [k, x] : v) {
      w.key(k);
      Codec<typename T::mapped_type>::write(x, w);
    }
    w.end_object();
  } else if constexpr (is_uuid_map<T>::value) {
    // Sorted by the 16 bytes, which is the order of the lower-case text.
    w.begin_object();
    for (const auto& [k, x] : v) {
      const std::string key = k.to_string();
      w.key(key);
      Codec<typename T::mapped_type>::write(x, w);
    }
    w.end_object();
  } else if constexpr (is_record<T>()) {
    w.begin_object();
    RecordOps<T>::write_members(v, w);
    w.end_object();
  } else if constexpr (is_tagged<T>()) {
    TaggedOps<T>::write(v, w);
  } else if constexpr (is_unit_enum<T>()) {
    const auto* u = UnitOps<T>::find(v);
    w.plain_string(u ? u->wire : std::string_view{});
  } else {
    static_assert(sizeof(T) == 0, "no codec for this field type: describe it with MARNOX_RECORD / MARNOX_TAGGED / MARNOX_UNIT_ENUM");
  }
}

template <class T>
void Codec<T>::write_members(const T& v, JsonWriter& w) {
  if constexpr (detail::is_record<T>()) detail::RecordOps<T>::write_members(v, w);
  else if constexpr (detail::is_tagged<T>()) detail::TaggedOps<T>::write_members(v, w);
}

template <class T>
void Codec<T>::collect_members(const T& v, MemberList& out) {
  if constexpr (detail::is_record<T>()) detail::RecordOps<T>::collect_members(v, out);
  else if constexpr (detail::is_tagged<T>()) detail::TaggedOps<T>::collect_members(v, out);
}

template <class T>
boost::json::value Codec<T>::to_value(const T& v) {
  using namespace detail;
  if constexpr (std::is_same_v<T, std::string>) return boost::json::string(v);
  else if constexpr (std::is_same_v<T, bool>) return v;
  else if constexpr (is_unsigned_int<T>()) return static_cast<std::uint64_t>(v);
  else if constexpr (is_signed_int<T>()) return static_cast<std::int64_t>(v);
  else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    // A single-precision value is widened as it is: 33.3f reads 33.29999923706055 here.
    if (!std::isfinite(v)) return nullptr;
    return static_cast<double>(v);
  } else if constexpr (std::is_same_v<T, Uuid>) return boost::json::string(v.to_string());
  else if constexpr (std::is_same_v<T, UtcTime>) return boost::json::string(v.to_rfc3339());
  else if constexpr (std::is_same_v<T, Base64Bytes>) return boost::json::string(base64_field::encode(v.bytes));
  else if constexpr (std::is_same_v<T, JsonValue>) return sorted_value(v);
  else if constexpr (is_optional<T>::value) {
    if (v) return Codec<typename T::value_type>::to_value(*v);
    return nullptr;
  } else if constexpr (is_three_state<T>::value) {
    if (v.state == T::State::Set) return Codec<std::remove_cvref_t<decltype(v.value)>>::to_value(v.value);
    return nullptr;
  } else if constexpr (is_vector<T>::value) {
    boost::json::array a;
    a.reserve(v.size());
    for (const auto& x : v) a.push_back(Codec<typename T::value_type>::to_value(x));
    return a;
  } else if constexpr (is_sorted_map<T>::value || is_hash_map<T>::value) {
    MemberList members;
    members.reserve(v.size());
    for (const auto& [k, x] : v) members.emplace_back(k, Codec<typename T::mapped_type>::to_value(x));
    return object_from(members);
  } else if constexpr (is_uuid_map<T>::value) {
    boost::json::object o;
    o.reserve(v.size());
    for (const auto& [k, x] : v) o.emplace(k.to_string(), Codec<typename T::mapped_type>::to_value(x));
    return o;
  } else if constexpr (is_record<T>() || is_tagged<T>()) {
    return value_of_members(&v, &collect_members_of<T>);
  } else if constexpr (is_unit_enum<T>()) {
    const auto* u = UnitOps<T>::find(v);
    return boost::json::string(u ? u->wire : std::string_view{});
  } else {
    static_assert(sizeof(T) == 0, "no codec for this field type");
  }
}

template <class T>
bool Codec<T>::read(const Value& v, T& out, std::string& err) {
  using namespace detail;
  using K = Value::Kind;
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Base64Bytes>) {
    if (v.kind() != K::String) {
      err = invalid_type(v, "a string");
      return false;
    }
    if constexpr (std::is_same_v<T, std::string>) {
      out.assign(v.as_string());
      return true;
    } else {
      auto r = base64_field::decode(v.as_string());
      if (!r) {
        err = r.error();
        return false;
      }
      out.bytes = std::move(*r);
      return true;
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.kind() != K::Bool) {
      err = invalid_type(v, "a boolean");
      return false;
    }
    out = v.as_bool();
    return true;
  } else if constexpr (is_unsigned_int<T>() || is_signed_int<T>()) {
    const std::string exp = expecting();
    if (v.kind() == K::U64) {
      if (v.as_u64() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        err = invalid_value(v, exp);
        return false;
      }
      out = static_cast<T>(v.as_u64());
      return true;
    }
    if (v.kind() == K::I64) {
      if constexpr (is_unsigned_int<T>()) {
        err = invalid_value(v, exp);
        return false;
      } else {
        if (v.as_i64() < std::numeric_limits<T>::min() || v.as_i64() > std::numeric_limits<T>::max()) {
          err = invalid_value(v, exp);
          return false;
        }
        out = static_cast<T>(v.as_i64());
        return true;
      }
    }
    err = invalid_type(v, exp);
    return false;
  } else if constexpr (std::is_same_v<T, double>) {
    switch (v.kind()) {
      case K::F64: out = v.as_f64(); return true;
      case K::U64: out = static_cast<double>(v.as_u64()); return true;
      case K::I64: out = static_cast<double>(v.as_i64()); return true;
      default: err = invalid_type(v, "f64"); return false;
    }
  } else if constexpr (std::is_same_v<T, float>) {
    // Any JSON number, kept as the nearest single-precision value.
    switch (v.kind()) {
      case K::F64: out = static_cast<float>(v.as_f64()); return true;
      case K::U64: out = static_cast<float>(v.as_u64()); return true;
      case K::I64: out = static_cast<float>(v.as_i64()); return true;
      default: err = invalid_type(v, "f32"); return false;
    }
  } else if constexpr (std::is_same_v<T, Uuid>) {
    if (v.kind() != K::String) {
      err = invalid_type(v, "a formatted UUID string");
      return false;
    }
    auto r = Uuid::parse(v.as_string());
    if (!r) {
      err = "UUID parsing failed: " + r.error();
      return false;
    }
    out = *r;
    return true;
  } else if constexpr (std::is_same_v<T, UtcTime>) {
    if (v.kind() != K::String) {
      err = invalid_type(v, expecting());
      return false;
    }
    auto r = UtcTime::parse_rfc3339(v.as_string());
    if (!r) {
      err = invalid_value(v, expecting());
      return false;
    }
    out = *r;
    return true;
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    return read_json_value_tree(v, out);
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<typename T::value_type>::read(v, *out, err);
  } else if constexpr (is_three_state<T>::value) {
    if (v.is_null()) {
      out.state = T::State::Clear;
      return true;
    }
    out.state = T::State::Set;
    return Codec<std::remove_cvref_t<decltype(out.value)>>::read(v, out.value, err);
  } else if constexpr (is_vector<T>::value) {
    if (v.kind() != K::Array) {
      err = invalid_type(v, "a sequence");
      return false;
    }
    const auto items = v.as_array();
    // Each element is read where it stays, in a list made at its final size, and the list
    // replaces `out` only once every element is read: a failed read leaves `out` as it was.
    T read_items(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Codec<typename T::value_type>::read(items[i], read_items[i], err)) return false;
      item_read(items, i);
    }
    out.swap(read_items);
    return true;
  } else if constexpr (is_sorted_map<T>::value || is_hash_map<T>::value) {
    if (v.kind() != K::Object) {
      err = invalid_type(v, "a map");
      return false;
    }
    out.clear();
    for (const Member& m : v.as_object()) {
      typename T::mapped_type x{};
      if (!Codec<typename T::mapped_type>::read(m.value, x, err)) return false;
      out.insert_or_assign(std::string(m.key()), std::move(x));
    }
    return true;
  } else if constexpr (is_uuid_map<T>::value) {
    if (v.kind() != K::Object) {
      err = invalid_type(v, "a map");
      return false;
    }
    out.clear();
    // Two spellings of one id are one key: the later member wins, as for a repeated key.
    for (const Member& m : v.as_object()) {
      auto id = Uuid::parse(m.key());
      if (!id) {
        err = "UUID parsing failed: " + id.error();
        return false;
      }
      typename T::mapped_type x{};
      if (!Codec<typename T::mapped_type>::read(m.value, x, err)) return false;
      out.insert_or_assign(*id, std::move(x));
    }
    return true;
  } else if constexpr (is_record<T>()) {
    // One function per record reads it: the plain read is the variant read without a name.
    return read_variant(v, out, err, {});
  } else if constexpr (is_tagged<T>()) {
    return TaggedOps<T>::read(v, out, err);
  } else if constexpr (is_unit_enum<T>()) {
    return UnitOps<T>::read(v, out, err);
  } else {
    static_assert(sizeof(T) == 0, "no codec for this field type");
  }
}

template <class T>
bool Codec<T>::read_variant(const Value& v, T& out, std::string& err, std::string_view enum_name) {
  if constexpr (detail::is_record<T>()) {
    using R = detail::RecordOps<T>;
    return detail::read_record(R::table, R::members.data(), R::readers.data(), R::settlers.data(), v, &out, err, enum_name);
  } else {
    return read(v, out, err);
  }
}

template <class T>
void Codec<T>::debug(const T& v, std::string& out) {
  using namespace detail;
  if constexpr (std::is_same_v<T, std::string>) append_debug_string(out, v);
  else if constexpr (std::is_same_v<T, bool>) out.append(v ? "true" : "false");
  else if constexpr (is_unsigned_int<T>()) out.append(std::to_string(static_cast<std::uint64_t>(v)));
  else if constexpr (is_signed_int<T>()) out.append(std::to_string(static_cast<std::int64_t>(v)));
  else if constexpr (std::is_same_v<T, double>) append_float_debug(out, v);
  else if constexpr (std::is_same_v<T, float>) append_float32_debug(out, v);
  else if constexpr (std::is_same_v<T, Uuid>) out.append(v.to_string());
  else if constexpr (std::is_same_v<T, UtcTime>) out.append(v.to_rfc3339());
  else if constexpr (std::is_same_v<T, Base64Bytes>) Codec<std::vector<std::uint8_t>>::debug(v.bytes, out);
  else if constexpr (std::is_same_v<T, JsonValue>) debug_json_value(v, out);
  else if constexpr (is_optional<T>::value) {
    if (!v) {
      out.append("None");
      return;
    }
    out.append("Some(");
    Codec<typename T::value_type>::debug(*v, out);
    out.push_back(')');
  } else if constexpr (is_three_state<T>::value) {
    if (v.state == T::State::Keep) out.append("Keep");
    else if (v.state == T::State::Clear) out.append("Clear");
    else {
      out.append("Set(");
      Codec<std::remove_cvref_t<decltype(v.value)>>::debug(v.value, out);
      out.push_back(')');
    }
  } else if constexpr (is_vector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& x : v) {
      if (!first) out.append(", ");
      first = false;
      Codec<typename T::value_type>::debug(x, out);
    }
    out.push_back(']');
  } else if constexpr (is_sorted_map<T>::value || is_hash_map<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, x] : v) {
      if (!first) out.append(", ");
      first = false;
      append_debug_string(out, k);
      out.append(": ");
      Codec<typename T::mapped_type>::debug(x, out);
    }
    out.push_back('}');
  } else if constexpr (is_uuid_map<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, x] : v) {
      if (!first) out.append(", ");
      first = false;
      out.append(k.to_string());
      out.append(": ");
      Codec<typename T::mapped_type>::debug(x, out);
    }
    out.push_back('}');
  } else if constexpr (is_record<T>()) {
    RecordOps<T>::debug(v, out);
  } else if constexpr (is_tagged<T>()) {
    TaggedOps<T>::debug(v, out);
  } else if constexpr (is_unit_enum<T>()) {
    const auto* u = UnitOps<T>::find(v);
    out.append(u ? u->name : std::string_view{"?"});
  } else {
    static_assert(sizeof(T) == 0, "no codec for this field type");
  }
}

template <class T>
std::string Codec<T>::expecting() {
  using namespace detail;
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Base64Bytes>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, double>) return "f64";
  else if constexpr (std::is_same_v<T, float>) return "f32";
  else if constexpr (std::is_same_v<T, Uuid>) return "a formatted UUID string";
  else if constexpr (std::is_same_v<T, UtcTime>) return "an RFC 3339 formatted date and time string";
  else if constexpr (std::is_same_v<T, JsonValue>) return "any valid JSON value";
  else if constexpr (is_optional<T>::value) return Codec<typename T::value_type>::expecting();
  else if constexpr (is_three_state<T>::value) return Codec<std::remove_cvref_t<decltype(std::declval<T>().value)>>::expecting();
  else if constexpr (is_vector<T>::value) return "a sequence";
  else if constexpr (is_sorted_map<T>::value || is_hash_map<T>::value || is_uuid_map<T>::value) return "a map";
  else if constexpr (is_record<T>()) return struct_expectation(desc_of<T>.name);
  else if constexpr (is_tagged<T>()) return tagged_expectation(desc_of<T>.name);
  else if constexpr (is_unit_enum<T>()) return "string or map";
  else static_assert(sizeof(T) == 0, "no codec for this field type");
}

// ---- the top-level envelope ------------------------------------------------------------------------

template <class T>
Expected<T, DecodeError> decode_envelope(std::string_view text) {
  static_assert(detail::is_tagged<T>(), "decode_envelope reads a tagged enumeration");
  using Ops = detail::TaggedOps<T>;
  Document doc(text.size() + 256);
  EnvelopeScan env;
  env.tag_key = Ops::desc.tag_key;
  env.enum_name = Ops::desc.name;
  std::optional<TextPosition> trailing;
  if (auto e = parse_tree(text, doc, &env, trailing)) return unexpected(std::move(*e));
  int index = Ops::match(env.tag);
  if (index < 0) return unexpected(DecodeError{Ops::unknown_variant(env.tag), std::nullopt});
  T out{};
  std::string err;
  if (!Ops::alt_readers[static_cast<std::size_t>(index)](doc.root(), out, err))
    return unexpected(DecodeError{std::move(err), std::nullopt});
  if (trailing) return unexpected(DecodeError{"trailing characters", trailing});
  return out;
}

}  // namespace marnox::protocol
