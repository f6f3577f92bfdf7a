// The reader's escape of terminal output into "kolm:output" payloads, on its own: the 4 KiB
// frames of terminal text the event-path benchmarks send (colour escapes, UTF-8, quotes and
// backslashes), written into a batch as the reader writes them, in both forms (Json, for the
// headless host and the back end's listeners; Page, every character outside ASCII an
// escape), against a copy of the same bytes in the same run.
//
//   output_escape_bench [rounds]
// prints GB/s of frame bytes per round and the medians, with the ratio to the copy. Times are
// the thread's own processor time: on a shared machine the wall clock counts the turns of
// others too.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "marnox/app/output_payload.hpp"
#include "terminal_frames.hpp"

namespace {

using namespace marnox;
// The calling thread's processor time.
struct Clock {
  using duration = std::chrono::nanoseconds;
  static std::chrono::nanoseconds now() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
};

constexpr std::size_t kFrames = 256;  // 1 MiB of frames, distinct
constexpr std::size_t kPasses = 64;   // 64 MiB a measurement
volatile std::size_t g_sink = 0;      // keeps the work from being optimised away

double gbps(std::size_t bytes, Clock::duration d) {
  return static_cast<double>(bytes) / std::chrono::duration<double>(d).count() / 1e9;
}

double escape_gbps(const std::vector<std::string>& frames, web::EventBatch::Form form) {
  web::EventBatch batch;
  std::size_t bytes = 0;
  const auto t0 = Clock::now();
  for (std::size_t pass = 0; pass < kPasses; ++pass) {
    for (const auto& f : frames) {
      if (app::ws::append_output_event(batch, f, form) != app::ws::OutputFrame::Appended) std::abort();
      bytes += f.size();
      // Cut as the reader cuts a batch, so the buffer stays the size it has there.
      if (batch.bytes() >= (256u << 10)) {
        g_sink = g_sink + batch.bytes();
        batch.clear();
      }
    }
  }
  const auto d = Clock::now() - t0;
  g_sink = g_sink + batch.bytes();
  return gbps(bytes, d);
}

double copy_gbps(const std::vector<std::string>& frames) {
  std::vector<char> out(512u << 10);
  std::size_t bytes = 0, at = 0;
  const auto t0 = Clock::now();
  for (std::size_t pass = 0; pass < kPasses; ++pass) {
    for (const auto& f : frames) {
      if (at + f.size() > out.size()) at = 0;
      std::memcpy(out.data() + at, f.data(), f.size());
      at += f.size();
      bytes += f.size();
    }
    g_sink = g_sink + static_cast<unsigned char>(out[at / 2]);
  }
  return gbps(bytes, Clock::now() - t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<std::string> frames;
  for (std::size_t i = 0; i < kFrames; ++i) frames.push_back(bench::output_frame(i));
  std::vector<double> json, page, copy;
  for (int r = 0; r < rounds; ++r) {
    copy.push_back(copy_gbps(frames));
    json.push_back(escape_gbps(frames, web::EventBatch::Form::Json));
    page.push_back(escape_gbps(frames, web::EventBatch::Form::Page));
    std::printf("round %d: copy %.2f GB/s, escape (Json form) %.2f GB/s, escape (Page form) %.2f GB/s\n", r + 1,
                copy.back(), json.back(), page.back());
  }
  const double c = median(copy), j = median(json), p = median(page);
  std::printf("terminal output escape, Json form: %.2f GB/s (%.3fx of a copy)\n", j, j / c);
  std::printf("terminal output escape, Page form: %.2f GB/s (%.3fx of a copy)\n", p, p / c);
  std::printf("copy of the same bytes: %.2f GB/s\n", c);
  return 0;
}
