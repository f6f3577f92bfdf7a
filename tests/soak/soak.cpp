// The soak: marnox-headless driven through cycles of connect, commands of several domains
// (a session with output and input, a file download, a chat, tasks), disconnect and
// reconnect, against the simulated node in chaos mode. Every third cycle runs without
// chaos. After every cycle it checks that the process is alive, that every command was
// answered within its own time-out plus one second, that the cycle kept within the sum of
// the waits it may make (so a run ends within one cycle of --seconds), that on a cycle
// without chaos every output byte arrived in order (and the input, the download and the
// chat went through), and that descriptors, threads and memory are back within a small
// bound of the first cycle's. The memory is the host's anonymous memory, resident or
// swapped; under the sanitizers it is the bytes the host holds by the allocator's count,
// as a probe preloaded into the host reads it, since the sanitizer's allocator keeps freed
// blocks resident (heap_probe.cpp says how).
//
//   soak [--seconds N] [--cycles N] [--seed S] [--fd-slack N] [--thread-slack N] [--rss-slack-mib N]
//        [--heap-slack-mib N]   (the bound on the host's heap under the sanitizers)
//        [--node-chunk-mib N]   (the node's largest download piece, 1 to 8; 8 is the whole 8 MiB asked)
//        [--rate NAME=R]...   (a rate of ChaosRates for every cycle with chaos, e.g. refuse_tls=1)
//
// Everything the soak chooses comes from the seed, and the node's chaos draws from it too:
// a failing run is replayed with the --seed it printed.
#include <signal.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

#include "heap_probe.hpp"

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using marnox::testsupport::HeadlessHost;
using marnox::testsupport::HostAnswer;
using marnox::testsupport::HostEvent;
using marnox::testsupport::ChaosOptions;
using marnox::testsupport::SimFiles;
using marnox::testsupport::SimNode;
using marnox::soak::HeapProbe;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The waits the host is started with (its environment shortens them), and so each
// command's own time-out.
constexpr milliseconds kSessionCreateWait{1500};
constexpr milliseconds kKillWait{1500};
// One piece of a download (kNodeChunkBytes): under the sanitizers on a machine loaded four
// times over (load 25 on 8 cores) a piece of 1 MiB took 0.6 to 1.3 s.
constexpr milliseconds kChunkWait{3000};
constexpr milliseconds kPingPeriod{400};
// A connect: the dial (TCP, TLS and the upgrade), the identity proof, sending and reading
// the authentication, each with its own limit.
constexpr milliseconds kConnectWait{8000 + 8000 + 8000 + 8000};
// A command that only sends, or only reads the client's own state, has no wait of its own.
constexpr milliseconds kNoWait{0};
constexpr milliseconds kGrace{1000};
// The soak's own waits for what the node sees and the host hands on.
constexpr milliseconds kSubscriptionWait{2000};
constexpr milliseconds kUntilWait{5000};
constexpr milliseconds kMarkerWait{10000};
constexpr milliseconds kSettleWait{1300};

constexpr const char* kDownloadPath = "/data/soak.bin";
// The client asks for 8 MiB a chunk; the node answers at most this much, as a node may, and
// each request follows the answer before it. Each chunk has its own wait, so the download's
// deadline follows its progress: a chunk of 8 MiB under the sanitizers on a loaded machine
// can take longer than one short wait, where the same bytes in pieces make steady progress.
constexpr std::uint64_t kNodeChunkBytes = 1024 * 1024;
constexpr std::uint64_t kDownloadBytes = 8ull * 1024 * 1024 + 65536;
constexpr std::uint64_t kDownloadChunks = (kDownloadBytes + kNodeChunkBytes - 1) / kNodeChunkBytes;
constexpr int kOutputChunks = 200;
constexpr int kInputs = 5;

