#include "marnox/app/env_compat.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_test_util.hpp"

using namespace marnox::app;
using test::ScopedEnv;

namespace {
std::optional<std::string> get(const char* n) {
  const char* v = std::getenv(n);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
}  // namespace

TEST(EnvCompat, PrepareBringsBothNamesToOneValue) {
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

TEST(EnvCompat, InvalidUtf8CurrentValueIsNotReadButReported) {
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

TEST(EnvCompat, NamesWithoutThePrefixUnderscoreAreIgnored) {
  ScopedEnv a("KOLMTESTX", std::string("v")), b("MARNOXTESTX", std::nullopt);
  env_compat::prepare_process_env();
  EXPECT_EQ(get("MARNOXTESTX"), std::nullopt);
}
