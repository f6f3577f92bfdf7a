#include "marnox/util/turns.hpp"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace marnox::util {

namespace {
// The kernel's struct sched_attr (its first version, 56 bytes). glibc has no wrapper for
// the calls that take it, and the kernel's header clashes with glibc's struct sched_param.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;  // for an ordinary thread, the length of its turns
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
  std::uint32_t sched_util_min;
  std::uint32_t sched_util_max;
};
static_assert(sizeof(SchedAttr) == 56);
constexpr std::uint64_t kResetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK
// The shortest turn the kernel grants; the ordinary one is several milliseconds.
constexpr std::uint64_t kTurnNs = 100'000;
}  // namespace

bool ask_for_short_turns() {
  // The thread's policy and nice value are read first and kept: only its turns change.
  SchedAttr attr{};
  if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return false;
  // Real-time, batch, or raised above the ordinary by whoever started it: left as it is.
  if (attr.sched_policy != SCHED_OTHER || attr.sched_nice < 0) return true;
  attr.size = sizeof attr;
  attr.sched_runtime = kTurnNs;
  // The threads this one starts later (the run time's workers, say) do bulk work: they do
  // not inherit the request.
  attr.sched_flags = kResetOnFork;
  return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

}  // namespace marnox::util
