// A 256 MiB node file downloaded in 8 MiB chunks from the simulated node to disk through
// marnox-headless (chunk requests, the reader's decoding of each chunk's Base64, the
// temporary file and its rename), against Beast alone asking for and reading the same
// chunk frames from the same node, in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless_process.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "raw_node_link.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using marnox::testsupport::SimNode;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFileBytes = 256ull * 1024 * 1024;
constexpr std::uint64_t kChunk = 8ull * 1024 * 1024;
constexpr const char* kPath = "/data/big.bin";

void seed(SimNode& node) { node.files().put_generated_file(kPath, kFileBytes); }

double raw_beast_mbps() {
  SimNode node;
  seed(node);
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  marnox::bench::open_raw(ws, node, 64u * 1024 * 1024);
  beast::flat_buffer buf;
  ws.read(buf);
  buf.consume(buf.size());
  const auto t0 = Clock::now();
  for (std::uint64_t offset = 0; offset < kFileBytes; offset += kChunk) {
    const std::string req = R"({"type":"fs_read_chunk","request_id":"r)" + std::to_string(offset) +
                            R"(","path":")" + kPath + R"(","offset":)" + std::to_string(offset) +
                            R"(,"len":8388608,"node_id":null})";
    ws.write(asio::buffer(req));
    ws.read(buf);
    buf.consume(buf.size());
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return kFileBytes / s / 1e6;
}

struct Host : marnox::bench::HeadlessProcess {
  Host() : HeadlessProcess(/*private_tmp=*/true) {}
  // Reads lines until the answer to `id`; returns it.
  std::string answer(int id) {
    const std::string head = "{\"id\":" + std::to_string(id) + ",";
    std::string line;
    char c;
    for (;;) {
      const ssize_t n = ::read(out, &c, 1);
      if (n <= 0) throw std::runtime_error("the host ended");
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      if (line.starts_with(head)) return line;
      line.clear();
    }
  }
};

double headless_mbps() {
  SimNode node;
  seed(node);
  Host host;
  host.send(R"({"id":1,"cmd":"connect","args":{"addresses":[")" + node.plain_address() + R"("],"token":"node-token"}})");
  host.answer(1);
  const std::string dest = host.home + "/big.bin";
  const auto t0 = Clock::now();
  host.send(R"({"id":2,"cmd":"fs_download_to_path","args":{"srcPath":")" + std::string(kPath) +
            R"(","destPath":")" + dest + R"("}})");
  const std::string a = host.answer(2);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (a.find("\"ok\":null") == std::string::npos) throw std::runtime_error("download failed: " + a);
  if (std::filesystem::file_size(dest) != kFileBytes) throw std::runtime_error("short file");
  return kFileBytes / s / 1e6;
}

}  // namespace

int main() {
  std::vector<double> raw, headless;
  for (int i = 0; i < 3; ++i) {
    raw.push_back(raw_beast_mbps());
    headless.push_back(headless_mbps());
    std::printf("round %d: raw Beast chunk reads %.1f MB/s, marnox-headless download to disk %.1f MB/s\n", i + 1,
                raw.back(), headless.back());
  }
  std::sort(raw.begin(), raw.end());
  std::sort(headless.begin(), headless.end());
  std::printf("256 MiB download in 8 MiB chunks: %.1f MB/s, raw Beast: %.1f MB/s, ratio %.2fx\n", headless[1], raw[1],
              headless[1] / raw[1]);
  return 0;
}
