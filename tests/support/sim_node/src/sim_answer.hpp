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
//       sim::answer<&Answers::fs_list>(),
//       sim::answer<&Answers::fs_move>(),
//       sim::answer<&Answers::fs_upload>().unreadable(&Answers::fs_upload_as_sent),
//   };
//   Answers a{*this, out};
//   return kRows.answer(a, type, request);
#include <cstddef>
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

// What an answer takes: the request as its message, and perhaps the object it came in.
template <class F>
struct AnswerOf {
  static_assert(sizeof(F) == 0,
                "an answer is void Ctx::f(const Request&) or void Ctx::f(const Request&, const json::object&)");
};
template <class C, class M>
struct AnswerOf<void (C::*)(const M&)> {
  using Ctx = C;
  using Request = M;
  static constexpr bool with_raw = false;
};
template <class C, class M>
struct AnswerOf<void (C::*)(const M&, const boost::json::object&)> {
  using Ctx = C;
  using Request = M;
  static constexpr bool with_raw = true;
};

template <class Ctx>
struct AnswerRow {
  std::string_view type;
  // Reads the request as the row's message type and answers it.
  void (*answer_as)(Ctx& ctx, const boost::json::object& raw, const AnswerRow& row);
  // The domain's own answer to a request of this type the codec cannot read; without one,
  // the context's `undecoded` answers.
  void (Ctx::*refuse)() = nullptr;

  AnswerRow unreadable(void (Ctx::*f)()) && {
    refuse = f;
    return std::move(*this);
  }

  void answer(Ctx& ctx, const boost::json::object& raw) const { answer_as(ctx, raw, *this); }
};

// Answer F to a request read as F's request type, as from_json_value reads it; a request
// the codec cannot read is the row's or the context's to answer.
template <auto F>
void answer_with(typename AnswerOf<decltype(F)>::Ctx& ctx, const boost::json::object& raw,
                 const AnswerRow<typename AnswerOf<decltype(F)>::Ctx>& row) {
  using A = AnswerOf<decltype(F)>;
  typename A::Request m{};
  if (auto e = protocol::detail::read_json_value(boost::json::value(raw), &m, &protocol::detail::Hooks<typename A::Request>::read)) {
    if (row.refuse) return (ctx.*row.refuse)();
    return ctx.undecoded(row.type, *e);
  }
  if constexpr (A::with_raw)
    (ctx.*F)(m, raw);
  else
    (ctx.*F)(m);
}

// The row of answer F, which takes requests of its parameter's type.
template <auto F>
AnswerRow<typename AnswerOf<decltype(F)>::Ctx> answer() {
  using M = typename AnswerOf<decltype(F)>::Request;
  static_assert(protocol::ClientMessage::is_alternative<M>, "an answer takes a request of ClientMessage");
  return {protocol::kClientMessageTags[protocol::ClientMessage::index_of<M>], &answer_with<F>};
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
