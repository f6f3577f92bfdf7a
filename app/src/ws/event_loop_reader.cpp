// The reader of a node link and the end of a link.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstring>
#include <span>

#include "marnox/app/app_log.hpp"
#include "marnox/app/event_loop.hpp"
#include "marnox/app/ws_client.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/binary_frame.hpp"

namespace marnox::app::ws {

namespace {

namespace log = app_log;

// Quoted values longer than this are cut: decoder messages quote what the node sent, and
// frames carry tokens, codes and file contents.
constexpr std::size_t kQuotedKeep = 8;
constexpr std::size_t kTagKeep = 64;

// Where a quoted segment starting at `open` ends (index of the closing quote), or npos.
std::size_t closing_quote(std::string_view s, std::size_t open) {
  const char q = s[open];
  for (std::size_t i = open + 1; i < s.size(); ++i) {
    if (q == '"' && s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == q) return i;
  }
  return std::string_view::npos;
}

// Cuts `v` to at most `keep` bytes without splitting a UTF-8 character.
std::string_view utf8_prefix(std::string_view v, std::size_t keep) {
  if (v.size() <= keep) return v;
  std::size_t n = keep;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  return v.substr(0, n);
}

}  // namespace

std::string shorten_quoted_values(std::string_view m) {
  std::string out;
  out.reserve(m.size());
  std::size_t i = 0;
  while (i < m.size()) {
    const char c = m[i];
    if (c != '"' && c != '`') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t close = closing_quote(m, i);
    // An unterminated quote runs to the end of the message: treat the rest as its value.
    const std::size_t end = close == std::string_view::npos ? m.size() : close;
    const std::string_view inner = m.substr(i + 1, end - i - 1);
    out.push_back(c);
    if (inner.size() <= kQuotedKeep) {
      out.append(inner);
    } else {
      out.append(utf8_prefix(inner, kQuotedKeep));
      out.append("...(");
      out.append(std::to_string(inner.size()));
      out.append(" bytes)");
    }
    out.push_back(c);
    i = close == std::string_view::npos ? m.size() : close + 1;
  }
  return out;
}

UndecodableFrame describe_undecodable(std::string_view frame_text, std::string_view decoder_error) {
  UndecodableFrame d;
  d.len = frame_text.size();
  d.error = shorten_quoted_values(decoder_error);
  boost::system::error_code ec;
  auto jv = boost::json::parse(frame_text, ec);
  if (!ec && jv.is_object()) {
    if (auto* t = jv.as_object().if_contains("type"); t && t->is_string()) {
      const std::string_view tag(t->as_string());
      // A tag is a short snake_case word; anything else is not shown.
      const bool plain = !tag.empty() && tag.size() <= kTagKeep &&
                         tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
      if (plain) d.tag = std::string(tag);
    }
  }
  return d;
}

std::string output_event_json(std::string_view data, std::uint64_t seq, const protocol::Uuid& session) {
  // Keys in lexicographic order: data, seq, session_id.
  std::string out;
  out.reserve(data.size() + data.size() / 8 + 96);
  out.append("{\"data\":");
  out.append(boost::json::serialize(boost::json::string_view(data.data(), data.size())));
  out.append(",\"seq\":");
  out.append(std::to_string(seq));
  out.append(",\"session_id\":\"");
  out.append(session.to_string());
  out.append("\"}");
  return out;
}

Task<Status<>> send_pong(PrioritySink& sink, std::string payload) {
  WsMessage pong = WsMessage::pong(std::move(payload));
  co_return co_await sink.send_priority(std::move(pong));
}

Task<void> finish_reader(const Emitter& emit, AppState& state, std::uint64_t generation, CloseOutcome outcome) {
  const bool current = co_await state.clear_connection_if_current(generation, outcome.reason);
  if (current) {
    boost::json::object payload;
    payload["category"] = outcome.category;
    payload["reason"] = outcome.reason;
    (void)emit("kolm:disconnected", boost::json::serialize(payload));
  } else {
    log::info(kLogTarget, "ws reader: connection not current - suppressing disconnect");
  }
}

namespace {

// Lets a copyable task body hand its stream to the reader's loop.
class ForwardingStream : public MessageStream {
 public:
  explicit ForwardingStream(std::shared_ptr<MessageStream> s) : s_(std::move(s)) {}
  Task<ReadResult> next() override { return s_->next(); }

