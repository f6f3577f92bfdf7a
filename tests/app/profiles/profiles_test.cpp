#include "marnox/app/profiles.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <boost/json/parse.hpp>

#include "../app_test_util.hpp"

using namespace marnox::app;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {
const std::string kHexA = std::string(64, 'a');
std::vector<std::string> addresses_of(const ConnectionProfile& p) {
  std::vector<std::string> out;
  for (auto& n : p.nodes) out.push_back(n.address);
  return out;
}
}  // namespace

TEST(ProfilesMigration, NodesComeFromTheNewestLayoutPresent) {
  struct Case {
    const char* what;
    const char* json;
    std::vector<std::string> nodes;
  };
  const std::vector<Case> cases = {
      {"host without port", R"({"name":"a","token":"t","host":"10.0.0.5"})", {"10.0.0.5:9178"}},
      {"nothing at all", R"({"name":"a","token":"t"})", {"127.0.0.1:9178"}},
      {"legacy node strings skip the primary", R"({"name":"a","token":"t","nodes":["a:1","127.0.0.1:9178"]})",
       {"127.0.0.1:9178", "a:1"}},
      {"string nodes lose to addresses", R"({"name":"a","token":"t","nodes":["x:1"],"addresses":["b:2","c:3"]})",
       {"b:2", "c:3"}},
      {"object nodes win", R"({"name":"a","token":"t","nodes":[{"address":"n:1"},"s:1",{"node_id":"x"}],"addresses":["b:2"]})",
       {"n:1"}},
      {"empty addresses fall back to host", R"({"name":"a","token":"t","addresses":[],"host":"h","port":1})", {"h:1"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = profiles::migrate_profile(json::parse(c.json));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(addresses_of(*p), c.nodes);
  }
}

TEST(ProfilesMigration, ProfilesWithoutNameOrTokenAreRejected) {
  for (auto* s : {R"({"token":"t"})", R"({"name":"a"})", R"({"name":1,"token":"t"})", R"([1])", R"("x")"})
    EXPECT_FALSE(profiles::migrate_profile(json::parse(s)).has_value()) << s;
}

TEST(ProfilesMigration, WrongTypesCountAsAbsent) {
  auto p = profiles::migrate_profile(json::parse(
      R"({"name":"a","token":"t","is_default":"yes","use_tls":true,"updated_at":-5,"cluster_token":7,
          "plaintext_poll_hosts":["h1",2,"h2"]})"));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->is_default);
  EXPECT_TRUE(p->use_tls);
  EXPECT_EQ(p->updated_at, 0u);
  EXPECT_FALSE(p->cluster_token);
  EXPECT_EQ(p->plaintext_poll_hosts, (std::vector<std::string>{"h1", "h2"}));
}

TEST(ProfilesMigration, IdentityPins) {
  struct Case {
    const char* what;
    std::string node;
    std::optional<std::string> identity;
  };
  const std::vector<Case> cases = {
      {"valid pin", R"({"address":"a","identity":")" + kHexA + R"("})", kHexA},
      {"upper-case pin dropped, endpoint id used",
       R"({"address":"a","identity":")" + std::string(64, 'A') + R"(","pilk_endpoint_id":")" + kHexA + R"("})", kHexA},
      {"upper-case pin dropped, no fallback", R"({"address":"a","identity":")" + std::string(64, 'A') + R"("})",
       std::nullopt},
      {"short pin", R"({"address":"a","identity":")" + std::string(63, 'a') + R"("})", std::nullopt},
      {"empty pin", R"({"address":"a","identity":""})", std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto n = profiles::migrate_node(json::parse(c.node));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->identity, c.identity);
  }
}

TEST(ProfilesMigration, NodeFields) {
  EXPECT_FALSE(profiles::migrate_node(json::parse(R"({"node_id":"x"})")));
  EXPECT_FALSE(profiles::migrate_node(json::parse(R"("a:1")")));
  auto n = profiles::migrate_node(json::parse(R"({"address":"","display_name":"","pilk_endpoint_id":"","pilk_relay_url":"r"})"));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->display_name, std::optional<std::string>(""));
  EXPECT_FALSE(n->pilk_endpoint_id);
  EXPECT_EQ(n->pilk_relay_url, std::optional<std::string>("r"));
}

class ProfilesFile : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path path() const { return dir.path / "cfg" / "profiles.json"; }
  test::ScopedEnv env{"MARNOX_PROFILES_PATH", (dir.path / "cfg" / "profiles.json").string()};
  test::ScopedEnv legacy{"KOLM_PROFILES_PATH", std::nullopt};
};

