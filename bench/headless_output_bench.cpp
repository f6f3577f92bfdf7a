// Terminal output end to end: 4 KiB binary output frames of terminal text (colour escapes,
// UTF-8, quotes and backslashes) from the simulated node through marnox-headless (connect,
// reader, framework queue, the host's writer) to its stdout, against Beast alone reading
// the same frames from the same node, in the same run. Also the host's memory while the
// node sends as fast as the pipe is read.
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
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "headless_process.hpp"
#include "terminal_frames.hpp"
#include "marnox/testsupport/sim_node.hpp"

extern char** environ;

namespace {

using marnox::testsupport::SimNode;
using Clock = std::chrono::steady_clock;

using marnox::bench::flood;
using marnox::bench::kChunks;
using marnox::bench::kFrameBytes;
using marnox::bench::kFramesPerChunk;
using marnox::bench::raw_beast_mbps;

using marnox::bench::rss_kib;
using Host = marnox::bench::HeadlessProcess;

// Reads the host's stdout, counting whole "kolm:output" lines and their bytes.
struct OutputCounter {
  static constexpr std::string_view kPrefix = "{\"event\":\"kolm:output\"";
  std::string line_head;  // the first bytes of the line being read
  bool skipping = false;
  std::size_t outputs = 0, bytes = 0;
  bool answered = false;  // the connect answer

  void feed(const char* p, std::size_t n) {
    bytes += n;
    const char* end = p + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
      const char* stop = nl ? nl : end;
      if (line_head.size() < kPrefix.size())
        line_head.append(p, std::min<std::size_t>(stop - p, kPrefix.size() - line_head.size()));
      if (!nl) return;
      if (line_head.starts_with(kPrefix)) ++outputs;
      else if (line_head.starts_with("{\"id\":1,")) answered = true;
      line_head.clear();
      p = nl + 1;
    }
  }
};

struct HeadlessRun {
  double mbps = 0;
  double switches_per_mib = 0;  // the host's
  long rss_idle_kib = 0, rss_peak_kib = 0;
};

HeadlessRun headless_mbps() {
  SimNode node;
  Host host;
  OutputCounter counter;
  std::vector<char> buf(1 << 20);
  auto pump = [&] {
    const ssize_t n = ::read(host.out, buf.data(), buf.size());
    if (n <= 0) throw std::runtime_error("the host ended");
    counter.feed(buf.data(), static_cast<std::size_t>(n));
  };
  host.send(R"({"id":1,"cmd":"connect","args":{"addresses":[")" + node.plain_address() + R"("],"token":"node-token"}})");
  while (!counter.answered) pump();
  HeadlessRun r;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  r.rss_idle_kib = rss_kib(host.pid);
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      r.rss_peak_kib = std::max(r.rss_peak_kib, rss_kib(host.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::size_t total = kChunks * kFramesPerChunk;
  const std::size_t start = counter.outputs;
  const auto t0 = Clock::now();
  const long long switches0 = marnox::bench::voluntary_switches(host.pid);
  std::thread sender([&] { flood(node); });
  while (counter.outputs - start < total) pump();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  r.switches_per_mib = static_cast<double>(marnox::bench::voluntary_switches(host.pid) - switches0) /
                       (static_cast<double>(total * kFrameBytes) / (1 << 20));
  sender.join();
  done = true;
  watch.join();
  r.mbps = total * kFrameBytes / s / 1e6;
  return r;
}

}  // namespace

int main() {
  std::vector<double> raw, headless, switches;
  HeadlessRun last;
  for (int i = 0; i < 3; ++i) {
    raw.push_back(raw_beast_mbps());
    last = headless_mbps();
    headless.push_back(last.mbps);
    switches.push_back(last.switches_per_mib);
    std::printf("round %d: raw Beast read %.1f MB/s, marnox-headless to stdout %.1f MB/s, host thread hand-offs "
                "(voluntary context switches) %.1f per MiB\n",
                i + 1, raw.back(), headless.back(), switches.back());
  }
  std::sort(raw.begin(), raw.end());
  std::sort(headless.begin(), headless.end());
  std::sort(switches.begin(), switches.end());
  std::printf("host thread hand-offs: %.1f per MiB of output (median)\n", switches[1]);
  const double r = raw[1], h = headless[1];
  std::printf("host rss: idle %.1f MiB, peak while flooded %.1f MiB (+%.1f MiB)\n", last.rss_idle_kib / 1024.0,
              last.rss_peak_kib / 1024.0, (last.rss_peak_kib - last.rss_idle_kib) / 1024.0);
  std::printf("terminal output to the host's stdout: %.1f MB/s, raw Beast read: %.1f MB/s, ratio %.2fx "
              "(goal: >= 0.80x)\n",
              h, r, h / r);
  return 0;
}
