#pragma once
// The times of a benchmark whose every round runs the client's path and then a baseline over
// the same bytes: both sums, and the counters that give each per round and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace marnox::bench {

class PairedRounds {
 public:
  using Clock = std::chrono::steady_clock;

  // One round: the client's path ran from `t0` to `t1`, the baseline from `t1` to `t2`.
  void add(Clock::time_point t0, Clock::time_point t1, Clock::time_point t2) {
    client_ns_ += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseline_ns_ += std::chrono::duration<double, std::nano>(t2 - t1).count();
    ++rounds_;
  }
  std::size_t rounds() const { return rounds_; }

  // The bytes processed, the frame's size, both times per round in ms (the baseline's under
  // `baseline_counter`) and their ratio.
  void report(benchmark::State& state, std::size_t frame_bytes, const char* baseline_counter) const {
    state.SetBytesProcessed(static_cast<std::int64_t>(rounds_ * frame_bytes));
    state.counters["frame_MiB"] = static_cast<double>(frame_bytes) / (1024.0 * 1024.0);
    state.counters["client_ms"] = client_ns_ / static_cast<double>(rounds_) / 1e6;
    state.counters[baseline_counter] = baseline_ns_ / static_cast<double>(rounds_) / 1e6;
    state.counters["ratio"] = client_ns_ / baseline_ns_;
  }

 private:
  double client_ns_ = 0;
  double baseline_ns_ = 0;
  std::size_t rounds_ = 0;
};

}  // namespace marnox::bench
