// The saved-profile commands: every change reaches the file and the live list together or
// not at all.
#include <gtest/gtest.h>

#include "../app_test_util.hpp"
#include "marnox/app/connection_commands.hpp"

using namespace marnox;
using namespace marnox::app;

namespace connect_profiles_test {
namespace {

ConnectionProfile named(std::string name, bool is_default = false) {
  ConnectionProfile p;
  p.name = std::move(name);
  p.is_default = is_default;
  p.token = "t-" + p.name;
  return p;
}

std::vector<std::string> names(const std::vector<ConnectionProfile>& l) {
  std::vector<std::string> out;
  for (auto& p : l) out.push_back(p.name);
  return out;
}

struct Fixture {
  std::shared_ptr<AppState> state = AppState::create();
  std::vector<std::vector<ConnectionProfile>> written;
  bool fail = false;
  ProfileWriter writer = [this](const std::vector<ConnectionProfile>& l) -> Status<> {
    if (fail) return unexpected(std::string("failed to save profiles to /x/profiles.json: Permission denied"));
    written.push_back(l);
    return Unit{};
  };
  explicit Fixture(std::vector<ConnectionProfile> initial = {}) {
    *state->profile_list.write_blocking() = std::move(initial);
  }
  std::vector<ConnectionProfile> live() { return *state->profile_list.read_blocking(); }
};

}  // namespace

TEST(ConnectProfiles, SaveReplacesAppendsAndMovesTheDefault) {
  Fixture f({named("a", true), named("b")});
  auto b2 = named("b", true);
  b2.token = "new";
  ASSERT_TRUE(test::run(save_profile(*f.state, b2, f.writer)));
  auto l = f.live();
  EXPECT_EQ(names(l), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(l[0].is_default);
  EXPECT_TRUE(l[1].is_default);
  EXPECT_EQ(l[1].token, "new");
  // Not default: the others keep their flags; names differ by case and spaces.
  ASSERT_TRUE(test::run(save_profile(*f.state, named("B"), f.writer)));
  ASSERT_TRUE(test::run(save_profile(*f.state, named(" b"), f.writer)));
  ASSERT_TRUE(test::run(save_profile(*f.state, named(""), f.writer)));
  l = f.live();
  EXPECT_EQ(names(l), (std::vector<std::string>{"a", "b", "B", " b", ""}));
  EXPECT_TRUE(l[1].is_default);
  EXPECT_EQ(f.written.size(), 4u);
  EXPECT_EQ(f.written.back(), l);
}

TEST(ConnectProfiles, LegacyAddressesBecomeNodes) {
  Fixture f;
  auto p = named("legacy");
  p.addresses = {"10.0.0.1:9178", " node-b "};
  ASSERT_TRUE(test::run(save_profile(*f.state, p, f.writer)));
  auto stored = f.live().at(0);
  ASSERT_EQ(stored.nodes.size(), 2u);
  EXPECT_EQ(stored.nodes[0].address, "10.0.0.1:9178");
  EXPECT_EQ(stored.nodes[1].address, " node-b ");  // kept as given
  EXPECT_EQ(stored.nodes[0], (NodeEntry{"", std::nullopt, "10.0.0.1:9178", {}, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(stored.addresses.empty());

  auto both = named("both");
  NodeEntry n;
  n.address = "kept:1";
  both.nodes = {n};
  both.addresses = {"dropped:2"};
  ASSERT_TRUE(test::run(save_profile(*f.state, both, f.writer)));
  auto s2 = f.live().at(1);
  ASSERT_EQ(s2.nodes.size(), 1u);
  EXPECT_EQ(s2.nodes[0].address, "kept:1");
  EXPECT_TRUE(s2.addresses.empty());
}

TEST(ConnectProfiles, Rename) {
  struct Case {
    const char* name;
    std::string old_name, new_name;
    std::optional<std::string> error;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"renames, trimmed", "a", "  c  ", {}, {"c", "b", "a"}},
      {"blank", "a", "   ", "Name cannot be empty", {"a", "b", "a"}},
      {"taken", "a", "b", "A profile named \"b\" already exists", {"a", "b", "a"}},
      {"missing and taken: the collision wins", "zz", "b", "A profile named \"b\" already exists", {"a", "b", "a"}},
      {"missing", "zz", "q", "Profile \"zz\" not found", {"a", "b", "a"}},
      {"to its own name", "b", "b", {}, {"a", "b", "a"}},
      {"own name, missing", "zz", "zz", "Profile \"zz\" not found", {"a", "b", "a"}},
  };
  for (auto& c : cases) {
    // Two profiles named "a": the first one is renamed.
    Fixture f({named("a"), named("b"), named("a")});
    auto r = test::run(rename_profile(*f.state, c.old_name, c.new_name, f.writer));
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
      EXPECT_TRUE(f.written.empty()) << c.name;
    } else {
      EXPECT_TRUE(r) << c.name;
      EXPECT_EQ(f.written.size(), 1u) << c.name;
    }
    EXPECT_EQ(names(f.live()), c.after) << c.name;
  }
}

TEST(ConnectProfiles, DeleteRemovesEveryMatch) {
  Fixture f({named("a"), named("b"), named("a")});
  ASSERT_TRUE(test::run(delete_profile(*f.state, "a", f.writer)));
  EXPECT_EQ(names(f.live()), (std::vector<std::string>{"b"}));
  ASSERT_TRUE(test::run(delete_profile(*f.state, "nope", f.writer)));  // rewritten unchanged
  EXPECT_EQ(f.written.size(), 2u);
  EXPECT_EQ(names(f.written.back()), (std::vector<std::string>{"b"}));
}

TEST(ConnectProfiles, AFailedWriteChangesNothing) {
  Fixture f({named("a", true), named("b")});
  const auto before = f.live();
  f.fail = true;
  const std::string err = "failed to save profiles to /x/profiles.json: Permission denied";
  auto r = test::run(save_profile(*f.state, named("c", true), f.writer));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), err);
  r = test::run(rename_profile(*f.state, "a", "z", f.writer));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), err);
  r = test::run(delete_profile(*f.state, "b", f.writer));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), err);
  EXPECT_EQ(f.live(), before);
}

