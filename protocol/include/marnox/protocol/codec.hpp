#pragma once
// Declaring records and enumerations once, and the entry points that read and write them.
//
// Every record, tagged enumeration and unit enumeration is described once, by a constexpr
// function `marnox_describe(type_tag<T>)` found by argument-dependent lookup (write the
// macros below in the namespace of the type, at namespace scope). One generic reader, one
// writer (compact and pretty text, boost::json::value) and one diagnostic-text renderer
// serve every described type.
//
// ---- A record -------------------------------------------------------------------------
//   struct ClientNotice {
//     ClientNoticeLevel level{};
//     ClientNoticeCode code{};
//     std::string message;
//     std::optional<std::string> detail;
//     std::optional<Uuid> session_id;
//     bool operator==(const ClientNotice&) const = default;
//   };
//   MARNOX_RECORD(ClientNotice, "ClientNotice",
//     field<&ClientNotice::level>(),
//     field<&ClientNotice::code>(),
//     field<&ClientNotice::message>(),
//     field<&ClientNotice::detail>(OmitWhenAbsent),
//     field<&ClientNotice::session_id>(OmitWhenAbsent));
//
// A field's key is its member's name ("session_id"), read from the member pointer. A record
// whose keys are the camelCase of its members says so once, after its name, and a field
// whose key is neither names it:
//   MARNOX_RECORD(Window, "Window", camel_case_keys,
//     field<&Window::node_id>(),                 key "nodeId"
//     field<&Window::nodes>("pilkNodes"));       key "pilkNodes"
//   field<&GithubRepo::private_>("private")      key "private"
//   field<&Node::hostname>(ArrayDefault).also_read_as("old_hostname")
//                                                read under either key, written under the first
//
// The field's C++ type decides its JSON form and whether it is optional:
//   std::string, bool, std::uint8_t/16/32/64, std::int32_t/64, double, float (read from any
//   number as the nearest single-precision value, written in its shortest float text,
//   widened to double in value forms), Uuid, UtcTime,
//   Base64Bytes (Base64 text), std::vector<std::uint8_t> (bytes as numbers [0,255]),
//   std::vector<T>, std::map<std::string, T> (sorted), std::unordered_map<std::string, T>,
//   JsonValue (free-form boost::json::value), std::optional<T>, ThreeState<T>, and any
//   described record or enumeration.
// Flags (combine with |):
//   (none)            non-optional: always written, required on reading;
//                     std::optional: written as null when absent; missing or null reads none
//   OmitWhenAbsent    std::optional: member left out when absent (implies ArrayDefault)
//   OmitWhenEmpty     member left out when the text/list/map is empty or the bool is false;
//                     a missing member reads as that empty value
//   DefaultWhenMissing non-optional: a missing member keeps the value the record's default
//                     constructor gives it (use default member initialisers for the value);
//                     null is still a type error. Implies ArrayDefault.
//   ArrayDefault      the field may be missing at the end of the array form
//   NoArrayDefault    cancels the ArrayDefault implied by OmitWhenAbsent
//   Masked            diagnostic text shows a mask instead of the value (credentials)
//   ValueOmitWhenAbsent, ValueOmitWhenFalse
//                     a message's top-level JSON value form (server_message_to_value)
//                     leaves the member out when absent / false, though the text form
//                     writes it
//   ThreeState<T> fields need no flag: Keep leaves the member out, Clear writes null,
//   Set writes the value; reading gives Keep / Clear / Set the same way.
// The page's command arguments read a record under camelCase keys (see FieldDesc):
//   field<&GetAzureDevopsPull::pull_id>()                      page key "pullId"
//   field<&CreateNote::id>().on_page("noteId")                  page key "noteId"
//   field<&Prune::apply>().on_page(PageDefaultWhenMissing)      page flags of its own
//   field<&History::limit>().on_page_as<std::optional<std::uint32_t>>()
//                                                               a narrower type on the page
// A record without fields: MARNOX_RECORD(KeepaliveAck, "KeepaliveAck");
// Records that differ in their name alone: one class template over a RecordName (below).
// A record reader skips members it does not name, unless the type declares
// `using refuses_unknown_fields = void;`: then such a member fails with "unknown field
// `{k}`, expected {the keys}".
// The record name is its diagnostic name and its name in error texts ("struct {Name}",
// or "struct variant {Enum}::{Name}" when it is an alternative of a tagged enumeration).
//
// ---- A tagged enumeration ---------------------------------------------------------------
// The type is (or publicly derives from) a std::variant of described records, listed in
// the same order as the alternatives:
//   struct ClientKindApp { std::optional<std::string> platform, app_version; ... };
//   struct ClientKindCli { std::optional<std::string> platform; ... };
//   MARNOX_RECORD(ClientKindApp, "App", field<&ClientKindApp::platform>(), ...);
//   MARNOX_RECORD(ClientKindCli, "Cli", field<&ClientKindCli::platform>());
//   struct ClientKind : std::variant<ClientKindApp, ClientKindCli> { using variant::variant; };
//   MARNOX_TAGGED(ClientKind, "ClientKind", "kind",
//     alt<ClientKindApp>("app"),
//     alt<ClientKindCli>("cli"));
// A catch-all alternative (at most one, a record without fields) takes every tag that
// matches no other; it is written as the tag alone:  catch_all<Unknown>("unknown").
//
// ---- A unit enumeration ------------------------------------------------------------------
//   enum class ClientNoticeLevel { Info, NeedsAction };
//   MARNOX_UNIT_ENUM(ClientNoticeLevel, "ClientNoticeLevel",
//     unit<ClientNoticeLevel::Info>(),            // wire text "info", shown as Info
//     unit<ClientNoticeLevel::NeedsAction>());    // "needs_action": the name in snake_case
// A value whose wire text is not its name in snake_case names it:
//     unit<ModelSource::OpenRouter>("openrouter")
// A catch-all value reads every unknown name instead of failing:
//     catch_all_unit<Outcome::Other>()
// The one-key object form ({"info": null}) names "unit" as what its value should be, or the
// word given first:  MARNOX_UNIT_ENUM(E, "E", unit_expectation("unit variant"), unit<...>(), ...)
//
// ---- Where a codec is defined ----------------------------------------------------------------
// This header holds descriptions and entry points only; the generic code lives in
// codec_impl.hpp, and each type's codec is defined in one unit of its domain. For a type
// used from other units, write MARNOX_CODEC_EXTERN(T) in its header (after the
// description) and MARNOX_CODEC_INSTANTIATE(T) in exactly one .cpp that includes
// codec_impl.hpp, at global scope or inside marnox::protocol. A type reached through the
// entry points from a unit that does not include codec_impl.hpp, with no such definition,
// is an undefined symbol at link time.
//
// ---- Entry points --------------------------------------------------------------------------
//   to_json(v)                compact JSON text, declaration order, tag first
//   append_json(v, out)       the same, appended to `out`
//   to_json_pretty(v)         two-space indent, "key": value (profiles file)
//   to_json_value(v)          boost::json::value with members in ascending key order
//   from_json<T>(text)        one T from a JSON text (nested-value rules; positions on
//                             syntax errors)
//   from_json_value<T>(jv)    one T from a boost::json::value (command arguments), same
//                             rules and error texts as from_json
//   decode_envelope<T>(text)  a top-level tagged message (tag anywhere, catch-all, array
//                             form, positions) — decode_server_message is this in one line
//   debug_text(v)             one-line diagnostic text
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Decode errors

