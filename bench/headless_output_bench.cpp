// Terminal output end to end: 4 KiB binary output frames of terminal text (colour escapes,
// UTF-8, quotes and backslashes) from the simulated node through marnox-headless (connect,
// reader, framework queue, the host's writer) to its stdout, against Beast alone reading
// the same frames from the same node, in the same run, round by round. Also the host's
// memory while the node sends as fast as the pipe is read.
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
#include "marnox/testsupport/sim_node.hpp"
#include "raw_node_link.hpp"
#include "terminal_frames.hpp"

extern char** environ;

namespace {

using marnox::testsupport::SimNode;
using Clock = std::chrono::steady_clock;

using marnox::bench::flood;
using marnox::bench::kChunks;
using marnox::bench::kFrameBytes;
using marnox::bench::kFramesPerChunk;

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

// Beast alone on a link to a node of its own, kept for every round.
class RawLink {
 public:
  // One flood read to its end, in seconds.
  double round() {
    const auto t0 = Clock::now();
    std::thread sender([&] { flood(l_.node); });
    for (std::size_t i = 0; i < kChunks * kFramesPerChunk; ++i) {
      l_.ws.read(l_.buf);
      l_.buf.consume(l_.buf.size());
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    sender.join();
    return s;
  }

 private:
  marnox::bench::RawNodeLink l_{16u * 1024 * 1024};
};

// marnox-headless connected to a node of its own, kept for every round; its stdout read here.
class HeadlessLink {
 public:
  HeadlessLink() : buf_(1 << 20) {
    host_.send(R"({"id":1,"cmd":"connect","args":{"addresses":[")" + node_.plain_address() +
               R"("],"token":"node-token"}})");
    while (!counter_.answered) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rss_idle_kib = rss_kib(host_.pid);
  }
  // One flood to its last line on the host's stdout, in seconds; the host's voluntary
  // context switches in it, and the peak of its memory meanwhile.
  double round(long long& switches) {
    std::atomic<bool> done{false};
    std::thread watch([&] {
      while (!done) {
        rss_peak_kib = std::max(rss_peak_kib, rss_kib(host_.pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const std::size_t total = kChunks * kFramesPerChunk, start = counter_.outputs;
    const long long switches0 = marnox::bench::voluntary_switches(host_.pid);
    const auto t0 = Clock::now();
    std::thread sender([&] { flood(node_); });
    while (counter_.outputs - start < total) pump();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    switches = marnox::bench::voluntary_switches(host_.pid) - switches0;
    sender.join();
    done = true;
    watch.join();
    return s;
  }
  long rss_idle_kib = 0, rss_peak_kib = 0;

 private:
  void pump() {
    const ssize_t n = ::read(host_.out, buf_.data(), buf_.size());
    if (n <= 0) throw std::runtime_error("the host ended");
    counter_.feed(buf_.data(), static_cast<std::size_t>(n));
  }
  SimNode node_;
  Host host_;
  OutputCounter counter_;
  std::vector<char> buf_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

// The host's rounds, each beside a round of Beast alone, the two taking turns at going
// first: a pair's ratio compares two floods run under the same load, where medians of rounds
// taken apart compared one moment's load with another's.
//
//   headless_output_bench [pairs, 7]
int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const double mib = static_cast<double>(kChunks * kFramesPerChunk * kFrameBytes) / (1 << 20);
  const double bytes = static_cast<double>(kChunks * kFramesPerChunk * kFrameBytes);
  RawLink raw;
  HeadlessLink host;
  long long switches = 0;
  // A round each before any is counted: buffers grown, pages faulted in.
  raw.round();
  host.round(switches);
  std::vector<double> raw_mbps, host_mbps, ratios, switches_per_mib;
  for (int i = 0; i < pairs; ++i) {
    double r = 0, h = 0;
    if (i % 2 == 0) {
      h = host.round(switches);
      r = raw.round();
    } else {
      r = raw.round();
      h = host.round(switches);
    }
    raw_mbps.push_back(bytes / r / 1e6);
    host_mbps.push_back(bytes / h / 1e6);
    ratios.push_back(r / h);
    switches_per_mib.push_back(static_cast<double>(switches) / mib);
    std::printf(
        "pair %d (%s first): raw Beast read %.1f MB/s, marnox-headless to stdout %.1f MB/s, ratio %.2fx, "
        "host thread hand-offs (voluntary context switches) %.1f per MiB  [load %s]\n",
        i + 1, i % 2 == 0 ? "host" : "raw", raw_mbps.back(), host_mbps.back(), ratios.back(),
        switches_per_mib.back(), load().c_str());
    std::fflush(stdout);
  }
  std::printf("host thread hand-offs: %.1f per MiB of output (median)\n", median(switches_per_mib));
  std::printf("host rss: idle %.1f MiB, peak while flooded %.1f MiB (+%.1f MiB)\n", host.rss_idle_kib / 1024.0,
              host.rss_peak_kib / 1024.0, (host.rss_peak_kib - host.rss_idle_kib) / 1024.0);
  std::printf(
      "terminal output to the host's stdout: %.1f MB/s, raw Beast read: %.1f MB/s (medians), ratio %.2fx "
      "(median of %d pairs, %.2f-%.2f; goal: >= 0.80x)  [load %s]\n",
      median(host_mbps), median(raw_mbps), median(ratios), pairs,
      *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
      load().c_str());
  return 0;
}
