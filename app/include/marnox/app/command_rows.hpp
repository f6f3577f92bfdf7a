#pragma once
// Typed command rows. A body declares what it takes and gives:
//
//   struct ConnectArgs { std::vector<std::string> addresses; std::string token; ... };
//   MARNOX_RECORD(ConnectArgs, "ConnectArgs", field<&ConnectArgs::addresses>(), ...);
//   Task<Expected<ConnectResult>> connect(CallContext&, const ConnectArgs&);
//   ...
//   command<&connect>("connect")
//
// The arguments record's fields are the command's parameters in the order they are read,
// each under its camelCase key (the page key of FieldDesc: a client message's snake_case
// field table serves as the arguments record too, see forward_row.hpp), read from the
// invocation's text by the codec:
//   T                   required: a missing key fails with "command {c} missing required
//                       key {k}"; null goes to T's reader (which refuses it unless T
//                       takes null)
//   std::optional<T>    missing or null gives none
//   T, DefaultWhenMissing  missing or null keeps the record's default (an optional list);
//                       PageDefaultWhenMissing: the same on the page alone
//   Masked              the argument holds a secret: its error never shows the value
//   PageEmptyIsNone     std::optional: an empty text or list reads as none
//   PageBlankIsNone     std::optional text: white space alone reads as none
//   PageIdText          Uuid, std::optional<Uuid>, std::vector<Uuid>: the page gives the id
//                       as text, read as text in field order; the ids are converted after
//                       every argument is read, a bad one failing with the row's own text
//   PageNotRead         not read at all: the field keeps the record's default
//   PageReadFirst       read before the fields without it (the page's order of refusals
//                       where it is not the wire's field order)
//   PageConvertFirst    converted (PageIdText, on_page_as with a converter) before the
//                       fields without it
//   on_page_as<P>()     read as P (a narrower number), then held as the field's type
//   on_page_as<P, &f>() read as P, converted by f with the ids, in field order; f's
//                       failure is the whole text
// Every failure is "invalid args `{k}` for command `{c}`: {reason}", the first one in
// reading order; a raw byte payload fails the first field read. Bodies that take nothing
// leave the record out: Expected<R> f(CallContext&). Synchronous bodies return Expected<R>,
// the others Task<Expected<R>>. R is written by the codec; Unit answers null.
//
// A body that does more than forward may take its message itself as the arguments record,
// with the failure of its ids and a note as a forwarding row has them (forward_row.hpp):
//   command<&kill_session, &session_fault, &note_session>("kill_session")
//
// A message whose page rules need this client's own code (a converter over this client's
// limits, a page key the wire does not have) is read through a page record: it derives
// from the message and adds no member, its field table names the message's members with
// those rules, and what goes to the node is the message itself (see PageRecord).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "marnox/app/dispatcher.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/input_echo.hpp"
#include "marnox/protocol/json_tree.hpp"

namespace marnox::app {

// The message M as the page gives it, where its rules there need this client's code:
//   struct NoteUpload : PageRecord<client::UploadNote> {};
//   MARNOX_RECORD(NoteUpload, "UploadNote", field<&NoteUpload::path>(),
//                 field<&NoteUpload::data>("data_base64").on_page_as<std::string, &base64_payload>(), ...);
//   forward<NoteUpload>("upload_note")
// A field that names its key ("data_base64") is read under that key's camelCase
// ("dataBase64"); the record is never written, so the wire keeps the message's own keys.
template <class M>
struct PageRecord : M {
  using page_message_type = M;
};

// The bytes of a payload the page gives as Base64 (on_page_as<std::string,
// &base64_payload>()): "invalid base64 payload: {the decoder's text}".
Expected<protocol::Base64Bytes> base64_payload(const std::string& text);

// What goes to the node of a record read from the page: the message itself, or the
// message of a page record.
template <class A>
auto page_message(A&& a) {
  using R = std::remove_cvref_t<A>;
  if constexpr (requires { typename R::page_message_type; })
    return typename R::page_message_type(std::forward<A>(a));
  else
    return R(std::forward<A>(a));
}

// The arguments of one invocation: the text parsed once into a tree that keeps member
// order and repeated members (or, for Repeats::LastWins rows, with repeats merged).
class ArgSource {
 public:
  // Keeps `args_text` (the page's text, handed over without a copy) and parses it.
  ArgSource(std::string command, std::string&& args_text, bool bytes_payload, Repeats repeats);
  ArgSource(ArgSource&&) noexcept;
  ~ArgSource();