struct TextPosition {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in bytes
  bool operator==(const TextPosition&) const = default;
};

struct DecodeError {
  std::string text;
  std::optional<TextPosition> position;  // only for errors found while reading the text

  // text, plus " at line L column C" when there is a position
  std::string what() const;
  bool operator==(const DecodeError&) const = default;
};

// A free-form JSON value inside a record. Written with object members in ascending key
// order; a repeated key inside it keeps the last value.
using JsonValue = boost::json::value;

// ---------------------------------------------------------------------------------------
// Description vocabulary

// A description is found by argument-dependent lookup on its type's tag. The tag lives in a
// namespace of its own, which holds no description but the shared shape's (below): a lookup
// then weighs the descriptions of the described type's own namespace only, so a record's
// description never competes with another namespace's of the same shape.
namespace description_tag {
template <class T>
struct type_tag {
  using type = T;
};
}  // namespace description_tag
using description_tag::type_tag;

enum FieldFlag : unsigned {
  OmitWhenAbsent = 1u << 0,
  OmitWhenEmpty = 1u << 1,
  DefaultWhenMissing = 1u << 2,
  ArrayDefault = 1u << 3,
  NoArrayDefault = 1u << 4,
  Masked = 1u << 5,
  ValueOmitWhenAbsent = 1u << 6,
  ValueOmitWhenFalse = 1u << 7,
  // Read from a command's arguments only (see FieldDesc::on_page); the wire ignores them:
  PageEmptyIsNone = 1u << 8,         // std::optional: an empty text or list is none
  PageIdText = 1u << 9,              // Uuid field: given as text, converted once every argument is read
  PageDefaultWhenMissing = 1u << 10, // missing or null keeps the default, on the page alone
  PageNotRead = 1u << 11,            // the page has no say: the field keeps its default
  PageBlankIsNone = 1u << 12,        // std::optional text: white space alone is none
  PageReadFirst = 1u << 13,          // read before the fields without it: the page's order of refusals
  PageConvertFirst = 1u << 14,       // PageIdText: converted before the ids without it
};
inline constexpr unsigned kPageFlags = PageEmptyIsNone | PageIdText | PageDefaultWhenMissing | PageNotRead |
                                       PageBlankIsNone | PageReadFirst | PageConvertFirst;

