#pragma once
// Typed command rows. A body declares what it takes and gives:
//
//   struct ConnectArgs { std::vector<std::string> addresses; std::string token; ... };
//   MARNOX_RECORD(ConnectArgs, "ConnectArgs", field("addresses", &ConnectArgs::addresses), ...);
//   Task<Expected<ConnectResult>> connect(CallContext&, const ConnectArgs&);
//   ...
//   command<&connect>("connect")
//
// The arguments record's fields are the command's parameters in the order they are read,
// each under its camelCase key, read from the invocation's text by the codec:
//   T                   required: a missing key fails with "command {c} missing required
//                       key {k}"; null goes to T's reader (which refuses it unless T
//                       takes null)
//   std::optional<T>    missing or null gives none
//   T, DefaultWhenMissing  missing or null keeps the record's default (an optional list)
//   Masked              the argument holds a secret: its error never shows the value
// Every failure is "invalid args `{k}` for command `{c}`: {reason}", the first one in
// field order; a raw byte payload fails the first field. Bodies that take nothing leave
// the record out: Expected<R> f(CallContext&). Synchronous bodies return Expected<R>,
// the others Task<Expected<R>>. R is written by the codec; Unit answers null.
#include <memory>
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

template <class A, class F>
std::optional<std::string> read_arg(const ArgSource& src, const F& f, A& out) {
  using M = typename F::member_type;
  M& m = out.*(f.member);
  if (src.bytes_payload()) return src.invalid(f.key, src.bytes_reason(f.key));
  const protocol::Value* v = src.find(f.key);
  std::string err;
  // A secret's argument error names its key and the type it wants, never what was given.
  std::optional<protocol::HiddenInputValues> hidden;
  if (f.flags & protocol::Masked) hidden.emplace();
  if constexpr (is_optional_arg<M>::value) {
    if (!v || v->is_null()) {
      m.reset();
      return std::nullopt;
    }
    m.emplace();
    protocol::ArgumentReadingScope scope;
    if (!protocol::Codec<typename M::value_type>::read(*v, *m, err)) return src.invalid(f.key, err);
  } else {
    if (!v || (v->is_null() && (f.flags & protocol::DefaultWhenMissing))) {
      if (f.flags & protocol::DefaultWhenMissing) return std::nullopt;
      return src.invalid(f.key, src.missing_reason(f.key));
    }
    protocol::ArgumentReadingScope scope;
    if (!protocol::Codec<M>::read(*v, m, err)) return src.invalid(f.key, err);
  }
  return std::nullopt;
}

}  // namespace detail

// Reads the arguments record `A` from `src`; the first failure's text, or none.
template <class A>
std::optional<std::string> read_args(const ArgSource& src, A& out) {
  constexpr auto desc = marnox_describe(protocol::type_tag<A>{});
  std::optional<std::string> err;
  std::apply([&](const auto&... f) { ((err ? void() : void(err = detail::read_arg(src, f, out))), ...); },
             desc.fields);
  return err;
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

template <auto F>
CommandResult sync_thunk(CallContext& ctx, const ArgSource& src) {
  using Args = typename Body<decltype(F)>::Args;
  if constexpr (std::is_void_v<Args>) {
    auto r = F(ctx);
    return answer_text(r);
  } else {
    Args a{};
    if (auto e = read_args(src, a)) return unexpected(std::move(*e));
    auto r = F(ctx, a);
    return answer_text(r);
  }
}

template <auto F>
Task<CommandResult> async_thunk(CallContext& ctx, const ArgSource& src) {
  using Args = typename Body<decltype(F)>::Args;
  if constexpr (std::is_void_v<Args>) {
    auto task = F(ctx);
    auto r = co_await std::move(task);
    co_return answer_text(r);
  } else {
    Args a{};
    if (auto e = read_args(src, a)) co_return unexpected(std::move(*e));
    auto task = F(ctx, a);
    auto r = co_await std::move(task);
    co_return answer_text(r);
  }
}

}  // namespace detail

// The row of a command whose body is F.
template <auto F>
CommandRow command(std::string_view name, Repeats repeats = Repeats::Refuse) {
  CommandRow row{name};
  if constexpr (detail::Body<decltype(F)>::async)
    row.async = &detail::async_thunk<F>;
  else
    row.sync = &detail::sync_thunk<F>;
  row.repeats = repeats;
  return row;
}

}  // namespace marnox::app
