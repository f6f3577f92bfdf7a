#pragma once
// TLS 1.3 client authenticated by the node's raw Ed25519 public key (RFC 7250), as an Asio
// async stream over a TCP socket, so Beast's websocket::stream can sit on top of it.
//
// GnuTLS never touches the socket: its push and pull functions work on memory buffers and
// the coroutines below move those buffers with Asio's async I/O, so no operation ever blocks a
// worker thread. Every operation runs on the socket's executor; when the io_context has more
// than one thread that executor must be a strand, as for any Asio socket.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "marnox/protocol/expected.hpp"
#include "marnox/util/identity.hpp"

namespace marnox::util::tls {

namespace asio = boost::asio;
using boost::system::error_code;

// Errors reported by GnuTLS carry its (negative) error code in this category.
const boost::system::error_category& error_category();
error_code make_error(int gnutls_code);
// The peer closed TCP without a TLS close_notify.
bool is_truncation(const error_code& ec);

// Why the verifier refused the node's certificate, for callers and tests that need the kind.
enum class VerifyFailure {
  None,
  NotRawPublicKey,  // the negotiated server certificate type is not a raw public key
  ChainPresent,     // more than one certificate entry
  BadEncoding,      // not exactly the 44-byte Ed25519 SubjectPublicKeyInfo
  TwoIdentities,    // a second, different key for the same slot
  PinMismatch,      // the key differs from the pinned one
};
const char* to_string(VerifyFailure f);

// The verifier's decision over what the node sent, in this order: certificate type, chain,
// encoding, then the key is recorded in the slot, then compared with the pin.
VerifyFailure check_presented(bool raw_public_key,
                              std::span<const std::span<const std::uint8_t>> entries,
                              const identity::ServerPin& pin, identity::SeenKeySlot& seen);

// One dial's client configuration: TLS 1.3 only, ed25519 signatures only, the raw-public-key
// server certificate type only, no session resumption, no client certificate.
class ClientConfig {
 public:
  ~ClientConfig();
  ClientConfig(const ClientConfig&) = delete;
  ClientConfig& operator=(const ClientConfig&) = delete;

  const identity::ServerPin& pin() const { return pin_; }
  const std::vector<std::string>& alpn() const { return alpn_; }
  const std::shared_ptr<identity::SeenKeySlot>& seen() const { return seen_; }

 private:
  friend Expected<std::shared_ptr<ClientConfig>> client_config(identity::ServerPin,
                                                               std::vector<std::string>);
  friend class Session;
  ClientConfig() = default;
  identity::ServerPin pin_;
  std::vector<std::string> alpn_;
  std::shared_ptr<identity::SeenKeySlot> seen_;
  void* priority_ = nullptr;  // gnutls_priority_t
  void* cred_ = nullptr;      // gnutls_certificate_credentials_t
};

// Builds a configuration with a fresh seen-key slot (reachable through seen()).
Expected<std::shared_ptr<ClientConfig>> client_config(identity::ServerPin pin,
                                                      std::vector<std::string> alpn = {});

// The shared state of one TLS client session. Internal to RpkClientStream; kept alive by every
// pending operation so that dropping the stream mid-operation is safe.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::ip::tcp::socket socket, std::shared_ptr<const ClientConfig> config);
  ~Session();
  Status<std::string> init();

  asio::ip::tcp::socket socket;
  std::shared_ptr<const ClientConfig> config;
  VerifyFailure verify_failure = VerifyFailure::None;
  std::function<void()> read_wait;  // see RpkClientStream::on_read_wait

  asio::awaitable<error_code> handshake();
  asio::awaitable<std::pair<error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  asio::awaitable<std::pair<error_code, std::size_t>> write_some(asio::const_buffer buf);
  asio::awaitable<error_code> shutdown();
  std::optional<std::string> negotiated_alpn() const;

 private:
  static long push(void* self, const void* data, std::size_t len);
  static long pull(void* self, void* data, std::size_t len);
  static int verify(void* session);
  asio::awaitable<error_code> flush();
  asio::awaitable<error_code> fill();

  void* session_ = nullptr;  // gnutls_session_t
  std::vector<std::uint8_t> in_;
  std::size_t in_pos_ = 0;
  bool eof_ = false;
  std::vector<std::uint8_t> out_;
  std::vector<std::uint8_t> writing_;
  bool flushing_ = false;
  error_code write_error_;
  asio::steady_timer flush_done_;
};

