// The shared tunnel dialer and tunnel links.
#include "marnox/app/pilk_transport.hpp"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/env_compat.hpp"
#include "marnox/app/link_streams.hpp"
#include "marnox/tunnel/message_tunnel.hpp"

namespace marnox::app::ws {

namespace {

namespace ep = tunnel::endpoint;

ConnectError from_tunnel(const ep::TunnelError& e) { return ConnectError::other(e.message, e.causes); }

// The tunnel's receiving half as a MessageStream: its I/O errors become read errors with
// their message.
class TunnelReadHalf : public MessageStream {
 public:
  explicit TunnelReadHalf(tunnel::TunnelStream s) : s_(std::move(s)) {}

 private:
  // The reading task.
  Task<ReadResult> next_impl() override {
    auto item = co_await s_.next();
    if (!item) co_return std::nullopt;
    if (!item->has_value()) co_return ReadResult(Expected<InboundMessage, std::string>(unexpected(item->error().what())));
    tunnel::WebSocketMessage& m = **item;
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

  tunnel::TunnelStream s_;
};

// The receiving half of a tunnel link, holding its dialer. The pump has answered every
// ping already, so pings are not handed on: the link's reader would answer them twice.
class LeasedStream : public MessageStream {
 public:
  LeasedStream(tunnel::TunnelStream s, std::shared_ptr<Dialer> d)
      : in_(tunnel_read_half(std::move(s))), dialer_(std::move(d)) {}

 private:
  // Runs in whichever task reads the link (the handshake, then the link's reader).
  Task<ReadResult> next_impl() override {
    for (;;) {
      auto r = co_await in_->next();
      if (r && r->has_value() && (*r)->kind == InboundMessage::Kind::Ping) continue;
      co_return r;
    }
  }

  std::unique_ptr<MessageStream> in_;
  std::shared_ptr<Dialer> dialer_;
};

// The sending half of a tunnel link, holding its dialer.
class LeasedSink : public WsWriteHalf {
 public:
  LeasedSink(tunnel::TunnelSink s, std::shared_ptr<Dialer> d) : sink_(std::move(s)), dialer_(std::move(d)) {}
  ~LeasedSink() override { sink_.close(); }

 private:
  // Runs in whichever task writes the link (the handshake, then the link's writer).
  Task<Status<>> send_impl(OutgoingMessage m) override {
    tunnel::WebSocketMessage t;
    switch (m.kind) {
      case OutgoingMessage::Kind::Text: t = tunnel::WebSocketMessage::text(std::move(m.data)); break;
      case OutgoingMessage::Kind::Binary: t = tunnel::WebSocketMessage::binary(std::move(m.data)); break;
      case OutgoingMessage::Kind::Ping: t = tunnel::WebSocketMessage::ping(std::move(m.data)); break;
      case OutgoingMessage::Kind::Pong: t = tunnel::WebSocketMessage::pong(std::move(m.data)); break;
      case OutgoingMessage::Kind::Close: t = tunnel::WebSocketMessage::close_with(); break;
    }
    auto r = co_await sink_.send(std::move(t));
    if (!r) co_return Status<>(unexpected(r.error().what()));
    co_return Status<>(Unit{});
  }

