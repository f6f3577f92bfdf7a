#pragma once
// A tunnel byte stream made to look like a WebSocket link: a sink that takes messages and
// a stream that yields them, one frame per message. There is no WebSocket protocol on a
// tunnel (no opening handshake, masking, fragmentation or close handshake), so close codes
// and reasons never cross it in either direction.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <optional>
#include <utility>

#include "marnox/protocol/expected.hpp"
#include "marnox/tunnel/pump.hpp"
#include "marnox/tunnel/ws_message.hpp"

namespace marnox::tunnel {

// The message an I/O error becomes once the sending side has ended.
inline constexpr const char* kTunnelClosed = "tunnel closed";

// An Asio stream shared by a reader and a writer that each own "their half" of it.
template <class S>
class SharedStream {
 public:
  using executor_type = typename S::executor_type;
  explicit SharedStream(std::shared_ptr<S> s) : s_(std::move(s)) {}
  executor_type get_executor() { return s_->get_executor(); }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& t) {
    return s_->async_read_some(b, std::forward<Token>(t));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& t) {
    return s_->async_write_some(b, std::forward<Token>(t));
  }
  S& get() { return *s_; }

 private:
  std::shared_ptr<S> s_;
};

// Finishes the sending direction of a socket (TCP half-close); a failure is ignored.
struct ShutdownSend {
  template <class Stream>
  boost::asio::awaitable<void> operator()(Stream& s) const {
    boost::system::error_code ec;
    s.get().shutdown(boost::asio::socket_base::shutdown_send, ec);
    co_return;
  }
};

namespace detail {
struct TunnelCore {
  explicit TunnelCore(Pump p) : inbox(std::move(p.inbox)), outbound(std::move(p.outbound)) {}
  FrameInbox inbox;
  OutboundSender outbound;
  bool sink_closed = false;

  boost::asio::awaitable<Status<IoError>> send(WebSocketMessage m);
  void close();
  boost::asio::awaitable<std::optional<Expected<WebSocketMessage, IoError>>> next();
};
}  // namespace detail

// The sending half. Used by one task at a time.
class TunnelSink {
 public:
  explicit TunnelSink(std::shared_ptr<detail::TunnelCore> c) : c_(std::move(c)) {}
  // Waits while 16 frames are queued. Fails with "tunnel closed" (broken pipe) once the
  // writer task has ended or after `close`; a payload above the frame limit is refused at
  // once with the writer's over-limit error and nothing is queued.
  boost::asio::awaitable<Status<IoError>> send(WebSocketMessage m) { return c_->send(std::move(m)); }
  // Releases this side's sender; sends no close frame by itself. The closing frame goes
  // out once the reader task has ended too (or when a close message was sent).
  void close() { c_->close(); }

 private:
  std::shared_ptr<detail::TunnelCore> c_;
};

// The receiving half. Used by one task at a time.
class TunnelStream {
 public:
  explicit TunnelStream(std::shared_ptr<detail::TunnelCore> c) : c_(std::move(c)) {}
  // A message, an I/O error (reported once, then the end), or none at the end.
  boost::asio::awaitable<std::optional<Expected<WebSocketMessage, IoError>>> next() { return c_->next(); }

 private:
  std::shared_ptr<detail::TunnelCore> c_;
};

// Both halves together. The sink and the stream touch disjoint state (the outbound sender
// and the inbox), so the two halves may be driven by two tasks at once without a lock.
// The inbox, and with it the reader task, goes when the adapter and every half are gone.
class MessageTunnel {
 public:
  // Builds the reader (256 MiB maximum) and the writer over the two halves and starts the
  // pump on a strand of the receive half's executor.
  template <class R, class W, class Finish>
  static MessageTunnel create(R recv, W send, Finish finish) {
    return MessageTunnel(std::make_shared<detail::TunnelCore>(
        spawn_pump(FrameReader<R>(std::forward<R>(recv), kMaxFramePayload),
                   FrameWriter<W>(std::forward<W>(send)), std::move(finish))));
  }

  // One connected TCP socket as the byte stream; finishing half-closes it.
  static MessageTunnel over_socket(boost::asio::ip::tcp::socket socket);

  boost::asio::awaitable<Status<IoError>> send(WebSocketMessage m) { return c_->send(std::move(m)); }
  void close() { c_->close(); }
  boost::asio::awaitable<std::optional<Expected<WebSocketMessage, IoError>>> next() { return c_->next(); }

  std::pair<TunnelSink, TunnelStream> split() && {
    auto c = std::move(c_);
    return {TunnelSink(c), TunnelStream(c)};
  }

 private:
  explicit MessageTunnel(std::shared_ptr<detail::TunnelCore> c) : c_(std::move(c)) {}
  std::shared_ptr<detail::TunnelCore> c_;
};

}  // namespace marnox::tunnel
