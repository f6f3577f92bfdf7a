// Terminal output end to end: 4 KiB binary output frames of terminal text (colour escapes,
// UTF-8, quotes and backslashes) from the simulated node through marnox-headless (connect,
// reader, framework queue, the host's writer) to its stdout, against Beast alone reading
// the same frames from the same node, in the same run. Also the host's memory while the
// node sends as fast as the pipe is read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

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

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using marnox::testsupport::SimNode;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = 4096;
constexpr std::size_t kFramesPerChunk = 256;  // 1 MiB
constexpr std::size_t kChunks = 256;          // 256 MiB per measurement

// Output of a build and a coloured listing, the way a terminal sees it.
std::string terminal_text(std::size_t bytes, std::uint64_t salt) {
  static const char* const lines[] = {
      "\x1b[1;32m\xe2\x9c\x93\x1b[0m compiled \x1b[36msrc/ws/reader.cpp\x1b[0m in 1.2s\r\n",
      "\x1b[33mwarning\x1b[0m: unused variable \"frame\" [-Wunused]\r\n",
      "drwxr-xr-x  2 user user 4096 d\xc3\xa9" "c 16 05:21 \x1b[01;34mdocs\x1b[0m\r\n",
      "path C:\\Users\\build\\out\\log.txt copied \xe2\x86\x92 /tmp/log.txt\r\n",
      "\xe2\x94\x82 caf\xc3\xa9 \xe2\x94\x82 na\xc3\xafve \xe2\x94\x82 \xf0\x9f\x9a\x80 \xe2\x94\x82 \"quoted\" \xe2\x94\x82\r\n",
      "\x1b[2K\x1b[1G[=====>      ] 42% 12.3 MB/s eta 0:07\r",
      "plain ASCII output from a long running job, step 12345 of 99999 done\r\n",
  };
  std::string t;
  std::size_t i = salt;
  for (;;) {
    const std::string_view l = lines[i++ % std::size(lines)];
    if (t.size() + l.size() > bytes) break;
    t += l;
  }
  t.append(bytes - t.size(), '.');
  return t;
}

std::string output_frame(std::uint64_t seq) {
  std::string f(1, '\x01');
  for (int i = 1; i <= 16; ++i) f.push_back(static_cast<char>(i * 7));
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  f += terminal_text(kFrameBytes - f.size(), seq);
  return f;
}

// Chunks of frames as the node writes them; a few distinct ones, reused.
const std::vector<std::string>& chunks() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (std::size_t c = 0; c < 4; ++c) {
      std::string bytes;
      for (std::size_t i = 0; i < kFramesPerChunk; ++i)
        bytes += SimNode::binary_frame_bytes(output_frame(c * kFramesPerChunk + i));
      v.push_back(std::move(bytes));
    }
    return v;
  }();
  return all;
}

// Sends kChunks chunks as fast as the link takes them.
void flood(SimNode& node) {
  for (std::size_t c = 0; c < kChunks; ++c) {
    while (node.queued_outbound() >= 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
    node.push_raw(chunks()[c % chunks().size()]);
  }
}

double raw_beast_mbps() {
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
  const auto t0 = Clock::now();
  std::thread sender([&] { flood(node); });
  for (std::size_t i = 0; i < kChunks * kFramesPerChunk; ++i) {
    ws.read(buf);
    buf.consume(buf.size());
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  sender.join();
  return kChunks * kFramesPerChunk * kFrameBytes / s / 1e6;
}

long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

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
  std::thread sender([&] { flood(node); });
  while (counter.outputs - start < total) pump();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  sender.join();
  done = true;
  watch.join();
  r.mbps = total * kFrameBytes / s / 1e6;
  return r;
}

}  // namespace

int main() {
  std::vector<double> raw, headless;
  HeadlessRun last;
  for (int i = 0; i < 3; ++i) {
    raw.push_back(raw_beast_mbps());
    last = headless_mbps();
    headless.push_back(last.mbps);
    std::printf("round %d: raw Beast read %.1f MB/s, marnox-headless to stdout %.1f MB/s\n", i + 1, raw.back(),
                headless.back());
  }
  std::sort(raw.begin(), raw.end());
  std::sort(headless.begin(), headless.end());
  const double r = raw[1], h = headless[1];
  std::printf("host rss: idle %.1f MiB, peak while flooded %.1f MiB (+%.1f MiB)\n", last.rss_idle_kib / 1024.0,
              last.rss_peak_kib / 1024.0, (last.rss_peak_kib - last.rss_idle_kib) / 1024.0);
  std::printf("terminal output to the host's stdout: %.1f MB/s, raw Beast read: %.1f MB/s, ratio %.2fx "
              "(goal: >= 0.50x and >= 100 MB/s)\n",
              h, r, h / r);
  return 0;
}
