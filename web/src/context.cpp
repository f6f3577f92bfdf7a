#include "marnox/web/context.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <stdexcept>

#include "marnox/base/version.hpp"

namespace marnox::web {

Expected<SemVer> parse_semver(std::string_view text) {
  auto v = base::parse_version_triple(text);
  if (!v) return unexpected("invalid version `" + std::string(text) + "`");
  return SemVer{static_cast<int>(v->major), static_cast<int>(v->minor), static_cast<int>(v->patch)};
}

std::vector<std::string> ApplicationConfig::deep_link_schemes() const {
  std::vector<std::string> out;
  auto* dl = plugins.if_contains("deep-link");
  if (!dl || !dl->is_object()) return out;
  auto* desktop = dl->as_object().if_contains("desktop");
  if (!desktop || !desktop->is_object()) return out;
  auto* schemes = desktop->as_object().if_contains("schemes");
  if (!schemes || !schemes->is_array()) return out;
  for (const auto& s : schemes->as_array())
    if (s.is_string()) out.emplace_back(s.as_string());
  return out;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // fnmatch(3) reads C strings: a NUL inside either would end it early and could admit a
  // longer text than the pattern names, so such a text never matches.
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  return ::fnmatch(std::string(pattern).c_str(), std::string(text).c_str(), 0) == 0;
}

namespace {

// The framework commands our pages may call, "group|command", in ascending byte order of
// the full key. "app|framework_version" is the framework's own version query.
constexpr std::string_view kAllowed[] = {
    "app|bundle_type", "app|framework_version", "app|identifier", "app|name",
    "app|register_listener", "app|remove_listener", "app|supports_multiple_windows",
    "app|version",
    "clipboard|has_files", "clipboard|has_text", "clipboard|read_files", "clipboard|read_text",
    "clipboard|write_files", "clipboard|write_text",
    "deep-link|get_current",
    "dialog|message", "dialog|open", "dialog|save",
    "event|emit", "event|emit_to", "event|listen", "event|unlisten",
    "image|from_bytes", "image|from_path", "image|new", "image|rgba", "image|size",
    "menu|append", "menu|create_default", "menu|get", "menu|insert", "menu|is_checked",
    "menu|is_enabled", "menu|items", "menu|new", "menu|popup", "menu|prepend", "menu|remove",
    "menu|remove_at", "menu|set_accelerator", "menu|set_as_app_menu",
    "menu|set_as_help_menu_for_nsapp", "menu|set_as_window_menu",
    "menu|set_as_windows_menu_for_nsapp", "menu|set_checked", "menu|set_enabled",
    "menu|set_icon", "menu|set_text", "menu|text",
    "notification|batch", "notification|cancel", "notification|check_permissions",
    "notification|create_channel", "notification|delete_channel", "notification|get_active",
    "notification|get_pending", "notification|is_permission_granted",
    "notification|list_channels", "notification|notify", "notification|permission_state",
    "notification|register_action_types", "notification|register_listener",
    "notification|remove_active", "notification|request_permission", "notification|show",
    "opener|open_url",
    "path|basename", "path|dirname", "path|extname", "path|is_absolute", "path|join",
    "path|normalize", "path|resolve", "path|resolve_directory",
    "resources|close",
    "tray|get_by_id", "tray|new", "tray|remove_by_id", "tray|set_icon",
    "tray|set_icon_as_template", "tray|set_icon_with_as_template", "tray|set_menu",
    "tray|set_show_menu_on_left_click", "tray|set_temp_dir_path", "tray|set_title",
    "tray|set_tooltip", "tray|set_visible",
    "webview|get_all_webviews", "webview|internal_toggle_devtools", "webview|webview_position",
    "webview|webview_size",
    "window|activity_name", "window|available_monitors", "window|current_monitor",
    "window|cursor_position", "window|get_all_windows", "window|inner_position",
    "window|inner_size", "window|internal_toggle_maximize", "window|is_always_on_top",
    "window|is_closable", "window|is_decorated", "window|is_enabled", "window|is_focused",
    "window|is_fullscreen", "window|is_maximizable", "window|is_maximized",
    "window|is_minimizable", "window|is_minimized", "window|is_resizable", "window|is_visible",
    "window|monitor_from_point", "window|outer_position", "window|outer_size",
    "window|primary_monitor", "window|scale_factor", "window|scene_identifier", "window|theme",
    "window|title",
};
static_assert(std::size(kAllowed) == 119);

// Identical extra grants of four event commands; admitting any one is enough.
int grant_count(std::string_view key) {
  if (key == "plugin:event|emit" || key == "plugin:event|listen") return 3;
  if (key == "plugin:event|emit_to" || key == "plugin:event|unlisten") return 2;
  return 1;
}

}  // namespace

std::shared_ptr<const AccessTable> AccessTable::builtin() {
  static const std::shared_ptr<const AccessTable> table = [] {
    auto t = std::make_shared<AccessTable>();
    for (auto k : kAllowed) {
      std::string key = "plugin:" + std::string(k);
      std::vector<Grant> grants;
      for (int i = 0, n = grant_count(key); i < n; ++i)
        grants.push_back(Grant{true, {"detached-*", "main"}});
      t->allowed_.emplace_back(std::move(key), std::move(grants));
    }
    std::sort(t->allowed_.begin(), t->allowed_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Our own commands are the dispatcher's to know by name: they are admitted from any
    // window, but only from our own pages.
    t->own_ = {Grant{true, {"*"}}};
    t->opener_allow_ = {"mailto:*", "tel:*", "http://*", "https://*"};
    return std::shared_ptr<const AccessTable>(std::move(t));
  }();
  return table;
}

Status<> AccessTable::admit(std::string_view key, std::string_view label, bool local) const {
  const std::vector<Grant>* grants = nullptr;
  if (!key.starts_with("plugin:")) {
    grants = &own_;
  } else {
    auto it = std::lower_bound(allowed_.begin(), allowed_.end(), key,
                               [](const auto& e, std::string_view k) { return e.first < k; });
    if (it != allowed_.end() && it->first == key) grants = &it->second;
  }
  if (grants) {
    for (const auto& g : *grants) {
      if (g.local != local) continue;
      for (const auto& w : g.windows)
        if (glob_match(w, label)) return Unit{};
    }
  }
  return unexpected("Command " + std::string(key) + " not allowed by ACL");
}

bool AccessTable::opener_allows(std::string_view url) const {
  return std::any_of(opener_allow_.begin(), opener_allow_.end(),
                     [&](const std::string& p) { return glob_match(p, url); });
}

std::vector<std::string_view> AccessTable::keys() const {
  std::vector<std::string_view> out;
  for (const auto& e : allowed_) out.push_back(e.first);
  return out;
}

namespace {

// The 32 x 32 window icon as RGBA pixels: a rounded dark tile with a light "M".
constexpr std::array<std::uint8_t, 32 * 32 * 4> make_icon() {
  std::array<std::uint8_t, 32 * 32 * 4> px{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = &px[(y * 32 + x) * 4];
      int dx = x < 4 ? 4 - x : (x > 27 ? x - 27 : 0);
      int dy = y < 4 ? 4 - y : (y > 27 ? y - 27 : 0);
      bool inside = dx * dx + dy * dy <= 16;
      bool stem = (x >= 8 && x <= 10) || (x >= 21 && x <= 23);
      bool diag = (x - 8 == y - 8 || 23 - x == y - 8) && y >= 8 && y <= 16;
      bool glyph = y >= 8 && y <= 23 && (stem || diag || (x >= 9 && x <= 22 && diag));
      if (!inside) { p[0] = p[1] = p[2] = p[3] = 0; continue; }
      if (glyph) { p[0] = 0xF2; p[1] = 0xF2; p[2] = 0xF7; }
      else { p[0] = 0x1B; p[1] = 0x2A; p[2] = 0x4A; }
      p[3] = 0xFF;
    }
  }
  return px;
}

}  // namespace

ApplicationContext build_context(AssetStore assets) {
  ApplicationContext ctx;
  auto& c = ctx.config;
  c.product_name = "Marnox";
  c.main_binary_name = "marnox-app";
  c.version = "1.15.6";
  c.identifier = "dev.quelt.marnox";

  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Marnox";
  main.inner_width = 1200;
  main.inner_height = 800;
  main.min_inner_size = std::pair{800, 600};
  c.windows.push_back(std::move(main));

  c.csp = default_content_policy();
  c.freeze_prototype = false;
  c.dev_url = "http://localhost:5173/";
  c.plugins["deep-link"] = boost::json::object{
      {"desktop", boost::json::object{{"schemes", boost::json::array{"marnox"}}}},
      {"mobile", boost::json::array{boost::json::object{{"appLink", false},
                                                        {"scheme", boost::json::array{"marnox"}}}}}};

  auto version = parse_semver("1.15.6");
  if (!version) throw std::logic_error(version.error());
  ctx.package = PackageInfo{"Marnox", *version, "", "Marnox Desktop & Mobile App", "marnox-app"};

  ctx.access = AccessTable::builtin();
  ctx.assets = std::make_shared<const AssetStore>(std::move(assets));
  static const auto icon = std::make_shared<const std::array<std::uint8_t, 32 * 32 * 4>>(make_icon());
  ctx.default_icon_rgba = icon;
  return ctx;
}

}  // namespace marnox::web
