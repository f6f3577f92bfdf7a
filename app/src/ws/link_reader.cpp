// The reader of a node link and the end of a link.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>

#include "marnox/app/app_log.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/link_reader.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/protocol/binary_frame.hpp"
#include "marnox/protocol/input_echo.hpp"
#include "marnox/protocol/json_tree.hpp"

namespace marnox::app::ws {

namespace {

namespace log = app_log;

constexpr std::size_t kTagKeep = 64;

}  // namespace

Expected<protocol::ServerMessage, UndecodableFrame> decode_frame(std::string_view frame_text,
                                                                 protocol::TreeMemory* tree_memory) {
  // Decoded with the frame's values shortened in the error text: the error only goes to the log.
  auto msg = [&] {
    protocol::ShortenedInputValues shortened;
    return tree_memory ? protocol::decode_server_message(frame_text, *tree_memory)
                       : protocol::decode_server_message(frame_text);
  }();
  if (msg) return std::move(*msg);
  UndecodableFrame d;
  d.len = frame_text.size();
  d.error = msg.error().what();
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
  return unexpected(std::move(d));
}


Task<Status<>> send_pong(PrioritySink& sink, std::string payload) {
  OutgoingMessage pong = OutgoingMessage::pong(std::move(payload));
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

// An aborted task stops at its next suspension point without a trace.
Task<bool> aborted() {
  auto cs = co_await asio::this_coro::cancellation_state;
  co_return cs.cancelled() != asio::cancellation_type::none;
}

// The reader's own events on their way out: gathered into one batch while frames keep
// coming, handed over in one piece before the reader waits and at kEventBatchBytes. Without
// a batch sink (tests driving the reader with their own emitter) every event goes out alone
// through the emitter. Either way the order is the order of the frames.
class ReaderEvents {
  // Room past the cut for the event that crosses it (an output frame's payload escaped at
  // its worst is six bytes a byte).
  static constexpr std::size_t kFloodSlack = 64u << 10;

 public:
  ReaderEvents(const Emitter& emit, EventBatchSink sink) : emit_(emit), sink_(std::move(sink)) {}

  bool batching() const { return static_cast<bool>(sink_.post); }
  // The form of the output payloads in batch(): the pages' own, handed over as it is.
  web::EventBatch::Form form() const { return sink_.form; }
  web::EventBatch& batch() { return batch_; }

  void emit(std::string_view name, std::string json) {
    if (!batching()) {
      (void)emit_(name, std::move(json));
      return;
    }
    batch_.add(name, json);
    cut();
  }
  // After something was added to batch().
  void cut() {
    if (batch_.bytes() >= kEventBatchBytes) flush();
  }
  void flush() {
    if (batch_.empty()) return;
    const bool full = batch_.bytes() >= kEventBatchBytes;
    sink_.post(std::exchange(batch_, web::EventBatch()));
    // In a flood the next batch fills up too: its room taken at once, it is never copied
    // while it grows. A quiet link's batches stay small.
    if (full) (void)batch_.reserve(kEventBatchBytes + kFloodSlack);
  }
  // Waits while the events not yet delivered are over their budget, so what the node sends
  // stays in the socket (and TCP slows the node down). False when the wait was cancelled.
  Task<bool> wait_for_room() {
    if (!sink_.backlog || !sink_.backlog->over_budget()) co_return true;
    flush();
    auto ex = co_await asio::this_coro::executor;
    auto room = std::make_shared<WakeSignal>(ex);
    if (!sink_.backlog->when_room([room] { room->notify(); })) co_return true;
    log::debug(kLogTarget, "ws reader: events wait for the user interface - pausing reads",
               {{"pending_bytes", std::to_string(sink_.backlog->pending())}});
    auto woken = room->wait();
    const auto ec = co_await std::move(woken);
    co_return !ec;
  }

 private:
  const Emitter& emit_;
  EventBatchSink sink_;
  web::EventBatch batch_;
};

void handle_binary(ReaderEvents& events, const std::string& bytes) {
  web::EventBatch single;
  web::EventBatch& into = events.batching() ? events.batch() : single;
  switch (append_output_event(into, bytes, events.batching() ? events.form() : web::EventBatch::Form::Json)) {
    case OutputFrame::Appended:
      if (events.batching()) {
        events.cut();
      } else {
        const auto ev = single[0];
        events.emit(ev.name, std::string(ev.payload));
      }
      return;
    case OutputFrame::NotOutput:
      log::debug(kLogTarget, "ws reader: ignoring unexpected binary frame", {{"len", std::to_string(bytes.size())}});
      return;
    case OutputFrame::NotUtf8:
      log::warn(kLogTarget, "ws reader: binary output frame has non-UTF-8 payload",
                {{"error", "invalid utf-8 sequence in " +
                               std::to_string(bytes.size() - protocol::kBinaryFrameHeader) + " bytes of output"}});
      return;
  }
}

void handle_pong(ReaderEvents& events, AppState& state, PrioritySink& sink,
                 const std::optional<std::string>& connection_id, const std::string& payload) {
  if (auto rtt = sink.receive_rtt_pong(payload); rtt && connection_id) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*rtt).count();
    boost::json::object o;
    o["connection_id"] = *connection_id;
    o["latency_ms"] = ms;
    events.emit("kolm:connection-rtt", boost::json::serialize(o));
  }
  state.last_pong_ms.store(wall_clock_ms());
  count_pong(state);
  if (state.connection_stale.exchange(false)) {
    log::info(kLogTarget, "ws reader: pong resumed - connection fresh again");
    events.emit("kolm:connection-fresh", "{}");
  }
}

}  // namespace

