#pragma once
// A domain of the simulated node as a table of answer rows. A row names the request it takes
// by its message type, and the request reaches the row's function decoded by the protocol's
// own codec into that type; the object it came in stays at hand for the fault cases that
// look at what was sent rather than at what it means.
//
// The rows are member functions of a domain's answering context (`Ctx`): a small struct the
// domain makes for each request, holding its state and where the answers go. A row is named
// by its answer alone, since the request's type is the answer's parameter, e.g.
//   void fs_list(const client::FsList& m);
//   ...
//   static const sim::AnswerTable<Answers> kRows{
//       &Answers::fs_list,
//       &Answers::fs_move,
//       sim::answer(&Answers::fs_upload).unreadable(&Answers::fs_upload_as_sent),
//   };
//   Answers a{*this, out};
//   return kRows.answer(a, type, request);
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport::sim {

template <class Ctx>
struct AnswerRow {
  std::string_view type;
  // The domain's own answer to a request of this type the codec cannot read; without one,
  // the context's `undecoded` answers.
  void (Ctx::*refuse)() = nullptr;

  // Not explicit, so that a table lists its answers as they are.
  template <class M>
  AnswerRow(void (Ctx::*f)(const M&))
      : AnswerRow(protocol::ClientMessage::index_of<M>, &protocol::detail::Hooks<M>::read, &call<M, false>, &f) {
    static_assert(protocol::ClientMessage::is_alternative<M>);
    static_assert(sizeof f == sizeof(Erased) && std::is_trivially_copyable_v<decltype(f)>);
  }
  // An answer that also reads the request's object as it came.
  template <class M>
  AnswerRow(void (Ctx::*f)(const M&, const boost::json::object&))
      : AnswerRow(protocol::ClientMessage::index_of<M>, &protocol::detail::Hooks<M>::read, &call<M, true>, &f) {
    static_assert(protocol::ClientMessage::is_alternative<M>);
    static_assert(sizeof f == sizeof(Erased) && std::is_trivially_copyable_v<decltype(f)>);
  }

  AnswerRow unreadable(void (Ctx::*f)()) && {
    refuse = f;
    return std::move(*this);
  }

  // The request as its message; a request the codec cannot read is the row's or the
  // context's to answer. It is read as from_json_value reads it, straight into the message,
  // which the catalogue makes and destroys: a message of each request type made and
  // destroyed here compiled the record's construction and destruction (its strings,
  // vectors and variants) once more in every unit of rows.
  void answer(Ctx& ctx, const boost::json::object& raw) const {
    const protocol::detail::AlternativeOps& ops = protocol::ClientMessage::ops(index_);
    const Held m{ops.make(), ops.destroy};
    if (auto e = protocol::detail::read_json_value(boost::json::value(raw), m.p, read_)) {
      if (refuse) return (ctx.*refuse)();
      return ctx.undecoded(type, *e);
    }
    call_(ctx, m.p, raw, *this);
  }

 private:
  // The answer with its request type erased, so that a row is plain functions and the
  // answer's bytes: a row as a closure in a std::function made each request type instantiate
  // a closure, its manager and its invoker besides the decoding itself. The bytes are copied
  // in and out where the row is made and used: a function of each request type that copied
  // them was two more functions per row to compile. `call` copies them back into the type
  // they were taken from; all that is left per request type is that call.
  using Erased = std::array<unsigned char, sizeof(void (Ctx::*)())>;
  using Call = void (*)(Ctx&, const void* request, const boost::json::object& raw, const AnswerRow& row);

  // `f` points at the answer's pointer, of the size of `Erased` (checked where it is made).
  AnswerRow(std::size_t index, protocol::detail::ReadFn read, Call call, const void* f)
      : type(protocol::kClientMessageTags[index]), index_(index), read_(read), call_(call) {
    std::memcpy(answer_.data(), f, answer_.size());
  }

  template <class M, bool WithRaw>
  static void call(Ctx& ctx, const void* request, const boost::json::object& raw, const AnswerRow& row) {
    using F = std::conditional_t<WithRaw, void (Ctx::*)(const M&, const boost::json::object&), void (Ctx::*)(const M&)>;
    F f;
    std::memcpy(&f, row.answer_.data(), sizeof f);
    const M& m = *static_cast<const M*>(request);
    if constexpr (WithRaw)
      (ctx.*f)(m, raw);
    else
      (ctx.*f)(m);
  }

  // A message the catalogue made, destroyed however the answer ends.
  struct Held {
    void* p;
    void (*destroy)(void*) noexcept;
    ~Held() { destroy(p); }
  };

  std::size_t index_;
  protocol::detail::ReadFn read_;
  Call call_;
  Erased answer_;
};

// A row written out, for one that says more than its answer (`.unreadable`).
template <class M, class Ctx>
AnswerRow<Ctx> answer(void (Ctx::*f)(const M&)) {
  return AnswerRow<Ctx>(f);
}
template <class M, class Ctx>
AnswerRow<Ctx> answer(void (Ctx::*f)(const M&, const boost::json::object&)) {
  return AnswerRow<Ctx>(f);
}

template <class Ctx>
class AnswerTable {
 public:
  AnswerTable(std::initializer_list<AnswerRow<Ctx>> rows) : rows_(rows) {}
  // False when no row takes `type`: the request is another domain's.
  bool answer(Ctx& ctx, std::string_view type, const boost::json::object& request) const {
    const AnswerRow<Ctx>* r = row(type);
    if (r) r->answer(ctx, request);
    return r != nullptr;
  }
  bool takes(std::string_view type) const { return row(type) != nullptr; }

 private:
  const AnswerRow<Ctx>* row(std::string_view type) const {
    for (const auto& r : rows_)
      if (r.type == type) return &r;
    return nullptr;
  }
  std::vector<AnswerRow<Ctx>> rows_;
};

// What the node says of a request of its domain's that the codec cannot read, rather than
// leave the client waiting.
inline std::string unreadable_text(std::string_view type, const protocol::DecodeError& e) {
  return "invalid " + std::string(type) + ": " + e.what();
}
inline protocol::ServerMessage unreadable(std::string_view type, const protocol::DecodeError& e) {
  return protocol::server::Error{unreadable_text(type, e)};
}

// Where the answer of a domain that sends at most one goes: kept, for the domain to write
// once it has let go of its mutex.
struct Reply {
  std::optional<protocol::ServerMessage> reply;

  void send(protocol::ServerMessage m) { reply = std::move(m); }
};

// Where most domains' answers go: text frames, in order.
struct Frames {
  std::vector<SimFrame>& out;

  void text(std::string t) { out.push_back(SimFrame{false, std::move(t)}); }
  void send(const protocol::ServerMessage& m) { text(protocol::server_message_text(m)); }
  void error(std::string message) { send(protocol::ServerMessage(protocol::server::Error{std::move(message)})); }
  void undecoded(std::string_view type, const protocol::DecodeError& e) { send(unreadable(type, e)); }
};

}  // namespace marnox::testsupport::sim
