// A whole connect over raw-key TLS to the simulated node on loopback (race, TLS, identity
// proof, auth) against a bare GnuTLS raw-key handshake to the same port. Goal: within 2x.
//
// The two alternate one by one, so a machine whose load changes during the run slows both
// alike; each round prints the medians of its own pairs, and the result is the median of
// the rounds' ratios.
#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "marnox/app/handshake.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace {

using namespace marnox;
using Clock = std::chrono::steady_clock;

void bare_handshake(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  gnutls_certificate_credentials_t cred = nullptr;
  gnutls_certificate_allocate_credentials(&cred);
  gnutls_session_t s = nullptr;
  gnutls_init(&s, GNUTLS_CLIENT | GNUTLS_ENABLE_RAWPK | GNUTLS_NO_TICKETS);
  gnutls_priority_set_direct(
      s, "NORMAL:-VERS-ALL:+VERS-TLS1.3:-SIGN-ALL:+SIGN-EDDSA-ED25519:-CTYPE-ALL:+CTYPE-SRV-RAWPK:+CTYPE-CLI-X509",
      nullptr);
  gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred);
  gnutls_transport_set_int(s, fd);
  int rc;
  do {
    rc = gnutls_handshake(s);
  } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
  if (rc < 0) throw std::runtime_error(gnutls_strerror(rc));
  gnutls_bye(s, GNUTLS_SHUT_WR);
  gnutls_deinit(s);
  gnutls_certificate_free_credentials(cred);
  ::close(fd);
}

void client_connect(const std::string& address) {
  auto fut = boost::asio::co_spawn(
      app::Runtime::get().executor(),
      [address]() -> app::Task<bool> {
        app::ws::Candidate route;
        route.address = address;
        std::vector<app::ws::Candidate> routes{route};
        std::string token("node-token");
        auto r = co_await app::ws::try_connect_any(std::move(routes), std::move(token), std::nullopt);
        co_return static_cast<bool>(r);
      },
      boost::asio::use_future);
  if (!fut.get()) throw std::runtime_error("connect failed");
}

template <class F>
double time_ms(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 60;
  testsupport::SimNode node;
  const auto port = node.port();
  const std::string address = node.tls_address();
  for (int i = 0; i < 10; ++i) {  // warm-up: the run time's threads, GnuTLS's tables
    bare_handshake(port);
    client_connect(address);
  }
  std::vector<double> ratios, connects, bares;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> c, b;
    for (int i = 0; i < pairs; ++i) {
      b.push_back(time_ms([&] { bare_handshake(port); }));
      c.push_back(time_ms([&] { client_connect(address); }));
    }
    const double mc = median(c), mb = median(b);
    connects.push_back(mc);
    bares.push_back(mb);
    ratios.push_back(mc / mb);
    std::printf("round %d: connect %.2f ms, bare raw-key TLS handshake %.2f ms (medians of %d pairs): %.2fx\n", r + 1,
                mc, mb, pairs, mc / mb);
  }
  std::printf("connect %.2f ms, bare raw-key TLS handshake %.2f ms: ratio %.2fx, median of %d rounds (goal <= 2.00x)\n",
              median(connects), median(bares), median(ratios), rounds);
  return 0;
}
