#pragma once
// Where each keystroke's time went, when the host under measure was built with
// -DMARNOX_KEY_STAMPS=ON and MARNOX_KEY_STAMPS_FILE names the file it stamps into (passed on
// to the host by headless_process.hpp): the benchmark's own two times (its request line
// written, the node's kernel stamp of the arrival) around the host's stamps of each step.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "marnox/util/key_stamps.hpp"

namespace marnox::bench {

class KeySteps {
 public:
  using Clock = std::chrono::steady_clock;
  // Each keystroke in the order typed: `phase` tells apart the conditions it was typed in.
  void typed(int phase, Clock::time_point line, Clock::time_point at_node) {
    keys_.push_back({phase, ns(line), ns(at_node)});
  }

  // Prints, for each phase, each step's p50 and p99 and the steps of the slowest keystrokes
  // (those at the phase's p99 and over). Nothing when no stamps were asked for or made.
  void report(const std::vector<std::string>& phase_names) const {
    const char* path = std::getenv("MARNOX_KEY_STAMPS_FILE");
    if (!path || !*path) return;
    using util::key_stamps::Table;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* p = ::mmap(nullptr, sizeof(Table), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return;
    const auto* t = static_cast<const Table*>(p);
    std::size_t stamped = keys_.size();
    for (std::size_t s = 0; s < util::key_stamps::kSteps; ++s)
      stamped = std::min<std::size_t>(stamped, t->count[s].load());
    if (stamped != keys_.size())
      std::printf("key steps: %zu keystrokes typed, every step stamped for %zu only: the rows may not match\n",
                  keys_.size(), stamped);
    static constexpr const char* kNames[] = {"line to stdin reader", "stdin reader to main thread",
                                             "main thread to lane",  "lane to writer",
                                             "writer to node",       "whole",
                                             "(writer's write call)"};
    constexpr std::size_t kSpans = std::size(kNames);
    for (std::size_t phase = 0; phase < phase_names.size(); ++phase) {
      std::vector<std::array<double, kSpans>> rows;
      for (std::size_t k = 0; k < stamped; ++k) {
        if (keys_[k].phase != static_cast<int>(phase)) continue;
        const auto& at = t->at[k];
        using namespace util::key_stamps;
        const std::int64_t points[] = {keys_[k].line, at[kLineRead], at[kHandled], at[kQueued], at[kTaken],
                                       keys_[k].at_node};
        std::array<double, kSpans> r{};
        for (std::size_t i = 0; i + 1 < std::size(points); ++i) r[i] = static_cast<double>(points[i + 1] - points[i]) / 1e3;
        r[kSpans - 2] = static_cast<double>(keys_[k].at_node - keys_[k].line) / 1e3;
        r[kSpans - 1] = static_cast<double>(at[kWritten] - at[kTaken]) / 1e3;
        rows.push_back(r);
      }
      if (rows.empty()) continue;
      std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[kSpans - 2] < b[kSpans - 2]; });
      const std::size_t tail = static_cast<std::size_t>(0.99 * static_cast<double>(rows.size() - 1));
      std::printf("key steps, %s (%zu keystrokes), us: p50 / p99 / mean over the slowest %zu (whole >= p99)\n",
                  phase_names[phase].c_str(), rows.size(), rows.size() - tail);
      for (std::size_t i = 0; i < kSpans; ++i) {
        std::vector<double> v;
        double slow = 0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
          v.push_back(rows[k][i]);
          if (k >= tail) slow += rows[k][i];
        }
        std::sort(v.begin(), v.end());
        std::printf("  %-28s %8.0f %8.0f %8.0f\n", kNames[i], v[v.size() / 2],
                    v[static_cast<std::size_t>(0.99 * static_cast<double>(v.size() - 1))],
                    slow / static_cast<double>(rows.size() - tail));
      }
    }
    ::munmap(p, sizeof(Table));
  }

 private:
  static std::int64_t ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }
  struct Key {
    int phase;
    std::int64_t line, at_node;
  };
  std::vector<Key> keys_;
};

}  // namespace marnox::bench
