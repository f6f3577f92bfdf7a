#include "marnox/util/child_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace marnox::util::child_process {

struct Launch::Parts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  bool ended_on_quit = false;
};

namespace {

// The children to end when the client quits. A listed child is reaped only under the lock,
// and taken off the list in the same step, so a listed id is never another process's and a
// signal sent to it under the lock reaches only that child.
struct Watched {
  bool group = false;   // leads a process group of its own
  bool reaped = false;  // reaped by the quitting client; `status` or `error` waits for its waiter
  int status = 0;
  int error = 0;
};
struct Watchlist {
  std::mutex m;
  std::condition_variable reaped;
  std::map<pid_t, Watched> children;
  bool quitting = false;
};
Watchlist& watchlist() {
  // Leaked on purpose: waiters may still run while the process exits.
  static auto* w = new Watchlist;
  return *w;
}

void signal_child(pid_t pid, const Watched& c, int sig) {
  if (c.group) ::kill(-pid, sig);
  ::kill(pid, sig);
}

// Under the watch list's lock.
void watch(Watchlist& w, pid_t pid, bool group) {
  auto& c = w.children[pid] = Watched{group};
  // Started while the client quits, after the others were told to end.
  if (w.quitting) signal_child(pid, c, SIGTERM);
}

enum class Reap {
  Ended,
  Running,  // not yet
  Failed,
};

// Reaps `pid` if it has ended, without blocking: its status, or the error of the wait in
// `error`. A listed child that the quitting client reaped gives the status recorded then.
// With `end_group`, an ended child's process group gets SIGKILL first, in the same step as
// the reap: the group's id is still the child's.
Reap reap_if_ended(pid_t pid, int& status, int& error, bool end_group = false) {
  auto& w = watchlist();
  std::lock_guard lk(w.m);
  auto it = w.children.find(pid);
  if (it != w.children.end() && it->second.reaped) {
    status = it->second.status;
    error = it->second.error;
    w.children.erase(it);
    return error != 0 ? Reap::Failed : Reap::Ended;
  }
  if (end_group) {
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 && info.si_pid == pid) ::kill(-pid, SIGKILL);
  }
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return Reap::Running;
  error = r < 0 ? errno : 0;
  if (it != w.children.end()) {
    w.children.erase(it);
    w.reaped.notify_all();
  }
  return r < 0 ? Reap::Failed : Reap::Ended;
}

}  // namespace

Launch::Launch() : parts_(new Parts) {
  posix_spawn_file_actions_init(&parts_->actions);
  posix_spawnattr_init(&parts_->attr);
  // A signal we ignore (SIGPIPE) or a thread's blocked ones would otherwise stay so in
  // the child across the exec.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&parts_->attr, &none);
  posix_spawnattr_setsigdefault(&parts_->attr, &all);
}

Launch::~Launch() {
  posix_spawn_file_actions_destroy(&parts_->actions);
  posix_spawnattr_destroy(&parts_->attr);
  delete parts_;
}

Launch& Launch::null_on(int fd) {
  posix_spawn_file_actions_addopen(&parts_->actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  return *this;
}

Launch& Launch::dup_onto(int from, int to) {
  posix_spawn_file_actions_adddup2(&parts_->actions, from, to);
  return *this;
}

Launch& Launch::own_process_group() {
  parts_->flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&parts_->attr, 0);
  return *this;
}

Launch& Launch::ended_on_quit() {
  parts_->ended_on_quit = true;
  return *this;
}

Expected<pid_t, int> Launch::start(const std::string& program, const std::vector<std::string>& args) {
  // Last, after the descriptors above were put in place from wherever they were.
  posix_spawn_file_actions_addclosefrom_np(&parts_->actions, STDERR_FILENO + 1);
  posix_spawnattr_setflags(&parts_->attr, parts_->flags);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  auto spawn = [&] { return ::posix_spawnp(&pid, program.c_str(), &parts_->actions, &parts_->attr, argv.data(), environ); };
  if (!parts_->ended_on_quit) {
    const int rc = spawn();
    if (rc != 0) return unexpected(rc);
    return pid;
  }
  // Started and listed in one step: a quit that came between the two would find the child
  // running but not yet listed, and leave it running after the client. The spawn returns
  // once the child has its program, so the lock is held only that long.
  auto& w = watchlist();
  std::lock_guard lk(w.m);
  const int rc = spawn();
  if (rc != 0) return unexpected(rc);
  watch(w, pid, (parts_->flags & POSIX_SPAWN_SETPGROUP) != 0);
  return pid;
}

