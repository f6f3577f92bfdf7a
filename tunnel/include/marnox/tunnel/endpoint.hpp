#pragma once
// The tunnel transport as the client uses it: endpoint ids and relay URLs, binding an
// endpoint with a secret key, connecting to another endpoint by its id with an ALPN, and
// one bidirectional byte stream per connection.
//
// The one property the link code relies on: a connection to an endpoint id is made only
// with a peer that proves it holds the secret key of that id. An unpinned tunnel route
// trusts the id as the node's identity because of it.
//
// Everything is behind `Transport`, so another transport can be put in its place with
// `set_transport`; `builtin_transport` is ours (see tls_transport.hpp).
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::tunnel::endpoint {

namespace asio = boost::asio;
using boost::system::error_code;

// The protocol of a node link over a tunnel.
inline constexpr std::string_view kTunnelAlpn = "kolm/tunnel/1";

// The Ed25519 public key of an endpoint.
using EndpointId = std::array<std::uint8_t, 32>;

// An error with the context it was met in: `message` is the outermost sentence.
struct TunnelError {
  std::string message;
  std::vector<std::string> causes;
  std::string full_text() const;
};

// The transport's reading of an id: 64 characters as hex digits (either case), any other
// length as unpadded base32 (RFC 4648, either case).
Expected<EndpointId> parse_endpoint_id_text(std::string_view text);
// Trims white space first; "invalid tunnel endpoint id: {e}".
Expected<EndpointId> parse_endpoint_id(std::string_view text);

// A relay: "scheme://host:port/..." with the scheme http, https, tcp or kolm-relay; the
// port defaults to 443 for https, 80 for http. IPv6 hosts in brackets.
struct RelayUrl {
  std::string text;
  std::string host;  // without brackets
  std::uint16_t port = 0;
  bool operator==(const RelayUrl&) const = default;
};
Expected<RelayUrl> parse_relay_url(std::string_view text);

struct EndpointAddr {
  EndpointId id{};
  std::optional<RelayUrl> relay;
};
// The id as parse_endpoint_id reads it; the relay URL untrimmed ("invalid tunnel relay URL"
// with the parser's error as cause).
Expected<EndpointAddr, TunnelError> endpoint_addr(std::string_view id_text, const std::optional<std::string>& relay_url);

// An Ed25519 secret key, 32 bytes from the cryptographic random generator; never stored.
struct SecretKey {
  std::array<std::uint8_t, 32> seed{};
};
SecretKey generate_secret();

// ---------------------------------------------------------------------------------------
// Byte streams

// One bidirectional stream, shared by its two halves. Each operation runs on the stream's
// executor and completes on the handler's associated executor.
class StreamIo {
 public:
  virtual ~StreamIo() = default;
  virtual asio::any_io_executor executor() = 0;
  // Completes with 0 bytes and eof at a clean finish of the peer's half.
  virtual void read_some(asio::mutable_buffer buf,
                         asio::any_completion_handler<void(error_code, std::size_t)> handler) = 0;
  virtual void write_some(asio::const_buffer buf,
                          asio::any_completion_handler<void(error_code, std::size_t)> handler) = 0;
  // Half-closes the sending direction; errors are the caller's to ignore.
  virtual asio::awaitable<void> finish() = 0;
  // Ends both directions at once without finishing (a reset).
  virtual void reset() = 0;
};

// The receiving half: an Asio AsyncReadStream.
class RecvStream {
 public:
  using executor_type = asio::any_io_executor;
  explicit RecvStream(std::shared_ptr<StreamIo> io) : io_(std::move(io)) {}
  executor_type get_executor() { return io_->executor(); }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    asio::mutable_buffer first = asio::buffer_sequence_begin(buffers) == asio::buffer_sequence_end(buffers)
                                     ? asio::mutable_buffer()
                                     : asio::mutable_buffer(*asio::buffer_sequence_begin(buffers));
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [](auto handler, std::shared_ptr<StreamIo> io, asio::mutable_buffer b) {
          io->read_some(b, std::move(handler));
        },
        token, io_, first);
  }

 private:
  std::shared_ptr<StreamIo> io_;
};

// The sending half: an Asio AsyncWriteStream; `finish` half-closes. Dropping the last
// holder of a stream without finishing resets it.
class SendStream {
 public:
  using executor_type = asio::any_io_executor;
  explicit SendStream(std::shared_ptr<StreamIo> io) : io_(std::move(io)) {}
  executor_type get_executor() { return io_->executor(); }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    asio::const_buffer first;
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it)
      if (asio::const_buffer(*it).size() != 0) {
        first = *it;
        break;
      }
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [](auto handler, std::shared_ptr<StreamIo> io, asio::const_buffer b) {
          io->write_some(b, std::move(handler));
        },
        token, io_, first);
  }
  asio::awaitable<void> finish() { return io_->finish(); }

 private:
  std::shared_ptr<StreamIo> io_;
};

// The finish step of the frame pump for a SendStream.
struct FinishSend {
  asio::awaitable<void> operator()(SendStream& s) const { return s.finish(); }
};

struct BiStream {
  SendStream send;
  RecvStream recv;
};

// ---------------------------------------------------------------------------------------
// Endpoints

// A connection to another endpoint. Its streams keep it alive after this handle is gone.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual asio::awaitable<Expected<BiStream, TunnelError>> open_bi() = 0;
};

// A bound endpoint. It accepts nothing: it only dials.
class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual asio::awaitable<Expected<std::shared_ptr<Connection>, TunnelError>> connect(EndpointAddr addr,
                                                                                   std::string alpn) = 0;
  // Graceful; the connections still open keep working until they end.
  virtual asio::awaitable<void> close() = 0;
  virtual asio::awaitable<void> network_change() = 0;
  virtual bool is_closed() const = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // A new endpoint with this secret key whose home relay is `relay`.
  virtual asio::awaitable<Expected<std::shared_ptr<Endpoint>, TunnelError>> bind(SecretKey secret,
                                                                               RelayUrl relay) = 0;
};

// The transport every bind goes through; ours unless replaced.
std::shared_ptr<Transport> transport();
void set_transport(std::shared_ptr<Transport> t);

// Parses the relay URL ("invalid tunnel relay URL", cause the parse error) and binds
// ("failed to bind pilk endpoint", cause the transport's error).
asio::awaitable<Expected<std::shared_ptr<Endpoint>, TunnelError>> bind_endpoint(SecretKey secret,
                                                                               std::string_view relay_url);

}  // namespace marnox::tunnel::endpoint
