#pragma once
// Caller-side checks of the contracts at our seams (a link's read and write halves, the
// window system's backend). A broken contract is the caller's fault, never the peer's: a
// Debug build stops at it, naming the seam's method; a release build does not check.
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace marnox::base {

// Any thread: reports that a call of `method` ("Seam::method") broke `rule`, and aborts.
[[noreturn]] inline void contract_broken(const char* method, const char* rule) {
  std::fprintf(stderr, "%s: contract broken: %s\n", method, rule);
  std::fflush(stderr);
  std::abort();
}

// The mark of a method that has one caller at a time (a link's reader, its writer).
class SoleCall {
 public:
  // Held by the call in flight, on whichever thread runs it; a second call entered
  // meanwhile breaks the contract.
  class InFlight {
   public:
    InFlight(SoleCall& mark, const char* method) : mark_(mark) {
      if (mark_.busy_.exchange(true, std::memory_order_acquire))
        contract_broken(method, "entered while an earlier call has not completed");
    }
    ~InFlight() { mark_.busy_.store(false, std::memory_order_release); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

   private:
    SoleCall& mark_;
  };

 private:
  std::atomic<bool> busy_{false};
};

}  // namespace marnox::base
