// Terminal-output throughput of a node link: binary frames of 4 KiB from the simulated node
// through the client's connect, reader and dispatcher to "kolm:output" events recorded by
// the headless framework, against the rate at which Beast alone reads the same frames from
// the same node. Also the memory the client holds before, during and after a burst.
#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "marnox/app/connection_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/ws_client.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/web/context.hpp"
#include "marnox/web/headless.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using marnox::testsupport::SimNode;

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

// One round of frames as the bytes the node writes.
const std::string& round_bytes() {
  static const std::string bytes = [] {
    std::string all;
    all.reserve(kFramesPerRound * (kFrameBytes + 4));
    for (std::size_t i = 0; i < kFramesPerRound; ++i) all += SimNode::binary_frame_bytes(output_frame(i));
    return all;
  }();
  return bytes;
}

double g_raw_mbps = 0, g_reader_mbps = 0, g_raw_handoffs = 0, g_reader_handoffs = 0;

// The times this process's threads went to sleep and were woken (voluntary context
// switches, every thread): each one is a hand-off from another thread or a wait for I/O.
long long voluntary_switches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw;
}
void count_switches(benchmark::State& state, long long switches0, std::size_t bytes) {
  state.counters["handoffs_per_MiB"] =
      static_cast<double>(voluntary_switches() - switches0) / (static_cast<double>(bytes) / (1 << 20));
}

void BM_RawBeastRead(benchmark::State& state) {
  SimNode node;
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), node.port()));
  beast::get_lowest_layer(ws).set_option(tcp::no_delay(true));
  ws.handshake("127.0.0.1", "/ws");
  ws.read_message_max(16u * 1024 * 1024);
  ws.write(asio::buffer(std::string(R"({"type":"auth","token":"node-token"})")));
  beast::flat_buffer buf;
  ws.read(buf);  // auth_result
  buf.consume(buf.size());
  std::size_t bytes = 0;
  const long long switches0 = voluntary_switches();
  for (auto _ : state) {
    node.push_raw(round_bytes());
    for (std::size_t i = 0; i < kFramesPerRound; ++i) {
      ws.read(buf);
      benchmark::DoNotOptimize(buf.data().data());
      buf.consume(buf.size());
    }
    bytes += kFramesPerRound * kFrameBytes;
  }
  count_switches(state, switches0, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Runs a coroutine on the client's run time and waits for it.
template <class T>
T run(marnox::app::Task<T> t) {
  std::promise<T> p;
  auto f = p.get_future();
  asio::co_spawn(
      marnox::app::Runtime::get().executor(),
      [](marnox::app::Task<T> t, std::promise<T>* p) -> marnox::app::Task<void> { p->set_value(co_await std::move(t)); }(
          std::move(t), &p),
      asio::detached);
  return f.get();
}
void run(marnox::app::Task<void> t) {
  asio::co_spawn(marnox::app::Runtime::get().executor(), std::move(t), asio::use_future).get();
}

// The client: its state, the headless framework that records its events, a link to `node`.
// Events take the application's own way: the reader's batches into the framework's queue.
struct Client {
  marnox::web::HeadlessFramework fw{marnox::web::build_context(marnox::web::AssetStore::embedded())};
  std::shared_ptr<marnox::app::AppState> app = marnox::app::AppState::create();

  std::size_t outputs = 0;  // main thread

  explicit Client(SimNode& node) {
    fw.start();
    app->set_event_sink([this](std::string_view name, std::string text) { (void)fw.emit_json(name, std::move(text)); });
    app->set_event_batch_sink(
        {[this](marnox::web::EventBatch b) { (void)fw.emit_batch(std::move(b)); }, fw.event_backlog()});
    marnox::app::ConnectArgs args;
    args.addresses = {node.plain_address()};
    args.token = "node-token";
    auto linked = run(marnox::app::run_connect(app, std::move(args), marnox::app::ws::try_connect_any));
    if (!linked) throw std::runtime_error("connect failed: " + linked.error());
  }
  ~Client() { run(marnox::app::disconnect(*app)); }

  // Delivers events on this (the main) thread until `count` "kolm:output" have arrived.
  void deliver_outputs(std::size_t count) {
    const std::size_t target = outputs + count;
    while (outputs < target) {
      if (fw.pump() == 0) fw.wait_for_work(std::chrono::milliseconds(1));
      for (const auto& b : fw.take_emitted())
        for (std::size_t i = 0; i < b.size(); ++i)
          if (b[i].name == "kolm:output") ++outputs;
    }
  }
};

void BM_ReaderToOutputEvents(benchmark::State& state) {
  SimNode node;
  Client client(node);
  std::size_t bytes = 0;
  const long long switches0 = voluntary_switches();
  for (auto _ : state) {
    node.push_raw(round_bytes());
    client.deliver_outputs(kFramesPerRound);
    bytes += kFramesPerRound * kFrameBytes;
  }
  count_switches(state, switches0, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

std::int64_t rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// A burst of 10,000 output frames with the main thread busy elsewhere: the reader keeps
// going, the events wait in the framework's queue, and the memory they took comes back.
void BM_BurstMemory(benchmark::State& state) {
  SimNode node;
  Client client(node);
  constexpr std::size_t kBurst = 10000;
  std::string burst;
  for (std::size_t i = 0; i < kBurst; ++i) burst += SimNode::binary_frame_bytes(output_frame(i));
  client.fw.pump();
  malloc_trim(0);
  const double before = static_cast<double>(rss_kib());
  double peak = 0, after = 0;
  for (auto _ : state) {
    node.push_raw(burst);
    // Let the reader run ahead of the main thread for a while, then deliver everything.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peak = std::max(peak, static_cast<double>(rss_kib()));
    client.deliver_outputs(kBurst);
    malloc_trim(0);
    after = static_cast<double>(rss_kib());
  }
  state.counters["rss_before_MiB"] = before / 1024;
  state.counters["rss_peak_MiB"] = peak / 1024;
  state.counters["rss_after_MiB"] = after / 1024;
  state.counters["after_over_before"] = after / before;
}

// Rates of one run, kept to print the ratio after both benchmarks ran.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      const double mbps = it->second.value / 1e6;
      auto h = r.counters.find("handoffs_per_MiB");
      const double handoffs = h == r.counters.end() ? 0 : h->second.value;
      if (r.benchmark_name().find("BM_RawBeastRead") == 0) g_raw_mbps = mbps, g_raw_handoffs = handoffs;
      if (r.benchmark_name().find("BM_ReaderToOutputEvents") == 0) g_reader_mbps = mbps, g_reader_handoffs = handoffs;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_RawBeastRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderToOutputEvents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BurstMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_raw_mbps > 0 && g_reader_mbps > 0) {
    std::printf("output events: %.1f MB/s, raw Beast read: %.1f MB/s, ratio %.2fx (goal: >= 0.50x and >= 100 MB/s)\n",
                g_reader_mbps, g_raw_mbps, g_reader_mbps / g_raw_mbps);
    std::printf("thread hand-offs (voluntary context switches, every thread of the process, the node's too) per MiB: "
                "reader to events %.1f, raw Beast read %.1f\n",
                g_reader_handoffs, g_raw_handoffs);
  }
  return 0;
}
