// The framework's own command groups, reached as "plugin:{group}|{command}" once the access
// table has admitted the call. Every handler runs on the main thread.
#include <boost/json.hpp>

#include <filesystem>

#include "framework_impl.hpp"

namespace marnox::web {

namespace json = boost::json;

namespace {

// Version of this framework layer, answered by "app|framework_version".
constexpr const char* kFrameworkVersion = "1.0.0";

struct Call {
  Framework::Impl& impl;
  const std::string& label;
  const json::value& args;
  Reply reply;
};
using Handler = void (*)(Call&);

std::optional<std::string> str_arg(const json::value& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto* v = args.as_object().if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

bool bool_arg(const json::value& args, std::string_view key) {
  if (!args.is_object()) return false;
  auto* v = args.as_object().if_contains(key);
  return v && v->is_bool() && v->as_bool();
}

// The window a window/webview query is about: the "label" argument, else the caller.
std::string target_label(const Call& c) {
  if (auto l = str_arg(c.args, "label")) return *l;
  return c.label;
}

std::optional<WindowState> target_state(Call& c) {
  auto st = c.impl.owner->window_state(target_label(c));
  if (!st) c.reply.reject("window not found: " + target_label(c));
  return st;
}

void unsupported(Call& c) { c.reply.reject("not supported by this client"); }
void answer_null(Call& c) { c.reply.resolve(nullptr); }
void answer_empty_list(Call& c) { c.reply.resolve(json::array{}); }

json::value size_json(int w, int h) { return json::object{{"width", w}, {"height", h}}; }
json::value position_json() { return json::object{{"x", 0}, {"y", 0}}; }

// ---- app ----
void app_name(Call& c) { c.reply.resolve(json::string(c.impl.ctx->package.name)); }
void app_version(Call& c) { c.reply.resolve(json::string(c.impl.ctx->config.version)); }
void app_identifier(Call& c) { c.reply.resolve(json::string(c.impl.ctx->config.identifier)); }
void app_framework_version(Call& c) { c.reply.resolve(kFrameworkVersion); }
void app_true(Call& c) { c.reply.resolve(true); }

// ---- event ----
void event_emit(Call& c) {
  auto name = str_arg(c.args, "event");
  if (!name) return (void)c.reply.reject("missing event name");
  json::value payload = nullptr;
  if (c.args.is_object())
    if (auto* p = c.args.as_object().if_contains("payload")) payload = *p;
  auto r = c.impl.enqueue_emit(*name, json::serialize(payload), std::nullopt);
  if (!r) return (void)c.reply.reject(r.error());
  c.reply.resolve(nullptr);
}
void event_emit_to(Call& c) {
  auto name = str_arg(c.args, "event");
  if (!name) return (void)c.reply.reject("missing event name");
  std::optional<std::string> target;
  if (c.args.is_object())
    if (auto* t = c.args.as_object().if_contains("target")) {
      if (t->is_string()) target = std::string(t->as_string());
      else if (t->is_object())
        if (auto l = str_arg(*t, "label")) target = *l;
    }
  json::value payload = nullptr;
  if (c.args.is_object())
    if (auto* p = c.args.as_object().if_contains("payload")) payload = *p;
  auto r = c.impl.enqueue_emit(*name, json::serialize(payload), target);
  if (!r) return (void)c.reply.reject(r.error());
  c.reply.resolve(nullptr);
}
// Pages keep their listeners in the bridge; the back end broadcasts every event to every
// window, so listen/unlisten only hand out and accept ids.
void event_listen(Call& c) {
  static std::atomic<std::uint64_t> next{1};
  auto name = str_arg(c.args, "event");
  if (!name || !is_valid_event_name(*name)) return (void)c.reply.reject("invalid event name");
  c.reply.resolve(next++);
}

// ---- window ----
void win_title(Call& c) { if (auto s = target_state(c)) c.reply.resolve(json::string(s->title)); }
void win_inner_size(Call& c) { if (auto s = target_state(c)) c.reply.resolve(size_json(s->inner_width, s->inner_height)); }
void win_position(Call& c) { if (target_state(c)) c.reply.resolve(position_json()); }
void win_is_visible(Call& c) { if (auto s = target_state(c)) c.reply.resolve(s->visible); }
void win_is_focused(Call& c) { if (auto s = target_state(c)) c.reply.resolve(s->focused); }
void win_is_minimized(Call& c) { if (auto s = target_state(c)) c.reply.resolve(s->minimized); }
void win_is_resizable(Call& c) { if (auto s = target_state(c)) c.reply.resolve(s->resizable); }
void win_is_maximizable(Call& c) { if (auto s = target_state(c)) c.reply.resolve(s->resizable); }
void win_true(Call& c) { if (target_state(c)) c.reply.resolve(true); }
void win_false(Call& c) { if (target_state(c)) c.reply.resolve(false); }
void win_null(Call& c) { if (target_state(c)) c.reply.resolve(nullptr); }
void win_scale(Call& c) { if (target_state(c)) c.reply.resolve(1.0); }
void win_all(Call& c) {
  json::array a;
  for (auto& l : c.impl.owner->window_labels()) a.emplace_back(l);
  c.reply.resolve(std::move(a));
}
void win_cursor(Call& c) { c.reply.resolve(position_json()); }
void win_toggle_maximize(Call& c) {
  auto r = c.impl.post_window_op(target_label(c), WindowOp::ToggleMaximize);
  if (!r) return (void)c.reply.reject(r.error());
  c.reply.resolve(nullptr);
}

// ---- webview ----
void wv_all(Call& c) {
  json::array a;
  for (auto& l : c.impl.owner->window_labels())
    a.emplace_back(json::object{{"label", l}, {"windowLabel", l}});
  c.reply.resolve(std::move(a));
}

// ---- path ----
namespace fs = std::filesystem;
std::string path_arg(Call& c) { return str_arg(c.args, "path").value_or(""); }
void path_basename(Call& c) {
  fs::path p = path_arg(c);
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  if (auto ext = str_arg(c.args, "ext"); ext && name.size() > ext->size() &&
                                          name.compare(name.size() - ext->size(), ext->size(), *ext) == 0)
    name.resize(name.size() - ext->size());
  c.reply.resolve(json::string(name));
}
void path_dirname(Call& c) {
  fs::path p = path_arg(c);
  c.reply.resolve(json::string(p.parent_path().string()));
}
void path_extname(Call& c) {
  fs::path p = path_arg(c);
  std::string e = p.extension().string();
  if (e.empty()) return (void)c.reply.reject("the path has no extension");
  c.reply.resolve(json::string(e.substr(1)));
}
void path_is_absolute(Call& c) { c.reply.resolve(fs::path(path_arg(c)).is_absolute()); }
std::vector<std::string> paths_arg(const json::value& args) {
  std::vector<std::string> out;
  if (!args.is_object()) return out;
  auto* v = args.as_object().if_contains("paths");
  if (!v || !v->is_array()) return out;
  for (auto& e : v->as_array())
    if (e.is_string()) out.emplace_back(e.as_string());
  return out;
}
void path_join(Call& c) {
  fs::path p;
  for (auto& s : paths_arg(c.args)) p /= s;
  c.reply.resolve(json::string(p.lexically_normal().string()));
}
void path_normalize(Call& c) {
  std::string s = path_arg(c);
  c.reply.resolve(json::string(s.empty() ? std::string(".") : fs::path(s).lexically_normal().string()));
}
void path_resolve(Call& c) {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  for (auto& s : paths_arg(c.args)) p = fs::path(s).is_absolute() ? fs::path(s) : p / s;
  c.reply.resolve(json::string(p.lexically_normal().string()));
}
void path_resolve_directory(Call& c) {
  auto dir = str_arg(c.args, "directory").value_or("");
  const auto& paths = c.impl.owner->paths();
  Expected<fs::path> base = unexpected(std::string("unknown directory `") + dir + "`");
  if (dir == "appConfig") base = paths.app_config_dir();
  else if (dir == "appData") base = paths.app_data_dir();
  else if (dir == "appLocalData") base = paths.app_local_data_dir();
  else if (dir == "appCache") base = paths.app_cache_dir();
  else if (dir == "config") base = paths.config_home();
  else if (dir == "data" || dir == "localData") base = paths.data_home();
  else if (dir == "cache") base = paths.cache_home();
  else if (dir == "home") base = paths.home();
  if (!base) return (void)c.reply.reject(base.error());
  fs::path p = *base;
  if (auto rel = str_arg(c.args, "path"); rel && !rel->empty()) p /= *rel;
  c.reply.resolve(json::string(p.string()));
}

// ---- clipboard ----
void clip_write_text(Call& c) {
  auto text = str_arg(c.args, "text");
  if (!text) return (void)c.reply.reject("missing text");
  c.impl.backend->clipboard_write(*text);
  c.reply.resolve(nullptr);
}
void clip_read_text(Call& c) {
  Reply r = c.reply;
  c.impl.backend->clipboard_read([r](std::optional<std::string> t) {
    if (t) r.resolve(json::string(*t));
    else r.reject("the clipboard holds no text");
  });
}
void clip_has_text(Call& c) {
  Reply r = c.reply;
  c.impl.backend->clipboard_read([r](std::optional<std::string> t) { r.resolve(t.has_value()); });
}
void clip_false(Call& c) { c.reply.resolve(false); }

// ---- dialog ----
DialogRequest dialog_req(Call& c, DialogRequest::Kind k) {
  DialogRequest d;
  d.kind = k;
  d.title = str_arg(c.args, "title").value_or("");
  d.message = str_arg(c.args, "message").value_or("");
  d.default_path = str_arg(c.args, "defaultPath").value_or("");
  d.directory = bool_arg(c.args, "directory");
  d.multiple = bool_arg(c.args, "multiple");
  return d;
}
void dlg_open(Call& c) { c.impl.backend->dialog(c.label, dialog_req(c, DialogRequest::Open), c.reply); }
void dlg_save(Call& c) { c.impl.backend->dialog(c.label, dialog_req(c, DialogRequest::Save), c.reply); }
void dlg_message(Call& c) { c.impl.backend->dialog(c.label, dialog_req(c, DialogRequest::Message), c.reply); }

// ---- notification ----
void notif_granted(Call& c) { c.reply.resolve(true); }
void notif_state(Call& c) { c.reply.resolve("granted"); }
void notif_check(Call& c) { c.reply.resolve(json::object{{"display", "granted"}}); }
void notif_notify(Call& c) {
  json::value opts = c.args;
  if (c.args.is_object())
    if (auto* o = c.args.as_object().if_contains("options")) opts = *o;
  auto title = str_arg(opts, "title").value_or("");
  auto body = str_arg(opts, "body").value_or("");
  if (c.impl.notifier) c.impl.notifier(title, body);
  c.reply.resolve(nullptr);
}

// ---- deep-link / opener ----
void dl_current(Call& c) {
  auto links = c.impl.owner->current_deep_links();
  if (links.empty()) return (void)c.reply.resolve(nullptr);
  json::array a;
  for (auto& l : links) a.emplace_back(l);
  c.reply.resolve(std::move(a));
}
void open_url(Call& c) {
  auto url = str_arg(c.args, "url");
  if (!url) return (void)c.reply.reject("missing url");
  auto r = c.impl.owner->open_url(*url);
  if (!r) return (void)c.reply.reject(r.error());
  c.reply.resolve(nullptr);
}

struct Entry {
  std::string_view group, command;
  Handler fn;
};

// Every command of every registered group. There is deliberately no "tray" group.
const Entry kCommands[] = {
    {"app", "bundle_type", answer_null},
    {"app", "framework_version", app_framework_version},
    {"app", "identifier", app_identifier},
    {"app", "name", app_name},
    {"app", "register_listener", answer_null},
    {"app", "remove_listener", answer_null},
    {"app", "supports_multiple_windows", app_true},
    {"app", "version", app_version},
    {"clipboard", "has_files", clip_false},
    {"clipboard", "has_text", clip_has_text},
    {"clipboard", "read_files", answer_empty_list},
    {"clipboard", "read_text", clip_read_text},
    {"clipboard", "write_files", unsupported},
    {"clipboard", "write_text", clip_write_text},
    {"deep-link", "get_current", dl_current},
    {"dialog", "message", dlg_message},
    {"dialog", "open", dlg_open},
    {"dialog", "save", dlg_save},
    {"event", "emit", event_emit},
    {"event", "emit_to", event_emit_to},
    {"event", "listen", event_listen},
    {"event", "unlisten", answer_null},
    {"image", "from_bytes", unsupported},
    {"image", "from_path", unsupported},
    {"image", "new", unsupported},
    {"image", "rgba", unsupported},
    {"image", "size", unsupported},
    {"menu", "append", unsupported},
    {"menu", "create_default", unsupported},
    {"menu", "get", unsupported},
    {"menu", "insert", unsupported},
    {"menu", "is_checked", unsupported},
    {"menu", "is_enabled", unsupported},
    {"menu", "items", unsupported},
    {"menu", "new", unsupported},
    {"menu", "popup", unsupported},
    {"menu", "prepend", unsupported},
    {"menu", "remove", unsupported},
    {"menu", "remove_at", unsupported},
    {"menu", "set_accelerator", unsupported},
    {"menu", "set_as_app_menu", unsupported},
    {"menu", "set_as_help_menu_for_nsapp", unsupported},
    {"menu", "set_as_window_menu", unsupported},
    {"menu", "set_as_windows_menu_for_nsapp", unsupported},
    {"menu", "set_checked", unsupported},
    {"menu", "set_enabled", unsupported},
    {"menu", "set_icon", unsupported},
    {"menu", "set_text", unsupported},
    {"menu", "text", unsupported},
    {"notification", "batch", answer_null},
    {"notification", "cancel", answer_null},
    {"notification", "check_permissions", notif_check},
    {"notification", "create_channel", answer_null},
    {"notification", "delete_channel", answer_null},
    {"notification", "get_active", answer_empty_list},
    {"notification", "get_pending", answer_empty_list},
    {"notification", "is_permission_granted", notif_granted},
    {"notification", "list_channels", answer_empty_list},
    {"notification", "notify", notif_notify},
    {"notification", "permission_state", notif_state},
    {"notification", "register_action_types", answer_null},
    {"notification", "register_listener", answer_null},
    {"notification", "remove_active", answer_null},
    {"notification", "request_permission", notif_state},
    {"notification", "show", notif_notify},
    {"opener", "open_path", unsupported},
    {"opener", "open_url", open_url},
    {"opener", "reveal_item_in_dir", unsupported},
    {"path", "basename", path_basename},
    {"path", "dirname", path_dirname},
    {"path", "extname", path_extname},
    {"path", "is_absolute", path_is_absolute},
    {"path", "join", path_join},
    {"path", "normalize", path_normalize},
    {"path", "resolve", path_resolve},
    {"path", "resolve_directory", path_resolve_directory},
    {"resources", "close", answer_null},
    {"webview", "get_all_webviews", wv_all},
    {"webview", "internal_toggle_devtools", answer_null},
    {"webview", "webview_position", win_position},
    {"webview", "webview_size", win_inner_size},
    {"window", "activity_name", win_null},
    {"window", "available_monitors", answer_empty_list},
    {"window", "current_monitor", win_null},
    {"window", "cursor_position", win_cursor},
    {"window", "get_all_windows", win_all},
    {"window", "inner_position", win_position},
    {"window", "inner_size", win_inner_size},
    {"window", "internal_toggle_maximize", win_toggle_maximize},
    {"window", "is_always_on_top", win_false},
    {"window", "is_closable", win_true},
    {"window", "is_decorated", win_true},
    {"window", "is_enabled", win_true},
    {"window", "is_focused", win_is_focused},
    {"window", "is_fullscreen", win_false},
    {"window", "is_maximizable", win_is_maximizable},
    {"window", "is_maximized", win_false},
    {"window", "is_minimizable", win_true},
    {"window", "is_minimized", win_is_minimized},
    {"window", "is_resizable", win_is_resizable},
    {"window", "is_visible", win_is_visible},
    {"window", "monitor_from_point", win_null},
    {"window", "outer_position", win_position},
    {"window", "outer_size", win_inner_size},
    {"window", "primary_monitor", win_null},
    {"window", "scale_factor", win_scale},
    {"window", "scene_identifier", win_null},
    {"window", "theme", win_null},
    {"window", "title", win_title},
    // Commands that change windows exist in the group but the table never admits them.
    {"window", "close", unsupported},
    {"window", "set_title", unsupported},
    {"window", "start_dragging", unsupported},
};

const Entry* find(std::string_view group, std::string_view cmd) {
  for (const auto& e : kCommands)
    if (e.group == group && e.command == cmd) return &e;
  return nullptr;
}

}  // namespace

bool Framework::Impl::has_group(std::string_view group) {
  for (const auto& e : kCommands)
    if (e.group == group) return true;
  return false;
}

bool handles_framework_command(std::string_view key) {
  static constexpr std::string_view kPlugin = "plugin:";
  if (!key.starts_with(kPlugin)) return false;
  key.remove_prefix(kPlugin.size());
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return false;
  return find(key.substr(0, bar), key.substr(bar + 1)) != nullptr;
}

bool Framework::Impl::run_plugin(const std::string& label, const std::string& group,
                                 const std::string& cmd, const json::value& args, const Reply& reply) {
  const Entry* e = find(group, cmd);
  if (!e) return false;
  Call c{*this, label, args, reply};
  e->fn(c);
  return true;
}

}  // namespace marnox::web
