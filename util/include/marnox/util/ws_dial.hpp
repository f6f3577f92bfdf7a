#pragma once
// Dialing a node's WebSocket endpoint: plain TCP towards loopback hosts, raw-public-key TLS
// towards everything else, under one time-out that covers connect, TLS and upgrade.
//
// The dialed stream's executor is the links' own thread (one for every link, which alone runs
// their sockets); run every later operation on the link from coroutines spawned on
// ws.get_executor().
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "marnox/protocol/expected.hpp"
#include "marnox/util/identity.hpp"
#include "marnox/util/ping_tap.hpp"
#include "marnox/util/tls.hpp"

namespace marnox::util::ws_dial {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// A plain link's socket names the links' own thread's executor by its type: every step of a
// read copies the executor, and through the type-erased one each copy was an indirect call
// and a reference count.
using LinkSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// The node's pings are taken out under the WebSocket layer (see ping_tap.hpp): the link's
// reader answers them, not Beast.
using PlainWebSocket = websocket::stream<PingTap<LinkSocket>>;
using TlsWebSocket = websocket::stream<PingTap<tls::RpkClientStream>>;

inline constexpr std::size_t kMaxMessageSize = 256u * 1024 * 1024;
inline constexpr std::size_t kWriteBufferBytes = 128u * 1024;
inline constexpr std::chrono::milliseconds kDialTimeout{8000};

struct DialError {
  enum class Kind {
    Timeout,           // the whole dial took longer than its time-out
    IdentityMismatch,  // the node presented another key than the pin
    Failed,            // anything else
  };
  Kind kind = Kind::Failed;
  std::string message;              // outermost context
  std::vector<std::string> causes;  // underlying errors, outermost first
  // Set for IdentityMismatch.
  std::optional<identity::Key> expected;
  std::optional<identity::Key> presented;

  // The message followed by each cause, each after ": ".
  std::string full_text() const;
};

struct Dialed {
  std::variant<std::unique_ptr<PlainWebSocket>, std::unique_ptr<TlsWebSocket>> ws;
  // The key the node showed in TLS; none on a plain link.
  std::optional<identity::Key> presented;
  std::string url;
};

struct DialOptions {
  std::chrono::milliseconds timeout = kDialTimeout;
};

// Dials host:port. TLS is used unless the host is loopback and force_tls is off. With a pin
// the verifier accepts only that key; without, any Ed25519 key, which the result reports.
asio::awaitable<Expected<Dialed, DialError>> open_ws(std::string host, std::uint16_t port,
                                                     bool force_tls,
                                                     std::optional<identity::Key> pin,
                                                     DialOptions options = {});

// TCP_NODELAY, keep-alive 30 s / 10 s / 3 probes and a 60 s user time-out. Failures are only
// logged: a link without them still works.
void configure_client_socket(tcp::socket& socket);
void configure_client_socket(LinkSocket& socket);

// The context for a failed plain dial; a reply that is not HTTP gets its own explanation.
DialError plain_dial_error(const boost::system::error_code& ec, std::string_view url);

// The settings every dialed link uses: explicit message limit, one frame per message, and
// none of Beast's own time-outs or keep-alive pings (the link has its own ping task).
template <class WebSocket>
void apply_ws_settings(WebSocket& ws) {
  ws.read_message_max(kMaxMessageSize);
  ws.write_buffer_bytes(kWriteBufferBytes);
  ws.auto_fragment(false);
  websocket::stream_base::timeout t{};
  t.handshake_timeout = websocket::stream_base::none();
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
}

}  // namespace marnox::util::ws_dial
