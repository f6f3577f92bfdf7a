// The programs the tests start beside themselves (the headless host, servers we did not
// write, shell commands): none inherits a descriptor of the test's, none outlives the object
// that started it, and no wait on one outlasts its bound. The stubs hold on for 20 s; a
// wait that keeps to its bound ends long before, so the limits below tell a hang from a
// slow machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "marnox/testsupport/child_process.hpp"
#include "marnox/testsupport/headless_host.hpp"

using marnox::testsupport::ChildProcess;
using marnox::testsupport::HeadlessHost;
using marnox::testsupport::run_capture;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace test_processes_test {
namespace {

constexpr auto kPrompt = 10s;

// A descriptor the test holds without close-on-exec, as libraries leave theirs.
struct InheritableFd {
  int fd = ::open("/dev/null", O_RDONLY);
  ~InheritableFd() { ::close(fd); }
  // A shell script that says whether it got the descriptor.
  std::string probe() const {
    return "if [ -e /proc/$$/fd/" + std::to_string(fd) + " ]; then echo leaked; else echo clean; fi";
  }
};

HeadlessHost::Options shell_host(const std::string& script) {
  HeadlessHost::Options o;
  o.executable = "/bin/sh";
  o.args = {"-c", script};
  return o;
}

// The first line the host printed that was neither an answer nor an event.
std::string first_stray(HeadlessHost& host) {
  for (const auto until = Clock::now() + kPrompt; Clock::now() < until; std::this_thread::sleep_for(5ms))
    if (auto lines = host.stray_lines(); !lines.empty()) return lines.front();
  return {};
}

// A process that is gone or a zombie waiting for its reaper.
bool gone(pid_t pid) {
  for (const auto until = Clock::now() + kPrompt; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    if (!std::getline(stat, s)) return true;
    const auto close = s.rfind(')');
    if (close != std::string::npos && close + 2 < s.size() && s[close + 2] == 'Z') return true;
  }
  return false;
}

}  // namespace

TEST(TestProcesses, ChildrenGetNoDescriptorOfTheTest) {
  const InheritableFd held;
  ASSERT_GE(held.fd, 0);
  struct Case {
    const char* starter;
    std::function<std::string(const std::string& script)> run;
  } cases[] = {
      {"HeadlessHost",
       [](const std::string& script) {
         HeadlessHost host(shell_host(script));
         return first_stray(host);
       }},
      {"ChildProcess",
       [](const std::string& script) {
         ChildProcess::Options o;
         o.capture_stdout = true;
         ChildProcess child({"/bin/sh", "-c", script}, o);
         return child.read_line(kPrompt).value_or("");
       }},
      {"run_capture", [](const std::string& script) { return run_capture(script); }},
  };
  for (const auto& c : cases) {
    std::string said = c.run(held.probe());
    if (!said.empty() && said.back() == '\n') said.pop_back();
    EXPECT_EQ(said, "clean") << c.starter;
  }
}

TEST(TestProcesses, EndingAHostEndsWhatItStartedAndNeverWaitsOnWhatGotAway) {
  struct Case {
    const char* what;
    const char* script;  // prints the pid of what it started, then waits for its input to end
    bool ended_with_the_host;
  } cases[] = {
      {"a child in the host's group", "sleep 20 & echo $!; read line", true},
      {"a child in a session of its own, holding the host's output", "setsid sleep 20 & echo $!; read line", false},
  };
  for (const auto& c : cases) {
    pid_t started = -1;
    const auto t0 = Clock::now();
    {
      HeadlessHost host(shell_host(c.script));
      started = static_cast<pid_t>(std::atol(first_stray(host).c_str()));
      ASSERT_GT(started, 0) << c.what;
    }
    EXPECT_LT(Clock::now() - t0, kPrompt) << c.what;
    if (c.ended_with_the_host) {
      EXPECT_TRUE(gone(started)) << c.what;
    } else {
      ::kill(started, SIGKILL);
    }
  }
}

TEST(TestProcesses, AHostThatReadsNothingGetsTheEndOfItsInput) {
  auto o = shell_host("sleep 20");
  o.write_wait = 200ms;
  HeadlessHost host(o);
  const auto t0 = Clock::now();
  // Far more than a pipe holds.
  host.send_line(std::string(4u << 20, 'x'));
  host.send_line("and a line after it");
  EXPECT_LT(Clock::now() - t0, kPrompt);
}

TEST(TestProcesses, AChildThatIgnoresTermIsKilledAndReaped) {
  ChildProcess::Options o;
  o.capture_stdout = true;
  o.grace = 200ms;
  ChildProcess child({"/bin/sh", "-c", "trap '' TERM; echo ready; sleep 20"}, o);
  ASSERT_EQ(child.read_line(kPrompt), std::optional<std::string>("ready"));
  const auto t0 = Clock::now();
  EXPECT_EQ(child.stop(), std::optional<int>(128 + SIGKILL));
  EXPECT_LT(Clock::now() - t0, kPrompt);
  EXPECT_FALSE(child.running());
}

TEST(TestProcesses, AChildEndsWithTheThreadThatStartedIt) {
  // A test that crashes takes every thread with it: the child must not stay behind.
  std::unique_ptr<ChildProcess> child;
  std::thread([&] { child = std::make_unique<ChildProcess>(std::vector<std::string>{"sleep", "20"}); }).join();
  ASSERT_GT(child->pid(), 0);
  EXPECT_TRUE(gone(child->pid()));
  EXPECT_EQ(child->stop(), std::optional<int>(128 + SIGKILL));
}

TEST(TestProcesses, ACapturedCommandEndsWithItsShellOrItsTimeOut) {
  struct Case {
    const char* command;
    std::chrono::milliseconds timeout;
    const char* out;
    std::optional<int> status;
  } cases[] = {
      {"echo out", 120s, "out\n", 0},
      {"echo out; exit 3", 120s, "out\n", 3},
      // What it left running holds the output open; the command has ended all the same.
      {"echo early; sleep 20 &", 120s, "early\n", 0},
      {"echo partial; sleep 20", 300ms, "partial\n", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    const auto t0 = Clock::now();
    EXPECT_EQ(run_capture(c.command, c.timeout), c.out) << c.command;
    EXPECT_LT(Clock::now() - t0, kPrompt) << c.command;
    const auto run = marnox::testsupport::run_shell(c.command, c.timeout);
    EXPECT_EQ(run.output, c.out) << c.command;
    EXPECT_EQ(run.status, c.status) << c.command;
  }
}

// A benchmark drives the client through its input and gives it an environment of its own.
TEST(TestProcesses, AChildGetsTheInputAndTheEnvironmentItIsGiven) {
  struct Case {
    const char* what;
    bool inherit_env;
    const char* said;
  } cases[] = {
      {"over the test's environment", true, "typed given inherited"},
      {"alone", false, "typed given unset"},
  };
  ::setenv("MARNOX_PROBE_INHERITED", "inherited", 1);
  for (const auto& c : cases) {
    ChildProcess::Options o;
    o.capture_stdout = true;
    o.pipe_stdin = true;
    o.inherit_env = c.inherit_env;
    o.env = {"MARNOX_PROBE_GIVEN=given"};
    ChildProcess child({"/bin/sh", "-c", "read line; echo \"$line $MARNOX_PROBE_GIVEN ${MARNOX_PROBE_INHERITED-unset}\"; exec /bin/cat"},
                       o);
    ASSERT_GE(child.stdin_fd(), 0) << c.what;
    ASSERT_EQ(::write(child.stdin_fd(), "typed\n", 6), 6) << c.what;
    EXPECT_EQ(child.read_line(kPrompt), std::optional<std::string>(c.said)) << c.what;
    // The end of its input ends it (cat), well before a wait runs out.
    const auto t0 = Clock::now();
    child.close_pipes();
    EXPECT_EQ(child.wait(kPrompt), std::optional<int>(0)) << c.what;
    EXPECT_LT(Clock::now() - t0, kPrompt) << c.what;
  }
  ::unsetenv("MARNOX_PROBE_INHERITED");
}

}  // namespace test_processes_test
