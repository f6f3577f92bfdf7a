#include "marnox/tunnel/tls_transport.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <atomic>

#include "marnox/util/await.hpp"
#include "marnox/util/identity.hpp"
#include "marnox/util/run_on.hpp"
#include "marnox/util/tcp_connect.hpp"
#include "marnox/util/tls.hpp"

namespace marnox::tunnel::endpoint {

namespace {

using tcp = asio::ip::tcp;
using util::tls::RpkClientStream;

// The TLS session with the endpoint, as the one stream of its connection. Every operation
// runs on the session socket's strand.
class TlsStreamIo : public StreamIo {
 public:
  explicit TlsStreamIo(RpkClientStream s) : s_(std::make_shared<RpkClientStream>(std::move(s))) {}
  ~TlsStreamIo() override { reset(); }

  asio::any_io_executor executor() override { return s_->get_executor(); }
  void read_some(asio::mutable_buffer buf, asio::any_completion_handler<void(error_code, std::size_t)> h) override {
    s_->async_read_some(buf, std::move(h));
  }
  void write_some(asio::const_buffer buf, asio::any_completion_handler<void(error_code, std::size_t)> h) override {
    s_->async_write_some(buf, std::move(h));
  }
  asio::awaitable<void> finish() override {
    auto s = s_;
    auto closing = [](std::shared_ptr<RpkClientStream> s) -> asio::awaitable<void> {
      (void)co_await s->async_shutdown(util::use_tuple);
      error_code ignored;
      s->lowest_layer().shutdown(tcp::socket::shutdown_send, ignored);
    }(s);
    asio::any_io_executor on = s->get_executor();
    co_await util::run_on(on, std::move(closing));
  }
  void reset() override {
    // Runs on the strand, as every other operation on the socket.
    asio::post(s_->get_executor(), [s = s_] {
      error_code ignored;
      s->lowest_layer().close(ignored);
    });
  }

 private:
  std::shared_ptr<RpkClientStream> s_;
};

class TlsConnection : public Connection {
 public:
  explicit TlsConnection(std::shared_ptr<TlsStreamIo> io) : io_(std::move(io)) {}
  asio::awaitable<Expected<BiStream, TunnelError>> open_bi() override {
    if (opened_.exchange(true)) co_return unexpected(TunnelError{"this connection carries one stream only", {}});
    co_return BiStream{SendStream(io_), RecvStream(io_)};
  }

 private:
  std::shared_ptr<TlsStreamIo> io_;
  std::atomic<bool> opened_{false};
};

// Runs on the dial's own strand.
asio::awaitable<Expected<std::shared_ptr<Connection>, TunnelError>> dial(EndpointAddr addr, RelayUrl relay,
                                                                       std::string alpn) {
  tcp::socket socket(co_await asio::this_coro::executor);
  // Made close-on-exec once connected: the relay link is no program's to inherit.
  auto connected = co_await util::connect_tcp(socket, relay.host, relay.port);
  if (auto rec = connected.resolve)
    co_return unexpected(TunnelError{fmt::format("cannot resolve relay {}", relay.host), {rec.message()}});
  if (auto cec = connected.connect)
    co_return unexpected(TunnelError{fmt::format("cannot reach relay {}", relay.text), {cec.message()}});

  const std::string line = relay_connect_line(addr.id);
  auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(line), util::use_tuple);
  if (wec) co_return unexpected(TunnelError{"relay connection lost", {wec.message()}});
  // One byte at a time: nothing of the endpoint's TLS may be taken into a buffer here.
  std::string answer;
  while (answer.size() < kRelayLineMax && (answer.empty() || answer.back() != '\n')) {
    char c;
    auto [rec2, n] = co_await asio::async_read(socket, asio::buffer(&c, 1), util::use_tuple);
    if (rec2) co_return unexpected(TunnelError{"relay connection lost", {rec2.message()}});
    answer.push_back(c);
  }
  if (answer != kRelayOk) {
    std::string reason = answer;
    if (reason.starts_with("ERR ")) reason.erase(0, 4);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    co_return unexpected(TunnelError{"the relay refused the connection", {reason}});
  }

  // The endpoint proves it holds the key of the id: nothing else is accepted.
  auto cfg = util::tls::client_config(util::identity::Expect{addr.id}, {alpn});
  if (!cfg) co_return unexpected(TunnelError{"cannot set up TLS", {cfg.error()}});
  auto stream = RpkClientStream::create(std::move(socket), *cfg);
  if (!stream) co_return unexpected(TunnelError{"cannot set up TLS", {stream.error()}});
  auto [hec] = co_await stream->async_handshake(util::use_tuple);
  if (hec) {
    TunnelError e{"TLS handshake with the endpoint failed", {hec.message()}};
    if (auto why = stream->verify_failure(); why != util::tls::VerifyFailure::None)
      e.causes.insert(e.causes.begin(), util::tls::to_string(why));
    co_return unexpected(std::move(e));
  }
  auto seen = (*cfg)->seen()->get();
  if (!seen || *seen != addr.id)
    co_return unexpected(TunnelError{"the endpoint did not prove the key of its id", {}});
  if (stream->negotiated_alpn() != alpn)
    co_return unexpected(TunnelError{fmt::format("the endpoint does not speak {}", alpn), {}});
  co_return std::shared_ptr<Connection>(std::make_shared<TlsConnection>(std::make_shared<TlsStreamIo>(std::move(*stream))));
}

class TlsEndpoint : public Endpoint {
 public:
  TlsEndpoint(SecretKey secret, RelayUrl home) : secret_(secret), home_(std::move(home)) {}
  asio::awaitable<Expected<std::shared_ptr<Connection>, TunnelError>> connect(EndpointAddr addr,
                                                                           std::string alpn) override {
    if (closed_) co_return unexpected(TunnelError{"endpoint closed", {}});
    RelayUrl relay = addr.relay.value_or(home_);
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    // A caller that gives up has its cancellation delivered on the dial's strand.
    asio::any_io_executor on = strand;
    auto dialing = dial(std::move(addr), std::move(relay), std::move(alpn));
    co_return co_await util::run_on(on, std::move(dialing));
  }
  asio::awaitable<void> close() override {
    closed_ = true;
    co_return;
  }
  // Plain TCP keeps no paths of its own to re-probe; the next connect dials afresh anyway.
  asio::awaitable<void> network_change() override { co_return; }
  bool is_closed() const override { return closed_; }

 private:
  SecretKey secret_;  // the endpoint's own key: our dials authenticate the peer, not us
  RelayUrl home_;
  std::atomic<bool> closed_{false};
};

class TlsTransport : public Transport {
 public:
  asio::awaitable<Expected<std::shared_ptr<Endpoint>, TunnelError>> bind(SecretKey secret, RelayUrl relay) override {
    co_return std::shared_ptr<Endpoint>(std::make_shared<TlsEndpoint>(secret, std::move(relay)));
  }
};

}  // namespace

std::string relay_connect_line(const EndpointId& id) {
  return std::string(kRelayGreeting) + util::identity::identity_hex(id) + "\n";
}

std::optional<EndpointId> parse_relay_connect_line(std::string_view line) {
  if (!line.starts_with(kRelayGreeting)) return std::nullopt;
  auto id = util::identity::parse_hex32(line.substr(kRelayGreeting.size()));
  if (!id) return std::nullopt;
  return *id;
}

std::shared_ptr<Transport> builtin_transport() {
  static const std::shared_ptr<Transport> t = std::make_shared<TlsTransport>();
  return t;
}

}  // namespace marnox::tunnel::endpoint