namespace detail {
// The name of a member or an enumerator, read from the signature the compiler gives a
// function over it: "... [with auto P = &ns::Record::member]" (g++) or "... [P =
// ns::Enum::Value]" (clang). The name is what follows the last "::"; a value that names no
// enumerator prints as a cast, "(ns::Enum)7", and stops the build.
template <auto P>
constexpr auto signature_of() {
  return __PRETTY_FUNCTION__;
}

// True when `s` is written in a JSON string as it is: no quotation mark, backslash or
// control character. The writer copies the keys, tags and unit texts of the tables without
// escaping them; their descriptions are checked with this as they are compiled.
constexpr bool plain_json_text(std::string_view s) {
  for (const char c : s)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}
constexpr void require_plain(std::string_view s) {
  if (!plain_json_text(s)) throw "a key, tag or unit text of a table must need no escaping in JSON";
}

constexpr std::string_view name_in_signature(std::string_view sig) {
  if (sig.empty() || sig.back() != ']') throw "the compiler writes signatures in a form this cannot read";
  sig.remove_suffix(1);
  const std::size_t at = sig.rfind("::");
  if (at == std::string_view::npos) throw "not a member or an enumerator of a type";
  const std::string_view name = sig.substr(at + 2);
  if (name.empty()) throw "no name after the last ::";
  for (const char c : name)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      throw "not a named member or enumerator";
  return name;
}

enum class Spelling {
  AsDeclared,
  CamelCase,  // node_id -> nodeId: each letter after an underscore upper-case, the underscores dropped
  SnakeCase,  // NotOwner -> not_owner: an underscore before each upper-case letter but the first, all lower-case
};

constexpr std::size_t spell(std::string_view name, Spelling s, char* out) {
  std::size_t n = 0;
  bool upper = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (s == Spelling::CamelCase) {
      if (c == '_') {
        upper = true;
        continue;
      }
      const char w = upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
      if (out) out[n] = w;
      ++n;
    } else if (s == Spelling::SnakeCase && c >= 'A' && c <= 'Z') {
      if (i > 0) {
        if (out) out[n] = '_';
        ++n;
      }
      if (out) out[n] = static_cast<char>(c - 'A' + 'a');
      ++n;
    } else {
      if (out) out[n] = c;
      ++n;
    }
  }
  return n;
}

