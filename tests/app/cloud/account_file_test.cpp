// The cloud account file: its exact bytes, every malformed form (read as an empty account,
// moved aside before the next write), the folder it lives in, the one lock around every
// load-change-save, and the base address with its https rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../app_test_util.hpp"
#include "marnox/app/cloud.hpp"

using namespace marnox;
using namespace marnox::app;
namespace fs = std::filesystem;

namespace {

struct AccountDir {
  test::TempDir dir;
  test::ScopedEnv profiles{"MARNOX_PROFILES_PATH", (dir.path / "cfg" / "profiles.json").string()};
  test::ScopedEnv legacy{"KOLM_PROFILES_PATH", std::nullopt};
  fs::path file() const { return dir.path / "cfg" / "cloud-account.json"; }
  void write(const std::string& bytes) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<fs::path> aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path().filename().string().starts_with("cloud-account.json.corrupt-")) out.push_back(e.path());
    return out;
  }
};

const std::string kEmpty = "{\n  \"token\": null,\n  \"install_id\": null,\n  \"pending_oauth\": null\n}";

TEST(CloudAccountFile, ExactBytes) {
  AccountDir d;
  ASSERT_TRUE(cloud::save_account({}).has_value());
  EXPECT_EQ(d.read(), kEmpty);
  cloud::AccountFile full{"tok", "3b0c8a52-6a5e-4f0e-9d1c-2a7e5b8c9d01", cloud::PendingOAuth{"kolm", "v", "s", -3}};
  ASSERT_TRUE(cloud::save_account(full).has_value());
  EXPECT_EQ(d.read(),
            "{\n  \"token\": \"tok\",\n  \"install_id\": \"3b0c8a52-6a5e-4f0e-9d1c-2a7e5b8c9d01\",\n"
            "  \"pending_oauth\": {\n    \"client\": \"kolm\",\n    \"code_verifier\": \"v\",\n    \"state\": \"s\",\n"
            "    \"created_at\": -3\n  }\n}");
  EXPECT_EQ(cloud::load_account(), full);
  struct stat st {};
  ASSERT_EQ(::stat(d.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(CloudAccountFile, ReadForms) {
  struct Case {
    const char* name;
    std::string text;
    cloud::AccountFile want;
  };
  const cloud::PendingOAuth p{"marnox", "v", "s", 5};
  const std::vector<Case> cases = {
      {"token only", R"({"token":"t"})", {"t", std::nullopt, std::nullopt}},
      {"any order, unknown members, trailing blanks",
       "{\"pending_oauth\":{\"created_at\":5,\"state\":\"s\",\"code_verifier\":\"v\",\"client\":\"marnox\"},"
       "\"future\":[1,{}],\"install_id\":\"i\"}  \n\n",
       {std::nullopt, "i", p}},
      {"nulls", R"({"token":null,"install_id":null,"pending_oauth":null})", {}},
      {"array form", R"(["t","i",["marnox","v","s",5]])", {"t", "i", p}},
      {"empty token counts", R"({"token":""})", {"", std::nullopt, std::nullopt}},
      // every malformed form reads as an empty account
      {"pending without created_at", R"({"token":"t","pending_oauth":{"client":"c","code_verifier":"v","state":"s"}})", {}},
      {"text after the object", R"({"token":"t"} x)", {}},
      {"repeated member", R"({"token":"t","token":"u"})", {}},
      {"wrong type", R"({"token":5})", {}},
      {"fractional created_at",
       R"({"pending_oauth":{"client":"c","code_verifier":"v","state":"s","created_at":1.5}})", {}},
      {"not an object", "[]", {}},
      {"not JSON", "token=t", {}},
      {"not UTF-8", "{\"token\":\"\xff\"}", {}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    AccountDir d;
    d.write(c.text);
    EXPECT_EQ(cloud::load_account(), c.want) << c.name;
    EXPECT_EQ(d.read(), c.text) << c.name << ": reading changed the file";
    EXPECT_TRUE(d.aside().empty()) << c.name;
  }
}

TEST(CloudAccountFile, MalformedFileIsMovedAsideBeforeTheNextWrite) {
  AccountDir d;
  const std::string old = R"({"token":"precious","install_id":"id-1","extra":1,"token":"again"})";
  d.write(old);
  ASSERT_EQ(::chmod(d.file().c_str(), 0640), 0);
  EXPECT_EQ(cloud::load_account(), cloud::AccountFile{});
  ASSERT_TRUE(cloud::update_account([](cloud::AccountFile& a) {
                a.token = "new";
                return true;
              }).has_value());
  const auto aside = d.aside();
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  struct stat st {};
  ASSERT_EQ(::stat(aside[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640);
  EXPECT_EQ(cloud::load_account().token, "new");
  // A sound file is replaced in place, nothing more moved aside.
  ASSERT_TRUE(cloud::save_account({}).has_value());
  EXPECT_EQ(d.aside().size(), 1u);
}

TEST(CloudAccountFile, UnchangedUpdateWritesNothing) {
  AccountDir d;
  ASSERT_TRUE(cloud::update_account([](cloud::AccountFile&) { return false; }).has_value());
  EXPECT_FALSE(fs::exists(d.file()));
}

// Without the lock two writers read the same record and the later write loses the
// earlier one's change.
TEST(CloudAccountFile, ConcurrentChangesAreNotLost) {
  AccountDir d;
  ASSERT_TRUE(cloud::save_account({"0", std::nullopt, std::nullopt}).has_value());
  constexpr int kThreads = 6, kEach = 40;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto s = cloud::update_account([](cloud::AccountFile& a) {
          a.token = std::to_string(std::stoi(a.token.value_or("0")) + 1);
          return true;
        });
        if (!s) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(cloud::load_account().token, std::to_string(kThreads * kEach));
}

TEST(CloudAccountFile, Location) {
  {
    AccountDir d;
    test::ScopedEnv deep{"MARNOX_PROFILES_PATH", (d.dir.path / "a" / "b" / "profiles.json").string()};
    EXPECT_EQ(cloud::account_path(), d.dir.path / "a" / "b" / "cloud-account.json");
    ASSERT_TRUE(cloud::save_account({}).has_value());  // missing parents are created
    EXPECT_TRUE(fs::exists(d.dir.path / "a" / "b" / "cloud-account.json"));
  }
  {
    test::ScopedEnv bare{"MARNOX_PROFILES_PATH", std::string("profiles.json")};
    EXPECT_EQ(cloud::config_dir(), fs::path("."));
  }
  {
    AccountDir d;
    std::ofstream(d.dir.path / "plain") << "x";
    test::ScopedEnv blocked{"MARNOX_PROFILES_PATH", (d.dir.path / "plain" / "sub" / "profiles.json").string()};
    auto s = cloud::save_account({});
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), "Not a directory (os error 20)");
  }
}

TEST(CloudAccountFile, SignInAge) {
  struct Case {
    std::int64_t created_at, now;
    bool expired;
  };
  for (const Case& c : std::vector<Case>{{1000, 1600, false},
                                         {1000, 1601, true},
                                         {1000, 900, false},
                                         {INT64_MIN, 1700000000, true},
                                         {INT64_MAX, 1700000000, false}})
    EXPECT_EQ(cloud::oauth_expired(c.created_at, c.now), c.expired) << c.created_at << " at " << c.now;
}

TEST(CloudBaseUrl, Settings) {
  {
    test::ScopedEnv cur{"MARNOX_CLOUD_URL", std::nullopt};
    test::ScopedEnv old{"KOLM_CLOUD_URL", std::nullopt};
    EXPECT_EQ(cloud::cloud_base_url(), cloud::kDefaultCloudUrl);
    // The built-in address is an https origin: scheme and host, no path, no trailing "/".
    const std::string builtin = cloud::kDefaultCloudUrl;
    EXPECT_TRUE(builtin.starts_with("https://")) << builtin;
    EXPECT_EQ(builtin.find('/', 8), std::string::npos) << builtin;
    EXPECT_TRUE(cloud::check_cloud_url(builtin)) << builtin;
  }
  {
    test::ScopedEnv cur{"MARNOX_CLOUD_URL", std::string("")};
    test::ScopedEnv old{"KOLM_CLOUD_URL", std::string("https://old.example")};
    EXPECT_EQ(cloud::cloud_base_url(), "");
  }
  {
    test::ScopedEnv cur{"MARNOX_CLOUD_URL", std::nullopt};
    test::ScopedEnv old{"KOLM_CLOUD_URL", std::string("https://old.example/ ")};
    EXPECT_EQ(cloud::cloud_base_url(), "https://old.example/ ");
  }
}

TEST(CloudBaseUrl, OnlyHttpsOrLoopbackHttp) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {"https://cloud.example", true},
           {"HTTPS://cloud.example/", true},
           {"https://10.0.0.1:8443", true},
           {"http://127.0.0.1:8080", true},
           {"http://127.200.0.1", true},
           {"http://LocalHost:1/", true},
           {"http://[::1]:9/", true},
           {"http://user@127.0.0.1/", true},
           {"", false},
           {"cloud.example", false},
           {"http://cloud.example", false},
           {"http://10.0.0.1", false},
           {"http://127.0.0.1.example.com", false},
           {"http://[::ffff:127.0.0.1]/", false},
           {"http://127.0.0.1@evil.example/", false},
           {"ftp://127.0.0.1/", false},
           {"https://", false},
       }) {
    auto r = cloud::check_cloud_url(c.url);
    EXPECT_EQ(r.has_value(), c.allowed) << c.url;
    if (!c.allowed && !r) {
      EXPECT_EQ(r.error(), std::string("refusing cloud URL ") + c.url +
                               ": use https (plain http is allowed only for a loopback host)");
    }
  }
}

}  // namespace
