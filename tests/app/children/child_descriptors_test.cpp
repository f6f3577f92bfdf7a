// Every kind of program the client starts gets standard input, output and error and none of
// the client's other descriptors, even ones opened without close-on-exec (as libraries
// do): each kind is started here as a stand-in that reports what it holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/app_log.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/updates/installer.hpp"
#include "marnox/testsupport/child_process.hpp"
#include "marnox/testsupport/fd_lister.hpp"
#include "marnox/util/child_process.hpp"

namespace {

using namespace marnox;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::ended_within;
using testsupport::lister_reports;

struct ChildKind {
  const char* name;
  const char* program;  // the name it is started by
  std::function<void(const fs::path& dir)> start;
  std::vector<std::string> args;
};

TEST(ChildDescriptors, EveryKindOfChildHoldsOnlyTheStandardStreams) {
  app::test::TempDir tmp;
  // What a library leaves open without close-on-exec: a file and a socket.
  const fs::path planted_path = tmp.path / "planted-file";
  const int planted = ::open(planted_path.c_str(), O_RDWR | O_CREAT, 0600);
  const int planted_socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(planted, 0);
  ASSERT_GE(planted_socket, 0);

  const ChildKind kinds[] = {
      {"docker listing", "docker",
       [](const fs::path&) { (void)app::test::run(app::discovery::run_program("docker", {"ps", "-q"}, 10s)); },
       {"ps", "-q"}},
      {"tailscale status", "tailscale",
       [](const fs::path&) {
         (void)app::test::run(app::discovery::run_program("tailscale", {"status", "--json"}, 10s));
       },
       {"status", "--json"}},
      {"folder opener", "xdg-open",
       [](const fs::path& dir) { ASSERT_TRUE(app::app_log::spawn_opener(dir.string())); },
       {"{dir}"}},
      {"second opener", "open",
       [](const fs::path& dir) { ASSERT_TRUE(app::app_log::spawn_opener(dir.string())); },
       {"{dir}"}},
      {"package manager", "pkexec",
       [](const fs::path&) { ASSERT_TRUE(app::updates::start_elevated({"apt", "install", "-y", "/x/m.deb"})); },
       {"apt", "install", "-y", "/x/m.deb"}},
      {"unpacking tar", "tar",
       [](const fs::path&) { (void)app::updates::run_and_wait("tar", {"-xzf", "/x/m.tar.gz", "-C", "/x/d"}); },
       {"-xzf", "/x/m.tar.gz", "-C", "/x/d"}},
      {"desktop helper", "xdg-mime",
       [](const fs::path&) {
         (void)util::child_process::run_to_end("xdg-mime", {"default", "marnox.desktop", "x-scheme-handler/marnox"},
                                               10s);
       },
       {"default", "marnox.desktop", "x-scheme-handler/marnox"}},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path shims = tmp.path / (std::string("shims-") + kind.program);
    const fs::path reports = tmp.path / (std::string("reports-") + kind.program);
    fs::create_directories(shims);
    fs::create_directories(reports);
    fs::create_symlink(testsupport::fd_lister_path(), shims / kind.program);
    app::test::ScopedEnv path("PATH", shims.string());
    app::test::ScopedEnv dir("FD_LISTER_DIR", reports.string());
    kind.start(tmp.path);
    auto seen = lister_reports(reports, kind.program);
    ASSERT_EQ(seen.size(), 1u);
    std::vector<std::string> want = kind.args;
    for (auto& a : want)
      if (a == "{dir}") a = tmp.path.string();
    EXPECT_EQ(seen[0].args, want);
    std::set<int> held;
    for (const auto& [fd, target] : seen[0].fds) held.insert(fd);
    EXPECT_EQ(held, (std::set<int>{0, 1, 2})) << testsupport::describe(seen[0]);
  }
  ::close(planted);
  ::close(planted_socket);
}

// A discovery program (a wrapper script, say) that answers and ends, leaving a worker in
// its process group: the worker ends with it, and the answer is used.
TEST(DiscoveryPrograms, WhatAProgramLeavesInItsGroupEndsWithIt) {
  app::test::TempDir tmp;
  const fs::path worker = tmp.path / "worker";
  {
    std::ofstream(tmp.path / "docker") << "#!/bin/sh\n/bin/sleep 120 > /dev/null &\necho $! > '" << worker.string()
                                       << "'\necho '[]'\n";
  }
  fs::permissions(tmp.path / "docker", fs::perms::owner_all);
  std::optional<app::discovery::ProgramOutput> out;
  {
    app::test::ScopedEnv path("PATH", tmp.path.string());
    out = app::test::run(app::discovery::run_program("docker", {"ps", "-q"}, 10s));
  }
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->out, "[]\n");
  pid_t w = -1;
  ASSERT_TRUE(std::ifstream(worker) >> w) << "it never started its worker";
  EXPECT_TRUE(ended_within(w, 10s)) << "its worker " << w << " is still running";
  if (!ended_within(w, 0ms)) ::kill(w, SIGKILL);
}

}  // namespace