TEST(ConnectProfiles, RealFileWriterFailureLeavesListAndFile) {
  // The profiles path points below a regular file, so the directory cannot be created.
  test::TempDir dir;
  test::write_file(dir.path / "blocker", "x");
  test::ScopedEnv env("MARNOX_PROFILES_PATH", (dir.path / "blocker" / "profiles.json").string());
  Fixture f({named("a")});
  auto r = test::run(save_profile(*f.state, named("b")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("failed to save profiles to ")) << r.error();
  EXPECT_EQ(names(f.live()), (std::vector<std::string>{"a"}));
}

// The relay a tunnel route is dialled through comes from the saved profiles.
TEST(ConnectProfiles, RelayUrlForEndpoint) {
  auto state = AppState::create();
  auto node = [](std::string ep, std::optional<std::string> relay) {
    NodeEntry n;
    n.address = "a:1";
    n.pilk_endpoint_id = ep;
    n.pilk_relay_url = relay;
    return n;
  };
  ConnectionProfile p1, p2;
  p1.name = "one";
  p1.nodes = {node("other", "r0"), node("ep", "https://relay-one")};
  p2.name = "two";
  p2.nodes = {node("ep", "https://relay-two"), node("ep2", std::nullopt)};
  *state->profile_list.write_blocking() = {p1, p2};
  auto ask = [&](std::string ep, std::optional<std::string> profile) {
    return test::run(commands::relay_url_for_endpoint(state, ep, profile));
  };
  EXPECT_EQ(ask("ep", std::nullopt), std::optional<std::string>("https://relay-one"));
  EXPECT_EQ(ask("ep", std::string("two")), std::optional<std::string>("https://relay-two"));
  EXPECT_EQ(ask("ep2", std::string("one")), std::nullopt);
  EXPECT_EQ(ask("ep2", std::nullopt), std::nullopt);
  EXPECT_EQ(ask("EP", std::nullopt), std::nullopt);
}

}  // namespace connect_profiles_test
