// Decoding node messages against a plain boost::json::parse of the same bytes, and
// writing client messages. Each decode benchmark times both on the same input in the same
// loop and reports decode_ns, parse_ns and their ratio (goal: ratio <= 1.5).
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/sessions.hpp"

namespace {

using namespace marnox::protocol;
using Clock = std::chrono::steady_clock;

std::string client_list_text(int n) {
  std::string s = R"({"type":"client_list","clients":[)";
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += R"({"connection_id":"conn-)" + std::to_string(i) +
         R"(","kind":{"kind":"app","platform":"linux-x64","app_version":"1.15.6"},"name":"workstation )" +
         std::to_string(i) + R"(","peer":"192.168.1.)" + std::to_string(i % 250) + R"(:51234","connected_at":)" +
         std::to_string(1700000000000 + i) + "}";
  }
  return s + "]}";
}

std::string chunk_text(std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return R"({"type":"fs_chunk","request_id":"7d1c7c0e-5b7a-4c55-9d43-8f6f1f0b2a11","node_id":"node-a","data":")" +
         base64_field::encode(data) + R"(","offset":0,"total_size":)" + std::to_string(bytes) + R"(,"eof":false})";
}

const std::string& corpus(int which) {
  static const std::vector<std::string> texts = {
      R"({"type":"keepalive_ack"})",
      R"({"type":"error","message":"session 3f0e8a52-1f7e-4bb0-9a53-0c3c1f1c2d4e not found"})",
      R"({"type":"cluster_action_ack","action":"enable_tls","ok":true,"message":"restarting with TLS"})",
      client_list_text(200),
      chunk_text(1 << 20),
  };
  return texts[static_cast<std::size_t>(which)];
}

const char* kNames[] = {"keepalive_ack", "error", "cluster_action_ack", "client_list_200", "fs_chunk_1MiB"};

void BM_DecodeVsParse(benchmark::State& state) {
  const std::string& text = corpus(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  if (!decode_server_message(text)) {
    state.SkipWithError("corpus message does not decode");
    return;
  }
  constexpr int kBatch = 16;
  Clock::duration decode_time{}, parse_time{};
  std::int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      auto m = decode_server_message(text);
      benchmark::DoNotOptimize(m);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      auto v = boost::json::parse(text);
      benchmark::DoNotOptimize(v);
    }
    auto t2 = Clock::now();
    decode_time += t1 - t0;
    parse_time += t2 - t1;
    calls += kBatch;
  }
  const double d = std::chrono::duration<double, std::nano>(decode_time).count() / static_cast<double>(calls);
  const double p = std::chrono::duration<double, std::nano>(parse_time).count() / static_cast<double>(calls);
  state.counters["decode_ns"] = d;
  state.counters["parse_ns"] = p;
  state.counters["ratio_vs_parse"] = d / p;
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * calls * 2);
}
BENCHMARK(BM_DecodeVsParse)->DenseRange(0, 4);

ClientMessage client_message(int which) {
  if (which == 0) {
    client::SendInput m;
    m.session_id = *Uuid::parse("3f0e8a52-1f7e-4bb0-9a53-0c3c1f1c2d4e");
    m.input = "git status\r";
    return ClientMessage{m};
  }
  client::FsUpload m;
  m.path = "/home/user/project/assets/big.bin";
  m.data.bytes.resize(1 << 20);
  for (std::size_t i = 0; i < m.data.bytes.size(); ++i) m.data.bytes[i] = static_cast<std::uint8_t>(i * 17);
  m.request_id = "req-1";
  return ClientMessage{m};
}

// Writing throughput, with boost::json::serialize of the same message as a value as the
// baseline.
void BM_WriteClientMessage(benchmark::State& state) {
  const ClientMessage msg = client_message(static_cast<int>(state.range(0)));
  state.SetLabel(state.range(0) == 0 ? "send_input" : "fs_upload_1MiB");
  const boost::json::value as_value = boost::json::parse(to_json(msg));
  Clock::duration write_time{}, serialize_time{};
  std::int64_t bytes = 0, calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string text = to_json(msg);
    auto t1 = Clock::now();
    std::string base = boost::json::serialize(as_value);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(base);
    write_time += t1 - t0;
    serialize_time += t2 - t1;
    bytes += static_cast<std::int64_t>(text.size());
    ++calls;
  }
  const double w = std::chrono::duration<double>(write_time).count();
  const double s = std::chrono::duration<double>(serialize_time).count();
  state.counters["write_MB_per_s"] = static_cast<double>(bytes) / w / 1e6;
  state.counters["serialize_MB_per_s"] = static_cast<double>(bytes) / s / 1e6;
  state.counters["ratio_vs_serialize"] = w / s;
}
BENCHMARK(BM_WriteClientMessage)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
