// Whole-file reads of paths the user controls: every kind of thing a path can name gives
// content or an error value, promptly, and nothing throws.
#include "marnox/util/files.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace files = marnox::util::files;
namespace fs = std::filesystem;
using Stage = files::ReadError::Stage;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/marnox-files-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Case {
  const char* what;
  std::function<fs::path(const fs::path& dir)> make;
  bool ok;
  std::string content;  // when ok
  Stage stage = Stage::Open;
  int os_error = 0;
  std::string cause = "";
};

TEST(ReadWholeFile, EveryKindOfPath) {
  const std::string big(100'000, 'x');
  const Case cases[] = {
      {"regular file", [](const fs::path& d) { std::ofstream(d / "f") << "a\nb"; return d / "f"; }, true, "a\nb"},
      {"empty file", [](const fs::path& d) { std::ofstream(d / "e"); return d / "e"; }, true, ""},
      {"larger than one read",
       [&](const fs::path& d) { std::ofstream(d / "big") << big; return d / "big"; }, true, big},
      {"link to a file",
       [](const fs::path& d) {
         std::ofstream(d / "target") << "t";
         fs::create_symlink(d / "target", d / "link");
         return d / "link";
       },
       true, "t"},
      {"missing", [](const fs::path& d) { return d / "none"; }, false, "", Stage::Open, ENOENT,
       "No such file or directory (os error 2)"},
      {"dangling link",
       [](const fs::path& d) {
         fs::create_symlink(d / "gone", d / "dangling");
         return d / "dangling";
       },
       false, "", Stage::Open, ENOENT, "No such file or directory (os error 2)"},
      {"directory",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         return d / "sub";
       },
       false, "", Stage::Read, EISDIR, "Is a directory (os error 21)"},
      {"link to a directory",
       [](const fs::path& d) {
         fs::create_directory(d / "sub2");
         fs::create_symlink(d / "sub2", d / "dirlink");
         return d / "dirlink";
       },
       false, "", Stage::Read, EISDIR, "Is a directory (os error 21)"},
      {"FIFO nobody writes to",
       [](const fs::path& d) {
         ::mkfifo((d / "fifo").c_str(), 0600);
         return d / "fifo";
       },
       false, "", Stage::Read, 0, "not a regular file"},
      {"character device", [](const fs::path&) { return fs::path("/dev/zero"); }, false, "", Stage::Read, 0,
       "not a regular file"},
      {"a file where a folder should be",
       [](const fs::path& d) {
         std::ofstream(d / "plain") << "x";
         return d / "plain" / "below";
       },
       false, "", Stage::Open, ENOTDIR, "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    const fs::path p = c.make(s.dir);
    // A read that blocks fails the case instead of hanging the suite; a writer end opened
    // afterwards releases it.
    auto pending = std::async(std::launch::async, [&] { return files::read_whole_file(p); });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the read blocked";
      const int w = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
      pending.wait();
      continue;
    }
    auto r = pending.get();
    if (c.ok) {
      ASSERT_TRUE(r.has_value()) << r.error().cause;
      EXPECT_EQ(*r, c.content);
    } else {
      ASSERT_FALSE(r.has_value()) << r->size() << " bytes";
      EXPECT_EQ(r.error().stage, c.stage);
      EXPECT_EQ(r.error().os_error, c.os_error);
      EXPECT_EQ(r.error().cause, c.cause);
    }
  }
}

}  // namespace
