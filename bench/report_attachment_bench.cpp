// A 64 MiB report attachment saved through marnox-headless from the simulated node, in the
// client's 1 MiB chunk requests (each a round trip, written through the temporary file),
// against the same node streaming the same 64 MiB as eight 8 MiB node-file chunks to the
// same client, decoded and routed, in the same run. Prints MB/s of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <boost/json.hpp>

#include "marnox/protocol/files.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testing/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;
using marnox::testing::HeadlessHost;
using marnox::testsupport::SimNode;

constexpr std::size_t kSize = 64u * 1024 * 1024;
constexpr std::size_t kNodeChunk = 8u * 1024 * 1024;
constexpr const char* kR = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";
constexpr const char* kA = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";

double mb_per_s(std::size_t bytes, Clock::duration d) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  std::string data(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 24);
  SimNode node;
  node.tasks().add_attachment(marnox::protocol::Uuid::parse(kR).value(), marnox::protocol::Uuid::parse(kA).value(), data);
  HeadlessHost host;
  auto c = host.call("connect", json::object{{"addresses", json::array{node.plain_address()}}, {"token", "node-token"}});
  if (!c.ok) {
    std::fprintf(stderr, "connect failed: %s\n", c.error.c_str());
    return 1;
  }
  // The node-file chunks, built once; no download waits for them, so the client decodes,
  // routes and drops them: the link and decoder alone.
  std::vector<std::string> frames;
  for (std::size_t off = 0; off < kSize; off += kNodeChunk) {
    marnox::protocol::server::FsChunk ch;
    ch.request_id = "bench";
    ch.node_id = "n";
    ch.data.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(off),
                         data.begin() + static_cast<std::ptrdiff_t>(off + kNodeChunk));
    ch.offset = off;
    ch.total_size = kSize;
    ch.eof = off + kNodeChunk >= kSize;
    frames.push_back(marnox::protocol::server_message_text(marnox::protocol::ServerMessage(std::move(ch))));
  }

  const std::filesystem::path dest = host.home() / "attachment.bin";
  double best_download = 0, best_stream = 0;
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    auto r = host.call("download_report_attachment_to_path",
                       json::object{{"reportId", kR}, {"attachmentId", kA}, {"destPath", dest.string()}}, "main",
                       std::chrono::seconds(120));
    auto d = Clock::now() - t0;
    if (!r.ok || std::filesystem::file_size(dest) != kSize) {
      std::fprintf(stderr, "download failed: %s\n", r.error.c_str());
      return 1;
    }
    best_download = std::max(best_download, mb_per_s(kSize, d));

    const auto marks = host.count_events("kolm:notes-changed");
    t0 = Clock::now();
    for (const auto& f : frames) node.push_text(f);
    node.push_text(R"({"type":"notes_changed"})");
    if (!host.wait_event("kolm:notes-changed", marks + 1, std::chrono::seconds(120))) {
      std::fprintf(stderr, "stream did not arrive\n");
      return 1;
    }
    best_stream = std::max(best_stream, mb_per_s(kSize, Clock::now() - t0));
  }
  std::printf("report attachment, 64 MiB in 1 MiB chunk requests: %.1f MB/s\n", best_download);
  std::printf("node-file chunks, 64 MiB in 8 MiB chunks (same node, same run): %.1f MB/s\n", best_stream);
  std::printf("ratio attachment / node-file chunks: %.2f\n", best_download / best_stream);
  return 0;
}
