#include "marnox/testsupport/rawkey_listener.hpp"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace marnox::testsupport {
namespace {

thread_local int t_connection_number = 0;

void check_listener(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

}  // namespace

RawKeyListener::RawKeyListener(const RawKey& key, const std::string& priority, Serve serve, const std::string& host,
                               std::uint16_t port)
    : serve_(std::move(serve)) {
  gnutls_certificate_credentials_t cred = nullptr;
  check_listener(gnutls_certificate_allocate_credentials(&cred), "credentials");
  cred_ = cred;
  std::string pub_pem = key.public_pem, priv_pem = key.private_pem;
  gnutls_datum_t pub{reinterpret_cast<unsigned char*>(pub_pem.data()), static_cast<unsigned>(pub_pem.size())};
  gnutls_datum_t priv{reinterpret_cast<unsigned char*>(priv_pem.data()), static_cast<unsigned>(priv_pem.size())};
  check_listener(gnutls_certificate_set_rawpk_key_mem(cred, &pub, &priv, GNUTLS_X509_FMT_PEM, nullptr, 0, nullptr, 0, 0),
        "raw key");
  gnutls_priority_t prio = nullptr;
  check_listener(gnutls_priority_init(&prio, priority.c_str(), nullptr), "priority");
  priority_ = prio;

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("not an IPv4 address: " + host);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawKeyListener::~RawKeyListener() {
  stop();
  gnutls_priority_deinit(static_cast<gnutls_priority_t>(priority_));
  gnutls_certificate_free_credentials(static_cast<gnutls_certificate_credentials_t>(cred_));
}

void RawKeyListener::stop() {
  if (stopping_.exchange(true)) return;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<Worker> workers;
  {
    std::lock_guard lk(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
}

int RawKeyListener::connection_number() { return t_connection_number; }

void RawKeyListener::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    const int number = ++connections_;
    // Nodes answer in small frames; Nagle's algorithm would hold each one back for an ACK.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lk(mu_);
    open_fds_.push_back(fd);
    std::erase_if(workers_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Runs on the connection's own thread.
    std::thread t([this, fd, number, done] {
      t_connection_number = number;
      try {
        serve_(fd);
      } catch (const std::exception&) {
        // A server that stops on a broken connection just ends it.
      }
      // Forgotten before it is closed, so stop() never shuts down a reused descriptor.
      {
        std::lock_guard lk2(mu_);
        std::erase(open_fds_, fd);
      }
      ::close(fd);
      done->store(true);
    });
    workers_.push_back({std::move(t), std::move(done)});
  }
}

void* RawKeyListener::handshake(int fd, const std::vector<std::string>& alpn) const {
  gnutls_session_t s = nullptr;
  // A client that hangs up must not kill the test process with SIGPIPE.
  gnutls_init(&s, GNUTLS_SERVER | GNUTLS_ENABLE_RAWPK | GNUTLS_NO_SIGNAL);
  gnutls_priority_set(s, static_cast<gnutls_priority_t>(priority_));
  gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred_);
  gnutls_certificate_server_set_request(s, GNUTLS_CERT_IGNORE);
  std::vector<std::string> names = alpn;
  std::vector<gnutls_datum_t> protos;
  for (auto& p : names) protos.push_back({reinterpret_cast<unsigned char*>(p.data()), static_cast<unsigned>(p.size())});
  if (!protos.empty()) gnutls_alpn_set_protocols(s, protos.data(), static_cast<unsigned>(protos.size()), 0);
  gnutls_transport_set_int(s, fd);
  gnutls_handshake_set_timeout(s, 10000);
  int rc;
  do {
    rc = gnutls_handshake(s);
  } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
  if (rc < 0) {
    gnutls_deinit(s);
    return nullptr;
  }
  return s;
}

}  // namespace marnox::testsupport
