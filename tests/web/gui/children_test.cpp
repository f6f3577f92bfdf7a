// The programs the desktop framework starts (the desktop's helpers that register our link
// scheme, the opener of web links) get standard input, output and error and none of our
// other descriptors, even ones opened without close-on-exec.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "brotli_store.hpp"
#include "marnox/web/desktop.hpp"
#include "window_tests.hpp"

namespace marnox::web {
namespace {

namespace fs = std::filesystem;

struct EnvFor {
  std::string name;
  std::optional<std::string> old;
  EnvFor(std::string n, const std::string& v) : name(std::move(n)) {
    if (const char* o = std::getenv(name.c_str())) old = o;
    ::setenv(name.c_str(), v.c_str(), 1);
  }
  ~EnvFor() {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

// The descriptors the stand-in started as `name` reported ("fd N target" lines).
std::optional<std::set<int>> reported_fds(const fs::path& dir, const std::string& name) {
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (!file.starts_with(name + ".") || file.ends_with(".partial")) continue;
      std::set<int> fds;
      std::ifstream in(it->path());
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("fd ")) fds.insert(std::stoi(line.substr(3)));
      return fds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(DesktopChildren, HelpersAndTheOpenerHoldOnlyTheStandardStreams) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  char tmpl[] = "/tmp/marnox-children-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path tmp = tmpl;
  const fs::path shims = tmp / "shims", reports = tmp / "reports";
  fs::create_directories(shims);
  fs::create_directories(reports);
  const char* programs[] = {"xdg-mime", "update-desktop-database", "xdg-open"};
  for (const char* p : programs) fs::create_symlink(MARNOX_FD_LISTER, shims / p);
  // What a library leaves open without close-on-exec.
  const int planted = ::open((tmp / "planted").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(planted, 0);
  {
    EnvFor path("PATH", shims.string());
    EnvFor lister("FD_LISTER_DIR", reports.string());
    EnvFor data("XDG_DATA_HOME", (tmp / "data").string());
    auto made = desktop_for(AssetStore::embedded(), "c");
    ASSERT_TRUE(made.has_value()) << made.error();
    Framework& fw = **made;
    ASSERT_TRUE(fw.register_deep_link_schemes().has_value());
    ASSERT_TRUE(fw.open_url("https://example.org/").has_value());
    for (const char* p : programs) {
      SCOPED_TRACE(p);
      auto fds = reported_fds(reports, p);
      ASSERT_TRUE(fds.has_value());
      EXPECT_EQ(*fds, (std::set<int>{0, 1, 2}));
    }
  }
  ::close(planted);
  fs::remove_all(tmp);
}

// Whether process `pid` runs (exists and is no zombie).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A desktop tool that hangs (a desktop service that never answers) holds neither the window
// nor the quit: the window's thread answers while it runs, and the loop's end stops it and
// what was still to run.
TEST(DesktopChildren, AHangingHelperHoldsNeitherTheWindowNorTheQuit) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  char tmpl[] = "/tmp/marnox-hanging-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path tmp = tmpl;
  const fs::path shims = tmp / "shims", started = tmp / "xdg-mime.pid", later = tmp / "later-tool.ran";
  fs::create_directories(shims);
  auto script = [&](const char* name, const std::string& body) {
    std::ofstream(shims / name) << "#!/bin/sh\n"
                                << body << "\n";
    fs::permissions(shims / name, fs::perms::owner_all);
  };
  script("xdg-mime", "echo $$ > '" + started.string() + "'\nexec /bin/sleep 600");
  script("update-desktop-database", ": > '" + later.string() + "'");
  const char* old_path = std::getenv("PATH");
  EnvFor path("PATH", shims.string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));
  testing::BrotliStore files;
  files.add("/index.html", "<!doctype html><html><body>quiet</body></html>");
  auto ctx = build_context(files.store());
  ctx.config.identifier = "dev.quelt.marnox.test.h" + std::to_string(::getpid());
  auto made = make_desktop_framework(std::move(ctx));
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;
  pid_t tool = -1;               // the watcher's until it is joined
  std::optional<bool> tool_ran;  // main thread until run() returns
  std::thread watcher;
  // Main thread.
  fw.set_setup_hook([&](Framework& f) {
    {
      // Only for the entry: the web views, made by now, keep their own data where it was.
      EnvFor data("XDG_DATA_HOME", (tmp / "data").string());
      EXPECT_TRUE(f.register_deep_link_schemes().has_value());
    }
    // Its own thread: once the tool runs, asks the window's thread whether it still does.
    watcher = std::thread([&] {
      for (int i = 0; i < 1500 && tool <= 0; ++i) {
        std::ifstream in(started);
        if (!(in >> tool)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (tool <= 0) return f.exit(4);
      (void)f.run_on_main_thread([&f, pid = tool, &tool_ran] {
        tool_ran = running(pid);
        f.exit(0);
      });
    });
  });
  auto code = run_watched(fw, std::chrono::seconds(60));
  if (watcher.joinable()) watcher.join();
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "4: the tool never started; 3: the loop never ended";
  ASSERT_TRUE(tool_ran.has_value());
  EXPECT_TRUE(*tool_ran) << "the window's thread answered only once the tool had ended";
  EXPECT_FALSE(running(tool)) << "the tool outlived the loop";
  EXPECT_FALSE(fs::exists(later)) << "a tool ran after the loop had ended";
  if (tool > 0 && running(tool)) ::kill(tool, SIGKILL);
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
}  // namespace marnox::web
