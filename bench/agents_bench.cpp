// An `agent_assets` answer carrying a 20 MiB library, from the frame's text to the payload
// of "kolm:agent-assets" as the event loop builds it (decode, then the rule's one-pass
// payload writer), against boost::json::parse plus boost::json::serialize of the same bytes
// in the same run. The file contents are JSON strings with many escapes (newlines, quotes,
// tabs, backslashes, control bytes and non-ASCII text), as skills and scripts have. Prints
// both times and their ratio.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <chrono>
#include <cstdio>
#include <string>

#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "paired_rounds.hpp"

namespace {

using namespace marnox::protocol;
using Clock = marnox::bench::PairedRounds::Clock;

constexpr std::size_t kLibraryBytes = 20u * 1024 * 1024;

// One file's content as JSON string text (escaped), about `bytes` long.
std::string escaped_content(std::size_t bytes, unsigned seed) {
  static const char* const pieces[] = {"#!/bin/sh\\n", "echo \\\"step\\\"\\t", "path\\\\to\\\\file ",
                                       "\\u0001\\u001f", "Überprüfung é ü ", "if [ -x \\\"$f\\\" ]; then\\n",
                                       "plain words of a skill description ", "\\r\\n"};
  std::string out;
  out.reserve(bytes + 64);
  for (unsigned i = seed; out.size() < bytes; ++i) out += pieces[(i * 7 + 3) % 8];
  return out;
}

std::string library_frame() {
  std::string s = R"({"type":"agent_assets","assets":[)";
  const std::size_t per_file = 64 * 1024;
  std::size_t total = 0;
  for (unsigned a = 0; total < kLibraryBytes; ++a) {
    if (a) s += ',';
    char id[37];
    std::snprintf(id, sizeof id, "%08x-4a5b-4c6d-8e7f-0123456789ab", a);
    s += R"({"id":")";
    s += id;
    s += R"(","scope":{"kind":"user"},"kind":"skill","name":"skill )" + std::to_string(a) + R"(","files":[)";
    for (unsigned f = 0; f < 4; ++f) {
      if (f) s += ',';
      std::string content = escaped_content(per_file, a * 4 + f);
      total += content.size();
      s += R"({"path":"scripts/run)" + std::to_string(f) + R"(.sh","content":")" + content + R"(","executable":true})";
    }
    s += R"(],"providers":["claude","codex"],"applies_to":{"os":["linux"]},)"
         R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05.250Z"})";
  }
  return s + "]}";
}

const std::string& frame() {
  static const std::string f = library_frame();
  return f;
}

void BM_AgentAssetsFrameToPayload(benchmark::State& state) {
  const std::string& text = frame();
  marnox::bench::PairedRounds times;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto msg = decode_server_message(text);
    if (!msg) {
      state.SkipWithError(msg.error().what().c_str());
      return;
    }
    std::string payload;
    payload.reserve(text.size());
    write_event_payload(*msg, payload);
    benchmark::DoNotOptimize(payload.data());
    auto t1 = Clock::now();
    auto jv = boost::json::parse(text);
    std::string again = boost::json::serialize(jv);
    benchmark::DoNotOptimize(again.data());
    auto t2 = Clock::now();
    times.add(t0, t1, t2);
  }
  times.report(state, text.size(), "parse_serialize_ms");
}
BENCHMARK(BM_AgentAssetsFrameToPayload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
