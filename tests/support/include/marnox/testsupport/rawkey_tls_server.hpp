#pragma once
// A loopback TLS 1.3 server that authenticates with a raw public key, for tests that need a
// node on the other end of a raw-key TLS dial. Each accepted connection gets its own thread,
// does the TLS handshake with blocking I/O and then runs the test's handler on the session.
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/system/error_code.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marnox::testsupport {

class RawKeyListener;

enum class KeyKind { Ed25519, Ed448, EcdsaP256 };

// A freshly generated private key and its public key, both PEM, plus the raw 32 bytes for
// Ed25519 keys (zeros for the other kinds).
struct RawKey {
  std::string private_pem;
  std::string public_pem;
  std::array<std::uint8_t, 32> ed25519{};
  static RawKey generate(KeyKind kind = KeyKind::Ed25519);
  // Writes both PEMs to files under dir (for command-line TLS tools).
  void write_files(const std::string& dir, std::string& key_path, std::string& pub_path) const;
};

// One accepted TLS session. Satisfies Beast's SyncStream, so a test can put
// boost::beast::websocket::stream<TlsServerConnection&> on top of it.
class TlsServerConnection {
 public:
  using executor_type = boost::asio::io_context::executor_type;
  TlsServerConnection(void* session, int fd, executor_type ex) : session_(session), fd_(fd), ex_(ex) {}
  executor_type get_executor() { return ex_; }

  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& b, boost::system::error_code& ec) {
    for (auto it = boost::asio::buffer_sequence_begin(b); it != boost::asio::buffer_sequence_end(b); ++it) {
      boost::asio::mutable_buffer m(*it);
      if (m.size() != 0) return recv(m.data(), m.size(), ec);
    }
    ec = {};
    return 0;
  }
  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& b) {
    boost::system::error_code ec;
    auto n = read_some(b, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class ConstBufferSequence>
  std::size_t write_some(const ConstBufferSequence& b, boost::system::error_code& ec) {
    for (auto it = boost::asio::buffer_sequence_begin(b); it != boost::asio::buffer_sequence_end(b); ++it) {
      boost::asio::const_buffer c(*it);
      if (c.size() != 0) return send(c.data(), c.size(), ec);
    }
    ec = {};
    return 0;
  }
  template <class ConstBufferSequence>
  std::size_t write_some(const ConstBufferSequence& b) {
    boost::system::error_code ec;
    auto n = write_some(b, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  // Sends close_notify and shuts the socket down.
  void close();
  // The ALPN protocol the client asked for and the server selected, or empty.
  std::string alpn() const;

 private:
  std::size_t recv(void* data, std::size_t len, boost::system::error_code& ec);
  std::size_t send(const void* data, std::size_t len, boost::system::error_code& ec);
  void* session_;
  int fd_;
  executor_type ex_;
};

void teardown(boost::beast::role_type, TlsServerConnection& c, boost::system::error_code& ec);

struct RawKeyTlsServerOptions {
  KeyKind kind = KeyKind::Ed25519;
  // Server priorities; the default serves TLS 1.3 with the raw-public-key server type.
  std::string priority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509";
  // ALPN protocols the server accepts (empty: no ALPN).
  std::vector<std::string> alpn;
  // When set, a connection whose first byte is not a TLS handshake record (0x16) goes here
  // as a plain socket, so one port can answer both plain HTTP and TLS as a node does.
  std::function<void(boost::asio::ip::tcp::socket&)> plain;
};

class RawKeyTlsServer {
 public:
  using Handler = std::function<void(TlsServerConnection&)>;

  // Listens on 127.0.0.1 with an ephemeral port; handler runs after each successful handshake.
  explicit RawKeyTlsServer(Handler handler, RawKeyTlsServerOptions options = {});
  RawKeyTlsServer(RawKey key, Handler handler, RawKeyTlsServerOptions options = {});
  ~RawKeyTlsServer();
  RawKeyTlsServer(const RawKeyTlsServer&) = delete;
  RawKeyTlsServer& operator=(const RawKeyTlsServer&) = delete;

  std::uint16_t port() const;
  const RawKey& key() const { return key_; }
  int handshakes_ok() const { return ok_.load(); }
  int handshakes_failed() const { return failed_.load(); }

 private:
  void serve(int fd);

  RawKey key_;
  Handler handler_;
  RawKeyTlsServerOptions options_;
  std::atomic<int> ok_{0};
  std::atomic<int> failed_{0};
  boost::asio::io_context unused_ctx_;
  std::unique_ptr<RawKeyListener> listener_;
};

}  // namespace marnox::testsupport
