#include <gtest/gtest.h>

#include <algorithm>

#include "marnox/web/context.hpp"
#include "marnox/web/framework.hpp"

namespace marnox::web {
namespace {

TEST(Glob, Matching) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"detached-*", "detached-", true},
      {"detached-*", "detached-note-0123", true},
      {"detached-*", "detached", false},
      {"detached-*", "Detached-x", false},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "", false},
      {"https://*", "https://example.org/a", true},
      {"https://*", "http://example.org", false},
      {"*a*b", "xxaxxbxb", true},
      {"*a*b", "xxaxxbx", false},
      {"**", "", true},
      {"https://*", "https://a/b/../c", true},  // '*' crosses slashes
      {"detached-*", "detached-.hidden", true},
      {"main", "main?", false},                 // special characters in the text are literal
      {"detached-*", "detached-[x]", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  // A NUL would end the C string early: "main\0x" must not pass as "main".
  EXPECT_FALSE(glob_match("main", std::string_view("main\0x", 6)));
  EXPECT_FALSE(glob_match("detached-*", std::string_view("detached-\0", 10)));
}

TEST(AccessTable, HoldsTheGrantedKeysSorted) {
  auto t = AccessTable::builtin();
  auto keys = t->keys();
  EXPECT_EQ(keys.size(), 119u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  auto count = [&](std::string_view prefix) {
    return std::count_if(keys.begin(), keys.end(), [&](auto k) { return k.substr(0, prefix.size()) == prefix; });
  };
  EXPECT_EQ(count("plugin:window|"), 28);
  EXPECT_EQ(count("plugin:menu|"), 22);
  EXPECT_EQ(count("plugin:notification|"), 16);
  EXPECT_EQ(count("plugin:tray|"), 12);
}

// The table is joined to the command groups by name: a granted key that no group answers
// would pass the table and then fail. Only the tray group is absent on purpose.
TEST(AccessTable, EveryGrantedKeyHasAHandler) {
  for (auto key : AccessTable::builtin()->keys()) {
    if (key.starts_with("plugin:tray|"))
      EXPECT_FALSE(handles_framework_command(key)) << key;
    else
      EXPECT_TRUE(handles_framework_command(key)) << key << " is granted but answered by no group";
  }
}

TEST(AccessTable, AdmitsByKeyWindowAndPage) {
  auto t = AccessTable::builtin();
  struct Case {
    const char* key;
    const char* label;
    bool local;
    bool admitted;
  };
  const Case cases[] = {
      {"plugin:window|title", "main", true, true},
      {"plugin:window|title", "detached-note-0123456789abcdef", true, true},
      {"plugin:window|title", "detached-", true, true},
      {"plugin:window|title", "detached", true, false},
      {"plugin:window|title", "other", true, false},
      {"plugin:window|title", "main", false, false},  // a page that is not ours
      {"plugin:window|close", "main", true, false},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|start_dragging", "main", true, false},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:opener|reveal_item_in_dir", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:clipboard|read_text", "main", true, true},
      {"plugin:clipboard|read_image_binary", "main", true, false},
      {"plugin:clipboard|clear", "main", true, false},
      {"plugin:dialog|message", "main", true, true},
      {"plugin:dialog|open", "detached-x", true, true},
      {"plugin:dialog|save", "main", true, true},
      {"plugin:event|emit", "main", true, true},
      {"plugin:tray|new", "main", true, true},
      {"plugin:fs|read_file", "main", true, false},
      {"plugin:window|titl", "main", true, false},
      // Our own commands, known or not (the dispatcher tells): every window, our pages only.
      {"get_profiles", "main", true, true},
      {"no_such_command", "detached", true, true},
      {"get_profiles", "main", false, false},
  };
  for (const auto& c : cases) {
    auto r = t->admit(c.key, c.label, c.local);
    EXPECT_EQ(r.has_value(), c.admitted) << c.key << " from " << c.label;
    if (!r) {
      EXPECT_EQ(r.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(AccessTable, OpenerScope) {
  auto t = AccessTable::builtin();
  for (auto url : {"mailto:a@b.c", "tel:+4912345", "http://example.org", "https://example.org/x?y"})
    EXPECT_TRUE(t->opener_allows(url)) << url;
  for (auto url : {"file:///etc/passwd", "HTTPS://example.org", "javascript:alert(1)", "ftp://x", "", "marnox://x"})
    EXPECT_FALSE(t->opener_allows(url)) << url;
}

TEST(ApplicationContext, IsBuiltFromConstants) {
  auto ctx = build_context(AssetStore::embedded());
  EXPECT_EQ(ctx.config.identifier, "dev.quelt.marnox");
  EXPECT_EQ(ctx.config.product_name, "Marnox");
  EXPECT_EQ(ctx.config.main_binary_name, "marnox-app");
  EXPECT_EQ(ctx.package.version, (SemVer{1, 15, 6}));
  EXPECT_EQ(ctx.package.description, "Marnox Desktop & Mobile App");
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Marnox");
  EXPECT_EQ(std::pair(w.inner_width, w.inner_height), std::pair(1200, 800));
  EXPECT_EQ(w.min_inner_size, std::optional(std::pair(800, 600)));
  EXPECT_TRUE(w.resizable && w.visible && w.focused);
  EXPECT_EQ(ctx.config.deep_link_schemes(), std::vector<std::string>{"marnox"});
  EXPECT_EQ(ctx.config.csp.directives().size(), 13u);
  ASSERT_TRUE(ctx.default_icon_rgba);
  EXPECT_EQ(ctx.default_icon_rgba->size(), 4096u);
  EXPECT_NE(kAssetScheme, kDeepLinkScheme);
}

TEST(SemVer, Parsing) {
  EXPECT_EQ(parse_semver("1.15.6").value(), (SemVer{1, 15, 6}));
  EXPECT_EQ(parse_semver("0.0.0").value(), (SemVer{0, 0, 0}));
  for (auto bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-rc1", " 1.2.3", "1..3"})
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
}

}  // namespace
}  // namespace marnox::web
