#pragma once
// A program a test or a benchmark starts beside itself (a TLS server it did not write, a
// private message bus, the headless client, a copy of itself): it gets standard input from
// /dev/null or a pipe the test writes, standard output to /dev/null or a pipe the test
// reads, the test's standard error, and no other descriptor of the test's. It runs in
// a process group of its own and ends with the thread that started it, so neither a test
// that crashes nor one that forgets leaves it behind. The destructor ends the group (SIGTERM,
// then SIGKILL after `grace`) and reaps it.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace marnox::testsupport {

class ChildProcess {
 public:
  struct Options {
    // Its standard output on a pipe (read_line), else /dev/null.
    bool capture_stdout = false;
    // Its standard input on a pipe (stdin_fd), else /dev/null.
    bool pipe_stdin = false;
    bool quiet = false;  // its standard error to /dev/null too
    std::chrono::milliseconds grace{2000};
    // "NAME=VALUE" entries over the test's own environment, which it otherwise inherits;
    // without inherit_env they are all it gets.
    std::vector<std::string> env;
    bool inherit_env = true;
  };
  // argv[0] is looked up on PATH. running() is false when it could not be started.
  explicit ChildProcess(std::vector<std::string> argv, Options options);
  explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Our ends of its pipes, for a caller that reads or writes them itself; -1 without one.
  int stdin_fd() const { return in_fd_; }
  int stdout_fd() const { return out_fd_; }
  // Closes our ends of both pipes: it reads the end of its input, and a write to its output
  // fails, so a program that ends there ends rather than blocks.
  void close_pipes();
  bool running();
  // One line of its output without the line end, waiting at most `timeout` for it; none at
  // the end of the output or on time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Its output up to the end of the output or of the child, or what came within `timeout`.
  std::string read_all(std::chrono::milliseconds timeout);
  // Waits at most `timeout` for it to end, then stop()s it.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Ends the group and reaps the child (what the destructor does); its exit status, 128 +
  // the signal that ended it, or none when it could not be reaped.
  std::optional<int> stop();

 private:
  Options options_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  // Reads once from the output within `until`.
  enum class Read { Data, End, Late };
  Read fill(std::chrono::steady_clock::time_point until);
  std::string buffered_;
  std::optional<int> status_;
  bool stopped_ = false;  // signalled and reaped (or given up on): its pid is no longer ours
};

// A shell command run as a ChildProcess: what it wrote to its standard output and its exit
// status (none when it could not be started). One still running after `timeout` is ended,
// with what it started; its output is what it wrote by then.
struct ShellRun {
  std::string output;
  std::optional<int> status;
  bool ok() const { return status == 0; }
};
ShellRun run_shell(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(120));

// Whether process `pid` has ended (a zombie of whoever its parent became counts) within `limit`.
bool ended_within(pid_t pid, std::chrono::milliseconds limit);

}  // namespace marnox::testsupport