// The name of member or enumerator P in spelling S, kept once for the whole program.
template <auto P, Spelling S>
struct SpelledName {
  static constexpr std::size_t size = spell(name_in_signature(signature_of<P>()), S, nullptr);
  static constexpr std::array<char, size + 1> text = [] {
    std::array<char, size + 1> a{};
    spell(name_in_signature(signature_of<P>()), S, a.data());
    return a;
  }();
  static constexpr std::string_view value{text.data(), size};
};

template <class P>
struct member_pointer_parts;
template <class C, class M>
struct member_pointer_parts<M C::*> {
  using owner = C;
  using member = M;
};
}  // namespace detail

template <class C, class M>
struct PageKeyedField;
template <class C, class M, class P, auto Convert>
struct PageTypedField;

// The same record read from a page's command arguments has a key style of its own: each
// key is the camelCase of `key` ("account_id" -> "accountId") unless on_page names another,
// and the page flags above apply there alone. A record thus declares once both the
// message the node reads and the arguments the page gives. Only a field with a page key
// of its own stores one, so the descriptions of every other record stay as small as before.
template <class C, class M>
struct FieldDesc {
  using owner_type = C;
  using member_type = M;
  std::string_view key;
  M C::*member;
  unsigned flags;
  std::string_view alias = {};  // a second key the reader accepts for the field
  // The member's name in camelCase when the key is the member's name (the key a record
  // under camel_case_keys gives it); empty when the row names its key.
  std::string_view camel = {};

  constexpr FieldDesc on_page(unsigned page) const {
    if (page & ~kPageFlags) throw "on_page takes the page flags alone";
    FieldDesc f = *this;
    f.flags |= page;
    return f;
  }
  constexpr PageKeyedField<C, M> on_page(std::string_view page_key, unsigned page = 0) const;
  // The page gives the field as a P: read as a P, with P's texts, and then held as an M,
  // either as it is (a u32 where the node reads a u64) or through Convert, a function
  // `Expected<M> (const P&)` whose failure text is the command's once every argument is
  // read (a name the command reads by rules of its own).
  template <class P, auto Convert = nullptr>
  constexpr PageTypedField<C, M, P, Convert> on_page_as(unsigned page = 0) const;
  // The reader also finds the field under `other`; it is written under its key alone.
  constexpr FieldDesc also_read_as(std::string_view other) const {
    FieldDesc f = *this;
    f.alias = other;
    return f;
  }
};

template <class C, class M>
struct PageKeyedField : FieldDesc<C, M> {
  std::string_view page_key;
};

template <class C, class M>
constexpr PageKeyedField<C, M> FieldDesc<C, M>::on_page(std::string_view page_key, unsigned page) const {
  return {on_page(page), page_key};
}

template <class C, class M, class P, auto Convert>
struct PageTypedField : FieldDesc<C, M> {
  using page_type = P;
  static constexpr auto convert = Convert;
};

template <class C, class M>
template <class P, auto Convert>
constexpr PageTypedField<C, M, P, Convert> FieldDesc<C, M>::on_page_as(unsigned page) const {
  if constexpr (std::is_null_pointer_v<decltype(Convert)>)
    static_assert(std::is_constructible_v<M, P>, "the page's type is held as the wire's");
  else
    static_assert(std::is_same_v<decltype(Convert(std::declval<const P&>())), Expected<M>>,
                  "the page's type is converted to the wire's, or fails with a text");
  return {on_page(page)};
}

// The type of the row of member P: its owner and member type, named so a description's
// rows can be declared before the codec that reads them is defined.
template <auto P>
using FieldOf = FieldDesc<typename detail::member_pointer_parts<decltype(P)>::owner,
                          typename detail::member_pointer_parts<decltype(P)>::member>;