void reap_in_background(pid_t pid) {
  // Its own thread: blocks only in waitpid, until the child ends.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

namespace {
// A descriptor that becomes readable when the child ends (Linux 5.3 and later); -1 before.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}
}  // namespace

namespace {
// Signals `pid` and the group it may lead while it is still our unreaped child, so neither
// its id nor the group's is anyone else's (one the quitting client reaped is left alone).
void signal_unreaped(pid_t pid, int sig) {
  auto& w = watchlist();
  std::lock_guard lk(w.m);
  auto it = w.children.find(pid);
  if (it == w.children.end() || !it->second.reaped) signal_child(pid, Watched{true}, sig);
}
}  // namespace

Expected<int, int> wait_at_most(pid_t pid, std::chrono::milliseconds limit) { return wait_at_most(pid, limit, {}); }

Expected<int, int> wait_at_most(pid_t pid, std::chrono::milliseconds limit, const WaitOptions& options) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + limit;
  const int pidfd = open_pidfd(pid);
  // Wakes the wait below when the stop is requested (on the requesting thread).
  const int wake = options.stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  auto on_stop = [wake] { (void)::eventfd_write(wake, 1); };
  std::optional<std::stop_callback<decltype(on_stop)>> stop_wake;
  if (wake >= 0) stop_wake.emplace(options.stop, on_stop);
  bool stopping = false;
  int status = 0;
  int error = ETIMEDOUT;
  for (;;) {
    int failed = 0;
    const Reap r = reap_if_ended(pid, status, failed, options.end_group);
    if (r == Reap::Ended) {
      error = stopping ? ECANCELED : 0;
      break;
    }
    if (r == Reap::Failed) {
      error = failed;
      break;
    }
    if (!stopping && options.stop.stop_requested()) {
      stopping = true;
      signal_unreaped(pid, SIGTERM);
      deadline = std::min(deadline, Clock::now() + options.grace);
      continue;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd p[2] = {{pidfd, POLLIN, 0}, {wake, POLLIN, 0}};
      ::poll(p, wake >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(5)));
    }
  }
  stop_wake.reset();
  if (wake >= 0) ::close(wake);
  if (pidfd >= 0) ::close(pidfd);
  if (error == 0) return status;
  if (error != ETIMEDOUT) return unexpected(error);
  signal_unreaped(pid, SIGKILL);
  (void)wait_to_end(pid);
  return unexpected(stopping ? ECANCELED : ETIMEDOUT);
}

Expected<int, int> wait_to_end(pid_t pid) {
  for (;;) {
    // Waits without reaping: the reaping is done under the watch list's lock.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) continue;
    // Ended, or reaped already by the quitting client (the wait then fails): the reap tells.
    int status = 0;
    int error = 0;
    switch (reap_if_ended(pid, status, error)) {
      case Reap::Ended: return status;
      case Reap::Failed: return unexpected(error);
      case Reap::Running: break;
    }
  }
}

void end_waited_children(std::chrono::milliseconds grace) {
  auto& w = watchlist();
  std::unique_lock lk(w.m);
  w.quitting = true;
  // Reaps here what has ended, should its waiter not come to it before we return.
  auto all_reaped = [&] {
    bool all = true;
    for (auto& [pid, c] : w.children) {
      if (c.reaped) continue;
      int status = 0;
      pid_t r;
      do {
        r = ::waitpid(pid, &status, WNOHANG);
      } while (r < 0 && errno == EINTR);
      if (r == pid || r < 0) {
        c.reaped = true;
        c.status = status;
        c.error = r < 0 ? errno : 0;
      } else {
        all = false;
      }
    }
    return all;
  };
  auto wait_for_all = [&](std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // A waiter's reap wakes us; the short step catches the children with none.
    while (!all_reaped() && std::chrono::steady_clock::now() < until)
      w.reaped.wait_for(lk, std::chrono::milliseconds(10));
  };
  for (int sig : {SIGTERM, SIGKILL}) {
    if (all_reaped()) break;
    for (auto& [pid, c] : w.children)
      if (!c.reaped) signal_child(pid, c, sig);
    wait_for_all(grace);
  }
  w.quitting = false;
}

namespace {
std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}
}  // namespace

Status<> run_to_end(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  return run_to_end(program, args, limit, {}, std::chrono::milliseconds(0));
}

Status<> run_to_end(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit,
                    std::stop_token stop, std::chrono::milliseconds grace) {
  auto pid = Launch()
                 .null_on(STDIN_FILENO)
                 .null_on(STDOUT_FILENO)
                 .null_on(STDERR_FILENO)
                 .own_process_group()
                 .ended_on_quit()
                 .start(program, args);
  if (!pid) return unexpected(program + ": " + os_error(pid.error()));
  WaitOptions options;
  options.stop = std::move(stop);
  options.grace = grace;
  auto status = wait_at_most(*pid, limit, options);
  if (!status) {
    if (status.error() == ECANCELED) return unexpected(program + " was stopped before it finished");
    if (status.error() == ETIMEDOUT)
      return unexpected(fmt::format("{} did not finish within {} and was stopped", program, duration_text(limit)));
    return unexpected(program + ": cannot wait for it: " + os_error(status.error()));
  }
  if (WIFSIGNALED(*status)) return unexpected(fmt::format("{} was ended by signal {}", program, WTERMSIG(*status)));
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return unexpected(fmt::format("{} failed with status {}", program, WIFEXITED(*status) ? WEXITSTATUS(*status) : -1));
  return Unit{};
}

std::string os_error(int e) { return std::system_category().message(e) + fmt::format(" (os error {})", e); }

void close_on_exec_from(int first) {
  if (::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: each open descriptor by name, else every number that can be one.
  if (DIR* d = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end != '\0' || fd < first || fd == own) continue;
      ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
    ::closedir(d);
    return;
  }
  rlimit lim{};
  const long top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                       ? static_cast<long>(lim.rlim_cur)
                       : 65536;
  for (long fd = first; fd < top; ++fd) {
    const int was = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (was >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, was | FD_CLOEXEC);
  }
}

}  // namespace marnox::util::child_process
