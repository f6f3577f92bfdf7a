// Terminal-output throughput of a node link: binary frames of 4 KiB from the simulated node
// through the client's connect, reader and dispatcher to "kolm:output" events recorded by
// the headless framework, against the rate at which Beast alone reads the same frames from
// a node of its own in rounds taken in turn with the client's. Also the memory the client
// holds before, during and after a burst.
//
// And the largest lists a node sends (large_lists.hpp), each as one text frame of 2,000,
// 20,000 and 200,000 records: from the node through the link to its event recorded, against
// Beast alone reading the same frame from a node of its own and boost::json::parse and
// serialize of its bytes, in rounds taken in turn on links kept open (medians), per record,
// and the heap's peak while the client takes it, over the frame's size. A summary gives each kind's ratio at every size and its growth from the smallest
// list to the largest (goal: <= 1.0x everywhere, growth <= 1.1x, peak <= 3x the frame).
#include <malloc.h>
#include <time.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <future>
#include <stdexcept>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "marnox/app/connection_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/handshake.hpp"
#include "large_lists.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/ws_dial.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/web/context.hpp"
#include "marnox/web/headless.hpp"
#include "raw_node_link.hpp"

#include "heap_count.hpp"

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

double g_raw_mbps = 0, g_raw_handoffs = 0;
// The client's figures and those of the baseline read beside it.
double g_reader_mbps = 0, g_reader_handoffs = 0, g_pair_raw_mbps = 0, g_pair_raw_handoffs = 0, g_pair_ratio = 0;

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

// Rounds run before any is timed, on every link: a fresh link's TCP windows grow over its
// first megabytes, and the heap, the node's buffers and the batches' room are taken then.
// Untimed, a cold first round once set the benchmark library's count of rounds: one round
// a repetition, a single 40 ms figure, which load swung by half.
constexpr int kWarmRounds = 2;
// Timed rounds a repetition, fixed for the same reason.
constexpr int kRoundsPerRepetition = 8;

// Beast alone on a link of its own to a node of its own: the baseline.
class RawLink {
 public:
  // One round: the node writes it, Beast reads every frame of it.
  void round() {
    l_.node.push_raw(round_bytes());
    for (std::size_t i = 0; i < kFramesPerRound; ++i) {
      l_.ws.read(l_.buf);
      benchmark::DoNotOptimize(l_.buf.data().data());
      l_.buf.consume(l_.buf.size());
    }
  }

 private:
  marnox::bench::RawNodeLink l_{16u * 1024 * 1024};
};

