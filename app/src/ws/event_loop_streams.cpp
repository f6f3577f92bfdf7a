// Adapters from the link transports to the reader's MessageStream.
#include "marnox/app/event_loop_streams.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/error.hpp>

#include <deque>
#include <mutex>

namespace marnox::app::ws {

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

// Messages read ahead of the reader at most: reading the socket overlaps handling what
// came before, and a node that sends faster than the user interface takes it still meets
// TCP back-pressure after this many.
constexpr std::size_t kReadAhead = 32;

template <class WebSocket>
class BeastReadHalf : public MessageStream {
  // Shared with the pending read and the control callback, which may outlive the stream.
  struct Core {
    explicit Core(std::shared_ptr<WebSocket> w) : ws(std::move(w)), wake(ws->get_executor()) {}
    std::shared_ptr<WebSocket> ws;
    beast::flat_buffer buffer;
    std::mutex m;
    // What arrived, in order: data messages, pings and pongs (handed over as soon as they come, also
    // while a data message is incomplete) and the one outcome that ends reading.
    std::deque<ReadResult> ready;
    bool reading = false;
    bool ended = false;  // the terminal outcome is in `ready` or was handed out
    // Set once a caller on the socket's strand reads: from then on it reads itself and the
    // read-ahead chain stops after the read in flight.
    bool direct = false;
    WakeSignal wake;
  };

 public:
  explicit BeastReadHalf(std::shared_ptr<WebSocket> ws) : core_(std::make_shared<Core>(std::move(ws))) {
    // Both run on the socket's executor, inside the pending read; must not block or start I/O.
    std::weak_ptr<Core> weak = core_;
    core_->ws->control_callback([weak](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) hand_over(weak, InboundMessage::pong(std::string(payload)));
    });
    // The node's pings never reach Beast (which would answer them by itself): the reader
    // answers them on the writer's priority lane.
    core_->ws->next_layer().on_ping([weak](std::string payload) { hand_over(weak, InboundMessage::ping(std::move(payload))); });
  }

  ~BeastReadHalf() override {
    auto c = core_;
    asio::dispatch(c->ws->get_executor(), [c] {
      c->ws->control_callback();
      c->ws->next_layer().on_ping(nullptr);
      boost::system::error_code ec;
      beast::get_lowest_layer(*c->ws).close(ec);
    });
  }

  bool ready() const override {
    {
      std::lock_guard lk(core_->m);
      if (!core_->ready.empty()) return true;
      if (!core_->direct) return false;
    }
    // A reader on the socket's strand: more is on its way while bytes wait in the socket
    // (what the layers above it hold is not counted, so this may say no too early, and
    // the reader then hands its events over a little sooner).
    boost::system::error_code ec;
    return beast::get_lowest_layer(*core_->ws).available(ec) > 0;
  }

  Task<ReadResult> next() override {
    if (on_socket_strand()) co_return co_await next_direct();
    for (;;) {
      bool start = false;
      std::optional<ReadResult> item;
      {
        std::lock_guard lk(core_->m);
        if (!core_->ready.empty()) {
          item = std::move(core_->ready.front());
          core_->ready.pop_front();
        }
        // Room again after a full queue: the read chain stopped and starts over here.
        if (!core_->reading && !core_->ended && core_->ready.size() < kReadAhead) core_->reading = start = true;
      }
      if (start) start_read(core_);
      if (item) co_return std::move(*item);
      if (auto ec = co_await core_->wake.wait())
        co_return ReadResult(Expected<InboundMessage, std::string>(unexpected(ec.message())));
    }
  }

 private:
  static void hand_over(const std::weak_ptr<Core>& weak, InboundMessage m) {
    auto c = weak.lock();
    if (!c) return;
    {
      std::lock_guard lk(c->m);
      c->ready.emplace_back(std::move(m));
    }
    c->wake.notify();
  }

  bool on_socket_strand() const {
    auto ex = core_->ws->get_executor();
    auto* s = ex.template target<asio::strand<asio::any_io_executor>>();
    return s && s->running_in_this_thread();
  }