  const std::string& command() const { return command_; }
  bool bytes_payload() const { return bytes_; }
  // The value of the last top-level member `key`, or null when there is none.
  const protocol::Value* find(std::string_view key) const;
  // Whether that member's value writes a lone surrogate, in a string or a key anywhere in
  // it: then it is no text, and find() gives a stand-in that is never read.
  bool holds_no_text(std::string_view key) const;
  // The member `key` as the page gave it, for a log line: a text as it is, a whole number
  // in decimal, a list of texts as its JSON; `absent` for a missing or null member.
  std::string text(std::string_view key, std::string_view absent = {}) const;

  // "invalid args `{key}` for command `{cmd}`: {reason}"
  std::string invalid(std::string_view key, std::string_view reason) const;
  std::string missing_reason(std::string_view key) const;
  std::string bytes_reason(std::string_view key) const;

 private:
  struct Tree;
  std::string command_;
  bool bytes_;
  std::unique_ptr<Tree> tree_;
};

namespace detail {

template <class T>
struct is_optional_arg : std::false_type {};
template <class T>
struct is_optional_arg<std::optional<T>> : std::true_type {};

// The key a field has in the page's arguments: `page_key`, or else the camelCase of `key`.
std::string page_key_of(std::string_view key, std::string_view page_key);

// The failure of an id given as text: from the field's key and the UUID reader's text.
using IdFault = std::string (*)(std::string_view key, const std::string& uuid_error);

// What a row notes once every argument is read and before its ids are converted: a log
// line of the arguments as the page gave them, also when an id then fails.
using ArgsNote = void (*)(const ArgSource&);

// The value a field with `flags` reads from argument `key`, or none: `err` then holds the
// failure (a raw byte payload, a required argument missing) or stays empty when there is
// nothing to read (an optional missing or null, a default kept).
const protocol::Value* arg_value(const ArgSource& src, const std::string& key, unsigned flags, bool optional,
                                 std::optional<std::string>& err);
// Nothing but white space (PageBlankIsNone).
bool is_blank(std::string_view text);

// While one value of the page is read: the rules of command arguments, and for a secret
// (Masked) an error that names its key and the type it wants, never what was given.
class ArgValueReading {
 public:
  explicit ArgValueReading(unsigned flags) {
    if (flags & protocol::Masked) hidden_.emplace();
  }

 private:
  std::optional<protocol::HiddenInputValues> hidden_;
  protocol::ArgumentReadingScope arguments_;
};

// Reads argument `key` into `m` by the reader of M (of its value, for an optional), with
// the field's page flags.
template <class M>
std::optional<std::string> read_arg(const ArgSource& src, const std::string& key, unsigned flags, M& m) {
  std::optional<std::string> err;
  const protocol::Value* v = arg_value(src, key, flags, is_optional_arg<M>::value, err);
  if (!v) {
    if constexpr (is_optional_arg<M>::value)
      if (!err) m.reset();
    return err;
  }
  std::string reason;
  const ArgValueReading reading(flags);
  if constexpr (is_optional_arg<M>::value) {
    using V = typename M::value_type;
    if (!protocol::Codec<V>::read(*v, m.emplace(), reason)) return src.invalid(key, reason);
    if constexpr (requires(const V& held) { held.empty(); })
      if ((flags & protocol::PageEmptyIsNone) && m->empty()) m.reset();
    if constexpr (std::is_same_v<V, std::string>)
      if (m && (flags & protocol::PageBlankIsNone) && is_blank(*m)) m.reset();
  } else if (!protocol::Codec<M>::read(*v, m, reason)) {
    return src.invalid(key, reason);
  }
  return std::nullopt;
}

// An id the page gives as text (PageIdText): read as text, and converted once every
// argument is read, the failure Fault's text.
template <class M>
struct IdText {
  static_assert(sizeof(M) == 0, "an id given as text is a Uuid, an optional Uuid or a list of them");
};
template <>
struct IdText<protocol::Uuid> {
  using type = std::string;
};
template <>
struct IdText<std::optional<protocol::Uuid>> {
  using type = std::optional<std::string>;
};
template <>
struct IdText<std::vector<protocol::Uuid>> {
  using type = std::vector<std::string>;
};
std::optional<std::string> hold_id(const std::string& text, std::string_view key, IdFault fault, protocol::Uuid& m);
std::optional<std::string> hold_id(const std::optional<std::string>& text, std::string_view key, IdFault fault,
                                   std::optional<protocol::Uuid>& m);
// In order: the first bad one fails the whole list.
std::optional<std::string> hold_id(const std::vector<std::string>& texts, std::string_view key, IdFault fault,
                                   std::vector<protocol::Uuid>& m);

// What the fields of an arguments record are read into: the record itself, or the message
// of a page record (which adds no member to it).
template <class A>
struct arg_target {
  using type = A;
};
template <class A>
  requires requires { typename A::page_message_type; }
struct arg_target<A> {
  using type = typename A::page_message_type;
};

// Field I of the arguments record A: read in place, or (an id given as text, a field the
// page gives as a type of its own) read into its stage and held in the member once every
// argument is read.
template <class A, std::size_t I>
class ArgStep {
  static constexpr const auto& field = protocol::field_at<I>(protocol::detail::desc_of<A>.fields);
  using Field = std::remove_cvref_t<decltype(field)>;
  using M = typename Field::member_type;
  using Target = typename arg_target<A>::type;
  static constexpr unsigned flags = field.flags;

