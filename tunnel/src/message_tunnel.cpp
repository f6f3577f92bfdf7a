#include "marnox/tunnel/message_tunnel.hpp"

namespace marnox::tunnel::detail {
namespace {

IoError tunnel_closed() {
  return IoError{IoErrorKind::BrokenPipe, kTunnelClosed,
                 make_error_code(boost::asio::error::broken_pipe)};
}

Frame to_frame(WebSocketMessage m) {
  switch (m.kind) {
    case WsKind::Text:
      return Frame::text(std::move(m.payload));
    case WsKind::Binary:
      return Frame::binary(std::move(m.payload));
    case WsKind::Ping:
      return Frame::ping(std::move(m.payload));
    case WsKind::Pong:
      return Frame::pong(std::move(m.payload));
    case WsKind::Close:
      break;
  }
  return Frame::close();  // code and reason stay behind
}

WebSocketMessage to_message(Frame f) {
  switch (f.kind) {
    case FrameKind::Text:
      return WebSocketMessage::text(std::move(f.payload));
    case FrameKind::Binary:
      return WebSocketMessage::binary(std::move(f.payload));
    case FrameKind::Ping:
      return WebSocketMessage::ping(std::move(f.payload));
    case FrameKind::Pong:
      return WebSocketMessage::pong(std::move(f.payload));
    case FrameKind::Close:
      break;
  }
  return WebSocketMessage::close_with();
}

}  // namespace

boost::asio::awaitable<Status<IoError>> TunnelCore::send(WebSocketMessage m) {
  if (sink_closed || outbound.writer_gone()) co_return unexpected(tunnel_closed());
  // Refused here rather than in the writer task: a frame the writer cannot write would
  // otherwise be accepted and lost, and end the link's sending side with it.
  if (m.kind != WsKind::Close && m.payload.size() > kMaxFramePayload)
    co_return unexpected(detail::oversize_write(m.payload.size()));
  Frame f = to_frame(std::move(m));
  if (co_await outbound.send(std::move(f)) != SendResult::Sent)
    co_return unexpected(tunnel_closed());
  co_return Unit{};
}

void TunnelCore::close() {
  sink_closed = true;
  outbound.release();
}

boost::asio::awaitable<std::optional<Expected<WebSocketMessage, IoError>>> TunnelCore::next() {
  using Result = Expected<WebSocketMessage, IoError>;
  auto item = co_await inbox.next();
  if (!item) co_return std::nullopt;
  if (auto* f = std::get_if<Frame>(&*item)) co_return Result(to_message(std::move(*f)));
  co_return Result(unexpected(std::move(std::get<IoError>(*item))));
}

}  // namespace marnox::tunnel::detail

namespace marnox::tunnel {

MessageTunnel MessageTunnel::over_socket(boost::asio::ip::tcp::socket socket) {
  auto s = std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket));
  using Stream = SharedStream<boost::asio::ip::tcp::socket>;
  return create(Stream(s), Stream(s), ShutdownSend{});
}

}  // namespace marnox::tunnel