// A field under the name of its member: field<&Record::node_id>() is the member under the
// key "node_id" (or "nodeId" in a record under camel_case_keys).
template <auto P>
constexpr FieldOf<P> field(unsigned flags = 0) {
  using Parts = detail::member_pointer_parts<decltype(P)>;
  return FieldDesc<typename Parts::owner, typename Parts::member>{
      detail::SpelledName<P, detail::Spelling::AsDeclared>::value, P, flags, {},
      detail::SpelledName<P, detail::Spelling::CamelCase>::value};
}
// A field whose key is not its member's name: field<&GithubRepo::private_>("private").
template <auto P>
constexpr FieldOf<P> field(std::string_view key, unsigned flags = 0) {
  using Parts = detail::member_pointer_parts<decltype(P)>;
  return FieldDesc<typename Parts::owner, typename Parts::member>{key, P, flags};
}

// A record rule: the fields that take their member's name take it in camelCase
// (field<&T::node_id>() is "nodeId"); a field that names its key keeps it as written.
struct CamelCaseKeys {};
inline constexpr CamelCaseKeys camel_case_keys{};

// A record's rows, each at its index: one class with a base FieldSlot<I, F> for row I.
// field_at<I> reaches row I, apply_fields calls a function with every row in order. Why
// this is no std::tuple: the README, "Build cost".
namespace detail {
template <std::size_t I, class F>
struct FieldSlot {
  F field;
};
template <class Indexes, class... F>
struct FieldSlots;
template <std::size_t... I, class... F>
struct FieldSlots<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
  // The rows' types as a list, for expansions over them (a type named, never built).
  using types = std::tuple<F...>;
};
}  // namespace detail

template <class... F>
using FieldList = detail::FieldSlots<std::index_sequence_for<F...>, F...>;

// Row I of a record's rows: field_at<I>(desc.fields).
template <std::size_t I, class F>
constexpr const F& field_at(const detail::FieldSlot<I, F>& slot) {
  return slot.field;
}
// fn(row 0, row 1, ...).
template <class Fn, std::size_t... I, class... F>
constexpr decltype(auto) apply_fields(Fn&& fn, const detail::FieldSlots<std::index_sequence<I...>, F...>& fields) {
  return fn(static_cast<const detail::FieldSlot<I, F>&>(fields).field...);
}

template <class T, class... F>
struct RecordDesc {
  static constexpr std::size_t size = sizeof...(F);
  std::string_view name;
  FieldList<F...> fields;
};

template <class T, class... F>
constexpr RecordDesc<T, F...> record(std::string_view name, F... f) {
  (detail::require_plain(f.key), ...);
  return {name, FieldList<F...>{{f}...}};
}
template <class F>
constexpr F camel_keyed(F f) {
  if (!f.camel.empty()) f.key = f.camel;
  return f;
}
template <class T, class... F>
constexpr RecordDesc<T, F...> record(std::string_view name, CamelCaseKeys, F... f) {
  (detail::require_plain(camel_keyed(f).key), ...);
  return {name, FieldList<F...>{{camel_keyed(f)}...}};
}

template <class A>
struct AltDesc {
  using type = A;
  std::string_view tag;
  bool is_catch_all;
};

template <class A>
constexpr AltDesc<A> alt(std::string_view tag) {
  return {tag, false};
}
template <class A>
constexpr AltDesc<A> catch_all(std::string_view tag) {
  return {tag, true};
}

// The alternatives of a tagged enumeration are kept as plain entries, a tag each; their
// types come from the variant itself, in the same order, so the two cannot disagree.
struct AltEntry {
  std::string_view tag;
  bool is_catch_all;
};

template <class T, std::size_t K>
struct TaggedDesc {
  static constexpr std::size_t size = K;
  std::string_view name;
  std::string_view tag_key;
  std::array<AltEntry, K> alts;
};

namespace detail {
template <class... V>
std::variant<V...> variant_of(const std::variant<V...>&);

// A type's description, one object for the codec and the command arguments alike.
template <class T>
inline constexpr auto desc_of = marnox_describe(type_tag<T>{});

}  // namespace detail

