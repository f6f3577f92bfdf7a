// The per-project state store on its own: the sanitizers, saturation, reading rules and the
// file's location.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "marnox/app/project_data.hpp"
#include "marnox/protocol/codec.hpp"

namespace marnox::app::project_data {
namespace project_data_test {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

ProjectRunnerEntry runner(std::string id, std::string command, bool custom, bool pinned, std::string label = "l") {
  return {std::move(id), std::move(label), std::move(command), "", custom, pinned};
}

TEST(ProjectDataSanitize, RunnersAreTrimmedFilteredFoldedAndSorted) {
  struct Case {
    const char* name;
    std::vector<ProjectRunnerEntry> in;
    std::vector<ProjectRunnerEntry> out;
  };
  const Case cases[] = {
      {"later of one id wins whole",
       {runner(" x ", "a", true, false), runner("x", "b", false, true)},
       {runner("x", "b", false, true)}},
      {"neither custom nor pinned, or blank id or command",
       {runner("a", "c", false, false), runner(" ", "c", true, true), runner("b", "\t", true, true)},
       {}},
      {"blank label and cwd stay", {{"a", "  ", "c", " ", true, false}}, {{"a", "", "c", "", true, false}}},
      {"byte order", {runner("b", "c", true, false), runner("B", "c", true, false), runner("a", "c", true, false)},
       {runner("B", "c", true, false), runner("a", "c", true, false), runner("b", "c", true, false)}},
      {"unicode blanks are trimmed",
       {runner("\u00a0id\u3000", "\u2003cmd\u2028", true, false)},
       {runner("id", "cmd", true, false)}},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_runners(c.in), c.out) << c.name;
}

TEST(ProjectDataSanitize, CommandUsageMergesByTrimmedCommandAndSaturates) {
  struct Case {
    const char* name;
    std::vector<ProjectCommandUsageEntry> in;
    std::vector<ProjectCommandUsageEntry> out;
  };
  const Case cases[] = {
      {"merged, case kept apart",
       {{"ls", 2, false}, {" ls ", 3, true}, {"LS", 1, false}},
       {{"LS", 1, false}, {"ls", 5, true}}},
      {"saturating sum", {{"a", kMax - 1, false}, {"a", 5, false}}, {{"a", kMax, false}}},
      {"blank commands dropped", {{" ", 4, true}, {"", 1, false}}, {}},
      {"inner blanks keep entries apart", {{"git  log", 1, false}, {"git log", 1, false}},
       {{"git  log", 1, false}, {"git log", 1, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_entries(c.in), c.out) << c.name;
}

class ProjectDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/marnox-state-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    path_ = dir_ / "sub" / "state.json";
    ::setenv("MARNOX_PROJECT_UI_STATE_PATH", path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("MARNOX_PROJECT_UI_STATE_PATH");
    fs::remove_all(dir_);
  }
  void write(const std::string& text) {
    fs::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }
  fs::path dir_, path_;
};

TEST_F(ProjectDataFile, ReadingRulesMakeABadFileTheEmptyState) {
  struct Case {
    const char* name;
    std::string text;
    bool empty;
  };
  const Case cases[] = {
      {"empty object", "{}", true},
      {"extra top-level key", R"({"other":1,"project_usage":{"p":{"count":3}}})", false},
      {"runner without label", R"({"runners":{"p":[{"id":"a","command":"c","custom":true}]}})", true},
      {"count as text", R"({"project_usage":{"p":{"count":"1"}}})", true},
      {"trailing bytes", R"({"project_usage":{"p":{"count":3}}} x)", true},
      {"trailing blanks", "{\"project_usage\":{\"p\":{\"count\":3}}}\n\t ", false},
      {"null in place of a map", R"({"runners":null})", true},
      {"repeated record key", R"({"project_usage":{"p":{"count":1,"count":2}}})", true},
      {"array form of an entry", R"({"project_usage":{"p":[3,7]}})", false},
  };
  for (const auto& c : cases) {
    write(c.text);
    const auto usage = load_project_usage();
    EXPECT_EQ(usage.empty(), c.empty) << c.name;
  }
  // The file is never changed by a load.
  write("garbage");
  (void)load_project_runners("p");
  std::ifstream in(path_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "garbage");
}

TEST_F(ProjectDataFile, RecordingSaturatesAndStillSetsTheTime) {
  write(R"({"project_usage":{"p":{"count":18446744073709551615,"last_used_at_ms":1}}})");
  auto e = record_project_usage("p", 42);
  ASSERT_TRUE(e.has_value()) << e.error();
  EXPECT_EQ(e->count, kMax);
  EXPECT_EQ(e->last_used_at_ms, 42);
  // A fresh project, its folder created with the file.
  fs::remove_all(path_.parent_path());
  e = record_project_usage("q", 7);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->count, 1u);
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(ProjectDataFile, SavesThatCannotWriteNameTheirPlace) {
  // The parent is a file: the folder cannot be made.
  fs::create_directories(dir_);
  std::ofstream(dir_ / "sub") << "x";
  EXPECT_EQ(record_project_usage("p", 1).error(), "failed to create " + (dir_ / "sub").string());
  fs::remove(dir_ / "sub");
  // The path is a folder: the file cannot be replaced.
  fs::create_directories(path_);
  EXPECT_EQ(save_project_runners("p", {}).error(), "failed to write " + path_.string());
}

// A file that the next save would replace and that the store could not take in: the save
// keeps it as "<name>.corrupt-<UTC time>" and writes the new state in its place.
TEST_F(ProjectDataFile, ASaveKeepsAFileItCouldNotTakeIn) {
  struct Case {
    const char* what;
    std::string text;
    mode_t mode;
  };
  const Case cases[] = {
      {"does not decode", "garbage", 0600},
      {"cannot be read", R"({"project_usage":{"p":{"count":3,"last_used_at_ms":1}}})", 0200},
  };
  // Every file reads for root: the save runs in a child as a user of its own.
  const bool root = ::geteuid() == 0;
  constexpr uid_t kUser = 54323;  // no entry in the password database
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path_.parent_path());
    write(c.text);
    ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
    if (root) {
      for (const fs::path& p : {dir_, path_.parent_path(), path_}) {
        ASSERT_EQ(::chown(p.c_str(), kUser, kUser), 0);
      }
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (root && (::setgid(kUser) != 0 || ::setuid(kUser) != 0)) ::_exit(2);
      ::_exit(record_project_usage("q", 5) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the save failed, 2: no user to run it as";
    std::vector<fs::path> aside;
    for (auto& e : fs::directory_iterator(path_.parent_path()))
      if (e.path().filename().string().starts_with("state.json.corrupt-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << "the file was replaced, and what it held lost";
    struct stat st {};
    ASSERT_EQ(::stat(aside[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << "the copy keeps the file's own bits";
    ASSERT_EQ(::chmod(aside[0].c_str(), 0600), 0);
    std::ifstream in(aside[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    const auto usage = load_project_usage();
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage.at("q").count, 1u);
  }
}

TEST(ProjectDataPath, SettingsThenBesideTheProfiles) {
  ::unsetenv("MARNOX_PROJECT_UI_STATE_PATH");
  ::setenv("KOLM_PROJECT_UI_STATE_PATH", "/x/legacy.json", 1);
  EXPECT_EQ(state_path(), fs::path("/x/legacy.json"));
  ::setenv("MARNOX_PROJECT_UI_STATE_PATH", "", 1);
  EXPECT_EQ(state_path(), fs::path(""));
  ::unsetenv("MARNOX_PROJECT_UI_STATE_PATH");
  ::unsetenv("KOLM_PROJECT_UI_STATE_PATH");
  ::setenv("MARNOX_PROFILES_PATH", "/y/profiles.json", 1);
  EXPECT_EQ(state_path(), fs::path("/y/project-ui-state.json"));
  ::unsetenv("MARNOX_PROFILES_PATH");
}

}  // namespace
}  // namespace project_data_test
}  // namespace marnox::app::project_data
