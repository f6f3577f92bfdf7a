// Decoding node messages against a plain boost::json::parse of the same bytes, and
// writing client messages. Each decode benchmark times both on the same input in the same
// loop and reports decode_ns, parse_ns and their ratio (goal: ratio <= 1.5).
//
// The largest lists a node sends (tasks, sessions, a directory listing, a chat's history;
// large_lists.hpp) at 2,000, 20,000 and 200,000 records: the decode and the event payload
// the client writes from it, against boost::json::parse and serialize of the same bytes,
// per record, and the peak of the heap each takes over the frame's size. A summary after
// the runs gives each kind's ratio at every size and its growth from the smallest list to
// the largest (goal: ratio <= 1.0 everywhere, growth <= 1.1, peak <= 3x the frame).
#include <malloc.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/json_tree.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/sessions.hpp"
#include "large_lists.hpp"

#include "heap_count.hpp"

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

// One list kind at one size: the decode plus the event payload against parse plus
// serialize, each timed on its own in every iteration, and the heap's peak of each.
void BM_ListDecodeVsParse(benchmark::State& state) {
  const auto& kind = marnox::bench::list_kinds()[static_cast<std::size_t>(state.range(0))];
  const auto k = static_cast<std::size_t>(state.range(0));
  const std::size_t records = marnox::bench::records_within_limit(k, static_cast<std::size_t>(state.range(1)));
  const std::string& text = marnox::bench::list_text_of(k, records);
  state.SetLabel(std::string(kind.name) + " " + std::to_string(records));
  {
    auto m = decode_server_message(text);
    if (!m) {
      state.SkipWithError(("the list does not decode: " + m.error().what()).c_str());
      return;
    }
  }
  // Thread CPU time: the work is on this thread alone, and a busy machine that takes the
  // core away between the two halves does not move their ratio.
  const auto cpu_ns = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  };
  // glibc defers the merging of freed small blocks until the next large request, which
  // the other half would then pay: the half that freed them asks once before its time ends.
  const auto settle_frees = [] {
    void* p = std::malloc(4096);
    benchmark::DoNotOptimize(p);
    std::free(p);
  };
  double client_time = 0, base_time = 0;
  std::size_t client_peak = 0, base_peak = 0, payload_bytes = 0;
  std::int64_t calls = 0;
  for (auto _ : state) {
    std::size_t before = heap::reset_peak();
    double t0 = cpu_ns();
    {
      // As the client's standard rule writes it.
      auto m = decode_server_message(text);
      std::string payload;
      payload.reserve(text.size());
      write_event_payload(*m, payload);
      payload_bytes = payload.size();
      benchmark::DoNotOptimize(payload);
    }
    settle_frees();
    client_time += cpu_ns() - t0;
    client_peak = std::max(client_peak, heap::peak.load() - before);
    before = heap::reset_peak();
    t0 = cpu_ns();
    {
      auto v = boost::json::parse(text);
      std::string out = boost::json::serialize(v);
      benchmark::DoNotOptimize(out);
    }
    settle_frees();
    base_time += cpu_ns() - t0;
    base_peak = std::max(base_peak, heap::peak.load() - before);
    ++calls;
  }
  // What is alive at the peaks, from one more round outside the times: what a reader's
  // memory keeps of the tree once the decode is done (what did not go back as the list was
  // read), the decoded records (what is still in use after the decode, less the kept
  // blocks), the decode's own peak, and the payload's.
  {
    TreeMemory memory;
    const std::size_t before = heap::reset_peak();
    auto m = decode_server_message(text, memory);
    const std::size_t decode_peak = heap::peak.load() - before;
    const std::size_t tree = memory.kept_bytes();
    const std::size_t decoded = heap::live.load() - before - tree;
    memory.release();
    const std::size_t payload_before = heap::reset_peak();
    std::string payload;
    payload.reserve(text.size());
    write_event_payload(*m, payload);
    benchmark::DoNotOptimize(payload);
    const std::size_t payload_peak = heap::peak.load() - payload_before;
    const auto over = [&](std::size_t n) { return static_cast<double>(n) / static_cast<double>(text.size()); };
    state.counters["tree_kept_over_frame"] = over(tree);
    state.counters["records_over_frame"] = over(decoded);
    state.counters["decode_peak_over_frame"] = over(decode_peak);
    state.counters["payload_peak_over_frame"] = over(payload_peak);
  }
  heap::stop_counting();
  const double per = static_cast<double>(calls) * static_cast<double>(records);
  const double c = client_time / per;
  const double b = base_time / per;
  state.counters["records"] = static_cast<double>(records);
  state.counters["frame_MiB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["payload_MiB"] = static_cast<double>(payload_bytes) / (1 << 20);
  state.counters["client_ns_per_record"] = c;
  state.counters["parse_serialize_ns_per_record"] = b;
  state.counters["ratio"] = c / b;
  state.counters["client_peak_over_frame"] = static_cast<double>(client_peak) / static_cast<double>(text.size());
  state.counters["parse_serialize_peak_over_frame"] = static_cast<double>(base_peak) / static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * calls);
}
void list_args(benchmark::internal::Benchmark* b) {
  for (std::size_t k = 0; k < marnox::bench::list_kinds().size(); ++k)
    for (std::size_t n : marnox::bench::kListSizes) b->Args({static_cast<std::int64_t>(k), static_cast<std::int64_t>(n)});
}
BENCHMARK(BM_ListDecodeVsParse)->Apply(list_args)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Keeps the lists' figures to print the summary after every run.
class ListReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double ratio, client_ns, base_ns, client_peak, base_peak, frame_mib;
  };
  std::map<std::string, std::map<std::size_t, Figures>> lists;  // kind, records

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.benchmark_name().find("BM_ListDecodeVsParse") != 0 || r.error_occurred) continue;
      const auto at = [&](const char* k) { return r.counters.at(k).value; };
      const std::string label = r.report_label;
      const std::string kind = label.substr(0, label.rfind(' '));
      lists[kind][static_cast<std::size_t>(at("records"))] =
          Figures{at("ratio"), at("client_ns_per_record"), at("parse_serialize_ns_per_record"),
                  at("client_peak_over_frame"), at("parse_serialize_peak_over_frame"), at("frame_MiB")};
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ListReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [kind, sizes] : reporter.lists) {
    std::printf("%s: decode + event payload against parse + serialize of the same bytes (thread CPU time)\n",
                kind.c_str());
    for (const auto& [n, f] : sizes)
      std::printf("  %7zu records (%.1f MiB): %.0f ns against %.0f ns per record, ratio %.2fx (goal: <= 1.0x); heap "
                  "peak %.2fx the frame (parse + serialize %.2fx; goal: <= 3x)\n",
                  n, f.frame_mib, f.client_ns, f.base_ns, f.ratio, f.client_peak, f.base_peak);
    marnox::bench::print_growth(sizes);
  }
  return 0;
}