  tunnel::TunnelSink sink_;
  std::shared_ptr<Dialer> dialer_;
};

std::mutex g_relay_mu;

}  // namespace

std::unique_ptr<MessageStream> tunnel_read_half(tunnel::TunnelStream stream) {
  return std::make_unique<TunnelReadHalf>(std::move(stream));
}

std::optional<std::string_view> tunnel_endpoint_of(std::string_view address) {
  for (std::string_view prefix : {"pilk:", "tunnel:"}) {
    if (address.starts_with(prefix) && address.size() > prefix.size()) return address.substr(prefix.size());
  }
  return std::nullopt;
}

std::string default_relay_url() {
  if (auto v = env_compat::var_opt("TUNNEL_RELAY_URL"); v && !v->empty()) return *v;
  return std::string(kDefaultRelayUrl);
}

Dialer::~Dialer() {
  if (!endpoint_) return;
  // Any thread may drop the last reference; the close runs on the run time, unawaited.
  asio::co_spawn(Runtime::get().executor(), [e = std::move(endpoint_)]() -> Task<void> { co_await e->close(); },
                 asio::detached);
}

void DialerSlot::set_relay_url(std::optional<std::string> url) {
  std::lock_guard lk(g_relay_mu);
  relay_url_ = std::move(url);
}

std::string DialerSlot::relay_url() const {
  std::lock_guard lk(g_relay_mu);
  return relay_url_.value_or(default_relay_url());
}

Task<Expected<std::shared_ptr<Dialer>, ep::TunnelError>> DialerSlot::get() {
  auto guard = co_await mu_.lock();
  if (mark_.exchange(false) && slot_) {
    slot_.reset();
    app_log::info(kPilkLogTarget, "tunnel dialer: rebinding after a possible network change");
  }
  if (slot_) co_return slot_;
  const std::string relay = relay_url();
  auto bound = co_await ep::bind_endpoint(ep::generate_secret(), relay);
  if (!bound) {
    ep::TunnelError e{"failed to bind tunnel dialer endpoint", {bound.error().message}};
    for (auto& c : bound.error().causes) e.causes.push_back(c);
    co_return unexpected(std::move(e));
  }
  auto cs = co_await asio::this_coro::cancellation_state;
  auto d = std::make_shared<Dialer>(std::move(*bound));
  // A caller that gave up meanwhile leaves nothing behind.
  if (cs.cancelled() == asio::cancellation_type::none) slot_ = d;
  co_return d;
}

Task<std::shared_ptr<Dialer>> DialerSlot::current() {
  auto guard = co_await mu_.lock();
  co_return slot_;
}

Task<void> DialerSlot::network_change() {
  mark_.store(true);
  std::shared_ptr<Dialer> d;
  {
    auto guard = co_await mu_.lock();
    d = slot_;
  }
  if (d && !d->endpoint()->is_closed()) co_await d->endpoint()->network_change();
}

DialerSlot& dialer() {
  static DialerSlot slot;
  return slot;
}

Task<Expected<LinkHalves, ConnectError>> open_pilk(std::string endpoint_id, std::optional<std::string> relay_url,
                                                   PilkTimeouts timeouts) {
  auto& slot = dialer();
  auto got = co_await within(slot.get(), timeouts.bind);
  if (!got) co_return unexpected(ConnectError::other("tunnel endpoint bind timed out"));
  if (!*got) co_return unexpected(from_tunnel(got->error()));
  std::shared_ptr<Dialer> d = std::move(**got);

  auto fail = [&](ConnectError e) {
    slot.mark();
    return unexpected(std::move(e));
  };
  if (!relay_url) relay_url = slot.relay_url();
  auto addr = ep::endpoint_addr(endpoint_id, relay_url);
  if (!addr) co_return fail(from_tunnel(addr.error()));

  auto conn = co_await within(d->endpoint()->connect(std::move(*addr), std::string(ep::kTunnelAlpn)), timeouts.connect);
  if (!conn) co_return fail(ConnectError::other("tunnel connect timed out"));
  if (!*conn) co_return fail(ConnectError::other("tunnel connect failed", {conn->error().full_text()}));

  std::shared_ptr<ep::Connection> connection = std::move(conn->value());
  auto stream = co_await within(connection->open_bi(), timeouts.stream);
  if (!stream) co_return fail(ConnectError::other("tunnel stream open timed out"));
  if (!*stream) co_return fail(ConnectError::other("tunnel stream open failed", {stream->error().full_text()}));
  connection.reset();  // the stream keeps the connection alive

  auto tunnel = tunnel::MessageTunnel::create(std::move(stream->value().recv), std::move(stream->value().send),
                                              ep::FinishSend{});
  auto [sink, source] = std::move(tunnel).split();
  LinkHalves h;
  h.executor = asio::make_strand(Runtime::get().executor());
  h.in = std::make_unique<LeasedStream>(std::move(source), d);
  h.out = std::make_unique<LeasedSink>(std::move(sink), d);
  co_return h;
}

namespace {
// Runs as the race's route task.
Task<Expected<AuthedLink, ConnectError>> run_tunnel_attempt(HandshakeTimeouts timeouts, std::string endpoint_id,
                                                            std::optional<std::string> relay_url,
                                                            std::optional<std::string> pin, std::string token,
                                                            std::optional<std::string> client_name) {
  auto id = ep::parse_endpoint_id(endpoint_id);
  if (!id) co_return unexpected(ConnectError::other(id.error()));
  auto halves = co_await open_pilk(endpoint_id, std::move(relay_url));
  if (!halves) co_return unexpected(std::move(halves.error()));
  auto key = util::identity::parse_pin(pin ? std::optional<std::string_view>(*pin) : std::nullopt);
  HandshakeInput input;
  input.token = std::move(token);
  input.client_name = std::move(client_name);
  input.label = "pilk:" + endpoint_id;
  // A node's endpoint id is its identity key, which the transport has authenticated; an
  // unpinned route therefore never looks like a changed identity.
  input.presented = *id;
  input.expected = key ? *key : *id;
  input.route = ConnectRoute::Tunnel;
  input.timeouts = timeouts;
  auto info = co_await authenticate(*halves->in, *halves->out, std::move(input));
  if (!info) {
    dialer().mark();
    co_return unexpected(std::move(info.error()));
  }
  co_return AuthedLink{std::move(halves->in), std::move(halves->out), halves->executor, std::move(*info)};
}
}  // namespace

TunnelAttempt tunnel_attempt(HandshakeTimeouts timeouts) {
  return [timeouts](std::string endpoint_id, std::optional<std::string> relay_url, std::optional<std::string> pin,
                    std::string token, std::optional<std::string> client_name) {
    return run_tunnel_attempt(timeouts, std::move(endpoint_id), std::move(relay_url), std::move(pin),
                              std::move(token), std::move(client_name));
  };
}

TunnelOpenFn pilk_opener() {
  return [](std::string endpoint_id, std::optional<std::string> relay_url) {
    return open_pilk(std::move(endpoint_id), std::move(relay_url));
  };
}

}  // namespace marnox::app::ws