class RpkClientStream {
 public:
  using executor_type = asio::ip::tcp::socket::executor_type;
  using next_layer_type = asio::ip::tcp::socket;
  using lowest_layer_type = asio::ip::tcp::socket;

  // Fails only when GnuTLS cannot set up a session with the configuration.
  static Expected<RpkClientStream> create(asio::ip::tcp::socket socket,
                                          std::shared_ptr<const ClientConfig> config);

  executor_type get_executor() { return s_->socket.get_executor(); }
  next_layer_type& next_layer() { return s_->socket; }
  lowest_layer_type& lowest_layer() { return s_->socket; }
  const std::shared_ptr<const ClientConfig>& config() const { return s_->config; }
  VerifyFailure verify_failure() const { return s_->verify_failure; }
  std::optional<std::string> negotiated_alpn() const { return s_->negotiated_alpn(); }

  // Completion signature void(error_code).
  template <class Token>
  auto async_handshake(Token&& token) {
    return asio::async_initiate<Token, void(error_code)>(Start{Op::Handshake}, token, s_);
  }
  // Sends close_notify; the TCP socket stays open for the caller to close.
  template <class Token>
  auto async_shutdown(Token&& token) {
    return asio::async_initiate<Token, void(error_code)>(Start{Op::Shutdown}, token, s_);
  }
  // `f` runs on the socket's executor each time a read is about to wait for the socket
  // (nothing to read there); it must not block or start I/O.
  void on_read_wait(std::function<void()> f) { s_->read_wait = std::move(f); }
  // Completion signature void(error_code, std::size_t). A TLS close_notify reads as eof.
  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(StartRead{}, token, s_,
                                                                      first_buffer(buffers));
  }
  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(StartWrite{}, token, s_,
                                                                      first_const_buffer(buffers));
  }

 private:
  explicit RpkClientStream(std::shared_ptr<Session> s) : s_(std::move(s)) {}

  template <class Seq>
  static asio::mutable_buffer first_buffer(const Seq& seq) {
    for (auto it = asio::buffer_sequence_begin(seq); it != asio::buffer_sequence_end(seq); ++it)
      if (asio::mutable_buffer(*it).size() != 0) return *it;
    return {};
  }
  template <class Seq>
  static asio::const_buffer first_const_buffer(const Seq& seq) {
    for (auto it = asio::buffer_sequence_begin(seq); it != asio::buffer_sequence_end(seq); ++it)
      if (asio::const_buffer(*it).size() != 0) return *it;
    return {};
  }

  // Each operation runs a session coroutine on the socket's executor and completes the
  // caller's handler on the handler's own associated executor. The caller's handler is
  // held type-erased (any_completion_handler), so the session coroutine in tls.cpp serves
  // every kind of handler a layer above passes in (a WebSocket stream's reads, writes,
  // handshake and close each bring their own).
  enum class Op { Handshake, Shutdown };
  struct Start {
    Op op;
    void operator()(asio::any_completion_handler<void(error_code)> handler, std::shared_ptr<Session> s) const;
  };
  struct StartRead {
    void operator()(asio::any_completion_handler<void(error_code, std::size_t)> handler,
                    std::shared_ptr<Session> s, asio::mutable_buffer buffer) const;
  };
  struct StartWrite {
    void operator()(asio::any_completion_handler<void(error_code, std::size_t)> handler,
                    std::shared_ptr<Session> s, asio::const_buffer buffer) const;
  };

  std::shared_ptr<Session> s_;
};

// Beast's websocket::stream closes its next layer through these.
void teardown(boost::beast::role_type role, RpkClientStream& stream, error_code& ec);

template <class TeardownHandler>
void async_teardown(boost::beast::role_type, RpkClientStream& stream, TeardownHandler&& handler) {
  auto& sock = stream.lowest_layer();
  auto ex = asio::get_associated_executor(handler, sock.get_executor());
  stream.async_shutdown(asio::bind_executor(
      ex, [&sock, h = std::forward<TeardownHandler>(handler)](error_code ec) mutable {
        error_code ignored;
        sock.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        sock.close(ignored);
        std::move(h)(ec);
      }));
}

}  // namespace marnox::util::tls
