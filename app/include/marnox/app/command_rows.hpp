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
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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
  ArgSource(std::string command, std::string_view args_text, bool bytes_payload, Repeats repeats);
  ArgSource(ArgSource&&) noexcept;
  ~ArgSource();

  const std::string& command() const { return command_; }
  bool bytes_payload() const { return bytes_; }
  // The value of the last top-level member `key`, or null when there is none.
  const protocol::Value* find(std::string_view key) const;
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

// How the loop reads a value of type M (a member's, or what a field is staged as): its
// reader and, for an optional, how it is engaged and emptied. One per type, not per field.
struct ArgValue {
  protocol::detail::ReadFn read;  // the codec's reader of M, or of the optional's value
  void* (*engage)(void*);         // optional M: engages it, giving its value; none otherwise
  void (*reset)(void*);
  bool (*empty)(const void*);  // the optional's value has empty(): PageEmptyIsNone
  bool text;                   // the optional's value is a text: PageBlankIsNone
};
template <class M>
constexpr ArgValue arg_value() {
  if constexpr (is_optional_arg<M>::value) {
    using V = typename M::value_type;
    bool (*empty)(const void*) = nullptr;
    if constexpr (requires(const V& v) { v.empty(); })
      empty = [](const void* v) { return static_cast<const V*>(v)->empty(); };
    return {&protocol::detail::Hooks<V>::read, [](void* m) -> void* { return &static_cast<M*>(m)->emplace(); },
            [](void* m) { static_cast<M*>(m)->reset(); }, empty, std::is_same_v<V, std::string>};
  } else {
    return {&protocol::detail::Hooks<M>::read, nullptr, nullptr, nullptr, false};
  }
}
template <class M>
inline constexpr ArgValue kArgValue = arg_value<M>();

// The failure of an id given as text: from the field's key and the UUID reader's text.
using IdFault = std::string (*)(std::string_view key, const std::string& uuid_error);

// What a row notes once every argument is read and before its ids are converted: a log
// line of the arguments as the page gave them, also when an id then fails.
using ArgsNote = void (*)(const ArgSource&);

// Holds a staged value in its member once every argument is read: an id's text converted,
// a page type held as the field's type or converted by the field's own function.
using ArgHoldFn = std::optional<std::string> (*)(void* staged, void* member, std::string_view key, IdFault fault);

// Where a field waits before it is held in the record: made before the first argument is
// read, dropped once the record is read, whatever happened.
struct ArgStage {
  std::size_t size;
  std::size_t align;
  void (*make)(void*);
  void (*drop)(void*);
};
template <class S>
constexpr ArgStage arg_stage() {
  static_assert(alignof(S) <= alignof(std::max_align_t), "a staged value fits the reading's buffer");
  return {sizeof(S), alignof(S), [](void* p) { ::new (p) S{}; }, [](void* p) { static_cast<S*>(p)->~S(); }};
}
template <class S>
inline constexpr ArgStage kArgStage = arg_stage<S>();

// An id the page gives as text: read as text, and converted once every argument is read.
// Out of line (command_args.cpp): their bodies would instantiate the id reader's results
// and the lists' members in every unit that includes this header, most of which never reads
// an id.
std::optional<std::string> hold_id(void* text, void* member, std::string_view key, IdFault fault);
std::optional<std::string> hold_optional_id(void* text, void* member, std::string_view key, IdFault fault);
// In order: the first bad one fails the whole list.
std::optional<std::string> hold_ids(void* texts, void* member, std::string_view key, IdFault fault);

template <class M>
struct id_text {
  static constexpr const ArgValue* value = nullptr;
  static constexpr const ArgStage* stage = nullptr;
  static constexpr ArgHoldFn hold = nullptr;
};
template <class S, ArgHoldFn Hold>
struct id_text_as {
  static constexpr const ArgValue* value = &kArgValue<S>;
  static constexpr const ArgStage* stage = &kArgStage<S>;
  static constexpr ArgHoldFn hold = Hold;
};
template <>
struct id_text<protocol::Uuid> : id_text_as<std::string, &hold_id> {};
template <>
struct id_text<std::optional<protocol::Uuid>> : id_text_as<std::optional<std::string>, &hold_optional_id> {};
template <>
struct id_text<std::vector<protocol::Uuid>> : id_text_as<std::vector<std::string>, &hold_ids> {};

