// The heap probe (heap_probe.cpp) in a program of its own: the soak's memory check under the
// sanitizers reads nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "heap_probe.hpp"
#include "marnox/testsupport/child_process.hpp"

namespace {

using marnox::soak::HeapProbe;
using marnox::testsupport::ChildProcess;
using namespace std::chrono_literals;

// The probe's figure once `done` holds of it, or the last one after a few seconds.
template <class Pred>
long figure_once(const HeapProbe& probe, Pred done) {
  long kib = probe.kib();
  for (auto until = std::chrono::steady_clock::now() + 5s; !done(kib) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
    kib = probe.kib();
  }
  return kib;
}

TEST(HeapProbe, CountsWhatTheProgramHoldsNotWhatTheAllocatorKeepsAndStaysOutOfItsChildren) {
  HeapProbe probe(MARNOX_HEAP_PROBE_PATH);
  ChildProcess::Options o;
  o.pipe_stdin = true;
  o.capture_stdout = true;
  for (const auto& [name, value] : probe.env()) o.env.push_back(name + "=" + value);
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") + HeapProbe::kAsanOption);
  ChildProcess holder({MARNOX_HEAP_HOLDER_PATH}, o);
  ASSERT_TRUE(holder.running());
  auto say = [&](const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(holder.stdin_fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return holder.read_line(10s).value_or("(no answer)");
  };

  const long before = figure_once(probe, [](long kib) { return kib >= 0; });
  ASSERT_GE(before, 0) << "the probe never wrote a figure";
  EXPECT_EQ(say("env"), "clean");

  constexpr long kBlockKib = 16 * 1024;
  ASSERT_EQ(say("hold " + std::to_string(kBlockKib * 1024)), "held");
  const long holding = figure_once(probe, [&](long kib) { return kib >= before + kBlockKib; });
  EXPECT_GE(holding, before + kBlockKib);

  // The freed block waits in the sanitizer's quarantine, still mapped: the program no longer
  // holds it.
  ASSERT_EQ(say("free"), "freed");
  const long after = figure_once(probe, [&](long kib) { return kib < before + 1024; });
  EXPECT_LT(after, before + 1024) << "before " << before << " KiB, holding " << holding << " KiB";
}

}  // namespace
