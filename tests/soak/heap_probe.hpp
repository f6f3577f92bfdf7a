#pragma once
// The reading end of the heap probe (heap_probe.cpp): a file of its own, which the probe
// preloaded into a program started with env() maps and writes the program's heap into,
// read through a shared mapping of it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace marnox::soak {

class HeapProbe {
 public:
  // `library`: the probe's shared library.
  explicit HeapProbe(std::string library) : library_(std::move(library)) {
    char tmpl[] = "/tmp/marnox-soak-heap-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = tmpl;
    void* map = ::ftruncate(fd, sizeof(std::uint64_t)) == 0
                    ? ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) {
      ::unlink(path_.c_str());
      throw std::runtime_error("cannot map " + path_);
    }
    slot_ = static_cast<const std::atomic<std::uint64_t>*>(map);
  }
  ~HeapProbe() {
    ::munmap(const_cast<std::atomic<std::uint64_t>*>(slot_), sizeof(std::uint64_t));
    ::unlink(path_.c_str());
  }
  HeapProbe(const HeapProbe&) = delete;
  HeapProbe& operator=(const HeapProbe&) = delete;

  // The variables that load the probe into a program started with them.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"LD_PRELOAD", library_}, {"MARNOX_HEAP_PROBE_FILE", path_}};
  }
  // For the program's ASAN_OPTIONS: the probe is loaded before the sanitizer's run time,
  // which is only a fault for a library that replaces what the run time replaces (malloc
  // and the like); the probe replaces nothing.
  static constexpr const char* kAsanOption = "verify_asan_link_order=0";

  // The program's heap; -1 while it has written nothing (a program holds some heap from
  // its first line on).
  long kib() const {
    const auto bytes = slot_->load(std::memory_order_relaxed);
    return bytes == 0 ? -1 : static_cast<long>(bytes / 1024);
  }

 private:
  std::string library_, path_;
  const std::atomic<std::uint64_t>* slot_ = nullptr;
};

}  // namespace marnox::soak
