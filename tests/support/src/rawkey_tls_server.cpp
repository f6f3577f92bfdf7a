#include "marnox/testsupport/rawkey_tls_server.hpp"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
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
  start();
}

void RawKeyTlsServer::start() {
  gnutls_certificate_credentials_t cred = nullptr;
  check(gnutls_certificate_allocate_credentials(&cred), "credentials");
  cred_ = cred;
  gnutls_datum_t pub{reinterpret_cast<unsigned char*>(key_.public_pem.data()),
                     static_cast<unsigned>(key_.public_pem.size())};
  gnutls_datum_t priv{reinterpret_cast<unsigned char*>(key_.private_pem.data()),
                      static_cast<unsigned>(key_.private_pem.size())};
  check(gnutls_certificate_set_rawpk_key_mem(cred, &pub, &priv, GNUTLS_X509_FMT_PEM, nullptr, 0,
                                             nullptr, 0, 0),
        "raw key");
  gnutls_priority_t prio = nullptr;
  check(gnutls_priority_init(&prio, options_.priority.c_str(), nullptr), "priority");
  priority_ = prio;

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawKeyTlsServer::~RawKeyTlsServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  {
    std::lock_guard lock(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_) t.join();
  gnutls_priority_deinit(static_cast<gnutls_priority_t>(priority_));
  gnutls_certificate_free_credentials(static_cast<gnutls_certificate_credentials_t>(cred_));
}

void RawKeyTlsServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mu_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawKeyTlsServer::serve(int fd) {
  auto done = [&] {
    std::lock_guard lock(mu_);
    std::erase(open_fds_, fd);
  };
  if (options_.plain) {
    unsigned char first = 0;
    if (::recv(fd, &first, 1, MSG_PEEK) == 1 && first != 0x16) {
      boost::asio::ip::tcp::socket sock(unused_ctx_);
      sock.assign(boost::asio::ip::tcp::v4(), fd);
      try {
        options_.plain(sock);
      } catch (const std::exception&) {
        // A handler that stops on a broken connection just ends it.
      }
      done();
      return;  // the socket object closes the descriptor
    }
  }
  gnutls_session_t s = nullptr;
  gnutls_init(&s, GNUTLS_SERVER | GNUTLS_ENABLE_RAWPK);
  gnutls_priority_set(s, static_cast<gnutls_priority_t>(priority_));
  gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred_);
  gnutls_certificate_server_set_request(s, GNUTLS_CERT_IGNORE);
  std::vector<gnutls_datum_t> protos;
  for (auto& p : options_.alpn)
    protos.push_back({reinterpret_cast<unsigned char*>(p.data()), static_cast<unsigned>(p.size())});
  if (!protos.empty()) gnutls_alpn_set_protocols(s, protos.data(), static_cast<unsigned>(protos.size()), 0);
  gnutls_transport_set_int(s, fd);
  gnutls_handshake_set_timeout(s, 10000);
  int rc;
  do {
    rc = gnutls_handshake(s);
  } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
  if (rc < 0) {
    ++failed_;
  } else {
    ++ok_;
    TlsServerConnection conn(s, fd, unused_ctx_.get_executor());
    try {
      handler_(conn);
    } catch (const std::exception&) {
      // A handler that stops on a broken link just ends the connection.
    }
  }
  gnutls_deinit(s);
  done();
  ::close(fd);
}

}  // namespace marnox::testsupport