// A page type held as the field's type as it is (on_page_as<P>()).
template <class M, class P>
std::optional<std::string> hold_as(void* staged, void* member, std::string_view, IdFault) {
  *static_cast<M*>(member) = M(std::move(*static_cast<P*>(staged)));
  return std::nullopt;
}
// A page type converted by the field's function (on_page_as<P, &f>()): its failure is the
// whole text.
template <class M, class P, auto Convert>
std::optional<std::string> hold_converted(void* staged, void* member, std::string_view, IdFault) {
  auto held = Convert(*static_cast<P*>(staged));
  if (!held) return std::move(held.error());
  *static_cast<M*>(member) = std::move(*held);
  return std::nullopt;
}

// A field of an arguments record as data. Two passes of reading in field order (the fields
// read first, then the others), then two of holding (the ones held first, then the others).
struct ArgField {
  std::string_view key;
  std::string_view page_key;
  unsigned flags;
  const ArgValue* value;
  const ArgStage* stage;  // none: read in place
  ArgHoldFn hold;         // none: read in place
  bool hold_first;
};

template <class F>
constexpr ArgField arg_field(const F& f) {
  using M = typename F::member_type;
  ArgField row{f.key, {}, f.flags, &kArgValue<M>, nullptr, nullptr, false};
  if constexpr (requires { f.page_key; }) row.page_key = f.page_key;
  if (f.flags & protocol::PageIdText) {
    if (id_text<M>::value == nullptr) throw "an id given as text is a Uuid, an optional Uuid or a list of them";
    row.value = id_text<M>::value;
    row.stage = id_text<M>::stage;
    row.hold = id_text<M>::hold;
    row.hold_first = (f.flags & protocol::PageConvertFirst) != 0;
  } else if constexpr (requires { typename F::page_type; }) {
    using P = typename F::page_type;
    row.value = &kArgValue<P>;
    row.stage = &kArgStage<P>;
    if constexpr (std::is_null_pointer_v<decltype(F::convert)>) {
      row.hold = &hold_as<M, P>;
      row.hold_first = true;
    } else {
      row.hold = &hold_converted<M, P, F::convert>;
      row.hold_first = (f.flags & protocol::PageConvertFirst) != 0;
    }
  }
  return row;
}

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

template <class A>
struct ArgOps {
  using Target = typename arg_target<A>::type;
  static constexpr auto& desc = protocol::detail::desc_of<A>;
  static constexpr std::size_t N = std::remove_cvref_t<decltype(desc)>::size;
  static constexpr std::array<ArgField, N> fields =
      protocol::apply_fields([](const auto&... f) { return std::array<ArgField, N>{arg_field(f)...}; }, desc.fields);
  static constexpr bool ids_as_text = [] {
    for (const ArgField& f : fields)
      if (f.flags & protocol::PageIdText) return true;
    return false;
  }();

  static const std::ptrdiff_t* offsets() { return protocol::detail::FieldOffsets<Target, A>::get(); }
};

// A's table as it is read with Fault: a record with ids given as text needs the failure
// they give.
template <class A, IdFault Fault>
struct ArgOpsWith : ArgOps<A> {
  static_assert(!ArgOps<A>::ids_as_text || Fault != nullptr, "a record with ids given as text is read with the failure they give");
};

// The loop (command_args.cpp): reads each field of the record at `out`, notes, and holds.
std::optional<std::string> read_arg_fields(const ArgField* fields, const std::ptrdiff_t* offsets, std::size_t n,
                                           const ArgSource& src, void* out, IdFault fault, ArgsNote note);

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
  using Ops = detail::ArgOpsWith<A, Fault>;
  return detail::read_arg_fields(Ops::fields.data(), Ops::offsets(), Ops::N, src,
                                 static_cast<typename Ops::Target*>(&out), Fault, Note);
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

// The thunk's answer is CommandResult, named through F: a row of a synchronous body then
// needs no definition of the coroutine type (task.hpp declares it), only the units that
// make rows of asynchronous bodies, which await and so include it.
template <auto F>
using ThunkAnswer = std::conditional_t<Body<decltype(F)>::async, CommandResult, CommandResult>;

template <auto F, IdFault Fault, ArgsNote Note>
Task<ThunkAnswer<F>> async_thunk(CallContext& ctx, const ArgSource& src) {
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
