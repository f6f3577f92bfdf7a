// Every test of this executable runs with private HOME, XDG folders and profiles path,
// so nothing reads or writes the developer's own files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {
class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/marnox-app-tests-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    ::setenv("MARNOX_PROFILES_PATH", (dir_ / "profiles.json").c_str(), 1);
    ::unsetenv("KOLM_PROFILES_PATH");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new IsolatedHome);
}  // namespace
