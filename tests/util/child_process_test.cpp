// A program the client runs to its end (the desktop's helpers) is waited for a bounded time:
// one that hangs is killed with what it started and reported as a failure, never as a
// success. One the client waits for without bound (an unpacking tar) is ended when the
// client quits. The programs are stand-in scripts found through PATH.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "marnox/testsupport/child_process.hpp"
#include "marnox/util/child_process.hpp"

namespace {

namespace fs = std::filesystem;
namespace cp = marnox::util::child_process;
using namespace std::chrono_literals;
using marnox::testsupport::ended_within;

// A folder of stand-in programs, the only one on PATH while it lives.
struct ToolDir {
  fs::path path;
  std::optional<std::string> old_path;
  ToolDir() {
    char tmpl[] = "/tmp/marnox-tools-XXXXXX";
    path = ::mkdtemp(tmpl);
    if (const char* p = std::getenv("PATH")) old_path = p;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ToolDir() {
    if (old_path) ::setenv("PATH", old_path->c_str(), 1);
    else ::unsetenv("PATH");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void script(const std::string& name, const std::string& body) const {
    const fs::path p = path / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
};

TEST(RunToEnd, TellsHowTheProgramEnded) {
  ToolDir tools;
  tools.script("xdg-mime", "exit 0");
  tools.script("update-desktop-database", "exit 3");
  tools.script("ended-tool", "kill -TERM $$");
  struct Case {
    const char* program;
    const char* error;  // none: success
  };
  const Case cases[] = {
      {"xdg-mime", nullptr},
      {"update-desktop-database", "update-desktop-database failed with status 3"},
      {"ended-tool", "ended-tool was ended by signal 15"},
      {"no-such-tool", "no-such-tool: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto r = cp::run_to_end(c.program, {"default", "marnox.desktop"}, 30s);
    if (!c.error) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(RunToEnd, AProgramThatHangsIsStoppedWithWhatItStartedAndFails) {
  ToolDir tools;
  const fs::path worker = tools.path / "worker";
  // A wrapper that leaves the work to a program of its own and waits for it, as xdg-mime does.
  tools.script("xdg-mime", "/bin/sleep 120 &\necho $! > '" + worker.string() + "'\nwait");
  auto r = cp::run_to_end("xdg-mime", {"default", "marnox.desktop", "x-scheme-handler/marnox"}, 1s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "xdg-mime did not finish within 1 s and was stopped");
  std::ifstream in(worker);
  pid_t pid = -1;
  ASSERT_TRUE(in >> pid) << "the wrapper was stopped before it started its worker";
  EXPECT_TRUE(ended_within(pid, 10s)) << "its worker " << pid << " is still running";
  if (!ended_within(pid, 0ms)) ::kill(pid, SIGKILL);
}

// The first line of `p` once a program has written it, within `limit`.
std::optional<std::string> line_of(const fs::path& p, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    std::ifstream in(p);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return line;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

// The owner of a wait that shuts down ends the program it waits for and what that started:
// SIGTERM, then SIGKILL once the grace has passed for one that ignores it.
TEST(RunToEnd, AStopEndsTheProgramWithWhatItStarted) {
  ToolDir tools;
  struct Case {
    const char* program;
    const char* body;  // writes its worker's id to $1
  };
  const Case cases[] = {
      {"xdg-mime", "/bin/sleep 120 &\necho $! > \"$1\"\nwait"},
      {"update-desktop-database", "trap '' TERM\n/bin/sleep 120 &\necho $! > \"$1\"\nwhile :; do /bin/sleep 0.05; done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    tools.script(c.program, c.body);
    const fs::path worker = tools.path / (std::string(c.program) + ".worker");
    std::stop_source stop;
    std::optional<marnox::Status<>> r;
    std::thread waiter([&] { r = cp::run_to_end(c.program, {worker.string()}, 1h, stop.get_token(), 300ms); });
    const auto started = line_of(worker, 10s);
    stop.request_stop();
    waiter.join();
    ASSERT_TRUE(started) << "it never started its worker";
    ASSERT_TRUE(r && !*r);
    EXPECT_EQ(r->error(), std::string(c.program) + " was stopped before it finished");
    const pid_t w = std::stoi(*started);
    EXPECT_TRUE(ended_within(w, 10s)) << "its worker " << w << " is still running";
    if (!ended_within(w, 0ms)) ::kill(w, SIGKILL);
  }
}

// A program that ends leaving a worker in its process group: a wait that ends the group
// ends the worker too, in the step that reaps the program (after it, the group's id may be
// another's).
TEST(WaitAtMost, EndingTheGroupEndsWhatTheProgramLeftBehind) {
  ToolDir tools;
  const fs::path worker = tools.path / "worker";
  tools.script("docker", "/bin/sleep 120 &\necho $! > \"$1\"\nexit 0");
  auto pid = cp::Launch().own_process_group().ended_on_quit().start("docker", {worker.string()});
  ASSERT_TRUE(pid);
  cp::WaitOptions options;
  options.end_group = true;
  auto status = cp::wait_at_most(*pid, 30s, options);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const auto started = line_of(worker, 10s);
  ASSERT_TRUE(started);
  const pid_t w = std::stoi(*started);
  EXPECT_TRUE(ended_within(w, 10s)) << "its worker " << w << " is still running";
  if (!ended_within(w, 0ms)) ::kill(w, SIGKILL);
}

TEST(EndWaitedChildren, WhatTheClientWaitsForDoesNotOutliveIt) {
  ToolDir tools;
  const auto grace = 700ms;
  struct Case {
    const char* name;
    const char* body;  // after it has written its id to the file named by $1
    bool group;        // leads a process group of its own; its worker's id goes to $2
    bool bounded;      // waited for with a (far) limit rather than without one
    int ended_by;
  };
  const Case cases[] = {
      {"unpacker", "exec /bin/sleep 120", false, false, SIGTERM},
      {"stubborn", "trap '' TERM\nwhile :; do /bin/sleep 0.05; done", false, false, SIGKILL},
      {"wrapper", "/bin/sleep 120 &\necho $! > \"$2\"\nwait", true, true, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path started = tools.path / (std::string(c.name) + ".pid");
    const fs::path worker = tools.path / (std::string(c.name) + ".worker");
    tools.script(c.name, std::string("echo $$ > \"$1\"\n") + c.body);
    cp::Launch launch;
    launch.ended_on_quit();
    if (c.group) launch.own_process_group();
    auto pid = launch.start(c.name, {started.string(), worker.string()});
    ASSERT_TRUE(pid);
    ASSERT_TRUE(line_of(started, 10s)) << "it never started";
    if (c.group) {
      ASSERT_TRUE(line_of(worker, 10s)) << "it never started its worker";
    }
    std::optional<marnox::Expected<int, int>> waited;
    std::thread waiter([&] { waited = c.bounded ? cp::wait_at_most(*pid, 1h) : cp::wait_to_end(*pid); });

    const auto t0 = std::chrono::steady_clock::now();
    cp::end_waited_children(grace);
    const auto took = std::chrono::steady_clock::now() - t0;
    waiter.join();
    ASSERT_TRUE(waited && *waited) << "the wait failed";
    EXPECT_TRUE(WIFSIGNALED(**waited));
    EXPECT_EQ(WTERMSIG(**waited), c.ended_by);
    // Bounded, not timed: a busy machine may be slow, but the grace must end the wait.
    EXPECT_LT(took, grace + 10s);
    if (c.ended_by == SIGKILL) {
      EXPECT_GE(took, grace);
    }
    EXPECT_TRUE(ended_within(*pid, 0ms));
    if (c.group) {
      const pid_t w = std::stoi(*line_of(worker, 0ms));
      EXPECT_TRUE(ended_within(w, 10s)) << "its worker " << w << " is still running";
      if (!ended_within(w, 0ms)) ::kill(w, SIGKILL);
    }
  }

  // What is only started and let be (an elevated installer, an opener) runs on; with
  // nothing waited for, quitting takes no time.
  tools.script("left-be", "exec /bin/sleep 120");
  auto free = cp::Launch().start("left-be", {});
  ASSERT_TRUE(free);
  const auto t0 = std::chrono::steady_clock::now();
  cp::end_waited_children(10s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_FALSE(ended_within(*free, 200ms));
  ::kill(*free, SIGKILL);
  EXPECT_TRUE(cp::wait_to_end(*free));
}

}  // namespace
