#pragma once
// Where a keystroke's time goes on its way to the node: each thread it passes stamps the
// moment it handled it. Only a build configured with -DMARNOX_KEY_STAMPS=ON stamps (the
// benchmarks read the stamps back to name the slow step); in every other build the calls
// are empty and the client carries none of this.
//
// Keystrokes go one at a time (the benchmark types the next once the node has the last),
// so the n-th stamp of every step belongs to the n-th keystroke. The stamps go into a file
// named by MARNOX_KEY_STAMPS_FILE, mapped into memory: no system call while a keystroke is
// on its way, and what was stamped stays there however the process ends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef MARNOX_KEY_STAMPS
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#endif

namespace marnox::util::key_stamps {

// The steps, in the order a keystroke passes them.
enum Step : std::uint32_t {
  kLineRead,      // the stdin reader has the request line
  kHandled,       // the main thread starts on the request
  kQueued,        // on the link's priority lane
  kTaken,         // the link's writer took it off the lane
  kWritten,       // the socket took its bytes
  kSteps,
};
inline constexpr std::size_t kKeystrokes = 1 << 14;

// The file's layout: a count of stamps for each step, then kKeystrokes rows of kSteps
// times in nanoseconds of the steady clock.
struct Table {
  std::atomic<std::uint32_t> count[kSteps];
  std::int64_t at[kKeystrokes][kSteps];
};

#ifdef MARNOX_KEY_STAMPS
inline Table* table() {
  static Table* const t = []() -> Table* {
    const char* path = std::getenv("MARNOX_KEY_STAMPS_FILE");
    if (!path || !*path) return nullptr;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, sizeof(Table)) != 0) {
      ::close(fd);
      return nullptr;
    }
    void* p = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<Table*>(p);
  }();
  return t;
}

inline void stamp(Step s) {
  Table* t = table();
  if (!t) return;
  const std::uint32_t n = t->count[s].fetch_add(1, std::memory_order_relaxed);
  if (n < kKeystrokes)
    t->at[n][s] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
}
// A request line that carries a keystroke.
inline void stamp_line(Step s, std::string_view line) {
  if (line.find("\"send_pty_input\"") != std::string_view::npos) stamp(s);
}
#else
inline void stamp(Step) {}
inline void stamp_line(Step, std::string_view) {}
#endif

}  // namespace marnox::util::key_stamps
