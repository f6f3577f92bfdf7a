#pragma once
// marnox-headless as a child process with a home of its own, driven through its stdin and
// read from its stdout: the benchmarks that measure the client end to end share it.
// Include it only where MARNOX_HEADLESS_PATH is defined.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "marnox/testsupport/child_process.hpp"

namespace marnox::bench {

struct HeadlessProcess {
  std::string home;
  std::unique_ptr<testsupport::ChildProcess> child;
  pid_t pid = -1;
  int in = -1, out = -1;

  // `private_tmp` points TMPDIR into the private home as well.
  explicit HeadlessProcess(bool private_tmp = false) {
    char tmpl[] = "/tmp/marnox-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    home = tmpl;
    testsupport::ChildProcess::Options o;
    o.pipe_stdin = true;
    o.capture_stdout = true;
    o.inherit_env = false;
    o.env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
             "XDG_CACHE_HOME=" + home + "/cache", "SPDLOG_LEVEL=warn"};
    if (private_tmp) o.env.push_back("TMPDIR=" + home);
    if (const char* p = std::getenv("PATH")) o.env.push_back(std::string("PATH=") + p);
    // A host built to stamp its keystrokes' steps stamps into this file (key_steps.hpp).
    if (const char* p = std::getenv("MARNOX_KEY_STAMPS_FILE")) o.env.push_back(std::string("MARNOX_KEY_STAMPS_FILE=") + p);
    // MARNOX_BENCH_HEADLESS runs another build of the host (an older one, to compare in one run).
    const char* other = std::getenv("MARNOX_BENCH_HEADLESS");
    const std::string exe = other && *other ? other : MARNOX_HEADLESS_PATH;
    child = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{exe}, o);
    if (!child->running()) throw std::runtime_error("cannot start " + exe);
    pid = child->pid();
    in = child->stdin_fd();
    out = child->stdout_fd();
  }
  ~HeadlessProcess() {
    // The end of its input ends the host; one that does not end within the bound is stopped.
    child->close_pipes();
    child->wait(std::chrono::seconds(10));
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  HeadlessProcess(const HeadlessProcess&) = delete;
  HeadlessProcess& operator=(const HeadlessProcess&) = delete;

  void send(const std::string& line) {
    std::string l = line + "\n";
    if (::write(in, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("write failed");
  }
};

// The times the threads of `pid` went to sleep and were woken (voluntary context switches,
// summed over the threads alive now): each one is a hand-off from another thread, or a wait
// for the kernel (a pipe or a socket).
inline long long voluntary_switches(pid_t pid) {
  long long total = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(t.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stoll(line.substr(24));
  }
  return total;
}

// The resident memory of `pid` in KiB, or -1 once it is gone.
inline long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace marnox::bench
