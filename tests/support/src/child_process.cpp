#include "marnox/testsupport/child_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace marnox::testsupport {

namespace {

// `name` as execvp would find it, resolved before the fork (after it, only
// async-signal-safe calls are made).
std::string on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// The exit status of an ended child, seen without reaping it (its pid, and so its group's
// id, stay ours until it is reaped).
std::optional<int> ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
    return std::nullopt;
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) : options_(options) {
  if (argv.empty()) return;
  const std::string exe = on_path(argv[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // Its environment, built before the fork: ours, each entry of options.env in place of
  // ours of the same name.
  std::vector<std::string> env_text;
  for (char** e = environ; options_.inherit_env && *e; ++e) {
    const std::string_view ours(*e);
    const auto name = ours.substr(0, ours.find('=') + 1);
    bool replaced = false;
    for (const auto& o : options_.env) replaced = replaced || std::string_view(o).substr(0, o.find('=') + 1) == name;
    if (!replaced) env_text.emplace_back(ours);
  }
  env_text.insert(env_text.end(), options_.env.begin(), options_.env.end());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int failed[2] = {-1, -1};  // the child's errno when it could not exec; closed by a successful exec
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0 || (options_.pipe_stdin && ::pipe2(in, O_CLOEXEC) != 0) ||
      (options_.capture_stdout && ::pipe2(out, O_CLOEXEC) != 0) || ::pipe2(failed, O_CLOEXEC) != 0) {
    for (int fd : {null_fd, in[0], in[1], out[0], out[1], failed[0], failed[1]})
      if (fd >= 0) ::close(fd);
    return;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Ends when the thread that started it ends, crash or not.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    ::dup2(in[0] >= 0 ? in[0] : null_fd, STDIN_FILENO);
    ::dup2(out[1] >= 0 ? out[1] : null_fd, STDOUT_FILENO);
    if (options_.quiet) ::dup2(null_fd, STDERR_FILENO);
    // Everything else goes, but the pipe that reports a failed exec (close-on-exec).
    ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(failed[1]) - 1, 0);
    ::close_range(static_cast<unsigned>(failed[1]) + 1, ~0u, 0);
    ::execve(exe.c_str(), args.data(), envp.data());
    const int e = errno;
    (void)!::write(failed[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(null_fd);
  ::close(failed[1]);
  if (out[1] >= 0) ::close(out[1]);
  if (in[0] >= 0) ::close(in[0]);
  out_fd_ = out[0];
  in_fd_ = in[1];
  if (pid < 0) {
    ::close(failed[0]);
    close_pipes();
    return;
  }
  // Also here, so the group exists whatever the child has done so far when stop() signals it.
  ::setpgid(pid, pid);
  pid_ = pid;
  int e = 0;
  ssize_t n;
  while ((n = ::read(failed[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  ::close(failed[0]);
  if (n > 0) stop();  // never ran
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::close_pipes() {
  for (int* fd : {&in_fd_, &out_fd_})
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
}

bool ChildProcess::running() { return pid_ > 0 && !stopped_ && !ended(pid_); }

ChildProcess::Read ChildProcess::fill(std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (out_fd_ < 0) return Read::End;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{out_fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count())));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return Read::Late;
    if (r < 0) return Read::End;
    char chunk[4096];
    const auto got = ::read(out_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
      return Read::End;
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
    return Read::Data;
  }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (fill(until) != Read::Data) return std::nullopt;
  }
}

std::string ChildProcess::read_all(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto turn = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    const Read r = fill(turn);
    if (r == Read::End) break;
    if (r == Read::Data) continue;
    // What it started may hold the pipe open after it ended: its end is the output's.
    if (pid_ > 0 && (stopped_ || ended(pid_))) {
      while (fill(std::chrono::steady_clock::now()) == Read::Data) {
      }
      break;
    }
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return std::exchange(buffered_, {});
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0 && !stopped_ && !ended(pid_) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return stop();
}

std::optional<int> ChildProcess::stop() {
  if (pid_ <= 0 || stopped_) return status_;
  stopped_ = true;
  ::kill(-pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + options_.grace;
  while (!ended(pid_) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The rest of the group too, whether or not its leader took the hint.
  ::kill(-pid_, SIGKILL);
  for (const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(5);;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (r < 0 || std::chrono::steady_clock::now() > last) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close_pipes();
  return status_;
}

ShellRun run_shell(const std::string& command, std::chrono::milliseconds timeout) {
  ChildProcess::Options o;
  o.capture_stdout = true;
  ChildProcess sh({"/bin/sh", "-c", command}, o);
  const auto until = std::chrono::steady_clock::now() + timeout;
  ShellRun r;
  r.output = sh.read_all(timeout);
  r.status = sh.wait(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                until - std::chrono::steady_clock::now())));
  return r;
}

// Whether process `pid` has ended (a zombie of whoever its parent became counts) within `limit`.
bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace marnox::testsupport
