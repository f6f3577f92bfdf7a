// A `note_binary` answer carrying 20 MiB of file data, from the frame's text to the payload
// of "kolm:note-binary" as the event loop emits it (decode with the strict Base64 reader,
// then the route's payload with the bytes written again as Base64), against
// boost::json::parse of the same frame in the same run. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>

#include <chrono>
#include <random>
#include <string>

#include "marnox/app/async.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "paired_rounds.hpp"

namespace {

using namespace marnox;
using Clock = bench::PairedRounds::Clock;

constexpr std::size_t kDataBytes = 20u * 1024 * 1024;

const std::string& frame() {
  static const std::string f = [] {
    std::vector<std::uint8_t> bytes(kDataBytes);
    std::mt19937_64 rng(20261216);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return R"({"type":"note_binary","node_id":"node-1","path":"attachments/scan.pdf","data":")" +
           protocol::base64_field::encode(bytes) +
           R"(","mime":"application/pdf","sha256":"5d41402abc4b2a76b9719d911017c592a3b5c1e8f3d2a1b0c9d8e7f6a5b4c3d2"})";
  }();
  return f;
}

void BM_NoteBinaryFrameToEvent(benchmark::State& state) {
  const std::string& text = frame();
  auto app = app::AppState::create();
  std::string emitted;
  std::size_t events = 0;
  app::ws::LinkContext link{[&](std::string_view name, std::string payload) -> Status<> {
                              if (name == "kolm:note-binary") ++events;
                              emitted = std::move(payload);
                              return Unit{};
                            },
                            app, 1};
  bench::PairedRounds times;
  auto ex = boost::asio::make_strand(app::Runtime::get().executor());
  for (auto _ : state) {
    auto t0 = Clock::now();
    // As the link's reader does: decode and dispatch on one task.
    auto read_one = [&]() -> app::Task<bool> {
      auto msg = protocol::decode_server_message(text);
      if (!msg) co_return false;
      auto dispatch = app::ws::dispatch_event(link, std::move(*msg));
      co_await std::move(dispatch);
      co_return true;
    };
    if (!boost::asio::co_spawn(ex, read_one(), boost::asio::use_future).get()) {
      state.SkipWithError("the frame did not decode");
      return;
    }
    benchmark::DoNotOptimize(emitted.data());
    auto t1 = Clock::now();
    auto jv = boost::json::parse(text);
    benchmark::DoNotOptimize(&jv);
    auto t2 = Clock::now();
    times.add(t0, t1, t2);
  }
  if (events != times.rounds() || emitted.find(R"("data_base64":")") == std::string::npos) {
    state.SkipWithError("no kolm:note-binary event");
    return;
  }
  times.report(state, text.size(), "json_parse_ms");
}
BENCHMARK(BM_NoteBinaryFrameToEvent)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