TEST_F(ProfilesFile, SaveWritesExactBytesPrivatelyAndLoadsBack) {
  ConnectionProfile p;
  p.name = "home";
  p.token = "secret";
  p.is_default = true;
  p.updated_at = 42;
  NodeEntry n;
  n.node_id = "";
  n.display_name = "";
  n.address = "10.0.0.5:9178";
  n.addresses = {"10.0.0.6:9178"};
  n.identity = kHexA;
  p.nodes = {n};
  p.addresses = {"never-written:1"};
  ASSERT_TRUE(profiles::save_profiles({p}).has_value());
  const std::string want = "[\n"
                           "  {\n"
                           "    \"name\": \"home\",\n"
                           "    \"nodes\": [\n"
                           "      {\n"
                           "        \"node_id\": \"\",\n"
                           "        \"display_name\": \"\",\n"
                           "        \"address\": \"10.0.0.5:9178\",\n"
                           "        \"addresses\": [\n"
                           "          \"10.0.0.6:9178\"\n"
                           "        ],\n"
                           "        \"identity\": \"" + kHexA + "\"\n"
                           "      }\n"
                           "    ],\n"
                           "    \"token\": \"secret\",\n"
                           "    \"is_default\": true,\n"
                           "    \"use_tls\": false,\n"
                           "    \"updated_at\": 42\n"
                           "  }\n"
                           "]";
  EXPECT_EQ(test::read_file(path()), want);
  struct stat st{};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder we create for credentials is private";
  auto loaded = profiles::load_profiles();
  ASSERT_EQ(loaded.size(), 1u);
  p.addresses.clear();
  EXPECT_EQ(loaded[0], p);
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(path().parent_path())) entries += (void(e), 1);
  EXPECT_EQ(entries, 1);
}

TEST_F(ProfilesFile, OptionalKeysWrittenOnlyWhenPresent) {
  ConnectionProfile p;
  p.name = "x";
  p.token = "t";
  p.cluster_token = "ct";
  p.plaintext_poll_hosts = {"h"};
  ASSERT_TRUE(profiles::save_profiles({p}).has_value());
  auto text = test::read_file(path());
  EXPECT_NE(text.find("\"cluster_token\": \"ct\""), std::string::npos);
  EXPECT_NE(text.find("\"plaintext_poll_hosts\""), std::string::npos);
  EXPECT_EQ(profiles::render_profiles({}), "[]");
}

TEST_F(ProfilesFile, MissingOrCorruptFileGivesEmptyListAndCorruptOneIsKept) {
  EXPECT_TRUE(profiles::load_profiles().empty());
  test::write_file(path(), "[{\"name\":\"a\",\"token\":\"t\"");  // cut off
  EXPECT_TRUE(profiles::load_profiles().empty());
  std::vector<fs::path> aside;
  for (auto& e : fs::directory_iterator(path().parent_path()))
    if (e.path().filename().string().rfind("profiles.json.corrupt-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u) << "the unreadable file is moved aside, not overwritten later";
  EXPECT_EQ(test::read_file(aside[0]), "[{\"name\":\"a\",\"token\":\"t\"");
  EXPECT_FALSE(fs::exists(path()));
  ConnectionProfile p;
  p.name = "n";
  p.token = "t";
  ASSERT_TRUE(profiles::save_profiles({p}).has_value());
  EXPECT_EQ(test::read_file(aside[0]), "[{\"name\":\"a\",\"token\":\"t\"");
}

TEST_F(ProfilesFile, SaveRefusesToClobberAFileItCannotRead) {
  fs::create_directories(path().parent_path());
  test::write_file(path(), "{not json");
  ConnectionProfile p;
  p.name = "n";
  p.token = "t";
  ASSERT_TRUE(profiles::save_profiles({p}).has_value());
  int corrupt = 0;
  for (auto& e : fs::directory_iterator(path().parent_path()))
    corrupt += e.path().filename().string().rfind("profiles.json.corrupt-", 0) == 0;
  EXPECT_EQ(corrupt, 1);
}

// A file that reads, but with logins that reading had to leave out: the next save keeps a
// copy of it as it was (once), and the file itself stays in place until the save lands.
TEST_F(ProfilesFile, SaveKeepsACopyOfAFileWithEntriesItLeftOut) {
  const std::string good = R"({"name":"ok","token":"t","nodes":[{"address":"a:1"}]})";
  struct Case {
    const char* what;
    std::string file;
    bool kept;
  };
  const Case cases[] = {
      {"a token of the wrong type", "[" + good + R"(,{"name":"lost","token":5}])", true},
      {"a profile without a name", "[" + good + R"(,{"token":"t"}])", true},
      {"an element that is no object", "[" + good + ",7]", true},
      {"a node without an address", R"([{"name":"n","token":"t","nodes":[{"address":"a:1"},{"node_id":"x"}]}])", true},
      {"a string among node objects", R"([{"name":"n","token":"t","nodes":[{"address":"a:1"},"b:2"]}])", true},
      {"every entry read", "[" + good + "]", false},
      {"an older layout, migrated whole", R"([{"name":"n","token":"t","host":"h","nodes":["x:1"]}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path().parent_path());
    fs::create_directories(path().parent_path());
    test::write_file(path(), c.file);
    auto loaded = profiles::load_profiles();
    ASSERT_TRUE(fs::exists(path())) << "a file that reads stays where it is";
    ASSERT_TRUE(profiles::save_profiles(loaded).has_value());
    ASSERT_TRUE(profiles::save_profiles(loaded).has_value());
    std::vector<fs::path> copies;
    for (auto& e : fs::directory_iterator(path().parent_path()))
      if (e.path().filename().string().starts_with("profiles.json.corrupt-")) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(test::read_file(copies[0]), c.file);
      struct stat st{};
      ASSERT_EQ(::stat(copies[0].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0077, 0u) << "the copy holds tokens";
    }
    EXPECT_EQ(profiles::load_profiles(), loaded);
  }
}

// Every name an aside copy of `file` could take from now until a few seconds after this
// returns, taken (a busy machine may take seconds to make them).
void take_aside_names(const fs::path& file) {
  for (std::time_t t = std::time(nullptr); t < std::time(nullptr) + 3; ++t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    const std::string first = file.string() + ".corrupt-" + stamp;
    for (int n = 1; n <= 1000; ++n) {
      const std::string name = n == 1 ? first : first + "-" + std::to_string(n);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << name;
      ::close(fd);
    }
  }
}

// A save that cannot keep the old file aside leaves it in place and fails: replacing it
// would lose the logins the copy was to keep.
TEST_F(ProfilesFile, ASaveThatCannotKeepTheOldFileLeavesIt) {
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"unreadable", "{not json"},
      {"a login left out", R"([{"name":"ok","token":"t"},{"name":"lost","token":5}])"},
  };
  ConnectionProfile p;
  p.name = "n";
  p.token = "t";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path().parent_path());
    fs::create_directories(path().parent_path());
    test::write_file(path(), c.file);
    take_aside_names(path());
    auto saved = profiles::save_profiles({p});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "failed to save profiles to " + path().string() +
                                 ": the file there could not be kept aside: File exists (os error 17)");
    EXPECT_EQ(test::read_file(path()), c.file);
  }
}