Task<void> run_reader(Emitter emit, std::shared_ptr<AppState> state, std::unique_ptr<MessageStream> stream,
                      std::shared_ptr<PrioritySink> sink, std::uint64_t generation,
                      std::optional<std::string> connection_id) {
  const LinkContext link{emit, state, generation};
  ReaderEvents events(emit, state->event_batch_sink());
  // The trees of the text messages, one after another in the same blocks: a node sending
  // large list after large list has each read into memory the last one already touched.
  protocol::TreeMemory tree_memory;
  // The memory of a large list's payload comes back once the event is out, for the next
  // large text the link reads; kept no longer than this reader runs.
  web::SpentText& spent = web::SpentText::shared();
  const web::SpentText::Use spent_use(spent);
  CloseOutcome outcome;
  for (;;) {
    // What was read before an abort was handled, so its events still go out.
    if (!co_await events.wait_for_room() || co_await aborted()) {
      events.flush();
      co_return;
    }
    if (!stream->ready()) events.flush();
    ReadResult item = co_await stream->next();
    if (co_await aborted()) {
      events.flush();
      co_return;
    }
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
    // Whatever comes far smaller than the list the kept blocks and text were for (output, a
    // pong on an idle link) gives them back.
    tree_memory.fit(m.data.size());
    spent.fit(m.data.size());
    switch (m.kind) {
      case InboundMessage::Kind::Text: {
        auto msg = decode_frame(m.data, &tree_memory);
        if (!msg) {
          std::string().swap(m.data);
          const UndecodableFrame& d = msg.error();
          log::Fields f;
          if (d.tag) f.emplace_back("tag", *d.tag);
          f.emplace_back("len", std::to_string(d.len));
          f.emplace_back("error", d.error);
          log::warn(kLogTarget, "ws reader: invalid server message", f);
          break;
        }
        // The dispatcher emits on its own and completes reply slots, whose answers must
        // come after every event before them.
        events.flush();
        // The text is not needed once decoded, its memory is: the payload is written into it,
        // so a large list's frame is neither held beside its event nor followed by fresh pages.
        co_await dispatch_event(link, std::move(*msg), std::move(m.data));
        if (co_await aborted()) co_return;
        break;
      }
      case InboundMessage::Kind::Binary:
        handle_binary(events, m.data);
        stream->give_back(std::move(m.data));
        break;
      case InboundMessage::Kind::Ping: {
        events.flush();
        auto r = co_await send_pong(*sink, std::move(m.data));
        if (!r) {
          if (co_await aborted()) co_return;
          log::debug(kLogTarget, "ws reader: failed to send pong reply", {{"error", r.error()}});
        }
        break;
      }
      case InboundMessage::Kind::Pong:
        handle_pong(events, *state, *sink, connection_id, m.data);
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
  events.flush();
  // Give the transport back before deciding; an aborted reader never gets here.
  stream.reset();
  co_await finish_reader(emit, *state, generation, std::move(outcome));
}

TaskHandle spawn_reader(asio::any_io_executor ex, Emitter emit, std::shared_ptr<AppState> state,
                        std::unique_ptr<MessageStream> stream, std::shared_ptr<PrioritySink> sink,
                        std::uint64_t generation, std::optional<std::string> connection_id) {
  // A strand of its own over `ex`'s threads (the worker pool, for a node link): decoding a
  // flood never keeps the link's writes (keystrokes, pongs, pings) waiting, and the socket
  // is read while the reader decodes what came before.
  asio::any_io_executor base = ex;
  while (auto* s = base.target<asio::strand<asio::any_io_executor>>()) {
    asio::any_io_executor inner = s->get_inner_executor();
    base = std::move(inner);
  }
  return spawn_task(asio::make_strand(base), run_reader(std::move(emit), std::move(state), std::move(stream),
                                                     std::move(sink), generation, std::move(connection_id)));
}

}  // namespace marnox::app::ws
