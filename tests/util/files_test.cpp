// Whole-file reads of paths the user controls: every kind of thing a path can name gives
// content or an error value, promptly, and nothing throws.
#include "marnox/util/files.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

// The lines of `text` as a whole read splits them: at each "\n", a last line without one
// counts, and nothing follows a "\n" at the very end.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto nl = text.find('\n', pos);
    out.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

// The tail of a file read from its end gives the lines a whole read would, block edges and
// lines wider than a block included.
TEST(ReadLastLines, GivesTheLastLinesOfAWholeRead) {
  std::string many;
  for (int i = 0; i < 20'000; ++i) many += "line " + std::to_string(i) + "\n";
  std::vector<std::pair<std::string, std::string>> texts = {
      {"empty", ""},
      {"one newline", "\n"},
      {"no newline at the end", "a\nb"},
      {"empty lines", "\n\na\n\n"},
      {"carriage returns kept", "a\r\nb\r\n"},
      {"a line wider than a block", "x\n" + std::string(200'000, 'w') + "\ny\n"},
      {"many blocks of lines", many},
  };
  // The last block read starts just before, at and just after a newline.
  for (int off : {-1, 0, 1})
    texts.emplace_back("block edge " + std::to_string(off),
                       std::string(1000, 'p') + "\n" + std::string(std::size_t(65535 + off), 'q'));
  Scratch s;
  const fs::path p = s.dir / "log";
  for (const auto& [what, text] : texts) {
    SCOPED_TRACE(what);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    const auto all = split_lines(text);
    for (std::size_t most : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), all.size(),
                             all.size() + 5}) {
      SCOPED_TRACE(most);
      const auto got = files::read_last_lines(p, most);
      ASSERT_TRUE(got.has_value()) << got.error().cause;
      const std::size_t n = std::min(most, all.size());
      EXPECT_EQ(*got, std::vector<std::string>(all.end() - std::ptrdiff_t(n), all.end()));
    }
  }
  // What is no regular file fails as a whole read does.
  fs::create_directory(s.dir / "sub");
  ::mkfifo((s.dir / "fifo").c_str(), 0600);
  for (const auto& bad : {s.dir / "none", s.dir / "sub", s.dir / "fifo"}) {
    SCOPED_TRACE(bad.string());
    const auto whole = files::read_whole_file(bad);
    const auto tail = files::read_last_lines(bad, 3);
    ASSERT_FALSE(whole.has_value());
    ASSERT_FALSE(tail.has_value());
    EXPECT_EQ(tail.error().stage, whole.error().stage);
    EXPECT_EQ(tail.error().cause, whole.error().cause);
  }
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "{name}.corrupt-{UTC time}" for the second `at`, as the move names it.
fs::path aside_name(const fs::path& p, std::time_t at) {
  std::tm tm{};
  ::gmtime_r(&at, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  fs::path out = p;
  out += std::string(".corrupt-") + stamp;
  return out;
}

// Damaged files found one after another, faster than the clock's second: every copy moved
// aside keeps its own bytes, also beside copies of an earlier run that hold names already.
TEST(MoveAsideCorrupt, CopiesWithinOneSecondAreAllKept) {
  struct Case {
    const char* what;
    int files;
    std::vector<std::string> earlier;  // suffixes of copies already there, after the stamp
  };
  const Case cases[] = {
      {"two", 2, {}},
      {"five", 5, {}},
      {"an earlier copy holds the first name", 3, {""}},
      {"earlier copies hold the first names", 3, {"", "-2", "-3"}},
      {"an earlier copy holds a numbered name", 3, {"-2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    const fs::path p = s.dir / "settings.json";
    std::map<fs::path, std::string> expected;
    // For this second and the next, so that a tick between here and the moves changes nothing.
    const std::time_t now = std::time(nullptr);
    for (std::time_t at : {now, now + 1}) {
      for (const auto& suffix : c.earlier) {
        fs::path name = aside_name(p, at);
        name += suffix;
        std::ofstream(name, std::ios::binary) << "earlier copy" << suffix;
        expected[name] = "earlier copy" + suffix;
      }
    }
    for (int i = 0; i < c.files; ++i) {
      const std::string bytes = "damaged #" + std::to_string(i) + std::string(static_cast<std::size_t>(i), '\0');
      std::ofstream(p, std::ios::binary) << bytes;
      const auto moved = files::move_aside_corrupt(p);
      ASSERT_FALSE(moved.error) << moved.error.message();
      EXPECT_FALSE(fs::exists(p));
      EXPECT_EQ(expected.count(moved.to), 0u) << moved.to << " was taken already";
      EXPECT_TRUE(moved.to.string().starts_with(aside_name(p, now).string()) ||
                  moved.to.string().starts_with(aside_name(p, now + 1).string()))
          << moved.to;
      expected[moved.to] = bytes;
    }
    std::map<fs::path, std::string> found;
    for (const auto& e : fs::directory_iterator(s.dir)) found[e.path()] = slurp(e.path());
    EXPECT_EQ(found, expected);
  }
}

// The exclusive rename and its fallback on a file system without one: neither replaces
// what stands at the new name; both move the file when the name is free.
TEST(MoveAsideCorrupt, RenamesNeverReplace) {
  for (auto* rename : {&files::rename_no_replace, &files::link_then_unlink}) {
    Scratch s;
    const fs::path from = s.dir / "a", taken = s.dir / "b", free = s.dir / "c";
    std::ofstream(from) << "mine";
    std::ofstream(taken) << "theirs";
    EXPECT_EQ(rename(from, taken), EEXIST);
    EXPECT_EQ(slurp(from), "mine");
    EXPECT_EQ(slurp(taken), "theirs");
    EXPECT_EQ(rename(from, free), 0);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(slurp(free), "mine");
    EXPECT_EQ(rename(s.dir / "none", s.dir / "d"), ENOENT);
  }
}

}  // namespace