 public:
  static constexpr bool id_text = (flags & protocol::PageIdText) != 0;

 private:
  static constexpr bool page_typed = requires { typename Field::page_type; };
  static constexpr auto stage_of() {
    if constexpr (id_text)
      return std::type_identity<typename IdText<M>::type>{};
    else if constexpr (page_typed)
      return std::type_identity<typename Field::page_type>{};
    else
      return std::type_identity<void>{};
  }
  using Staged = typename decltype(stage_of())::type;
  static constexpr bool in_place = std::is_void_v<Staged>;
  static constexpr bool held_as_given() {
    if constexpr (!id_text && page_typed)
      return std::is_null_pointer_v<decltype(Field::convert)>;
    else
      return false;
  }
  // A page type held as it is goes before the others; an id or a converted field when it
  // is converted first (PageConvertFirst).
  static constexpr bool hold_first = held_as_given() || (flags & protocol::PageConvertFirst) != 0;
  struct NoStage {};

 public:
  // In the pass of the fields read first (PageReadFirst) or of the others.
  std::optional<std::string> read(const ArgSource& src, Target& target, bool first) {
    if constexpr ((flags & protocol::PageNotRead) != 0) {
      return std::nullopt;
    } else {
      if (((flags & protocol::PageReadFirst) != 0) != first) return std::nullopt;
      std::string_view page_key;
      if constexpr (requires { field.page_key; }) page_key = field.page_key;
      const std::string key = page_key_of(field.key, page_key);
      if constexpr (in_place)
        return read_arg(src, key, flags, target.*field.member);
      else
        return read_arg(src, key, flags, staged_);
    }
  }

  // In the pass of the fields held first or of the others.
  std::optional<std::string> hold(Target& target, bool first, IdFault fault) {
    if constexpr (in_place) {
      return std::nullopt;
    } else {
      if (hold_first != first) return std::nullopt;
      M& member = target.*field.member;
      if constexpr (id_text) {
        return hold_id(staged_, field.key, fault, member);
      } else if constexpr (held_as_given()) {
        member = M(std::move(staged_));
        return std::nullopt;
      } else {
        // The converter's failure is the whole text.
        auto held = Field::convert(staged_);
        if (!held) return std::move(held.error());
        member = std::move(*held);
        return std::nullopt;
      }
    }
  }

