#pragma once
// The terminal output the event-path benchmarks send: 4 KiB binary output frames of
// terminal text (colour escapes, UTF-8, quotes and backslashes) from the simulated node,
// and the baseline they are measured against, Beast alone reading the same frames from
// the same node.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "marnox/testsupport/sim_node.hpp"

namespace marnox::bench {

constexpr std::size_t kFrameBytes = 4096;
constexpr std::size_t kFramesPerChunk = 256;  // 1 MiB
constexpr std::size_t kChunks = 256;          // 256 MiB per measurement

// Output of a build and a coloured listing, the way a terminal sees it.
inline std::string terminal_text(std::size_t bytes, std::uint64_t salt) {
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

inline std::string output_frame(std::uint64_t seq) {
  std::string f(1, '\x01');
  for (int i = 1; i <= 16; ++i) f.push_back(static_cast<char>(i * 7));
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  f += terminal_text(kFrameBytes - f.size(), seq);
  return f;
}

// Chunks of frames as the node writes them; a few distinct ones, reused.
inline const std::vector<std::string>& output_chunks() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (std::size_t c = 0; c < 4; ++c) {
      std::string bytes;
      for (std::size_t i = 0; i < kFramesPerChunk; ++i)
        bytes += testsupport::SimNode::binary_frame_bytes(output_frame(c * kFramesPerChunk + i));
      v.push_back(std::move(bytes));
    }
    return v;
  }();
  return all;
}

// Sends kChunks chunks as fast as the link takes them.
inline void flood(testsupport::SimNode& node) {
  for (std::size_t c = 0; c < kChunks; ++c) {
    while (node.queued_outbound() >= 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
    node.push_raw(output_chunks()[c % output_chunks().size()]);
  }
}

// Connects `ws` to `node` as Beast alone, past the upgrade and the node's auth_result, after
// which nothing comes until the node is made to send.
inline void connect_beast_alone(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& ws,
                         testsupport::SimNode& node) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  boost::beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), node.port()));
  boost::beast::get_lowest_layer(ws).set_option(tcp::no_delay(true));
  ws.handshake("127.0.0.1", "/ws");
  ws.read_message_max(16u * 1024 * 1024);
  ws.write(asio::buffer(std::string(R"({"type":"auth","token":"node-token"})")));
  boost::beast::flat_buffer buf;
  ws.read(buf);  // auth_result
}

// Beast alone reading one flood from a node of its own, in MB/s.
inline double raw_beast_mbps() {
  namespace asio = boost::asio;
  namespace websocket = boost::beast::websocket;
  testsupport::SimNode node;
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws(io);
  connect_beast_alone(ws, node);
  boost::beast::flat_buffer buf;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread sender([&] { flood(node); });
  for (std::size_t i = 0; i < kChunks * kFramesPerChunk; ++i) {
    ws.read(buf);
    buf.consume(buf.size());
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sender.join();
  return kChunks * kFramesPerChunk * kFrameBytes / s / 1e6;
}

}  // namespace marnox::bench