// The longest a cycle can take while every wait in it keeps to its bound, in the order the
// cycle makes them: the connect, the session and its subscription, the commands side by
// side (the download, beside the inputs one after the other and the two after them), the
// chat, the kill, the marker and the events, the disconnect, the settling. Nothing else in
// a cycle may wait, so a cycle past it is a fault, and --seconds bounds the run within it.
constexpr milliseconds kCycleWait = (kConnectWait + kGrace) + (kSessionCreateWait + kGrace) + (kNoWait + kGrace) +
                                    kSubscriptionWait + kDownloadChunks * (kChunkWait + kGrace) + (kInputs + 2) * (kNoWait + kGrace) +
                                    kUntilWait + 3 * (kNoWait + kGrace) + (kKillWait + kGrace) + kMarkerWait +
                                    kUntilWait + (kNoWait + kGrace) + kSettleWait;

struct Failure {
  std::string what;
};

struct Usage {
  long fds = 0, threads = 0, rss_kib = 0;  // rss: anonymous memory, resident or swapped
  long heap_kib = -1;                      // under the sanitizers: what the host holds, by the allocator
};

Usage usage_of(pid_t pid) {
  Usage u;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    ++u.fds;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) u.threads = std::atol(line.c_str() + 8);
    // The anonymous memory (heap, stacks), resident or swapped out: the program's own pages
    // come and go with the machine's memory pressure and are no part of what it holds.
    if (line.rfind("RssAnon:", 0) == 0) u.rss_kib += std::atol(line.c_str() + 8);
    if (line.rfind("VmSwap:", 0) == 0) u.rss_kib += std::atol(line.c_str() + 7);
  }
  return u;
}

#ifdef MARNOX_HEAP_PROBE_PATH
constexpr const char* kHeapProbe = MARNOX_HEAP_PROBE_PATH;
#else
constexpr const char* kHeapProbe = nullptr;
#endif

// How late a 50 ms tick of the soak's own came at worst, since the last reset: a machine
// that stalls (short of memory, swapping) stalls every process on it, and an answer that
// came late then says nothing of the client.
class StallWatch {
 public:
  StallWatch() : thread_([this] { run(); }) {}
  ~StallWatch() {
    stop_ = true;
    thread_.join();
  }
  long worst_ms_since(Clock::time_point t) {
    std::lock_guard lk(mu_);
    long worst = 0;
    for (const auto& [at, late] : lates_)
      if (at >= t) worst = std::max(worst, late);
    return worst;
  }

 private:
  void run() {
    auto last = Clock::now();
    while (!stop_) {
      std::this_thread::sleep_for(milliseconds(50));
      const auto now = Clock::now();
      const long late = std::chrono::duration_cast<milliseconds>(now - last).count() - 50;
      last = now;
      if (late < 200) continue;
      std::lock_guard lk(mu_);
      lates_.emplace_back(now, late);
      if (lates_.size() > 1000) lates_.erase(lates_.begin());
    }
  }
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::pair<Clock::time_point, long>> lates_;
  std::thread thread_;
};

// The machine's load average, for a report of something slow.
std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return "load " + one + " " + five;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  std::getline(stat, s);
  const auto close = s.rfind(')');
  // A zombie has ended.
  return close != std::string::npos && close + 2 < s.size() && s[close + 2] != 'Z';
}

struct Options {
  double seconds = 900;
  long cycles = -1;
  std::uint64_t seed = 0;
  long fd_slack = 4, thread_slack = 4, rss_slack_mib = 32;
  // Between cycles the host holds about 1 MiB by the allocator's count, and 0.1 to 0.2 MiB
  // more after the first TLS link and the first failed one (what they start once), over a
  // hundred cycles and more.
  long heap_slack_mib = 2;
  std::uint64_t node_chunk = kNodeChunkBytes;  // at least kNodeChunkBytes: kCycleWait counts its pieces
  // Rates that replace the soak's own in every cycle with chaos ("refuse_tls" -> 1).
  std::map<std::string, double> rates;
};


struct Stats {
  long cycles = 0, clean = 0, connected = 0, commands = 0, failed_commands = 0;
  long lost_links = 0;  // cycles whose output found the link gone
  double worst_ratio = 0;  // the slowest answer as a share of its budget
  std::string worst;
  Clock::duration slowest_download{};  // a whole download, all its pieces
};

