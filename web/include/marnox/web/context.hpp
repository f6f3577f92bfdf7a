#pragma once
// The application context: everything the web-view framework needs before it opens a
// window, built once from constants (no file, environment or argument is read).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/protocol/expected.hpp"
#include "marnox/web/assets.hpp"

namespace marnox::web {

// The scheme our pages are served under; never "marnox" (that one is the deep-link scheme).
inline constexpr std::string_view kAssetScheme = "marnox-app";
// Every page of ours has an address starting with this.
inline constexpr std::string_view kAssetOrigin = "marnox-app://localhost/";
inline constexpr std::string_view kDeepLinkScheme = "marnox";

// Directive name -> sources, in insertion order.
class ContentPolicy {
 public:
  void insert(std::string name, std::vector<std::string> sources);
  const std::vector<std::pair<std::string, std::vector<std::string>>>& directives() const {
    return directives_;
  }
  // "name src src; name src ..." in insertion order.
  std::string render() const;

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> directives_;
};

// The 13-directive policy sent with every HTML answer.
ContentPolicy default_content_policy();

struct WindowConfig {
  std::string label;
  std::string page = "index.html";  // asset path the web view loads
  std::string title;
  int inner_width = 800;
  int inner_height = 600;
  std::optional<std::pair<int, int>> min_inner_size;
  bool resizable = true;
  bool visible = true;  // false: created hidden (shown later by show())
  bool focused = true;
};

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  bool operator==(const SemVer&) const = default;
};
// "1.15.6" -> {1,15,6}; no pre-release or build part.
Expected<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ApplicationConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;  // created at start-up, in order
  ContentPolicy csp;
  bool freeze_prototype = false;
  std::string dev_url;
  boost::json::object plugins;  // plugin name -> configuration

  // The desktop schemes of the "deep-link" plugin entry (["marnox"]).
  std::vector<std::string> deep_link_schemes() const;
};

class AccessTable;

struct ApplicationContext {
  ApplicationConfig config;
  PackageInfo package;
  std::shared_ptr<const std::array<std::uint8_t, 32 * 32 * 4>> default_icon_rgba;
  std::shared_ptr<const AccessTable> access;
  std::shared_ptr<const AssetStore> assets;
};

// Builds the context around `assets`. Throws only on a broken constant (which the caller
// turns into exit status 101).
ApplicationContext build_context(AssetStore assets);

// Which commands the pages may call, from which windows: the framework's ("plugin:group|cmd")
// by key, and our own, whose names the dispatcher knows, by the one row they share.
class AccessTable {
 public:
  // The compiled-in table: 119 framework keys, for windows "main" and "detached-*" and
  // local pages only; our own commands for every window, and local pages only.
  static std::shared_ptr<const AccessTable> builtin();

  // Admits `key` called from window `label` by a page that is ours (`local`) or not.
  // Fails with "Command {key} not allowed by ACL".
  Status<> admit(std::string_view key, std::string_view label, bool local) const;

  // The opener's scope: mailto:*, tel:*, http://*, https://*.
  bool opener_allows(std::string_view url) const;

  // The framework keys.
  std::vector<std::string_view> keys() const;

  struct Grant {
    bool local = true;
    std::vector<std::string> windows;
  };

 private:
  std::vector<std::pair<std::string, std::vector<Grant>>> allowed_;  // sorted by key
  // The grants of every key that does not begin with "plugin:".
  std::vector<Grant> own_;
  std::vector<std::string> opener_allow_;
};

// fnmatch(3) without flags: '*' matches any run (also empty, '/' included), '?' one
// character, [...] a set; case-sensitive. A text holding a NUL matches nothing.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace marnox::web