  // The reader on the socket's own strand: each frame's payload is read by the caller, with
  // no wake-up between strands, and what arrived meanwhile (a ping or pong between two
  // frames of a long message, or what the read-ahead chain of the handshake still read) is
  // handed out first, in order.
  Task<ReadResult> next_direct() {
    Core& c = *core_;
    for (;;) {
      bool wait = false;
      {
        std::lock_guard lk(c.m);
        c.direct = true;
        if (!c.ready.empty()) {
          ReadResult item = std::move(c.ready.front());
          c.ready.pop_front();
          co_return item;
        }
        // A read of the chain still in flight, or nothing left to read.
        wait = c.reading || c.ended;
        if (!wait) c.reading = true;
      }
      if (wait) {
        if (auto ec = co_await c.wake.wait())
          co_return ReadResult(Expected<InboundMessage, std::string>(unexpected(ec.message())));
        continue;
      }
      auto [ec, n] = co_await c.ws->async_read_some(c.buffer, 0, asio::as_tuple(asio::use_awaitable));
      (void)n;
      std::optional<ReadResult> r;
      bool last = true;
      if (!ec) {
        if (c.ws->is_message_done()) {
          InboundMessage m;
          m.kind = c.ws->got_text() ? InboundMessage::Kind::Text : InboundMessage::Kind::Binary;
          m.data = beast::buffers_to_string(c.buffer.data());
          c.buffer.consume(c.buffer.size());
          r = ReadResult(std::move(m));
        }
        last = false;
      } else if (ec == websocket::error::closed) {
        r = ReadResult(InboundMessage::close());
      } else if (ec == asio::error::eof) {
        r = ReadResult(std::nullopt);
      } else {
        r = ReadResult(Expected<InboundMessage, std::string>(unexpected(ec.message())));
      }
      std::lock_guard lk(c.m);
      c.reading = false;
      c.ended = last;
      if (r) c.ready.push_back(std::move(*r));
    }
  }

  // Reads one message and, while there is room, goes straight on with the next.
  static void start_read(std::shared_ptr<Core> c) {
    asio::dispatch(c->ws->get_executor(), [c] {
      c->ws->async_read(c->buffer, [c](boost::system::error_code ec, std::size_t) {
        ReadResult r;
        bool last = true;
        if (!ec) {
          InboundMessage m;
          m.kind = c->ws->got_text() ? InboundMessage::Kind::Text : InboundMessage::Kind::Binary;
          m.data = beast::buffers_to_string(c->buffer.data());
          c->buffer.consume(c->buffer.size());
          r = std::move(m);
          last = false;
        } else if (ec == websocket::error::closed) {
          r = InboundMessage::close();
        } else if (ec == asio::error::eof) {
          r = std::nullopt;  // the transport ended without a close frame
        } else {
          r = Expected<InboundMessage, std::string>(unexpected(ec.message()));
        }
        bool more;
        {
          std::lock_guard lk(c->m);
          c->ready.push_back(std::move(r));
          c->ended = last;
          more = !last && !c->direct && c->ready.size() < kReadAhead;
          c->reading = more;
        }
        c->wake.notify();
        if (more) start_read(c);
      });
    });
  }

  std::shared_ptr<Core> core_;
};

class TunnelReadHalf : public MessageStream {
 public:
  explicit TunnelReadHalf(tunnel::TunnelStream s) : s_(std::move(s)) {}
  Task<ReadResult> next() override {
    auto item = co_await s_.next();
    if (!item) co_return std::nullopt;
    if (!item->has_value()) co_return ReadResult(Expected<InboundMessage, std::string>(unexpected(item->error().what())));
    tunnel::WsMessage& m = **item;
    InboundMessage out;
    switch (m.kind) {
      case tunnel::WsKind::Text: out.kind = InboundMessage::Kind::Text; break;
      case tunnel::WsKind::Binary: out.kind = InboundMessage::Kind::Binary; break;
      case tunnel::WsKind::Ping: out.kind = InboundMessage::Kind::Ping; break;
      case tunnel::WsKind::Pong: out.kind = InboundMessage::Kind::Pong; break;
      case tunnel::WsKind::Close: out.kind = InboundMessage::Kind::Close; break;
    }
    out.data = std::move(m.payload);
    co_return ReadResult(std::move(out));
  }

 private:
  tunnel::TunnelStream s_;
};

}  // namespace

std::unique_ptr<MessageStream> beast_read_half(std::shared_ptr<util::ws_dial::PlainWebSocket> ws) {
  return std::make_unique<BeastReadHalf<util::ws_dial::PlainWebSocket>>(std::move(ws));
}
std::unique_ptr<MessageStream> beast_read_half(std::shared_ptr<util::ws_dial::TlsWebSocket> ws) {
  return std::make_unique<BeastReadHalf<util::ws_dial::TlsWebSocket>>(std::move(ws));
}
std::unique_ptr<MessageStream> tunnel_read_half(tunnel::TunnelStream stream) {
  return std::make_unique<TunnelReadHalf>(std::move(stream));
}

}  // namespace marnox::app::ws
