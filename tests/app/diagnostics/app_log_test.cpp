#include "marnox/app/app_log.hpp"

#include <gtest/gtest.h>
#include "marnox/util/log.hpp"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <thread>
#include <variant>

#include "../app_test_util.hpp"
#include "../route_expectations.hpp"

using namespace marnox::app;
namespace fs = std::filesystem;

namespace {
std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

class AppLogFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  void SetUp() override { app_log::set_log_dir_for_tests(dir.path); }
  void TearDown() override { app_log::set_log_dir_for_tests(std::nullopt); }
  void put(const std::string& name, const std::string& text) { test::write_file(dir.path / name, text); }
};
// The writer started on `dir` with one line written and flushed: its one file, or none when
// it made another number of files.
std::optional<fs::path> started_with_one_line(const fs::path& dir) {
  app_log::set_log_dir_for_tests(std::nullopt);
  app_log::init(dir);
  app_log::warn("marnox_app_lib::test", "a line");
  app_log::flush();
  auto files = app_log::files(dir);
  if (!files || files->size() != 1) return std::nullopt;
  return files->front();
}

}  // namespace

TEST_F(AppLogFiles, ReadWalksFromNewestFileAndKeepsTheLastLines) {
  put("marnox-app.log.2026-12-13", numbered(1, 600));
  put("marnox-app.log.2026-12-14", numbered(601, 602));
  put("marnox-app.log", "not a day file\n");
  put("marnox-app.log.", "no day\n");
  struct Case {
    std::optional<std::uint32_t> limit;
    std::size_t count;
    std::string first, last;
  };
  for (const auto& c : {Case{3, 3, "line 600", "line 602"}, Case{std::nullopt, 500, "line 103", "line 602"},
                        Case{1, 1, "line 602", "line 602"}}) {
    auto lines = app_log::read_app_log(c.limit);
    ASSERT_TRUE(lines.has_value()) << lines.error();
    ASSERT_EQ(lines->size(), c.count);
    EXPECT_EQ(lines->front(), c.first);
    EXPECT_EQ(lines->back(), c.last);
  }
  EXPECT_TRUE(app_log::read_app_log(0)->empty());
}

// A count up to 2^32-1 may be asked for: the answer stops at the most lines a read gives,
// the newest ones, whatever the log holds.
TEST_F(AppLogFiles, AHugeCountGivesTheNewestLinesUpToTheMost) {
  const int most = static_cast<int>(app_log::kMostLogLines);
  put("marnox-app.log.2026-12-13", numbered(1, 20));
  put("marnox-app.log.2026-12-14", numbered(21, most + 30));
  auto lines = app_log::read_app_log(std::numeric_limits<std::uint32_t>::max());
  ASSERT_TRUE(lines.has_value()) << lines.error();
  ASSERT_EQ(lines->size(), app_log::kMostLogLines);
  EXPECT_EQ(lines->front(), "line 31");
  EXPECT_EQ(lines->back(), "line " + std::to_string(most + 30));
}

TEST_F(AppLogFiles, SpecialAnswers) {
  EXPECT_EQ(*app_log::read_app_log(std::nullopt), std::vector<std::string>{"(no app log files found)"});
  app_log::set_log_dir_for_tests(dir.path / "missing");
  EXPECT_EQ(*app_log::read_app_log(std::nullopt), std::vector<std::string>{"(no app log directory found)"});
  EXPECT_TRUE(app_log::clear_app_log().has_value());
  app_log::set_log_dir_for_tests(std::nullopt);
  EXPECT_EQ(app_log::read_app_log(std::nullopt).error(), "the app log is not initialized yet");
  EXPECT_EQ(app_log::clear_app_log().error(), "the app log is not initialized yet");
  EXPECT_EQ(app_log::open_log_folder().error(), "the app log is not initialized yet");
  app_log::set_log_dir_for_tests(std::string("could not open the app log in /x: denied"));
  EXPECT_EQ(app_log::read_app_log(std::nullopt).error(), "could not open the app log in /x: denied");
}

TEST_F(AppLogFiles, InvalidUtf8FailsTheWholeRead) {
  put("marnox-app.log.2026-12-14", "ok\n\xff\xfe\n");
  auto r = app_log::read_app_log(std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("failed to read " + (dir.path / "marnox-app.log.2026-12-14").string() + ": ", 0), 0u);
}

