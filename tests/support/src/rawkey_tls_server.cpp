#include "marnox/testsupport/rawkey_tls_server.hpp"

#include "marnox/testsupport/rawkey_listener.hpp"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace marnox::testsupport {
namespace {

void check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

std::string datum_string(gnutls_datum_t& d) {
  std::string s(reinterpret_cast<char*>(d.data), d.size);
  gnutls_free(d.data);
  return s;
}

}  // namespace

RawKey RawKey::generate(KeyKind kind) {
  gnutls_privkey_t priv = nullptr;
  check(gnutls_privkey_init(&priv), "privkey init");
  gnutls_pk_algorithm_t algo = kind == KeyKind::Ed25519 ? GNUTLS_PK_EDDSA_ED25519
                               : kind == KeyKind::Ed448 ? GNUTLS_PK_EDDSA_ED448
                                                        : GNUTLS_PK_ECDSA;
  unsigned bits = kind == KeyKind::EcdsaP256 ? GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1) : 0;
  check(gnutls_privkey_generate(priv, algo, bits, 0), "privkey generate");
  gnutls_x509_privkey_t x509 = nullptr;
  check(gnutls_privkey_export_x509(priv, &x509), "privkey export");
  RawKey out;
  gnutls_datum_t d{};
  check(gnutls_x509_privkey_export2_pkcs8(x509, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN, &d),
        "pkcs8 export");
  out.private_pem = datum_string(d);
  gnutls_pubkey_t pub = nullptr;
  check(gnutls_pubkey_init(&pub), "pubkey init");
  check(gnutls_pubkey_import_privkey(pub, priv, 0, 0), "pubkey import");
  check(gnutls_pubkey_export2(pub, GNUTLS_X509_FMT_PEM, &d), "pubkey export");
  out.public_pem = datum_string(d);
  if (kind == KeyKind::Ed25519) {
    gnutls_datum_t x{};
    check(gnutls_pubkey_export_ecc_raw(pub, nullptr, &x, nullptr), "raw export");
    if (x.size == 32) std::copy(x.data, x.data + 32, out.ed25519.begin());
    gnutls_free(x.data);
  }
  gnutls_pubkey_deinit(pub);
  gnutls_x509_privkey_deinit(x509);
  gnutls_privkey_deinit(priv);
  return out;
}

void RawKey::write_files(const std::string& dir, std::string& key_path, std::string& pub_path) const {
  key_path = dir + "/rawkey.pem";
  pub_path = dir + "/rawpub.pem";
  std::ofstream(key_path) << private_pem;
  std::ofstream(pub_path) << public_pem;
}

std::size_t TlsServerConnection::recv(void* data, std::size_t len, boost::system::error_code& ec) {
  for (;;) {
    auto rc = gnutls_record_recv(static_cast<gnutls_session_t>(session_), data, len);
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) continue;
    if (rc == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    if (rc < 0) {
      ec = boost::asio::error::connection_reset;
      return 0;
    }
    ec = {};
    return static_cast<std::size_t>(rc);
  }
}

std::size_t TlsServerConnection::send(const void* data, std::size_t len, boost::system::error_code& ec) {
  for (;;) {
    auto rc = gnutls_record_send(static_cast<gnutls_session_t>(session_), data, len);
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) continue;
    if (rc < 0) {
      ec = boost::asio::error::broken_pipe;
      return 0;
    }
    ec = {};
    return static_cast<std::size_t>(rc);
  }
}

void TlsServerConnection::close() {
  gnutls_bye(static_cast<gnutls_session_t>(session_), GNUTLS_SHUT_WR);
  ::shutdown(fd_, SHUT_RDWR);
}

std::string TlsServerConnection::alpn() const {
  gnutls_datum_t p{};
  if (gnutls_alpn_get_selected_protocol(static_cast<gnutls_session_t>(session_), &p) < 0) return {};
  return std::string(reinterpret_cast<char*>(p.data), p.size);
}

void teardown(boost::beast::role_type, TlsServerConnection& c, boost::system::error_code& ec) {
  c.close();
  ec = {};
}

RawKeyTlsServer::RawKeyTlsServer(Handler handler, RawKeyTlsServerOptions options)
    : RawKeyTlsServer(RawKey::generate(options.kind), std::move(handler), options) {}

RawKeyTlsServer::RawKeyTlsServer(RawKey key, Handler handler, RawKeyTlsServerOptions options)
    : key_(std::move(key)), handler_(std::move(handler)), options_(std::move(options)) {
  listener_ = std::make_unique<RawKeyListener>(key_, options_.priority, [this](int fd) { serve(fd); });
}

RawKeyTlsServer::~RawKeyTlsServer() { listener_->stop(); }

std::uint16_t RawKeyTlsServer::port() const { return listener_->port(); }

// Runs on the connection's own thread.
void RawKeyTlsServer::serve(int fd) {
  if (options_.plain) {
    unsigned char first = 0;
    if (::recv(fd, &first, 1, MSG_PEEK) == 1 && first != 0x16) {
      // The socket object gets its own descriptor (the listener closes this one), and like
      // every descriptor of the servers, one that no child process inherits.
      boost::asio::ip::tcp::socket sock(unused_ctx_);
      sock.assign(boost::asio::ip::tcp::v4(), ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
      options_.plain(sock);
      return;
    }
  }
  auto* s = static_cast<gnutls_session_t>(listener_->handshake(fd, options_.alpn));
  if (!s) {
    ++failed_;
    return;
  }
  ++ok_;
  TlsServerConnection conn(s, fd, unused_ctx_.get_executor());
  try {
    handler_(conn);
  } catch (const std::exception&) {
    // A handler that stops on a broken link just ends the connection.
  }
  gnutls_deinit(s);
}

}  // namespace marnox::testsupport