class Soak {
 public:
  explicit Soak(const Options& o)
      : opts_(o), probe_(kHeapProbe ? std::make_optional<HeapProbe>(kHeapProbe) : std::nullopt), rng_(o.seed),
        host_(host_options(probe_)) {
    node_.files().put_generated_file(kDownloadPath, kDownloadBytes);
    marnox::testsupport::ChunkPlan plan;
    plan.max_chunk = opts_.node_chunk;
    node_.files().set_chunk_plan(plan);
  }

  int run() {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opts_.seconds));
    std::optional<Usage> first;
    try {
      for (long c = 1; opts_.cycles < 0 ? Clock::now() < end : c <= opts_.cycles; ++c) {
        cycle_ = c;
        const bool clean = c % 3 == 1;  // the first cycle, the baseline, is clean
        const auto began = Clock::now();
        cycle(clean);
        if (!alive(host_.pid())) throw Failure{"the host process ended"};
        const Usage u = settled_usage();
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
        if (took > kCycleWait)
          throw Failure{"the cycle took " + std::to_string(took.count()) + " ms, beyond the " +
                        std::to_string(kCycleWait.count()) + " ms its waits allow (" + machine_since(began) + ")"};
        if (!first) first = u;
        const std::string heap = probe_ ? ", heap " + std::to_string(u.heap_kib) + " KiB" : "";
        std::printf("cycle %ld %s: %s, fds %ld, threads %ld, memory %ld KiB%s, faults %zu, %.1f s\n", c,
                    clean ? "clean" : "chaos", last_connect_.c_str(), u.fds, u.threads, u.rss_kib, heap.c_str(),
                    node_.chaos_faults(), std::chrono::duration<double>(took).count());
        std::fflush(stdout);
        if (u.fds > first->fds + opts_.fd_slack)
          throw Failure{"descriptors grew from " + std::to_string(first->fds) + " to " + std::to_string(u.fds)};
        if (u.threads > first->threads + opts_.thread_slack)
          throw Failure{"threads grew from " + std::to_string(first->threads) + " to " + std::to_string(u.threads)};
        if (probe_ && u.heap_kib < 0) throw Failure{"the probe in the host never reported its heap"};
        if (probe_ && u.heap_kib > first->heap_kib + opts_.heap_slack_mib * 1024)
          throw Failure{"the heap the host holds grew from " + std::to_string(first->heap_kib) + " KiB to " +
                        std::to_string(u.heap_kib) + " KiB"};
        // Under the sanitizers the resident bound stays, four times as wide, for memory their
        // allocator does not count (a mapping or a stack of our own): their per-thread caches
        // fill over a run (+36 MiB by cycle 30, +55 by cycle 149, with the heap flat).
        if (u.rss_kib > first->rss_kib + opts_.rss_slack_mib * 1024 * (probe_ ? 4 : 1))
          throw Failure{"memory (anonymous, resident or swapped) grew from " + std::to_string(first->rss_kib) + " KiB to " + std::to_string(u.rss_kib) +
                        " KiB"};
        ++stats_.cycles;
        stats_.clean += clean;
      }
    } catch (const Failure& f) {
      std::printf("SOAK FAILED in cycle %ld (seed %llu): %s\n", cycle_, static_cast<unsigned long long>(opts_.seed),
                  f.what.c_str());
      dump_trace();
      dump_state();
      return 1;
    }
    print_tally();
    std::printf(
        "soak passed: %ld cycles (%ld clean, %ld connected, %ld links lost under the output), %ld commands "
        "(%ld answered with an error), %zu faults injected, slowest answer %.0f%% of its budget (%s), slowest "
        "download %.1f s, seed %llu\n",
        stats_.cycles, stats_.clean, stats_.connected, stats_.lost_links, stats_.commands, stats_.failed_commands,
        node_.chaos_faults(), stats_.worst_ratio * 100, stats_.worst.c_str(),
        std::chrono::duration<double>(stats_.slowest_download).count(),
        static_cast<unsigned long long>(opts_.seed));
    return 0;
  }

 private:
  static HeadlessHost::Options host_options(const std::optional<HeapProbe>& probe) {
    HeadlessHost::Options o;
    auto ms = [](milliseconds d) { return std::optional<std::string>(std::to_string(d.count())); };
    o.env["MARNOX_HEADLESS_SESSION_CREATE_WAIT_MS"] = ms(kSessionCreateWait);
    o.env["MARNOX_HEADLESS_KILL_WAIT_MS"] = ms(kKillWait);
    o.env["MARNOX_HEADLESS_KILL_RETRY_MS"] = ms(milliseconds(100));
    o.env["MARNOX_HEADLESS_CHUNK_WAIT_MS"] = ms(kChunkWait);
    o.env["MARNOX_HEADLESS_PING_PERIOD_MS"] = ms(kPingPeriod);
    o.env["SPDLOG_LEVEL"] = "warn";
    // Large buffers (a chunk of a download is megabytes) always go straight back to the
    // system, so what stays resident is what the client holds, not what malloc keeps at hand.
    o.env["GLIBC_TUNABLES"] = "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072";
    // Under AddressSanitizer, freed memory is held in quarantine up to its limit (256 MiB
    // unless told): kept small, as the host runs through the whole soak beside the machine's
    // other work. What the host holds is read from the allocator's count (heap_probe.cpp).
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
    if (probe) {
      for (const auto& [name, value] : probe->env()) o.env[name] = value;
      asan += std::string(":") + HeapProbe::kAsanOption;
    }
    o.env["ASAN_OPTIONS"] = asan;
    return o;
  }

  ChaosOptions chaos() {
    ChaosOptions c;
    c.seed = rng_();
    auto& r = c.rates;
    // Some cycles are rough, most only a little.
    const double k = std::uniform_int_distribution<int>(0, 3)(rng_) == 0 ? 4.0 : 1.0;
    r.delay = 0.05 * k;
    r.split = 0.10 * k;
    r.coalesce = 0.10 * k;
    r.drop_mid_frame = 0.001 * k;
    r.late = 0.05 * k;
    r.twice = 0.03 * k;
    r.never = 0.02 * k;
    r.undecodable = 0.02 * k;
    r.oversized = 0.0005 * k;
    r.unknown = 0.03 * k;
    r.withhold_pong = 0.2 * k;
    r.refuse_tls = 0.1;
    r.stall_tls = 0.1;
    c.max_delay = milliseconds(20);
    c.max_late = milliseconds(800);
    c.tls_stall = milliseconds(1200);
    for (const auto& [name, rate] : opts_.rates) marnox::testsupport::set_chaos_rate(r, name, rate);
    return c;
  }

  // A command on its way: sent at `t0`, to be answered within its own time-out and the grace.
  // A download's time-out is one chunk's wait, which starts again with every chunk: its
  // budget counts from its last progress event.
  struct Pending {
    long id;
    std::string cmd;
    Clock::time_point t0;
    milliseconds budget;
    std::optional<std::string> progress_of;  // the source path of a download
  };

  // The download's progress events since it was sent: (received bytes, when).
  std::vector<std::pair<std::uint64_t, Clock::time_point>> progress(const Pending& p) {
    std::vector<std::pair<std::uint64_t, Clock::time_point>> out;
    if (!p.progress_of) return out;
    for (const auto& e : host_.events())
      if (e.name == "kolm:fs-download-progress" && e.at >= p.t0 && e.payload.is_object() &&
          e.payload.as_object().contains("path") && e.payload.at("path") == p.progress_of->c_str())
        out.emplace_back(e.payload.at("received").to_number<std::uint64_t>(), e.at);
    return out;
  }

  // Where the command's budget starts: its sending, or a download's last progress before `by`.
  Clock::time_point budget_start(const Pending& p, Clock::time_point by) {
    auto from = p.t0;
    for (const auto& [received, at] : progress(p))
      if (at <= by) from = std::max(from, at);
    return from;
  }

  // The longest the command went without progress: from its sending to its answer, or for a
  // download the longest of the steps between its sending, its progress events and its answer.
  Clock::duration slowest_step(const Pending& p, Clock::time_point answered) {
    auto last = p.t0;
    Clock::duration worst{};
    for (const auto& [received, at] : progress(p))
      if (at <= answered) {
        worst = std::max(worst, at - last);
        last = at;
      }
    return std::max(worst, answered - last);
  }

  // "; progress: 1048576 at 310 ms ...": what a download had received, and when, as it failed.
  std::string progress_report(const Pending& p) {
    if (!p.progress_of) return {};
    std::string out = "; progress:";
    for (const auto& [received, at] : progress(p))
      out += " " + std::to_string(received) + " at " +
             std::to_string(std::chrono::duration_cast<milliseconds>(at - p.t0).count()) + " ms";
    return out;
  }

  // What the stall watch saw while a command was on its way.
  std::string machine_since(Clock::time_point t0) {
    const long worst = stall_.worst_ms_since(t0);
    return load() + (worst > 0 ? ", the soak's own 50 ms tick came up to " + std::to_string(worst) + " ms late" : "");
  }

  Pending start(const std::string& cmd, json::value args, milliseconds own) {
    const auto t0 = Clock::now();
    return Pending{host_.send(cmd, std::move(args)), cmd, t0, own + kGrace};
  }

  HostAnswer finish(bool clean, const Pending& p) {
    HostAnswer a;
    for (;;) {
      const auto now = Clock::now();
      const auto left = std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(budget_start(p, now) + p.budget - now));
      // A download is looked at again every tick, for the progress that moves its deadline.
      const auto turn = p.progress_of ? std::min(left, milliseconds(100)) : left;
      try {
        a = host_.wait_answer(p.id, turn);
        break;
      } catch (const std::runtime_error&) {
        if (turn < left) continue;
      }
      // Late or never: a while longer tells a slow machine from a hang.
      std::string then = "nor in the minute after";
      try {
        const auto late = host_.wait_answer(p.id, std::chrono::seconds(60));
        then = "it came after " + std::to_string(std::chrono::duration_cast<milliseconds>(late.at - p.t0).count()) + " ms";
      } catch (const std::runtime_error&) {
      }
      throw Failure{p.cmd + " was not answered within " + std::to_string(p.budget.count()) + " ms" +
                    (p.progress_of ? " of its last progress" : "") + "; " + then + progress_report(p) + " (" +
                    machine_since(p.t0) + ")"};
    }
    const double ratio = std::chrono::duration<double>(slowest_step(p, a.at)) / p.budget;
    if (ratio > 1)
      throw Failure{p.cmd + " was answered after " +
                    std::to_string(std::chrono::duration_cast<milliseconds>(a.at - p.t0).count()) + " ms, beyond its " +
                    std::to_string(p.budget.count()) + " ms" + (p.progress_of ? " of its last progress" : "") +
                    progress_report(p) + " (" + machine_since(p.t0) + ")"};
    if (p.progress_of) stats_.slowest_download = std::max(stats_.slowest_download, a.at - p.t0);
    if (ratio > stats_.worst_ratio) {
      stats_.worst_ratio = ratio;
      stats_.worst = p.cmd + " in cycle " + std::to_string(cycle_);
    }
    ++stats_.commands;
    if (!a.ok) ++stats_.failed_commands;
    // On a cycle without chaos every command succeeds.
    if (clean && !a.ok)
      throw Failure{p.cmd + " failed without chaos: " + a.error + progress_report(p) + " (" + machine_since(p.t0) + ")"};
    return a;
  }

  HostAnswer must(bool clean, const std::string& cmd, json::value args, milliseconds own) {
    return finish(clean, start(cmd, std::move(args), own));
  }

  void cycle(bool clean) {
    node_.set_chaos(clean ? std::nullopt : std::optional<ChaosOptions>(chaos()));
    (void)host_.take_events();
    // Plain and TLS routes in turn: the TLS faults need the TLS route.
    const bool tls = std::uniform_int_distribution<int>(0, 1)(rng_) == 1;
    // Now and then the user disconnects while commands are on their way.
    const bool hasty = !clean && std::uniform_int_distribution<int>(0, 3)(rng_) == 0;
    const std::string address = tls ? node_.tls_address() : node_.plain_address();
    auto connected = finish(false, start("connect", json::object{{"addresses", json::array{address}}, {"token", "node-token"}},
                                         kConnectWait));
    last_connect_ = std::string(tls ? "tls" : "plain") + (connected.ok ? " connected" : " not connected");
    if (!connected.ok) {
      if (clean) throw Failure{"connect failed without chaos: " + connected.error};
      return;
    }
    ++stats_.connected;

    // A session with output both ways.
    auto created = must(clean, "new_session", json::object{{"workingDir", "/srv/soak"}, {"mode", "pty"}}, kSessionCreateWait);
    std::optional<marnox::protocol::Uuid> session;
    if (created.ok && created.value.is_string())
      if (auto id = marnox::protocol::Uuid::parse(created.value.as_string())) session = *id;
    if (clean && !session) throw Failure{"new_session gave no session id"};
    std::string sent_output;
    std::vector<std::string> inputs;
    std::vector<Pending> pending;
    if (session) {
      const std::string id = session->to_string();
      must(clean, "subscribe_output", json::object{{"sessionId", id}}, kNoWait);
      for (auto until = Clock::now() + kSubscriptionWait; Clock::now() < until && !node_.sessions().subscribed(*session);)
        std::this_thread::sleep_for(milliseconds(10));
      if (clean && !node_.sessions().subscribed(*session)) throw Failure{"the node never saw the subscription"};
    }
    // From here on the commands run side by side, as the page sends them, while output flows.
    const fs::path dest = host_.home() / ("soak-" + std::to_string(cycle_ % 4) + ".bin");
    pending.push_back(start("fs_download_to_path", json::object{{"srcPath", kDownloadPath}, {"destPath", dest.string()}},
                            kChunkWait));
    pending.back().progress_of = kDownloadPath;
    const auto chats_before = node_.chats().chats().size();
    pending.push_back(start("chat_create",
                            json::object{{"title", "soak " + std::to_string(cycle_)}, {"provider", "codex"},
                                         {"settings", json::object{}}, {"workspaceKind", "design"},
                                         {"attachments", json::array{}}},
                            kNoWait));
    pending.push_back(start("list_tasks", json::object{}, kNoWait));
    pending.push_back(start("chat_list", json::object{}, kNoWait));
    if (session && node_.sessions().subscribed(*session))
      for (int i = 0; i < kOutputChunks; ++i) {
        std::string chunk = "cycle " + std::to_string(cycle_) + " line " + std::to_string(i) + " " +
                            std::string(static_cast<std::size_t>(rng_() % 300), 'o') + "\r\n";
        sent_output += chunk;
        // Chaos cut the link: the rest of the output has nowhere to go, and the cycle goes on
        // with commands that find no link.
        if (!node_.push_output(*session, std::move(chunk))) {
          if (clean) throw Failure{"the link was gone under the output without chaos"};
          ++stats_.lost_links;
          last_connect_ += ", link lost under the output";
          break;
        }
      }
    // Typed input one command after the other, as a page awaits each: two invocations at
    // once have no order between them.
    if (session)
      for (int i = 0; i < kInputs; ++i) {
        inputs.push_back("echo " + std::to_string(cycle_) + "." + std::to_string(i));
        must(clean, "send_input", json::object{{"sessionId", session->to_string()}, {"input", inputs.back()}}, kNoWait);
      }
    pending.push_back(start("get_connection_snapshot", json::object{}, kNoWait));
    if (hasty) pending.push_back(start("disconnect", json::object{}, kNoWait));
    for (const auto& p : pending) finish(clean, p);
    if (clean) check_download(dest);
    std::error_code ec;
    fs::remove(dest, ec);
    if (hasty) return;

    // The chat, spoken to and opened.
    if (clean) wait_until([&] { return node_.chats().chats().size() > chats_before; }, "the node never got the chat");
    const auto chats = node_.chats().chats();
    if (chats.size() > chats_before) {
      const std::string chat = chats.back().id.to_string();
      must(clean, "chat_send",
           json::object{{"chatId", chat}, {"text", "hello " + std::to_string(cycle_)}, {"linkedNotes", json::array{}},
                        {"files", json::array{}}},
           kNoWait);
      must(clean, "chat_open", json::object{{"chatId", chat}}, kNoWait);
    }
    must(clean, "is_connected", json::object{}, kNoWait);
    if (session) must(clean, "kill_session", json::object{{"sessionId", session->to_string()}}, kKillWait);

    if (clean) {
      // Everything the node sent before this marker has been handed on when it arrives.
      if (!node_.push_text(R"({"type":"notes_changed"})")) throw Failure{"no live link for the marker"};
      if (!host_.wait_event("kolm:notes-changed", 1, kMarkerWait)) throw Failure{"the marker never arrived"};
      check_clean(*session, sent_output, inputs);
      wait_until([&] { return has_event("kolm:chat-history") && has_event("kolm:task-list"); },
                 "the chat's history or the task list never came");
    }
    must(false, "disconnect", json::object{}, kNoWait);
  }

  bool has_event(const std::string& name) {
    for (auto& e : host_.events())
      if (e.name == name) return true;
    return false;
  }

  template <class Pred>
  void wait_until(Pred pred, const char* what) {
    const auto until = Clock::now() + kUntilWait;
    while (!pred()) {
      if (Clock::now() > until) throw Failure{what};
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  void check_download(const fs::path& dest) {
    std::ifstream in(dest, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != kDownloadBytes || bytes != SimFiles::generated_bytes(0, kDownloadBytes))
      throw Failure{"the download has " + std::to_string(bytes.size()) + " bytes, not the node's " +
                    std::to_string(kDownloadBytes)};
  }

  void check_clean(const marnox::protocol::Uuid& session, const std::string& sent, const std::vector<std::string>& inputs) {
    std::string got;
    std::int64_t last_seq = -1;
    for (auto& e : host_.events()) {
      if (e.name != "kolm:output" || e.payload.at("session_id").as_string() != session.to_string()) continue;
      const auto seq = e.payload.at("seq").to_number<std::int64_t>();
      if (seq <= last_seq) throw Failure{"output seq " + std::to_string(seq) + " after " + std::to_string(last_seq)};
      last_seq = seq;
      got += std::string(e.payload.at("data").as_string());
    }
    if (got != sent) {
      std::size_t at = 0;
      while (at < got.size() && at < sent.size() && got[at] == sent[at]) ++at;
      throw Failure{"output: " + std::to_string(got.size()) + " of " + std::to_string(sent.size()) +
                    " bytes, the first difference at byte " + std::to_string(at)};
    }
    std::vector<std::string> arrived;
    for (auto& t : node_.received()) {
      boost::system::error_code ec;
      auto v = json::parse(t, ec);
      if (ec || !v.is_object()) continue;
      auto& o = v.as_object();
      if (o.contains("type") && o.at("type") == "send_input" && o.at("session_id") == session.to_string().c_str())
        arrived.emplace_back(o.at("input").as_string());
    }
    if (arrived != inputs) {
      std::string list;
      for (auto& a : arrived) list += " [" + a + "]";
      throw Failure{"the node got " + std::to_string(arrived.size()) + " of " + std::to_string(inputs.size()) +
                    " inputs:" + list};
    }
  }

  // Resources once the link has wound down: the lowest reading within a short while, as
  // the last of a disconnect's work may still be running.
  Usage settled_usage() {
    static_assert(kSettleWait == milliseconds(300 + 10 * 100));
    std::this_thread::sleep_for(milliseconds(300));
    Usage best = usage_of(host_.pid());
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(milliseconds(100));
      const Usage u = usage_of(host_.pid());
      best.fds = std::min(best.fds, u.fds);
      best.threads = std::min(best.threads, u.threads);
      best.rss_kib = std::min(best.rss_kib, u.rss_kib);
      if (probe_) {
        const long heap = probe_->kib();
        best.heap_kib = best.heap_kib < 0 ? heap : std::min(best.heap_kib, heap);
      }
    }
    return best;
  }

  // How many faults of each kind were injected ("split", "late", "refused", ...).
  void print_tally() {
    std::map<std::string, long> n;
    for (const auto& line : node_.chaos_trace()) {
      // "c3 frame 17 split 4": the kind is the fourth word.
      std::istringstream in(line);
      std::string conn, stream, number, kind;
      in >> conn >> stream >> number >> kind;
      ++n[stream + " " + kind];
    }
    std::printf("faults injected:");
    for (const auto& [kind, count] : n) std::printf(" %s %ld,", kind.c_str(), count);
    std::printf("\n");
  }

  // What the node saw and the host's own log, for the report of a failure.
  void dump_state() {
    std::printf("node: %d connections, %d TLS handshakes, %d authenticated; the last messages it got:\n",
                node_.connections(), node_.tls_handshakes(), node_.authenticated());
    const auto types = node_.received_types();
    for (std::size_t i = types.size() > 10 ? types.size() - 10 : 0; i < types.size(); ++i)
      std::printf("  %s\n", types[i].c_str());
    const auto events = host_.events();
    std::printf("the host's last events:\n");
    for (std::size_t i = events.size() > 10 ? events.size() - 10 : 0; i < events.size(); ++i)
      std::printf("  %s %s\n", events[i].name.c_str(), json::serialize(events[i].payload).substr(0, 200).c_str());
    std::error_code ec;
    const fs::path keep = fs::temp_directory_path() / ("soak-" + std::to_string(opts_.seed) + "-log");
    fs::remove_all(keep, ec);
    fs::copy(host_.log_dir(), keep, fs::copy_options::recursive, ec);
    if (!ec) std::printf("the host's log: %s\n", keep.c_str());
  }

  void dump_trace() {
    const auto trace = node_.chaos_trace();
    const std::size_t from = trace.size() > 40 ? trace.size() - 40 : 0;
    std::printf("the last %zu of %zu injected faults:\n", trace.size() - from, trace.size());
    for (std::size_t i = from; i < trace.size(); ++i) std::printf("  %s\n", trace[i].c_str());
  }

  Options opts_;
  std::optional<HeapProbe> probe_;  // under the sanitizers
  StallWatch stall_;
  std::mt19937_64 rng_;
  SimNode node_;
  HeadlessHost host_;
  Stats stats_;
  long cycle_ = 0;
  std::string last_connect_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "missing value for %s\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--seconds") o.seconds = std::atof(v);
    else if (a == "--cycles") o.cycles = std::atol(v);
    else if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10);
    else if (a == "--fd-slack") o.fd_slack = std::atol(v);
    else if (a == "--thread-slack") o.thread_slack = std::atol(v);
    else if (a == "--rss-slack-mib") o.rss_slack_mib = std::atol(v);
    else if (a == "--heap-slack-mib") o.heap_slack_mib = std::atol(v);
    else if (a == "--node-chunk-mib") o.node_chunk = std::clamp(std::atol(v), 1L, 8L) * kNodeChunkBytes;
    else if (a == "--rate") {
      auto rate = marnox::testsupport::parse_chaos_rate(v);
      if (!rate) {
        std::fprintf(stderr, "--rate takes NAME=RATE with a name of ChaosRates\n");
        return 2;
      }
      o.rates[rate->first] = rate->second;
    }
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("soak: seed %llu, %s\n", static_cast<unsigned long long>(o.seed),
              o.cycles >= 0 ? (std::to_string(o.cycles) + " cycles").c_str() : (std::to_string(o.seconds) + " s").c_str());
  std::fflush(stdout);
  Soak soak(o);
  return soak.run();
}
