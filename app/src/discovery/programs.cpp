// Discovery's outside programs: one child process, looked up on the search path, whose
// standard output is captured and which is killed, with everything it started, when it
// outlives its time.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "join.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/util/child_process.hpp"

namespace marnox::app::discovery {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxOutput = 16u << 20;  // a status or inspection never comes near this

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<ProgramOutput> run_now(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds limit) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::nullopt;
  Fd read_end{p[0]}, write_end{p[1]};
  // Its own process group, so that a time-out, or the client quitting, also ends what a wrapper
  // script started.
  auto started = util::child_process::Launch()
                     .null_on(STDIN_FILENO)
                     .dup_onto(write_end.fd, STDOUT_FILENO)
                     .null_on(STDERR_FILENO)
                     .own_process_group()
                     .ended_on_quit()
                     .start(program, args);
  if (!started) return std::nullopt;
  const pid_t pid = *started;
  ::close(write_end.fd);
  write_end.fd = -1;

  const auto deadline = Clock::now() + limit;
  auto left_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
  };
  ProgramOutput out;
  bool timed_out = false;
  char buf[65536];
  for (;;) {
    pollfd pfd{read_end.fd, POLLIN, 0};
    const int ms = left_ms();
    if (ms == 0) {
      timed_out = true;
      break;
    }
    const int n = ::poll(&pfd, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timed_out = n == 0;
      if (n < 0) break;
      continue;
    }
    const ssize_t got = ::read(read_end.fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (out.out.size() + static_cast<std::size_t>(got) > kMaxOutput) {
      timed_out = true;  // treated like a hang: nothing it says is used
      break;
    }
    out.out.append(buf, static_cast<std::size_t>(got));
  }
  // The output is complete; the program still has the rest of its time to exit. Anything it
  // left behind in its group is ended with it, while the group's id is still its own.
  util::child_process::WaitOptions options;
  options.end_group = true;
  auto status = util::child_process::wait_at_most(pid, std::chrono::milliseconds(timed_out ? 0 : left_ms()), options);
  if (!status || timed_out) return std::nullopt;
  out.success = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  return out;
}

}  // namespace

Task<std::optional<ProgramOutput>> run_program(std::string program, std::vector<std::string> args,
                                               std::chrono::milliseconds limit) {
  std::optional<ProgramOutput> out;
  auto run = on_blocking_pool([&] { out = run_now(program, args, limit); });
  co_await std::move(run);
  co_return out;
}

}  // namespace marnox::app::discovery
