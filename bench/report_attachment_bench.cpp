// A 64 MiB report attachment saved through marnox-headless from the simulated node in the
// client's 1 MiB chunk requests, against a 64 MiB node file of the same bytes saved by the
// same client from the same node in 8 MiB chunk requests, in the same run. Both go through
// the one chunk engine and temporary file; the difference is the number of round trips
// and the size of each frame. Prints the MB/s of each, their ratio, and the mean time of
// one attachment round trip.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <boost/json.hpp>

#include "marnox/protocol/codec_types.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;
using marnox::testsupport::HeadlessHost;
using marnox::testsupport::SimNode;

constexpr std::size_t kSize = 64u * 1024 * 1024;
constexpr std::size_t kChunk = 1024 * 1024;
constexpr const char* kNodePath = "/data/attachment-twin.bin";
constexpr const char* kR = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";
constexpr const char* kA = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";

double mb_per_s(std::size_t bytes, Clock::duration d) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  // The simulated node runs in this process. Left alone, each of its 8 MiB chunk buffers is
  // a fresh mapping whose page faults cost more than the copies (several times the client's
  // work per chunk on a virtual machine), so the node would set the pace of the baseline.
  // Large blocks are kept in the heap instead, for both downloads alike.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  std::string data(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 24);
  SimNode node;
  node.tasks().add_attachment(marnox::protocol::Uuid::parse(kR).value(), marnox::protocol::Uuid::parse(kA).value(), data);
  node.files().put_file(kNodePath, data);
  HeadlessHost host;
  auto c = host.call("connect", json::object{{"addresses", json::array{node.plain_address()}}, {"token", "node-token"}});
  if (!c.ok) {
    std::fprintf(stderr, "connect failed: %s\n", c.error.c_str());
    return 1;
  }
  const std::filesystem::path dest = host.home() / "download.bin";
  // One timed download; 0 when it failed or saved the wrong number of bytes.
  auto timed = [&](const char* cmd, json::object args) {
    args["destPath"] = dest.string();
    const auto t0 = Clock::now();
    auto r = host.call(cmd, args, "main", std::chrono::seconds(120));
    const auto d = Clock::now() - t0;
    if (!r.ok || std::filesystem::file_size(dest) != kSize) {
      std::fprintf(stderr, "%s failed: %s\n", cmd, r.error.c_str());
      return 0.0;
    }
    return mb_per_s(kSize, d);
  };
  double best_attachment = 0, best_file = 0;
  for (int run = 0; run < 3; ++run) {
    const double a = timed("download_report_attachment_to_path", json::object{{"reportId", kR}, {"attachmentId", kA}});
    const double f = timed("fs_download_to_path", json::object{{"srcPath", kNodePath}});
    if (a == 0 || f == 0) return 1;
    best_attachment = std::max(best_attachment, a);
    best_file = std::max(best_file, f);
  }
  const double round_trip_ms = 1e3 * (static_cast<double>(kChunk) / 1e6) / best_attachment;
  std::printf("report attachment, 64 MiB in 1 MiB chunk requests: %.1f MB/s (%.1f ms per chunk)\n", best_attachment,
              round_trip_ms);
  std::printf("node file, 64 MiB in 8 MiB chunk requests (same node, same run): %.1f MB/s\n", best_file);
  std::printf("ratio attachment / node file: %.2f\n", best_attachment / best_file);
  return 0;
}