// A day file that is not a regular file fails the read with its path, at once.
TEST_F(AppLogFiles, DayFileThatIsNotAFileFailsTheRead) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    const char* error;
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "failed to read {}: Is a directory (os error 21)"},
      {"FIFO nobody writes to", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
       "failed to read {}: not a regular file"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); },
       "failed to open {}: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path day = dir.path / "marnox-app.log.2026-12-15";
    fs::remove_all(day);
    put("marnox-app.log.2026-12-14", "older\n");
    c.make(day);
    auto r = app_log::read_app_log(std::nullopt);
    ASSERT_FALSE(r.has_value());
    std::string want = c.error;
    want.replace(want.find("{}"), 2, day.string());
    EXPECT_EQ(r.error(), want);
  }
}

TEST_F(AppLogFiles, ClearDeletesDayFilesOnlyAndTwiceIsFine) {
  put("marnox-app.log.2026-12-13", "a\n");
  put("marnox-app.log.2026-12-14", "b\n");
  put("marnox-app.log", "kept\n");
  ASSERT_TRUE(app_log::clear_app_log().has_value());
  EXPECT_FALSE(fs::exists(dir.path / "marnox-app.log.2026-12-13"));
  EXPECT_FALSE(fs::exists(dir.path / "marnox-app.log.2026-12-14"));
  EXPECT_TRUE(fs::exists(dir.path / "marnox-app.log"));
  EXPECT_TRUE(app_log::clear_app_log().has_value());
  EXPECT_EQ(*app_log::read_app_log(std::nullopt), std::vector<std::string>{"(no app log files found)"});
}

TEST_F(AppLogFiles, ListingIsSortedOldestFirst) {
  put("marnox-app.log.2026-12-14", "");
  put("marnox-app.log.2025-01-01", "");
  put("other.log.2026-01-01", "");
  auto f = app_log::files(dir.path);
  ASSERT_TRUE(f.has_value());
  ASSERT_EQ(f->size(), 2u);
  EXPECT_EQ((*f)[0].filename(), "marnox-app.log.2025-01-01");
  auto missing = app_log::files(dir.path / "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().rfind("failed to read log dir " + (dir.path / "nope").string() + ": ", 0), 0u);
}

// The live writer: what is logged reaches today's file, and clearing empties that file
// in place so lines written afterwards are still read.
TEST(AppLogWriter, LinesAfterClearAreStillRead) {
  test::TempDir dir;
  app_log::set_log_dir_for_tests(std::nullopt);
  app_log::init(dir.path);
  ASSERT_TRUE(app_log::log_dir().has_value());
  app_log::warn("marnox_app_lib::test", "before clear", {{"k", "v"}});
  app_log::flush();
  auto before = app_log::read_app_log(std::nullopt);
  ASSERT_TRUE(before.has_value());
  bool seen = false;
  for (auto& l : *before) seen |= l.find("marnox_app_lib::test: before clear k=v") != std::string::npos;
  EXPECT_TRUE(seen) << (before->empty() ? std::string("(empty)") : before->front());
  ASSERT_FALSE(before->empty());
  EXPECT_NE(before->front().find("logging initialized - log dir: " + dir.path.string()), std::string::npos);
  ASSERT_TRUE(app_log::clear_app_log().has_value());
  app_log::warn("marnox_app_lib::test", "after clear");
  app_log::flush();
  auto after = app_log::read_app_log(std::nullopt);
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->size(), 1u);
  EXPECT_NE(after->front().find("after clear"), std::string::npos);
  EXPECT_EQ(after->front().find('\x1b'), std::string::npos) << "no colour codes in the file";
}

// Clearing empties the writer's file in place, but not through a link put in its place since
// it was opened: the link goes like any other entry, and its target keeps its lines.
TEST(AppLogWriter, ClearNeverEmptiesALinksTarget) {
  test::TempDir dir, other;
  const auto file = started_with_one_line(dir.path);
  ASSERT_TRUE(file.has_value());
  const fs::path victim = other.path / "victim";
  test::write_file(victim, "theirs\n");
  fs::remove(*file);
  fs::create_symlink(victim, *file);
  EXPECT_TRUE(app_log::clear_app_log().has_value());
  EXPECT_EQ(test::read_file(victim), "theirs\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(*file)));
  app_log::set_log_dir_for_tests(std::nullopt);
}

// flush() returns only once the lines queued before it are in the file, even when another
// flush (the writer's periodic one) was queued ahead of the last line while the writer was
// still busy with thousands of earlier lines. The headless host exits right after it.
TEST(AppLogWriter, FlushWaitsForTheLastLineBehindAnEarlierFlush) {
  test::TempDir dir;
  app_log::set_log_dir_for_tests(std::nullopt);
  app_log::init(dir.path);
  for (int i = 0; i < 20000; ++i) app_log::warn("marnox_app_lib::test", "filler " + std::to_string(i));
  spdlog::default_logger()->flush();  // queued behind the filler, as the periodic flush is
  app_log::warn("marnox_app_lib::test", "the last line");
  app_log::flush();
  auto files = app_log::files(dir.path);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 1u);
  std::ifstream in(files->front());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("marnox_app_lib::test: filler 19999\n"), std::string::npos);
  EXPECT_NE(text.find("marnox_app_lib::test: the last line\n"), std::string::npos);
}