void BM_RawBeastRead(benchmark::State& state) {
  RawLink raw;
  for (int i = 0; i < kWarmRounds; ++i) raw.round();
  std::size_t bytes = 0;
  const long long switches0 = voluntary_switches();
  for (auto _ : state) {
    raw.round();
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
// The sinks reach the framework by address, as the application's do, so it outlives the
// link's tasks: they are only asked to end by a disconnect and may still hand over what
// they had read.
struct Client {
  // Far more than the largest list takes on a loaded machine.
  static constexpr auto kEventWait = std::chrono::minutes(5);
  [[noreturn]] static void missing(std::string_view name) {
    std::fprintf(stderr, "no %.*s within 5 minutes\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }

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
  ~Client() {
    const auto link = app->active_connection();
    run(marnox::app::disconnect(*app));
    if (!link) return;
    const auto ended = [&] {
      return link->reader_task.finished() && link->ping_task.finished() && link->writer_task.finished();
    };
    // What they still hand over is delivered, not left in the queue the framework drops.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended() && std::chrono::steady_clock::now() < until)
      if (fw.pump() == 0) fw.wait_for_work(std::chrono::milliseconds(1));
    if (!ended()) {
      std::fprintf(stderr, "the link's tasks did not end within 30 s of the disconnect\n");
      std::abort();
    }
    fw.pump();
  }

  // Delivers events on this (the main) thread until one named `name` has arrived; its
  // payload's size. A list that never arrives ends the run with its name rather than
  // keeping it waiting past any limit.
  std::size_t deliver_event(std::string_view name) {
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    for (;;) {
      if (fw.pump() == 0) fw.wait_for_work(std::chrono::milliseconds(1));
      std::size_t found = 0;
      bool seen = false;
      for (const auto& b : fw.take_emitted())
        for (std::size_t i = 0; i < b.size(); ++i)
          if (b[i].name == name) seen = true, found = b[i].payload.size();
      if (seen) return found;
      if (std::chrono::steady_clock::now() > until) missing(name);
    }
  }

  // Delivers events on this (the main) thread until `count` "kolm:output" have arrived.
  void deliver_outputs(std::size_t count) {
    const std::size_t target = outputs + count;
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while (outputs < target) {
      if (fw.pump() == 0) fw.wait_for_work(std::chrono::milliseconds(1));
      for (const auto& b : fw.take_emitted())
        for (std::size_t i = 0; i < b.size(); ++i)
          if (b[i].name == "kolm:output") ++outputs;
      if (outputs < target && std::chrono::steady_clock::now() > until) missing("kolm:output");
    }
  }
};

// The client's rounds, each beside a round of the baseline on a link of its own, the two
// taking turns at going first: the ratio compares rounds run under the same load, where two
// benchmarks one after the other compared one second's load with another's. The time is
// the client's rounds; the ratio the raw read's time over the client's.
void BM_ReaderToOutputEvents(benchmark::State& state) {
  SimNode node;
  Client client(node);
  RawLink raw;
  const auto client_round = [&] {
    node.push_raw(round_bytes());
    client.deliver_outputs(kFramesPerRound);
  };
  for (int i = 0; i < kWarmRounds; ++i) client_round(), raw.round();
  using Clock = std::chrono::steady_clock;
  double client_s = 0, raw_s = 0;
  long long client_switches = 0, raw_switches = 0;
  std::size_t bytes = 0;
  bool client_first = true;
  for (auto _ : state) {
    const auto timed = [](auto&& f, double& sum, long long& switches) {
      const long long s0 = voluntary_switches();
      const auto t0 = Clock::now();
      f();
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      sum += s;
      switches += voluntary_switches() - s0;
      return s;
    };
    double this_round = 0;
    if (client_first) this_round = timed(client_round, client_s, client_switches);
    timed([&] { raw.round(); }, raw_s, raw_switches);
    if (!client_first) this_round = timed(client_round, client_s, client_switches);
    client_first = !client_first;
    state.SetIterationTime(this_round);
    bytes += kFramesPerRound * kFrameBytes;
  }
  const double mib = static_cast<double>(bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["handoffs_per_MiB"] = static_cast<double>(client_switches) / mib;
  state.counters["raw_handoffs_per_MiB"] = static_cast<double>(raw_switches) / mib;
  state.counters["raw_MBps"] = static_cast<double>(bytes) / raw_s / 1e6;
  state.counters["ratio"] = raw_s / client_s;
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

// One text frame of `text` as the node writes it.
std::string text_frame_bytes(std::string_view text) {
  std::string f = SimNode::binary_frame_bytes(text);
  f[0] = static_cast<char>((f[0] & 0xF0) | 0x1);
  return f;
}

// Pushes the message `text` as fragments of 16 KiB, each once the link has taken all but
// one of the earlier: the node then holds a few pieces at a time, not a copy of the frame,
// while the client's heap is measured in the same process. Whole fragments, not pieces of
// one frame: the node answers a ping between any two things it was given to send, and a
// control frame may only stand between the fragments of a message.
void push_fragments(SimNode& node, std::string_view text) {
  constexpr std::size_t kPiece = 16 << 10;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    while (node.queued_outbound() >= 2) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const bool first = at == 0, last = at + kPiece >= text.size();
    std::string f = SimNode::binary_frame_bytes(text.substr(at, kPiece));
    f[0] = static_cast<char>((last ? 0x80 : 0x00) | (first ? 0x1 : 0x0));  // FIN, then text or continuation
    node.push_raw(std::move(f));
  }
}

// This process's CPU time in seconds, every thread (the node's as well: it writes the same
// frame for the client and for the baseline).
double process_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The page faults of this process so far, every thread: each is a first touch of memory
// the kernel had to map (a fresh large allocation is faulted in page by page).
long long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// What was alive at a heap's peak, over the frame's size.
std::string peak_composition(const heap::Composition& c, std::size_t frame) {
  const auto over = [&](double n) { return n / static_cast<double>(frame); };
  char line[96];
  std::snprintf(line, sizeof line, "small %.2f, middling %.2f", over(static_cast<double>(c.small)),
                over(static_cast<double>(c.middling)));
  std::string out = line;
  for (std::size_t i = 0; i < c.large_count; ++i) {
    std::snprintf(line, sizeof line, ", %s%.2f", i ? "" : "large ", over(static_cast<double>(c.large[i])));
    out += line;
  }
  if (c.large_taken_before) {
    std::snprintf(line, sizeof line, ", large ones from before %.2f", over(static_cast<double>(c.large_taken_before)));
    out += line;
  }
  return out;
}
std::map<std::string, std::string> g_list_peaks;  // "kind records", its peak's composition

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The baseline of one list on a link of its own to a node of its own, kept open across
// rounds as the client's is: Beast alone reading the frame, then parse and serialize of
// its bytes.
class RawList {
 public:
  void round(std::string wire) {
    l_.node.push_raw(std::move(wire));
    l_.ws.read(l_.buf);
    {
      auto v = boost::json::parse(std::string_view(static_cast<const char*>(l_.buf.data().data()), l_.buf.size()));
      std::string out = boost::json::serialize(v);
      benchmark::DoNotOptimize(out);
    }
    l_.buf.consume(l_.buf.size());
  }

 private:
  marnox::bench::RawNodeLink l_{marnox::util::ws_dial::kMaxMessageSize};
};

// Rounds of one list: at least this many pairs, and more while the client's rounds
// together are under a second (the small lists' single rounds are a millisecond or two).
constexpr int kMinListPairs = 3;
constexpr int kMaxListPairs = 25;
constexpr double kListPairSeconds = 1.0;

// One list kind at one size through the client, against its baseline in rounds taken in
// turn, the two alternating which goes first, after one untimed round of each: a fresh
// link's TCP windows grow over its first megabytes and the first large message takes its
// room, so a cold first round against a warm baseline's median (the largest lists had one
// round) compared a link's start with another's steady state.
void BM_ListToEvent(benchmark::State& state) {
  const auto& kind = marnox::bench::list_kinds()[static_cast<std::size_t>(state.range(0))];
  static_assert(marnox::bench::kLinkMessageLimit == marnox::util::ws_dial::kMaxMessageSize);
  const auto k = static_cast<std::size_t>(state.range(0));
  const std::size_t records = marnox::bench::records_within_limit(k, static_cast<std::size_t>(state.range(1)));
  const std::string wire = text_frame_bytes(marnox::bench::list_text_of(k, records));
  state.SetLabel(std::string(kind.name) + " " + std::to_string(records));
  SimNode node;
  Client client(node);
  RawList raw;
  // Each side gets its copy of the frame outside its time, as the node would have it.
  std::size_t payload = 0;
  const auto client_round = [&](std::string copy) {
    node.push_raw(std::move(copy));
    payload = client.deliver_event(kind.event);
  };
  const auto raw_round = [&](std::string copy) { raw.round(std::move(copy)); };
  client_round(wire);
  raw_round(wire);
  std::vector<double> client_wall, client_cpu, client_faults, base_wall, base_cpu, base_faults;
  double client_sum = 0;
  const auto timed = [&](const auto& f, std::vector<double>& wall, std::vector<double>& cpu,
                         std::vector<double>& faults) {
    std::string copy = wire;
    const long long f0 = page_faults();
    const double c0 = process_cpu_s();
    const auto t0 = std::chrono::steady_clock::now();
    f(std::move(copy));
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(process_cpu_s() - c0);
    faults.push_back(static_cast<double>(page_faults() - f0));
  };
  for (auto _ : state) {
    bool client_first = true;
    for (int pair = 0; pair < kMaxListPairs && (pair < kMinListPairs || client_sum < kListPairSeconds); ++pair) {
      if (client_first) timed(client_round, client_wall, client_cpu, client_faults);
      timed(raw_round, base_wall, base_cpu, base_faults);
      if (!client_first) timed(client_round, client_wall, client_cpu, client_faults);
      client_first = !client_first;
      client_sum += client_wall.back();
    }
    state.SetIterationTime(median(client_wall));
  }
  const double client_s = median(client_wall), base_s = median(base_wall);
  // The heap while the client takes one more list, the node pushing it in pieces. A small
  // message first, so what the link kept of the earlier lists' trees goes back and the
  // tree is counted in this peak as well (it is in use at the peak either way).
  node.push_raw(text_frame_bytes(R"({"type":"chat_deleted","chat_id":"00000000-0000-4000-8000-000000000001"})"));
  (void)client.deliver_event("kolm:chat-deleted");
  malloc_trim(0);
  // Allocations of a quarter of the frame and more (the text, the records, the payload)
  // are told apart at the peak; a tree's blocks and the node's pieces are far smaller.
  const std::size_t before = heap::reset_peak_composed(wire.size() / 4);
  std::thread pusher([&] { push_fragments(node, marnox::bench::list_text_of(k, records)); });
  (void)client.deliver_event(kind.event);
  pusher.join();
  const std::size_t peak = heap::peak.load() - before;
  heap::stop_counting();
  g_list_peaks[std::string(kind.name) + " " + std::to_string(records)] = peak_composition(heap::at_peak, wire.size());
  state.counters["records"] = static_cast<double>(records);
  state.counters["frame_MiB"] = static_cast<double>(wire.size()) / (1 << 20);
  state.counters["payload_MiB"] = static_cast<double>(payload) / (1 << 20);
  state.counters["client_ns_per_record"] = client_s * 1e9 / static_cast<double>(records);
  state.counters["baseline_ns_per_record"] = base_s * 1e9 / static_cast<double>(records);
  state.counters["ratio"] = client_s / base_s;
  state.counters["cpu_ratio"] = median(client_cpu) / median(base_cpu);
  state.counters["pairs"] = static_cast<double>(client_wall.size());
  // Load moves the times; the pages each side first touched (fresh memory) it does not.
  const double frame_mib = static_cast<double>(wire.size()) / (1 << 20);
  state.counters["client_faults_per_MiB"] = median(client_faults) / frame_mib;
  state.counters["baseline_faults_per_MiB"] = median(base_faults) / frame_mib;
  state.counters["heap_peak_over_frame"] = static_cast<double>(peak) / static_cast<double>(wire.size());
}
void list_args(benchmark::internal::Benchmark* b) {
  for (std::size_t k = 0; k < marnox::bench::list_kinds().size(); ++k)
    for (std::size_t n : marnox::bench::kListSizes) b->Args({static_cast<std::int64_t>(k), static_cast<std::int64_t>(n)});
}

struct ListFigures {
  double ratio, client_ns, base_ns, peak, frame_mib, cpu_ratio, client_faults, base_faults;
  std::string peak_composition;
};
std::map<std::string, std::map<std::size_t, ListFigures>> g_lists;  // kind, records
std::map<std::string, std::string> g_list_errors;                   // "kind records", why

// Rates of one run, kept to print the ratio after both benchmarks ran.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.benchmark_name().find("BM_ListToEvent") == 0) {
        const std::string label = r.report_label;
        if (r.error_occurred) {
          g_list_errors[label] = r.error_message;
          continue;
        }
        const auto at = [&](const char* k) { return r.counters.at(k).value; };
        g_lists[label.substr(0, label.rfind(' '))][static_cast<std::size_t>(at("records"))] =
            ListFigures{at("ratio"), at("client_ns_per_record"), at("baseline_ns_per_record"),
                        at("heap_peak_over_frame"), at("frame_MiB"), at("cpu_ratio"),
                        at("client_faults_per_MiB"), at("baseline_faults_per_MiB"),
                        g_list_peaks[label]};
        continue;
      }
      // With repetitions only the median speaks for the rate; the mean, deviation and
      // variation rows would each overwrite it (the last, a percentage, read as 0 MB/s).
      if (r.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && r.aggregate_name != "median") continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      const double mbps = it->second.value / 1e6;
      auto h = r.counters.find("handoffs_per_MiB");
      const double handoffs = h == r.counters.end() ? 0 : h->second.value;
      if (r.benchmark_name().find("BM_RawBeastRead") == 0) g_raw_mbps = mbps, g_raw_handoffs = handoffs;
      if (r.benchmark_name().find("BM_ReaderToOutputEvents") == 0) {
        const auto at = [&](const char* k) {
          auto c = r.counters.find(k);
          return c == r.counters.end() ? 0.0 : c->second.value;
        };
        g_reader_mbps = mbps, g_reader_handoffs = handoffs;
        g_pair_raw_mbps = at("raw_MBps"), g_pair_raw_handoffs = at("raw_handoffs_per_MiB"), g_pair_ratio = at("ratio");
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_RawBeastRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRoundsPerRepetition);
BENCHMARK(BM_ReaderToOutputEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRoundsPerRepetition);
BENCHMARK(BM_BurstMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ListToEvent)->Apply(list_args)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_reader_mbps > 0 && g_pair_raw_mbps > 0) {
    std::printf(
        "output events: %.1f MB/s, raw Beast read in the rounds between: %.1f MB/s, ratio %.2fx (the "
        "median repetition's; goal: >= 0.90x)\n",
        g_reader_mbps, g_pair_raw_mbps, g_pair_ratio);
    std::printf(
        "thread hand-offs (voluntary context switches, every thread of the process, the node's too) per MiB: "
        "reader to events %.1f, raw Beast read %.1f\n",
        g_reader_handoffs, g_pair_raw_handoffs);
  }
  if (g_raw_mbps > 0)
    std::printf("raw Beast read on its own: %.1f MB/s, %.1f hand-offs per MiB\n", g_raw_mbps, g_raw_handoffs);
  for (const auto& [kind, sizes] : g_lists) {
    std::printf("%s through the link to its event, against a Beast read of the same frame plus parse + serialize\n",
                kind.c_str());
    for (const auto& [n, f] : sizes)
      std::printf(
          "  %7zu records (%.1f MiB): %.0f ns against %.0f ns per record, ratio %.2fx (goal: <= 1.0x), in "
          "CPU time %.2fx; heap peak %.2fx the frame (goal: <= 3x); page faults per MiB %.0f against "
          "%.0f\n    at the heap's peak, over the frame, in allocations by size (small under 4 KiB, large a "
          "quarter of the frame and up, each in the order taken): %s\n",
          n, f.frame_mib, f.client_ns, f.base_ns, f.ratio, f.cpu_ratio, f.peak, f.client_faults,
          f.base_faults, f.peak_composition.c_str());
    marnox::bench::print_growth(sizes);
  }
  for (const auto& [what, why] : g_list_errors) std::printf("%s: not measured: %s\n", what.c_str(), why.c_str());
  return 0;
}
