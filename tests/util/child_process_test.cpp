// A program the client runs to its end (the desktop's helpers) is waited for a bounded time:
// one that hangs is killed with what it started and reported as a failure, never as a
// success. The programs are stand-in scripts found through PATH.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "marnox/util/child_process.hpp"

namespace {

namespace fs = std::filesystem;
namespace cp = marnox::util::child_process;
using namespace std::chrono_literals;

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
    std::this_thread::sleep_for(10ms);
  }
}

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

}  // namespace
