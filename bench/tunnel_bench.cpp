// Throughput of terminal-sized binary messages through the tunnel adapter on loopback TCP,
// against the same bytes over a direct WebSocket link on loopback measured in the same
// run. The goal is at least 0.95 of the direct link: both run one framing over one TCP stream.
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <string>

#include "marnox/tunnel/message_tunnel.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::ip::tcp;
using marnox::tunnel::MessageTunnel;
using marnox::tunnel::WebSocketMessage;
using marnox::tunnel::WsKind;

constexpr std::size_t kMessageSize = 4096;
constexpr int kBatch = 256;  // messages per iteration: 1 MiB

double g_tunnel_mbps = 0;
double g_direct_mbps = 0;

awaitable<int> connect_pair(tcp::socket& a, tcp::socket& b) {
  using namespace asio::experimental::awaitable_operators;
  tcp::acceptor acc(a.get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  b = co_await (a.async_connect(acc.local_endpoint(), asio::use_awaitable) &&
                acc.async_accept(asio::use_awaitable));
  a.set_option(tcp::no_delay(true));
  b.set_option(tcp::no_delay(true));
  co_return 0;
}

// Runs one coroutine to completion on `ctx`, leaving other tasks in place.
template <class T>
T run_until_done(asio::io_context& ctx, awaitable<T> a) {
  std::optional<T> out;
  asio::co_spawn(ctx, std::move(a), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  while (!out)
    if (ctx.run_one() == 0) ctx.restart();
  return std::move(*out);
}

void report(benchmark::State& state, double* slot) {
  const double bytes = double(state.iterations()) * kBatch * kMessageSize;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB/s"] =
      benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  *slot = bytes / 1e6;
}

void BM_DirectWebSocket(benchmark::State& state) {
  asio::io_context ctx;
  tcp::socket a(ctx), b(ctx);
  run_until_done(ctx, connect_pair(a, b));
  websocket::stream<tcp::socket> client(std::move(a));
  websocket::stream<tcp::socket> server(std::move(b));
  run_until_done(ctx, [&]() -> awaitable<int> {
    using namespace asio::experimental::awaitable_operators;
    co_await (client.async_handshake("127.0.0.1", "/ws", asio::use_awaitable) &&
              server.async_accept(asio::use_awaitable));
    co_return 0;
  }());
  client.binary(true);
  client.auto_fragment(false);
  server.read_message_max(std::size_t(1) << 28);
  const std::string payload(kMessageSize, 'o');
  beast::flat_buffer buf;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    run_until_done(ctx, [&]() -> awaitable<int> {
      using namespace asio::experimental::awaitable_operators;
      auto writer = [&]() -> awaitable<void> {
        for (int i = 0; i < kBatch; ++i)
          co_await client.async_write(asio::buffer(payload), asio::use_awaitable);
      };
      auto reader = [&]() -> awaitable<void> {
        for (int i = 0; i < kBatch; ++i) {
          buf.clear();
          co_await server.async_read(buf, asio::use_awaitable);
        }
      };
      co_await (writer() && reader());
      co_return 0;
    }());
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report(state, &g_direct_mbps);
  g_direct_mbps /= secs;
}

void BM_Tunnel(benchmark::State& state) {
  asio::io_context ctx;
  tcp::socket a(ctx), b(ctx);
  run_until_done(ctx, connect_pair(a, b));
  auto sender = MessageTunnel::over_socket(std::move(a));
  auto receiver = MessageTunnel::over_socket(std::move(b));
  const std::string payload(kMessageSize, 'o');
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    run_until_done(ctx, [&]() -> awaitable<int> {
      using namespace asio::experimental::awaitable_operators;
      auto writer = [&]() -> awaitable<void> {
        for (int i = 0; i < kBatch; ++i) {
          WebSocketMessage m{WsKind::Binary, payload, {}};
          auto r = co_await sender.send(std::move(m));
          if (!r) throw std::runtime_error(r.error().message);
        }
      };
      auto reader = [&]() -> awaitable<void> {
        for (int i = 0; i < kBatch; ++i) {
          auto m = co_await receiver.next();
          if (!m || !*m) throw std::runtime_error("tunnel ended early");
          benchmark::DoNotOptimize((*m)->payload.data());
        }
      };
      co_await (writer() && reader());
      co_return 0;
    }());
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report(state, &g_tunnel_mbps);
  g_tunnel_mbps /= secs;
}

BENCHMARK(BM_DirectWebSocket)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Tunnel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_direct_mbps > 0 && g_tunnel_mbps > 0)
    std::printf("tunnel %.0f MB/s, direct WebSocket %.0f MB/s: ratio %.2fx (goal >= 0.95x)\n",
                g_tunnel_mbps, g_direct_mbps, g_tunnel_mbps / g_direct_mbps);
  return 0;
}