template <class T, class... A>
constexpr TaggedDesc<T, sizeof...(A)> tagged(std::string_view name, std::string_view tag_key, A... a) {
  static_assert(std::is_same_v<decltype(detail::variant_of(std::declval<const T&>())), std::variant<typename A::type...>>,
                "a tagged enumeration lists the alternatives of its variant, in the variant's order");
  detail::require_plain(tag_key);
  (detail::require_plain(a.tag), ...);
  return {name, tag_key, {AltEntry{a.tag, a.is_catch_all}...}};
}

template <class E>
struct UnitValue {
  E value;
  std::string_view wire;
  std::string_view name;
  bool catch_all = false;
};

// A value under its enumerator's name: unit<Level::NotOwner>() is written "not_owner" (the
// name in snake_case) and shown as NotOwner; unit<Source::OpenRouter>("openrouter") names
// a wire text of its own.
template <auto V>
constexpr UnitValue<decltype(V)> unit() {
  return {V, detail::SpelledName<V, detail::Spelling::SnakeCase>::value,
          detail::SpelledName<V, detail::Spelling::AsDeclared>::value};
}
template <auto V>
constexpr UnitValue<decltype(V)> unit(std::string_view wire) {
  return {V, wire, detail::SpelledName<V, detail::Spelling::AsDeclared>::value};
}
// A value that also takes every name matching no other (at most one per enumeration); it
// is written under its own wire text, so the name that was read is not kept.
template <auto V>
constexpr UnitValue<decltype(V)> catch_all_unit() {
  return {V, detail::SpelledName<V, detail::Spelling::SnakeCase>::value,
          detail::SpelledName<V, detail::Spelling::AsDeclared>::value, true};
}
template <auto V>
constexpr UnitValue<decltype(V)> catch_all_unit(std::string_view wire) {
  return {V, wire, detail::SpelledName<V, detail::Spelling::AsDeclared>::value, true};
}

// What the one-key object form expects under its key when it holds anything but null (or
// `{}` where that is taken): "unit", unless an enumeration's own rules name another word,
// given as the first entry after its name:  unit_expectation("unit variant").
struct UnitExpectation {
  std::string_view text;
};
constexpr UnitExpectation unit_expectation(std::string_view text) { return {text}; }

template <class E, std::size_t N>
struct UnitEnumDesc {
  static constexpr std::size_t size = N;
  std::string_view name;
  std::array<UnitValue<E>, N> values;
  std::string_view expectation = "unit";
};

template <class E, class... U>
constexpr UnitEnumDesc<E, sizeof...(U)> unit_enum(std::string_view name, U... u) {
  (detail::require_plain(u.wire), ...);
  return {name, std::array<UnitValue<E>, sizeof...(U)>{u...}};
}
template <class E, class... U>
constexpr UnitEnumDesc<E, sizeof...(U)> unit_enum(std::string_view name, UnitExpectation expects, U... u) {
  (detail::require_plain(u.wire), ...);
  return {name, std::array<UnitValue<E>, sizeof...(U)>{u...}, expects.text};
}

