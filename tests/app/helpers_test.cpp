#include "marnox/app/helpers.hpp"

#include <gtest/gtest.h>

#include "app_test_util.hpp"
#include "marnox/app/state.hpp"

using namespace marnox::app;
namespace fs = std::filesystem;

TEST(Helpers, PlainPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\\\?\\UNC\\server\\share", "\\\\server\\share"},
      {"\\\\?\\C:\\x", "C:\\x"},
      {"/home/u/.config", "/home/u/.config"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(plain_path(in).native(), out);
}

TEST(Helpers, DirectorySizeCountsRegularFilesOnly) {
  test::TempDir root, big;
  test::write_file(root.path / "a", std::string(10, 'x'));
  test::write_file(root.path / "sub" / "deeper" / "b", std::string(5, 'y'));
  test::write_file(big.path / "huge", std::string(1000, 'z'));
  fs::create_directory_symlink(big.path, root.path / "link-to-big");
  fs::create_symlink(big.path / "huge", root.path / "link-to-file");
  EXPECT_EQ(fs_util::directory_size(root.path), 15u);
  EXPECT_EQ(fs_util::directory_size(root.path / "missing"), 0u);
  EXPECT_EQ(fs_util::directory_size(root.path / "a"), 0u) << "a file is not a directory to walk";
}

TEST(Helpers, RelayUrlForEndpoint) {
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