// The log tells of the user's nodes: its file is the user's only, and a link put in its
// place is not written through.
TEST(AppLogWriter, TheFileIsTheUsersOnlyAndNeverWrittenThroughALink) {
  test::TempDir dir;
  const auto file = started_with_one_line(dir.path);
  ASSERT_TRUE(file.has_value());
  struct stat st {};
  ASSERT_EQ(::stat(file->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the log file is open to others";

  test::TempDir other;
  const fs::path victim = other.path / "victim";
  test::write_file(victim, "theirs\n");
  const fs::path& today = *file;
  fs::remove(today);
  fs::create_symlink(victim, today);
  app_log::set_log_dir_for_tests(std::nullopt);
  app_log::init(dir.path);
  app_log::warn("marnox_app_lib::test", "through the link");
  app_log::flush();
  EXPECT_EQ(test::read_file(victim), "theirs\n");
  auto rec = app_log::log_dir();
  ASSERT_TRUE(rec.has_value());
  ASSERT_TRUE(std::holds_alternative<std::string>(*rec)) << "the log was opened through the link";
  EXPECT_EQ(std::get<std::string>(*rec).rfind("could not open the app log in " + dir.path.string() + ": ", 0), 0u)
      << std::get<std::string>(*rec);
  app_log::set_log_dir_for_tests(std::nullopt);
}

namespace {
// A folder at `at` of `owner`'s with `mode`.
void make_dir(const fs::path& at, uid_t owner, mode_t mode) {
  fs::create_directory(at);
  ASSERT_EQ(::chown(at.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(at.c_str(), mode), 0);
}
}  // namespace

// Without a per-user data folder the log goes to the shared temporary folder, where any user
// may have made "marnox-logs" first: the log is kept there only in a folder of our own that
// others cannot enter. Run as a user without a home (a child process, as root).
TEST(AppLogDir, TheTemporaryFolderIsUsedOnlyWhenOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user without a home";
  constexpr uid_t kUs = 54321, kThem = 54322;  // no entries in the password database
  enum Outcome { kUsed = 10,
                 kRefused = 20,
                 kWrong = 30 };
  struct Case {
    const char* what;
    void (*make)(const fs::path& logs);
    int want;
  };
  const Case cases[] = {
      {"absent: made for us", [](const fs::path&) {}, kUsed},
      {"made by another user, open to all", [](const fs::path& l) { make_dir(l, kThem, 0777); }, kRefused},
      {"a link to another user's folder",
       [](const fs::path& l) {
         fs::path theirs = l.parent_path() / "theirs";
         make_dir(theirs, kThem, 0777);
         if (!::testing::Test::HasFatalFailure()) fs::create_directory_symlink(theirs, l);
       },
       kRefused},
      {"ours, but open to others", [](const fs::path& l) { make_dir(l, kUs, 0755); }, kRefused},
      {"ours and closed", [](const fs::path& l) { make_dir(l, kUs, 0700); }, kUsed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;  // stands for /tmp: every user may write there
    ASSERT_EQ(::chmod(tmp.path.c_str(), 01777), 0);
    const fs::path logs = tmp.path / "marnox-logs";
    c.make(logs);
    if (HasFatalFailure()) return;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::unsetenv("HOME");
      ::unsetenv("XDG_DATA_HOME");
      ::setenv("TMPDIR", tmp.path.c_str(), 1);
      if (::setgid(kUs) != 0 || ::setuid(kUs) != 0) ::_exit(kWrong + 1);
      auto got = app_log::desktop_dir();
      if (!got) ::_exit(kRefused);
      struct stat st {};
      const bool private_dir = *got == logs && ::lstat(logs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                               st.st_uid == kUs && (st.st_mode & 0077) == 0;
      ::_exit(private_dir ? kUsed : kWrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.want) << "10: used, 20: refused, 30: a folder not ours used";
  }
}

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kDiagnosticsSpecialRoutes{
    // State, reply slots, log records.
    {marnox::tables::Kind::Custom, {"client_notice", "app_log_request", "frontend_diagnostics_request"}},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"client_list", "app_log", "frontend_diagnostics"}},
};
}  // namespace
