#include "marnox/tunnel/pump.hpp"

namespace marnox::tunnel {

FrameInbox::~FrameInbox() {
  if (!s_) return;  // moved from
  s_->inbox_dropped = true;
  s_->inbound.shutdown();
  s_->go_ahead.shutdown();
  // The cancellation signal belongs to the strand; a read in progress is cut short there.
  boost::asio::post(s_->strand, [s = s_] { s->cancel_reader(); });
}

boost::asio::awaitable<std::optional<std::variant<Frame, IoError>>> FrameInbox::next() {
  using Item = std::variant<Frame, IoError>;
  if (ended_) co_return std::nullopt;
  if (first_seen_ && go_ahead_pending_) {
    go_ahead_pending_ = false;
    PumpItem go = PumpEnd{};
    s_->go_ahead.try_send(go);
  }
  auto item = co_await s_->inbound.receive();
  if (!item) {
    ended_ = s_->inbound.is_shut();
    if (ended_) co_return std::nullopt;
    co_return Item(IoError::from_stream(boost::asio::error::operation_aborted));
  }
  if (std::holds_alternative<InboundEnd>(*item)) {
    ended_ = true;
    co_return std::nullopt;
  }
  first_seen_ = true;
  if (auto* f = std::get_if<Frame>(&*item)) co_return Item(std::move(*f));
  co_return Item(std::move(std::get<IoError>(*item)));
}

boost::asio::awaitable<bool> deliver(ReadResult result, Pipe<InboundItem>& inbound,
                                     OutboundSender& outbound) {
  if (auto* err = std::get_if<IoError>(&result)) {
    (void)co_await inbound.send(std::move(*err));
    co_return false;
  }
  if (std::holds_alternative<EndOfStream>(result)) co_return false;
  Frame& f = std::get<Frame>(result);
  switch (f.kind) {
    case FrameKind::Ping: {
      // The pong is queued before the ping goes up, so the peer is answered even when
      // nobody reads; with the writer gone it is dropped.
      Frame pong = Frame::pong(f.payload);
      (void)co_await outbound.send(std::move(pong));
      co_return co_await inbound.send(std::move(f)) == SendResult::Sent;
    }
    case FrameKind::Close:
      (void)co_await inbound.send(std::move(f));
      co_return false;
    default:
      co_return co_await inbound.send(std::move(f)) == SendResult::Sent;
  }
}

}  // namespace marnox::tunnel