 private:
  std::shared_ptr<MessageStream> s_;
};

// An aborted task stops at its next suspension point without a trace.
Task<bool> aborted() {
  auto cs = co_await asio::this_coro::cancellation_state;
  co_return cs.cancelled() != asio::cancellation_type::none;
}

void handle_binary(const Emitter& emit, const std::string& bytes) {
  auto frame = protocol::decode_frame(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!frame || frame->kind != protocol::BinaryFrame::Kind::Output) {
    log::debug(kLogTarget, "ws reader: ignoring unexpected binary frame", {{"len", std::to_string(bytes.size())}});
    return;
  }
  const std::string_view data(reinterpret_cast<const char*>(frame->data.data()), frame->data.size());
  if (!base::utf8::is_valid(data)) {
    log::warn(kLogTarget, "ws reader: binary output frame has non-UTF-8 payload",
              {{"error", "invalid utf-8 sequence in " + std::to_string(data.size()) + " bytes of output"}});
    return;
  }
  (void)emit("kolm:output", output_event_json(data, frame->seq, frame->session_id));
}

void handle_pong(const Emitter& emit, AppState& state, PrioritySink& sink,
                 const std::optional<std::string>& connection_id, const std::string& payload) {
  if (auto rtt = sink.receive_rtt_pong(payload); rtt && connection_id) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*rtt).count();
    boost::json::object o;
    o["connection_id"] = *connection_id;
    o["latency_ms"] = ms;
    (void)emit("kolm:connection-rtt", boost::json::serialize(o));
  }
  state.last_pong_ms.store(wall_clock_ms());
  count_pong(state);
  if (state.connection_stale.exchange(false)) {
    log::info(kLogTarget, "ws reader: pong resumed - connection fresh again");
    (void)emit("kolm:connection-fresh", "{}");
  }
}

}  // namespace

Task<void> run_reader(Emitter emit, std::shared_ptr<AppState> state, std::unique_ptr<MessageStream> stream,
                      std::shared_ptr<PrioritySink> sink, std::uint64_t generation,
                      std::optional<std::string> connection_id) {
  const LinkContext link{emit, state, generation};
  CloseOutcome outcome;
  for (;;) {
    ReadResult item = co_await stream->next();
    if (co_await aborted()) co_return;
    if (!item) {
      outcome = {"connection closed", "socket_error"};
      break;
    }
    if (!item->has_value()) {
      const std::string& e = item->error();
      log::warn(kLogTarget, "ws reader: connection lost: " + e);
      outcome = {"connection lost: " + e, "socket_error"};
      break;
    }
    InboundMessage& m = **item;
    switch (m.kind) {
      case InboundMessage::Kind::Text: {
        auto msg = protocol::decode_server_message(m.data);
        if (!msg) {
          auto d = describe_undecodable(m.data, msg.error().what());
          log::Fields f;
          if (d.tag) f.emplace_back("tag", *d.tag);
          f.emplace_back("len", std::to_string(d.len));
          f.emplace_back("error", d.error);
          log::warn(kLogTarget, "ws reader: invalid server message", f);
          break;
        }
        co_await dispatch_event(link, std::move(*msg));
        if (co_await aborted()) co_return;
        break;
      }
      case InboundMessage::Kind::Binary:
        handle_binary(emit, m.data);
        break;
      case InboundMessage::Kind::Ping:
        if (auto r = co_await send_pong(*sink, std::move(m.data)); !r) {
          if (co_await aborted()) co_return;
          log::debug(kLogTarget, "ws reader: failed to send pong reply", {{"error", r.error()}});
        }
        break;
      case InboundMessage::Kind::Pong:
        handle_pong(emit, *state, *sink, connection_id, m.data);
        break;
      case InboundMessage::Kind::Close:
        log::info(kLogTarget, "ws reader: connection closed cleanly");
        outcome = {"connection closed", "server_close"};
        goto done;
      case InboundMessage::Kind::Raw:
        break;
    }
  }
done:
  // Give the transport back before deciding; an aborted reader never gets here.
  stream.reset();
  co_await finish_reader(emit, *state, generation, std::move(outcome));
}

TaskHandle spawn_reader(asio::any_io_executor ex, Emitter emit, std::shared_ptr<AppState> state,
                        std::unique_ptr<MessageStream> stream, std::shared_ptr<PrioritySink> sink,
                        std::uint64_t generation, std::optional<std::string> connection_id) {
  auto shared_stream = std::shared_ptr<MessageStream>(std::move(stream));
  return spawn_task(ex, [emit = std::move(emit), state = std::move(state), shared_stream, sink = std::move(sink),
                         generation, connection_id = std::move(connection_id)]() mutable -> Task<void> {
    // spawn_task's body is a copyable function; the stream moves into the loop once.
    auto owned = std::make_unique<ForwardingStream>(std::move(shared_stream));
    co_await run_reader(std::move(emit), std::move(state), std::move(owned), std::move(sink), generation,
                        std::move(connection_id));
  });
}

}  // namespace marnox::app::ws
