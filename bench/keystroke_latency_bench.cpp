// Keystroke latency: from a `send_pty_input` line written to marnox-headless to the bytes
// arriving at the simulated node, first on an idle link, then while the node streams about
// 100 MB/s of terminal output the other way, in the same run. Prints p50 and p99 of both
// and their ratios, and the same for the host's main thread (each command's line to its
// answer, which the main thread writes).
//
//   keystroke_latency_bench [frames per push] [MB/s]
// The node pushes its output a few frames at a time (default one 4 KiB frame per push, as
// a terminal's output trickles out), paced to 100 MB/s; a rate of 0 sends as fast as the
// link takes it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "headless_process.hpp"
#include "marnox/testsupport/sim_node.hpp"

extern char** environ;

namespace {

using marnox::testsupport::SimNode;
using marnox::testsupport::SimSessions;
using Clock = std::chrono::steady_clock;

constexpr int kKeystrokes = 400;
constexpr std::size_t kFrameBytes = 4096;
constexpr double kDefaultMBps = 100.0;

using Host = marnox::bench::HeadlessProcess;

// Drains the host's stdout on its own thread, noting the connect answer and the bytes read.
struct Drain {
  Host& host;
  std::atomic<bool> connected{false};
  std::atomic<std::uint64_t> bytes{0};
  // When the host answered each command (by id): the keystroke was queued by then.
  std::vector<std::atomic<std::int64_t>> answered_ns = std::vector<std::atomic<std::int64_t>>(10000);
  std::thread t;
  explicit Drain(Host& h) : host(h) {
    t = std::thread([this] {
      std::vector<char> buf(1 << 20);
      std::string head;
      for (;;) {
        const ssize_t n = ::read(host.out, buf.data(), buf.size());
        if (n <= 0) return;
        bytes += static_cast<std::uint64_t>(n);
        const auto now = Clock::now().time_since_epoch().count();
        std::string_view view(buf.data(), static_cast<std::size_t>(n));
        for (std::size_t at = view.find("{\"id\":"); at != std::string_view::npos; at = view.find("{\"id\":", at + 1)) {
          const int id = std::atoi(buf.data() + at + 6);
          if (id > 0 && id < static_cast<int>(answered_ns.size())) answered_ns[id] = now;
        }
        if (!connected) {
          head.append(buf.data(), static_cast<std::size_t>(n));
          if (head.find("{\"id\":1,\"ok\"") != std::string::npos) connected = true;
          if (head.size() > (1 << 16)) head.erase(0, head.size() - 64);
        }
      }
    });
  }
  ~Drain() { t.join(); }
};

std::string output_chunk(const marnox::protocol::Uuid& id, std::size_t frames) {
  std::string text;
  while (text.size() < kFrameBytes) text += "\x1b[32mok\x1b[0m build step output line, caf\xc3\xa9 \xe2\x86\x92 done\r\n";
  text.resize(kFrameBytes - 40);
  std::string chunk;
  for (std::size_t i = 0; i < frames; ++i)
    chunk += SimNode::binary_frame_bytes(SimSessions::output_frame(id, i + 1, text));
  return chunk;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

struct Latencies {
  std::vector<double> to_node;    // line written to the bytes at the node
  std::vector<double> to_answer;  // line written to the host's answer (the input queued)
};

// Latencies of kKeystrokes keystrokes in microseconds.
Latencies keystrokes(Host& host, SimNode& node, Drain& drain, const std::string& session, int first_id) {
  Latencies out;
  const std::size_t base = node.sessions().arrival_times("send_pty_input").size();
  for (int i = 0; i < kKeystrokes; ++i) {
    const auto t0 = Clock::now();
    host.send("{\"id\":" + std::to_string(first_id + i) + R"(,"cmd":"send_pty_input","args":{"sessionId":")" + session +
              R"(","data":[)" + std::to_string(i % 256) + "]}}");
    std::vector<Clock::time_point> got;
    const auto give_up = t0 + std::chrono::seconds(10);
    while ((got = node.sessions().arrival_times("send_pty_input")).size() <= base + i) {
      if (Clock::now() > give_up) throw std::runtime_error("a keystroke never arrived");
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    out.to_node.push_back(std::chrono::duration<double, std::micro>(got[base + i] - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a fast typist
    std::int64_t answered = 0;
    while ((answered = drain.answered_ns[first_id + i].load()) == 0 && Clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    out.to_answer.push_back(
        std::chrono::duration<double, std::micro>(Clock::time_point(Clock::duration(answered)) - t0).count());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t frames_per_push = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const double target_mbps = argc > 2 ? std::max(0.0, std::atof(argv[2])) : kDefaultMBps;
  // Pushes the node may hold unwritten: enough for a few milliseconds of output, so pacing
  // does not wait on each small push.
  const std::size_t max_queued = std::max<std::size_t>(2, 64 / frames_per_push);
  SimNode node;
  auto info = SimSessions::make("/srv");
  node.sessions().add(info);
  const std::string session = info.id.to_string();
  Host host;
  Drain drain(host);
  host.send(R"({"id":1,"cmd":"connect","args":{"addresses":[")" + node.plain_address() + R"("],"token":"node-token"}})");
  for (int i = 0; i < 1000 && !drain.connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!drain.connected) throw std::runtime_error("the host did not connect");

  const auto idle = keystrokes(host, node, drain, session, 1000);

  // The node streams output, paced to the target rate, while the user types.
  const std::string chunk = output_chunk(info.id, frames_per_push);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> pushed{0};
  std::thread flood([&] {
    const auto start = Clock::now();
    while (!stop) {
      const double due_s = target_mbps > 0 ? static_cast<double>(pushed.load()) / (target_mbps * 1e6) : 0;
      const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due_s));
      if (Clock::now() < due || node.queued_outbound() >= max_queued) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      node.push_raw(chunk);
      pushed += chunk.size();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::uint64_t read0 = drain.bytes;
  const std::uint64_t pushed0 = pushed;
  const auto t0 = Clock::now();
  const long long switches0 = marnox::bench::voluntary_switches(host.pid);
  const auto busy = keystrokes(host, node, drain, session, 5000);
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  const double handoffs_per_mib = static_cast<double>(marnox::bench::voluntary_switches(host.pid) - switches0) /
                                  (static_cast<double>(pushed - pushed0) / (1 << 20));
  const double out_mbps = static_cast<double>(pushed - pushed0) / secs / 1e6;
  const double stdout_mbps = static_cast<double>(drain.bytes - read0) / secs / 1e6;
  stop = true;
  flood.join();

  const double i50 = percentile(idle.to_node, 0.50), i99 = percentile(idle.to_node, 0.99);
  const double b50 = percentile(busy.to_node, 0.50), b99 = percentile(busy.to_node, 0.99);
  const double a50 = percentile(idle.to_answer, 0.5), a99 = percentile(idle.to_answer, 0.99);
  const double ab50 = percentile(busy.to_answer, 0.5), ab99 = percentile(busy.to_answer, 0.99);
  std::printf("host main thread (command line to its answer), idle: p50 %.0f us, p99 %.0f us; under output: "
              "p50 %.0f us, p99 %.0f us; ratio p50 %.2fx, p99 %.2fx\n",
              a50, a99, ab50, ab99, ab50 / a50, ab99 / a99);
  std::printf("output during the busy run: %.1f MB/s from the node in %.1f KiB pushes, %.1f MB/s of events on the "
              "host's stdout (target %.0f MB/s, 0: as fast as the link takes it)\n",
              out_mbps, chunk.size() / 1024.0, stdout_mbps, target_mbps);
  std::printf("host thread hand-offs (voluntary context switches) during the busy run: %.1f per MiB of output\n",
              handoffs_per_mib);
  std::printf("keystroke to node, idle link: p50 %.0f us, p99 %.0f us\n", i50, i99);
  std::printf("keystroke to node, under output: p50 %.0f us, p99 %.0f us\n", b50, b99);
  std::printf("ratio under output / idle: p50 %.2fx, p99 %.2fx\n", b50 / i50, b99 / i99);
  host.send(R"({"id":2,"close_window":"main"})");
  return 0;
}
