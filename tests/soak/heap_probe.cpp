// Preloaded into the host that the sanitized soak starts: it publishes, every 50 ms, the
// bytes the program holds by AddressSanitizer's own count (allocated and not yet freed), in
// a shared mapping of the file MARNOX_HEAP_PROBE_FILE names.
//
// Under the sanitizer the host's resident memory is mostly the allocator's: freed blocks
// wait in its quarantine, and every thread keeps a cache of free blocks of each size class,
// filled in turn as the work moves between the threads, so resident memory climbs for
// hundreds of cycles while what the program holds stays flat. The count leaves both out and
// sees every byte the program keeps, small or large.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

// The sanitizer's run time has it; g++ ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

__attribute__((constructor)) void start_probe() {
  const char* path = std::getenv("MARNOX_HEAP_PROBE_FILE");
  if (!path) return;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* map = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  // The programs the host starts run without the probe: they would write their own figure
  // into the same place, and a program built without the sanitizer has no allocator to ask.
  ::unsetenv("MARNOX_HEAP_PROBE_FILE");
  ::unsetenv("LD_PRELOAD");
  auto* slot = static_cast<std::atomic<std::uint64_t>*>(map);
  // Runs on a thread of its own for the life of the process.
  std::thread([slot] {
    for (;;) {
      slot->store(__sanitizer_get_current_allocated_bytes(), std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }).detach();
}

}  // namespace
