// A whole connect over raw-key TLS to the simulated node on loopback (race, TLS, identity
// proof, auth) against a bare GnuTLS raw-key handshake to the same port. Goal: within 2x.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "marnox/app/ws_client.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace {

using namespace marnox;
using Clock = std::chrono::steady_clock;

double g_connect_ms = 0;
double g_bare_ms = 0;

testsupport::SimNode& node() {
  static testsupport::SimNode n;
  return n;
}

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

void BM_BareTlsHandshake(benchmark::State& state) {
  const auto port = node().port();
  const auto start = Clock::now();
  for (auto _ : state) bare_handshake(port);
  g_bare_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / double(state.iterations());
}

void BM_Connect(benchmark::State& state) {
  const std::string address = node().tls_address();
  const auto start = Clock::now();
  for (auto _ : state) {
    auto fut = boost::asio::co_spawn(
        app::Runtime::get().executor(),
        [address]() -> app::Task<bool> {
          std::vector<app::ws::Candidate> routes{app::ws::Candidate{address, std::nullopt, false}};
          std::string token("node-token");
          auto r = co_await app::ws::try_connect_any(std::move(routes), std::move(token), std::nullopt);
          co_return static_cast<bool>(r);
        },
        boost::asio::use_future);
    if (!fut.get()) throw std::runtime_error("connect failed");
  }
  g_connect_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / double(state.iterations());
}

// Wall-clock time: the connect waits on the run time's threads, so the calling thread's CPU
// time would pick thousands of iterations.
BENCHMARK(BM_BareTlsHandshake)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Connect)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bare_ms > 0 && g_connect_ms > 0)
    std::printf("connect %.2f ms, bare raw-key TLS handshake %.2f ms: ratio %.2fx (goal <= 2.00x)\n", g_connect_ms,
                g_bare_ms, g_connect_ms / g_bare_ms);
  return 0;
}