TEST_F(ProfilesFile, LegacyVariableNameIsHonouredAndCurrentWins) {
  test::ScopedEnv cur("MARNOX_PROFILES_PATH", std::nullopt);
  test::ScopedEnv old("KOLM_PROFILES_PATH", (dir.path / "old.json").string());
  EXPECT_EQ(profiles::profiles_path(), dir.path / "old.json");
  test::ScopedEnv cur2("MARNOX_PROFILES_PATH", (dir.path / "new.json").string());
  EXPECT_EQ(profiles::profiles_path(), dir.path / "new.json");
}

TEST_F(ProfilesFile, SaveFailureNamesThePathAndKeepsThePreviousFile) {
  ConnectionProfile p;
  p.name = "n";
  p.token = "t";
  ASSERT_TRUE(profiles::save_profiles({p}).has_value());
  auto before = test::read_file(path());
  ::chmod(path().parent_path().c_str(), 0500);
  p.name = "changed";
  auto r = profiles::save_profiles({p});
  ::chmod(path().parent_path().c_str(), 0700);
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("failed to save profiles to " + path().string() + ": ", 0), 0u) << r.error();
  EXPECT_EQ(test::read_file(path()), before);
}

// A profiles path naming something other than a file gives the empty list, leaves that
// thing where it is, and saving over a directory fails with the path and the cause.
TEST_F(ProfilesFile, PathThatIsNotAFileLoadsEmptyAndIsLeftAlone) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    const char* save_error;  // nullptr: the save succeeds and loads back
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "Is a directory (os error 21)"},
      {"FIFO nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, nullptr},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone.json", p); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir d;
    const fs::path p = d.path / "profiles.json";
    test::ScopedEnv at("MARNOX_PROFILES_PATH", p.string());
    c.make(p);
    const auto kind = fs::symlink_status(p).type();
    EXPECT_TRUE(profiles::load_profiles().empty());
    EXPECT_EQ(fs::symlink_status(p).type(), kind);
    for (auto& e : fs::directory_iterator(d.path))
      EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
    ConnectionProfile prof;
    prof.name = "n";
    prof.token = "t";
    auto saved = profiles::save_profiles({prof});
    if (c.save_error) {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error(), "failed to save profiles to " + p.string() + ": " + c.save_error);
      EXPECT_TRUE(fs::is_directory(p / "inside"));
      int left = 0;
      for (auto& e : fs::directory_iterator(d.path)) left += (void(e), 1);
      EXPECT_EQ(left, 1) << "no temporary file is left beside it";
    } else {
      ASSERT_TRUE(saved.has_value()) << saved.error();
      auto back = profiles::load_profiles();
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0].name, "n");
    }
  }
}

TEST(PrivateFile, TargetWithoutFileNameFails) {
  auto r = profiles::write_private_file_text("/tmp/", "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "/tmp/ has no file name");
}

TEST(ProfileArgument, EveryKeyMayBeMissingAndAddressesAreRead) {
  auto p = profiles::read_profile_arg(json::parse(R"({"name":"a","addresses":["x:1"],"cluster_token":null})"));
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->addresses, (std::vector<std::string>{"x:1"}));
  EXPECT_FALSE(p->cluster_token);
  EXPECT_TRUE(p->token.empty());
  auto bad = profiles::read_profile_arg(json::parse(R"({"name":5})"));
  EXPECT_FALSE(bad.has_value());
}
