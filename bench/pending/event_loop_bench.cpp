// Terminal-output throughput of a link's reader: binary frames of 4 KiB from a loopback
// WebSocket peer to "kolm:output" events recorded by the headless framework, against the
// raw rate at which Beast alone reads the same frames from the same peer.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "marnox/app/event_loop.hpp"
#include "marnox/app/event_loop_streams.hpp"
#include "marnox/app/state.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/web/context.hpp"
#include "marnox/web/headless.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kFrameBytes = 4096;
constexpr std::size_t kFramesPerRound = 4096;  // 16 MiB of output per round

// The output frame: kind 1, a session id, a sequence number, then printable text.
std::string output_frame(std::uint64_t seq) {
  std::string f(kFrameBytes, 'a');
  f[0] = 1;
  for (int i = 1; i <= 16; ++i) f[i] = static_cast<char>(i);
  for (int i = 0; i < 8; ++i) f[17 + i] = static_cast<char>((seq >> (8 * (7 - i))) & 0xFF);
  for (std::size_t i = 25; i < f.size(); ++i) f[i] = static_cast<char>('a' + (i % 26));
  return f;
}

// A loopback peer: each connection waits for a text "go" and then sends one round of frames.
class Peer {
 public:
  Peer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { accept(); });
  }
  ~Peer() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    if (thread_.joinable()) thread_.join();
    for (auto& t : sessions_) t.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    for (;;) {
      tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (ec) return;
      sessions_.emplace_back([s = std::move(s)]() mutable {
        try {
          s.set_option(tcp::no_delay(true));
          websocket::stream<tcp::socket> ws(std::move(s));
          ws.accept();
          ws.binary(true);
          std::vector<std::string> frames;
          for (std::size_t i = 0; i < kFramesPerRound; ++i) frames.push_back(output_frame(i));
          beast::flat_buffer buf;
          for (;;) {
            ws.read(buf);
            buf.consume(buf.size());
            for (const auto& f : frames) ws.write(asio::buffer(f));
          }
        } catch (...) {
        }
      });
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::vector<std::thread> sessions_;
};

std::shared_ptr<websocket::stream<tcp::socket>> dial(asio::any_io_executor ex, std::uint16_t port) {
  auto ws = std::make_shared<websocket::stream<tcp::socket>>(asio::make_strand(ex));
  beast::get_lowest_layer(*ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::get_lowest_layer(*ws).set_option(tcp::no_delay(true));
  ws->handshake("127.0.0.1", "/ws");
  ws->read_message_max(256u * 1024 * 1024);
  return ws;
}

double g_raw_mbps = 0, g_reader_mbps = 0;

void BM_RawBeastRead(benchmark::State& state) {
  Peer peer;
  asio::io_context io;
  auto ws = dial(io.get_executor(), peer.port());
  beast::flat_buffer buf;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ws->write(asio::buffer(std::string("go")));
    for (std::size_t i = 0; i < kFramesPerRound; ++i) {
      bytes += ws->read(buf);
      benchmark::DoNotOptimize(buf.data().data());
      buf.consume(buf.size());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  boost::system::error_code ec;
  beast::get_lowest_layer(*ws).close(ec);
}

void BM_ReaderToOutputEvents(benchmark::State& state) {
  using namespace marnox;
  Peer peer;
  web::HeadlessFramework fw(web::build_context(web::AssetStore::embedded()));
  fw.start();
  auto app = app::AppState::create();
  auto ex = app::Runtime::get().executor();
  auto ws = dial(ex, peer.port());

  // The reader's writer handle: nothing is written on it during the run.
  struct NoWrites : app::ws::WsWriteHalf {
    app::Task<Status<>> send(app::ws::WsMessage) override { co_return Unit{}; }
  };
  auto [sink, writer] = app::ws::PrioritySink::spawn(ex, std::make_unique<NoWrites>());
  std::atomic<std::size_t> queued{0};
  app::ws::Emitter emit = [&fw, &queued](std::string_view name, std::string text) -> Status<> {
    auto r = fw.emit_json(name, std::move(text));
    queued.fetch_add(1, std::memory_order_relaxed);
    return r;
  };
  auto reader = app::ws::spawn_reader(ws->get_executor(), emit, app, app::ws::beast_read_half(ws), sink, 1, {});

  std::size_t bytes = 0;
  for (auto _ : state) {
    asio::co_spawn(
        ws->get_executor(),
        [ws]() -> app::Task<void> { co_await ws->async_write(asio::buffer(std::string("go")), asio::use_awaitable); },
        asio::detached);
    // Deliver while the reader works; the round ends when every event has been recorded.
    while (queued.load(std::memory_order_relaxed) < kFramesPerRound) {
      if (fw.pump() == 0) std::this_thread::yield();
    }
    fw.pump();
    if (fw.emitted().size() != kFramesPerRound) {
      state.SkipWithError("events lost");
      break;
    }
    queued = 0;
    bytes += kFramesPerRound * kFrameBytes;
    fw.clear_emitted();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  reader.abort();
  writer.abort();
  fw.pump();
}

// Rates of one run, kept to print the ratio after both benchmarks ran.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      const double mbps = it->second.value / 1e6;
      if (r.benchmark_name().find("BM_RawBeastRead") == 0) g_raw_mbps = mbps;
      if (r.benchmark_name().find("BM_ReaderToOutputEvents") == 0) g_reader_mbps = mbps;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_RawBeastRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderToOutputEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_raw_mbps > 0 && g_reader_mbps > 0) {
    std::printf("output events: %.1f MB/s, raw Beast read: %.1f MB/s, ratio %.2fx (goal: >= 0.50x and >= 100 MB/s)\n",
                g_reader_mbps, g_raw_mbps, g_reader_mbps / g_raw_mbps);
  }
  return 0;
}
