// The programs the desktop framework starts (the desktop's helpers that register our link
// scheme, the opener of web links) get standard input, output and error and none of our
// other descriptors, even ones opened without close-on-exec.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace marnox::web