 private:
  [[no_unique_address]] std::conditional_t<in_place, NoStage, Staged> staged_{};
};

// Every field of A in two passes of reading in field order (the fields read first, then the
// others), Note, then two of holding (the ones held first, then the others); the first
// failure ends it.
template <class A, IdFault Fault, ArgsNote Note, std::size_t... I>
std::optional<std::string> read_arg_steps(const ArgSource& src, typename arg_target<A>::type& target,
                                          std::index_sequence<I...>) {
  static_assert(Fault != nullptr || !(ArgStep<A, I>::id_text || ...),
                "a record with ids given as text is read with the failure they give");
  std::tuple<ArgStep<A, I>...> steps;
  std::optional<std::string> err;
  for (const bool first : {true, false})
    if (!err) (void)(... || (err = std::get<I>(steps).read(src, target, first)).has_value());
  if constexpr (Note != nullptr)
    if (!err) Note(src);
  for (const bool first : {true, false})
    if (!err) (void)(... || (err = std::get<I>(steps).hold(target, first, Fault)).has_value());
  return err;
}

// Reads A's fields into `target` (A itself, or the message of a page record A).
template <class A, IdFault Fault, ArgsNote Note>
std::optional<std::string> read_args_into(const ArgSource& src, typename arg_target<A>::type& target) {
  constexpr std::size_t n = std::remove_cvref_t<decltype(protocol::detail::desc_of<A>)>::size;
  return read_arg_steps<A, Fault, Note>(src, target, std::make_index_sequence<n>{});
}

}  // namespace detail

// The two wordings most domains give a bad id: "invalid {key}: {the UUID reader's text}",
// and the reader's text alone.
std::string named_id_fault(std::string_view key, const std::string& uuid_error);
std::string bare_id_fault(std::string_view, const std::string& uuid_error);

// Reads the arguments record `A` from `src`; the first failure's text, or none. The ids
// the page gives as text (PageIdText) are converted after every argument is read, the
// first bad one failing with Fault's text; Note, if any, runs between the two.
template <class A, detail::IdFault Fault = nullptr, detail::ArgsNote Note = nullptr>
std::optional<std::string> read_args(const ArgSource& src, A& out) {
  return detail::read_args_into<A, Fault, Note>(src, static_cast<typename detail::arg_target<A>::type&>(out));
}

// A body's value as the answer's JSON text.
template <class R>
CommandResult answer_text(Expected<R>& r) {
  if (!r) return unexpected(std::move(r.error()));
  if constexpr (std::is_same_v<R, Unit>)
    return std::string("null");
  else
    return protocol::to_json(*r);
}

namespace detail {

template <class F>
struct Body;
template <class R, class A>
struct Body<Task<Expected<R>> (*)(CallContext&, const A&)> {
  static constexpr bool async = true;
  using Args = A;
};
template <class R>
struct Body<Task<Expected<R>> (*)(CallContext&)> {
  static constexpr bool async = true;
  using Args = void;
};
template <class R, class A>
struct Body<Expected<R> (*)(CallContext&, const A&)> {
  static constexpr bool async = false;
  using Args = A;
};
template <class R>
struct Body<Expected<R> (*)(CallContext&)> {
  static constexpr bool async = false;
  using Args = void;
};

template <auto F, IdFault Fault, ArgsNote Note>
CommandResult sync_thunk(CallContext& ctx, const ArgSource& src) {
  using Args = typename Body<decltype(F)>::Args;
  if constexpr (std::is_void_v<Args>) {
    auto r = F(ctx);
    return answer_text(r);
  } else {
    Args a{};
    if (auto e = read_args<Args, Fault, Note>(src, a)) return unexpected(std::move(*e));
    auto r = F(ctx, a);
    return answer_text(r);
  }
}

template <auto F, IdFault Fault, ArgsNote Note>
Task<CommandResult> async_thunk(CallContext& ctx, const ArgSource& src) {
  using Args = typename Body<decltype(F)>::Args;
  if constexpr (std::is_void_v<Args>) {
    auto task = F(ctx);
    auto r = co_await std::move(task);
    co_return answer_text(r);
  } else {
    Args a{};
    if (auto e = read_args<Args, Fault, Note>(src, a)) co_return unexpected(std::move(*e));
    auto task = F(ctx, a);
    auto r = co_await std::move(task);
    co_return answer_text(r);
  }
}

}  // namespace detail

// The row of a command whose body is F; Fault and Note as read_args takes them.
template <auto F, detail::IdFault Fault = nullptr, detail::ArgsNote Note = nullptr>
CommandRow command(std::string_view name, Repeats repeats = Repeats::Refuse) {
  CommandRow row{name};
  if constexpr (detail::Body<decltype(F)>::async)
    row.async = &detail::async_thunk<F, Fault, Note>;
  else
    row.sync = &detail::sync_thunk<F, Fault, Note>;
  row.repeats = repeats;
  return row;
}

}  // namespace marnox::app