// A record's name as a template argument, for records of one shape that differ in their
// name alone: a class template over the name declares them once, and one description,
// written as a function template, serves every name (see TeamAgentProgram):
//   template <RecordName Name>
//   constexpr auto marnox_describe(type_tag<Agent<Name>>) {
//     return record<Agent<Name>>(Name.view(), field<&Agent<Name>::model>());
//   }
//   using AgentClaude = Agent<"Claude">;
template <std::size_t N>
struct RecordName {
  char text[N]{};
  constexpr RecordName(const char (&name)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// A message keeps a struct of its own (the catalogues forward-declare every message by
// name), so a message of a shared shape derives from the template, and its description is
// the template's under its own type. The template names itself `shared_record`:
//   template <RecordName Name>
//   struct ChatRequest { Uuid chat_id{}; using shared_record = ChatRequest; ... };
//   struct OpenChat : ChatRequest<"OpenChat"> {};
template <class T, class B, class... F>
constexpr RecordDesc<T, F...> record_as(const RecordDesc<B, F...>& shared) {
  static_assert(std::is_base_of_v<B, T>);
  return {shared.name, shared.fields};
}
namespace description_tag {
template <class T>
  requires(!std::is_same_v<T, typename T::shared_record>)
constexpr auto marnox_describe(type_tag<T>) {
  return ::marnox::protocol::record_as<T>(marnox_describe(type_tag<typename T::shared_record>{}));
}
}  // namespace description_tag

// A description's body names its type through the function's own template parameter, so
// its rows are built where the description is first asked for, not where its header
// declares it.
namespace detail {
template <class T, int>
struct described {
  using type = T;
};
}  // namespace detail

#define MARNOX_RECORD(Type, Name, ...)                                                           \
  template <int N_ = 0>                                                                         \
  [[maybe_unused]] constexpr auto marnox_describe(::marnox::protocol::type_tag<Type>) {         \
    using namespace ::marnox::protocol;                                                          \
    return ::marnox::protocol::record<typename ::marnox::protocol::detail::described<Type, N_>::type>( \
        Name __VA_OPT__(, ) __VA_ARGS__);                                                        \
  }

#define MARNOX_TAGGED(Type, Name, TagKey, ...)                                                   \
  template <int N_ = 0>                                                                         \
  [[maybe_unused]] constexpr auto marnox_describe(::marnox::protocol::type_tag<Type>) {         \
    using namespace ::marnox::protocol;                                                          \
    return ::marnox::protocol::tagged<typename ::marnox::protocol::detail::described<Type, N_>::type>( \
        Name, TagKey, __VA_ARGS__);                                                              \
  }

#define MARNOX_UNIT_ENUM(Type, Name, ...)                                                        \
  template <int N_ = 0>                                                                         \
  [[maybe_unused]] constexpr auto marnox_describe(::marnox::protocol::type_tag<Type>) {         \
    using namespace ::marnox::protocol;                                                          \
    return ::marnox::protocol::unit_enum<typename ::marnox::protocol::detail::described<Type, N_>::type>( \
        Name, __VA_ARGS__);                                                                      \
  }

// ---------------------------------------------------------------------------------------
// The generic codec. Codec<T> is defined for every described type and for the field types
// listed at the top; its members are defined in codec_impl.hpp.

class Value;        // buffered JSON tree (json_tree.hpp)
class JsonWriter;   // text writer (json_writer.hpp)

using MemberList = std::vector<std::pair<std::string_view, boost::json::value>>;

template <class T>
struct Codec {
  static void write(const T& v, JsonWriter& w);
  // Records: the members alone, without braces (tagged enumerations put their tag first).
  static void write_members(const T& v, JsonWriter& w);
  static boost::json::value to_value(const T& v);
  static void collect_members(const T& v, MemberList& out);
  // Reads `v` into `out`; on failure returns false and sets `err` (no position).
  static bool read(const Value& v, T& out, std::string& err);
  // Records read as an alternative of the tagged enumeration `enum_name`: the expectation
  // texts become "struct variant {enum_name}::{Name}".
  static bool read_variant(const Value& v, T& out, std::string& err, std::string_view enum_name);
  static void debug(const T& v, std::string& out);
  static std::string expecting();  // "a string", "u16", "struct Name", ...
};

// The member types that nearly every domain's records hold: their codecs, and the
// per-member functions of the field tables (codec_impl.hpp), are defined in codec.cpp,
// and every domain unit uses those.
#define MARNOX_COMMON_MEMBER_TYPES(X)     \
  X(std::string)                          \
  X(bool)                                 \
  X(std::uint8_t)                         \
  X(std::uint16_t)                        \
  X(std::uint32_t)                        \
  X(std::uint64_t)                        \
  X(std::int32_t)                         \
  X(std::int64_t)                         \
  X(double)                               \
  X(Uuid)                                 \
  X(UtcTime)                              \
  X(Base64Bytes)                          \
  X(JsonValue)                            \
  X(std::optional<std::string>)           \
  X(std::optional<Uuid>)                  \
  X(std::optional<std::uint64_t>)         \
  X(std::optional<bool>)                  \
  X(std::optional<std::uint32_t>)         \
  X(std::optional<std::int64_t>)          \
  X(std::optional<UtcTime>)               \
  X(std::optional<std::vector<std::string>>) \
  X(std::vector<Uuid>)                    \
  X(std::vector<std::string>)             \
  X(std::vector<std::uint8_t>)
#define MARNOX_COMMON_CODEC_EXTERN(M) extern template struct Codec<M>;
MARNOX_COMMON_MEMBER_TYPES(MARNOX_COMMON_CODEC_EXTERN)
#undef MARNOX_COMMON_CODEC_EXTERN

// Entry points, implemented in codec.cpp on top of the type-erased hooks below.
namespace detail {
template <class T>
struct Hooks {
  static void write(const void* v, JsonWriter& w) { Codec<T>::write(*static_cast<const T*>(v), w); }
  static bool read(const Value& jv, void* out, std::string& err) {
    return Codec<T>::read(jv, *static_cast<T*>(out), err);
  }
};
#define MARNOX_HOOKS_EXTERN(M) extern template struct Hooks<M>;
MARNOX_COMMON_MEMBER_TYPES(MARNOX_HOOKS_EXTERN)
#undef MARNOX_HOOKS_EXTERN
using WriteFn = void (*)(const void*, JsonWriter&);
using ReadFn = bool (*)(const Value&, void*, std::string&);
std::string write_text(const void* v, WriteFn fn, bool pretty);
void append_text(const void* v, WriteFn fn, std::string& out);
// Parse `text` into a tree and run `fn`; syntax errors carry positions.
std::optional<DecodeError> read_text(std::string_view text, void* out, ReadFn fn);
std::optional<DecodeError> read_json_value(const boost::json::value& jv, void* out, ReadFn fn);
}  // namespace detail

template <class T>
std::string to_json(const T& v) {
  return detail::write_text(&v, &detail::Hooks<T>::write, false);
}
template <class T>
void append_json(const T& v, std::string& out) {
  detail::append_text(&v, &detail::Hooks<T>::write, out);
}
template <class T>
std::string to_json_pretty(const T& v) {
  return detail::write_text(&v, &detail::Hooks<T>::write, true);
}

template <class T>
Expected<T, DecodeError> from_json(std::string_view text) {
  T out{};
  if (auto e = detail::read_text(text, &out, &detail::Hooks<T>::read)) return unexpected(std::move(*e));
  return out;
}
template <class T>
Expected<T, DecodeError> from_json_value(const boost::json::value& jv) {
  T out{};
  if (auto e = detail::read_json_value(jv, &out, &detail::Hooks<T>::read))
    return unexpected(std::move(*e));
  return out;
}

template <class T>
std::string debug_text(const T& v) {
  std::string out;
  Codec<T>::debug(v, out);
  return out;
}

// Top-level tagged message; implemented in codec_impl.hpp (defined for T by
// MARNOX_ENVELOPE_INSTANTIATE(T) in the .cpp that owns the decoder).
template <class T>
Expected<T, DecodeError> decode_envelope(std::string_view text);

template <class T>
boost::json::value to_json_value(const T& v) {
  return Codec<T>::to_value(v);
}

#define MARNOX_CODEC_EXTERN(Type) extern template struct ::marnox::protocol::Codec<Type>;
#define MARNOX_CODEC_INSTANTIATE(Type) template struct ::marnox::protocol::Codec<Type>;
#define MARNOX_ENVELOPE_INSTANTIATE(Type)                      \
  template auto ::marnox::protocol::decode_envelope<Type>(      \
      std::string_view) -> ::marnox::Expected<Type, ::marnox::protocol::DecodeError>;

}  // namespace marnox::protocol
