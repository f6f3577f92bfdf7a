#include "marnox/app/env_compat.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_test_util.hpp"

using namespace marnox::app;
using test::ScopedEnv;

namespace {
std::optional<std::string> get(const char* n) {
  const char* v = std::getenv(n);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::vector<std::pair<std::string, std::string>> prefixed_env() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (entry.rfind("MARNOX_", 0) == 0 || entry.rfind("KOLM_", 0) == 0)
      out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return out;
}

// prepare_process_env copies every setting of the process to its other name, the test
// home's profiles path too: a later test that unsets the current name would still find the
// old one. Each case leaves both names of every setting as it found them.
class EnvCompat : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = prefixed_env(); }
  void TearDown() override {
    for (auto& [name, value] : prefixed_env()) ::unsetenv(name.c_str());
    for (auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};
}  // namespace

TEST_F(EnvCompat, PrepareBringsBothNamesToOneValue) {
  struct Case {
    const char* what;
    std::optional<std::string> current, legacy;
    std::optional<std::string> want;  // both names afterwards
  };
  const std::vector<Case> cases = {
      {"only the old name", std::nullopt, "/a/profiles.json", "/a/profiles.json"},
      {"current name wins", "/b/profiles.json", "/a/profiles.json", "/b/profiles.json"},
      {"empty current value still wins", "", "https://x", ""},
      {"neither set", std::nullopt, std::nullopt, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv a("MARNOX_TESTSETTING", c.current), b("KOLM_TESTSETTING", c.legacy);
    env_compat::prepare_process_env();
    EXPECT_EQ(get("MARNOX_TESTSETTING"), c.want);
    EXPECT_EQ(get("KOLM_TESTSETTING"), c.want);
    auto v = env_compat::var("TESTSETTING");
    if (c.want) {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(*v, *c.want);
    } else {
      ASSERT_FALSE(v.has_value());
      EXPECT_TRUE(std::holds_alternative<env_compat::NotPresent>(v.error()));
    }
  }
}

TEST_F(EnvCompat, InvalidUtf8CurrentValueIsNotReadButReported) {
  ScopedEnv a("MARNOX_BADSETTING", std::string("\xff\xfe"));
  {
    ScopedEnv b("KOLM_BADSETTING", std::nullopt);
    auto v = env_compat::var("BADSETTING");
    ASSERT_FALSE(v.has_value());
    auto* raw = std::get_if<env_compat::NotUnicode>(&v.error());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->raw, "\xff\xfe");
    env_compat::prepare_process_env();
    EXPECT_EQ(get("MARNOX_BADSETTING"), std::string("\xff\xfe"));
  }
  // With a valid old name, its value replaces the unreadable current one.
  ScopedEnv b("KOLM_BADSETTING", std::string("ok"));
  env_compat::prepare_process_env();
  EXPECT_EQ(get("MARNOX_BADSETTING"), std::string("ok"));
}

TEST_F(EnvCompat, NamesWithoutThePrefixUnderscoreAreIgnored) {
  ScopedEnv a("KOLMTESTX", std::string("v")), b("MARNOXTESTX", std::nullopt);
  env_compat::prepare_process_env();
  EXPECT_EQ(get("MARNOXTESTX"), std::nullopt);
}
