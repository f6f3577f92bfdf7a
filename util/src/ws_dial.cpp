#include "marnox/util/ws_dial.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>

#include <functional>
#include <thread>
#include <vector>

#include "marnox/util/await.hpp"
#include "marnox/util/host.hpp"
#include "marnox/util/log.hpp"
#include "marnox/util/run_on.hpp"
#include "marnox/util/tcp_connect.hpp"
#include "marnox/util/text.hpp"
#include "marnox/util/turns.hpp"

namespace marnox::util::ws_dial {
namespace {

// The links' own thread (below).
asio::io_context::executor_type link_io_executor();

using boost::system::error_code;
using Result = Expected<Dialed, DialError>;

DialError failed(std::string message, std::string cause) {
  DialError e;
  e.message = std::move(message);
  if (!cause.empty()) e.causes.push_back(std::move(cause));
  return e;
}

std::string strip_brackets(std::string_view h) {
  h = text::trim(h);
  if (h.size() > 1 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return std::string(h);
}

// The authority of the URL, which is what the upgrade request's Host header carries.
std::string authority_of(std::string_view url) {
  auto start = url.find("://");
  auto rest = url.substr(start + 3);
  return std::string(rest.substr(0, rest.size() - 3));  // drop "/ws"
}

// Everything of one dial runs on the links' thread, so the time-out can close what is open.
struct DialState {
  bool timed_out = false;
  std::function<void()> abort;
};

// Of what the name resolves to, the addresses a dial tries; with `this_device_only`, only
// the loopback ones.
asio::awaitable<std::pair<error_code, std::vector<tcp::endpoint>>> resolve_tcp(TcpResolver& resolver,
                                                                               const std::string& host,
                                                                               std::uint16_t port,
                                                                               bool this_device_only) {
  std::vector<tcp::endpoint> endpoints;
  auto [rec, resolved] = co_await resolver.async_resolve(host, std::to_string(port));
  if (rec) co_return std::pair{rec, std::move(endpoints)};
  for (const auto& e : resolved)
    if (!this_device_only || host::host_is_loopback(e.endpoint().address().to_string())) endpoints.push_back(e.endpoint());
  co_return std::pair{error_code{}, std::move(endpoints)};
}

template <class Socket>
asio::awaitable<error_code> connect_endpoints(Socket& socket, const std::vector<tcp::endpoint>& endpoints) {
  auto [cec, ep] = co_await asio::async_connect(socket, endpoints, use_tuple);
  if (cec) co_return cec;
  // Asio opens its sockets without close-on-exec; the link is no program's to inherit.
  ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  co_return error_code{};
}

// `this_device_only`: of what the name resolves to, only the loopback addresses are tried;
// none among them fails with host_not_found. Both kinds of link connect their socket here,
// as the links' own thread's socket, and a TLS link's socket is converted afterwards.
asio::awaitable<error_code> connect_tcp(TcpResolver& resolver, LinkSocket& socket, const std::string& host,
                                        std::uint16_t port, bool this_device_only) {
  auto [rec, endpoints] = co_await resolve_tcp(resolver, strip_brackets(host), port, this_device_only);
  if (rec) co_return rec;
  if (endpoints.empty()) co_return error_code(asio::error::host_not_found);
  co_return co_await connect_endpoints(socket, endpoints);
}

// Runs on the links' thread, which alone runs a link's socket, so the dial's own steps, the
// time-out and the link's later reads and writes follow each other without a strand.
asio::awaitable<Result> dial(asio::any_io_executor ex, std::string host,
                             std::uint16_t port, bool use_tls, std::optional<identity::Key> pin,
                             DialOptions options) {
  const std::string url = host::ws_url(host, port, use_tls);
  auto state = std::make_shared<DialState>();
  asio::steady_timer timer(ex, options.timeout);
  TcpResolver resolver(ex);
  LinkSocket socket(link_io_executor());
  state->abort = [&] {
    resolver.cancel();
    error_code ignored;
    socket.close(ignored);
  };
  // Runs on the links' thread, between the dial's own steps.
  timer.async_wait([state](error_code ec) {
    if (ec) return;
    state->timed_out = true;
    if (state->abort) state->abort();
  });
  auto finish = [&](Result r) -> Result {
    state->abort = nullptr;
    timer.cancel();
    return r;
  };
  auto timeout_error = [&] {
    DialError e;
    e.kind = DialError::Kind::Timeout;
    e.message = fmt::format("timed out connecting to {}", url);
    return e;
  };

  if (!use_tls) {
    // The token crosses a plain link in the clear: "localhost" may resolve to another host.
    auto ec = co_await connect_tcp(resolver, socket, host, port, /*this_device_only=*/true);
    if (state->timed_out) co_return finish(unexpected(timeout_error()));
    if (ec) co_return finish(unexpected(plain_dial_error(ec, url)));
    auto ws = std::make_unique<PlainWebSocket>(std::move(socket));
    state->abort = [&ws] {
      error_code ignored;
      boost::beast::get_lowest_layer(*ws).close(ignored);
    };
    apply_ws_settings(*ws);
    auto [hec] = co_await ws->async_handshake(authority_of(url), "/ws", use_tuple);
    if (state->timed_out) co_return finish(unexpected(timeout_error()));
    if (hec) co_return finish(unexpected(plain_dial_error(hec, url)));
    configure_client_socket(boost::beast::get_lowest_layer(*ws));
    co_return finish(Dialed{std::move(ws), std::nullopt, url});
  }

  auto cfg = tls::client_config(identity::pin_from(pin));
  if (!cfg) co_return finish(unexpected(failed(cfg.error(), "")));
  auto seen = (*cfg)->seen();
  auto tls_error = [&](const error_code& ec, tls::VerifyFailure why) -> DialError {
    auto key = seen->get();
    if (key && pin && *key != *pin) {
      DialError e;
      e.kind = DialError::Kind::IdentityMismatch;
      e.message = identity::identity_mismatch_text(*pin, *key);
      e.expected = *pin;
      e.presented = *key;
      return e;
    }
    DialError e = failed(
        fmt::format("failed to connect to {} (Marnox nodes speak raw-key TLS; is this a Marnox "
                    "daemon of the same release?)", url),
        ec.message());
    if (why != tls::VerifyFailure::None) e.causes.insert(e.causes.begin(), tls::to_string(why));
    return e;
  };

  auto ec = co_await connect_tcp(resolver, socket, host, port, /*this_device_only=*/false);
  if (state->timed_out) co_return finish(unexpected(timeout_error()));
  if (ec) co_return finish(unexpected(tls_error(ec, tls::VerifyFailure::None)));
  // The same socket on the same thread, under the executor type the TLS stream takes.
  auto stream = tls::RpkClientStream::create(tcp::socket(std::move(socket)), *cfg);
  if (!stream) co_return finish(unexpected(failed(stream.error(), "")));
  auto ws = std::make_unique<TlsWebSocket>(std::move(*stream));
  state->abort = [&ws] {
    error_code ignored;
    ws->next_layer().next_layer().lowest_layer().close(ignored);
  };
  apply_ws_settings(*ws);
  auto [tec] = co_await ws->next_layer().next_layer().async_handshake(use_tuple);
  if (state->timed_out) co_return finish(unexpected(timeout_error()));
  if (tec) co_return finish(unexpected(tls_error(tec, ws->next_layer().next_layer().verify_failure())));
  auto [hec] = co_await ws->async_handshake(authority_of(url), "/ws", use_tuple);
  if (state->timed_out) co_return finish(unexpected(timeout_error()));
  if (hec) co_return finish(unexpected(tls_error(hec, tls::VerifyFailure::None)));
  auto key = seen->get();
  if (!key) {
    co_return finish(
        unexpected(failed(fmt::format("TLS handshake with {} finished without a server key", url), "")));
  }
  configure_client_socket(ws->next_layer().next_layer().lowest_layer());
  co_return finish(Dialed{std::move(ws), *key, url});
}

}  // namespace

std::string DialError::full_text() const {
  std::string out = message;
  for (const auto& c : causes) {
    out += ": ";
    out += c;
  }
  return out;
}

DialError plain_dial_error(const error_code& ec, std::string_view url) {
  if (ec.category() == boost::beast::http::make_error_code(boost::beast::http::error::bad_version).category()) {
    return failed(fmt::format("failed to connect to {}: the daemon did not answer plain HTTP. A daemon "
                              "older than 1.15 with a TLS certificate configured serves only TLS here; "
                              "update that node (`marnox doctor --fix` from an elevated shell on it)",
                              url),
                  ec.message());
  }
  return failed(fmt::format("failed to connect to {}", url), ec.message());
}

namespace {
template <class Socket>
void configure_socket(Socket& socket) {
  error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  if (ec) spdlog::debug("ws: failed to set TCP_NODELAY on client socket error=\"{}\"", ec.message());
  ec.clear();
  using idle = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPIDLE>;
  using interval = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPINTVL>;
  using count = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPCNT>;
  socket.set_option(asio::socket_base::keep_alive(true), ec);
  if (!ec) socket.set_option(idle(30), ec);
  if (!ec) socket.set_option(interval(10), ec);
  if (!ec) socket.set_option(count(3), ec);
  if (ec) spdlog::debug("ws: failed to set TCP keepalive on client socket error=\"{}\"", ec.message());
  ec.clear();
  using user_timeout = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_USER_TIMEOUT>;
  socket.set_option(user_timeout(60000), ec);
  if (ec) spdlog::debug("ws: failed to set TCP_USER_TIMEOUT on client socket error=\"{}\"", ec.message());
}
}  // namespace

void configure_client_socket(tcp::socket& socket) { configure_socket(socket); }
void configure_client_socket(LinkSocket& socket) { configure_socket(socket); }

namespace {

// Every link's sockets live on one thread of their own. A read takes many small steps (the
// WebSocket layer's, the ping tap's, the socket's), each one a hand-over to the next; on a
// thread of their own they follow each other there, where on the shared pool each one
// woke another worker. The work there is only moving bytes: decoding runs elsewhere. A
// keystroke is written there, so the thread asks for short turns: in a flood it is often
// woken onto a core that decoding holds.
asio::io_context::executor_type link_io_executor() {
  struct LinkIo {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    LinkIo() {
      std::thread([this] {
        (void)ask_for_short_turns();
        io.run();
      }).detach();
    }
  };
  // Leaked on purpose, like the run time's pool: links may still run while the process exits.
  static LinkIo* const l = new LinkIo();
  return l->io.get_executor();
}

asio::any_io_executor link_io() { return link_io_executor(); }

}  // namespace

asio::awaitable<Expected<Dialed, DialError>> open_ws(std::string host, std::uint16_t port,
                                                     bool force_tls,
                                                     std::optional<identity::Key> pin,
                                                     DialOptions options) {
  spdlog::info("ws: connecting to {}:{}", host, port);
  bool use_tls = host::uses_tls(host, force_tls);
  // The link's thread runs the dial and every operation of its sockets, one at a time: a
  // strand over it would only add a lock and a reference count to every step of a read. A
  // caller that gives up has its cancellation delivered there too.
  asio::any_io_executor ex = link_io();
  auto dialing = dial(ex, std::move(host), port, use_tls, pin, options);
  co_return co_await run_on(ex, std::move(dialing));
}

}  // namespace marnox::util::ws_dial

namespace marnox::util {

using ws_dial::asio::awaitable;
using ws_dial::tcp;

awaitable<TcpConnected> connect_tcp(tcp::socket& socket, const std::string& host, std::uint16_t port) {
  TcpResolver resolver(socket.get_executor());
  TcpConnected r;
  auto [rec, endpoints] = co_await ws_dial::resolve_tcp(resolver, host, port, /*this_device_only=*/false);
  r.resolve = rec;
  if (!rec) r.connect = co_await ws_dial::connect_endpoints(socket, endpoints);
  co_return r;
}

}  // namespace marnox::util
