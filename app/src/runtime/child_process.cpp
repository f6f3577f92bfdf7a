#include "marnox/app/child_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace marnox::app::child_process {

struct Launch::Parts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
};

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

Expected<pid_t, int> Launch::start(const std::string& program, const std::vector<std::string>& args) {
  // Last, after the descriptors above were put in place from wherever they were.
  posix_spawn_file_actions_addclosefrom_np(&parts_->actions, STDERR_FILENO + 1);
  posix_spawnattr_setflags(&parts_->attr, parts_->flags);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &parts_->actions, &parts_->attr, argv.data(), environ);
  if (rc != 0) return unexpected(rc);
  return pid;
}

void reap_in_background(pid_t pid) {
  // Its own thread: blocks only in waitpid, until the child ends.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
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

}  // namespace marnox::app::child_process
