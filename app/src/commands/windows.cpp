#include "marnox/app/windows.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/sha256.hpp"
#include "marnox/app/state.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/web/framework.hpp"

namespace marnox::app {

DetachedWindowRegistry::DetachedWindowRegistry() = default;
DetachedWindowRegistry::~DetachedWindowRegistry() = default;

namespace windows {

Geometry geometry_for(DetachedWindowKind kind) {
  switch (kind) {
    case DetachedWindowKind::Terminal: return {1000, 700, 640, 400};
    case DetachedWindowKind::Note: return {900, 700, 560, 400};
    case DetachedWindowKind::Chat: return {1000, 760, 640, 480};
  }
  return {1000, 700, 640, 400};
}

namespace {
std::string event_json(const DetachedWindowContext& c) { return protocol::to_json(c); }
void emit(web::Framework* app, const char* name, const DetachedWindowContext& c) {
  if (app) (void)app->emit_json(name, event_json(c));
}
std::string kind_name(DetachedWindowKind k) {
  switch (k) {
    case DetachedWindowKind::Terminal: return "terminal";
    case DetachedWindowKind::Note: return "note";
    case DetachedWindowKind::Chat: return "chat";
  }
  return "terminal";
}
void append_len_prefixed(std::string& buf, const std::optional<std::string>& v) {
  std::uint64_t n = v ? v->size() : 0;
  for (int i = 0; i < 8; ++i) buf.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  if (v) buf += *v;
}
}  // namespace

std::string trim_unicode(std::string_view s) { return std::string(base::utf8::trim_white_space(s)); }

Status<> validate_request(const OpenDetachedWindowRequest& req) {
  if (trim_unicode(req.resource_id).empty()) return unexpected(std::string("resourceId must not be empty"));
  if (trim_unicode(req.title).empty()) return unexpected(std::string("title must not be empty"));
  return Unit{};
}

DetachedWindowContext context_for(const OpenDetachedWindowRequest& req) {
  DetachedWindowContext c;
  c.kind = req.kind;
  c.resource_id = req.resource_id;
  c.title = trim_unicode(req.title);
  c.profile_scope = req.profile_scope;
  c.node_id = req.node_id;
  std::string buf;
  append_len_prefixed(buf, req.profile_scope);
  append_len_prefixed(buf, req.node_id);
  append_len_prefixed(buf, std::optional<std::string>(req.resource_id));
  c.label = "detached-" + kind_name(req.kind) + "-" + sha256_hex(buf).substr(0, 16);
  return c;
}

Status<> focus_window(const web::WindowHandle& w) {
  if (auto s = w.show(); !s) return s;
  if (auto s = w.unminimize(); !s) return s;
  if (auto s = w.set_focus(); !s) return s;
  return Unit{};
}

namespace {
// Runs on the main thread when a detached window is gone.
void on_detached_destroyed(web::Framework* app, std::shared_ptr<AppState> state, const std::string& label) {
  auto removed = state->detached_windows.with([&](DetachedWindowRegistry::Map& m) -> std::optional<DetachedWindowContext> {
    auto it = m.find(label);
    if (it == m.end()) return std::nullopt;
    auto c = std::move(it->second);
    m.erase(it);
    return c;
  });
  if (removed && *removed) emit(app, kClosedEvent, **removed);
}
}  // namespace

Expected<std::string> open_detached_window(CallContext& ctx, const OpenDetachedWindowRequest& req) {
  if (auto v = validate_request(req); !v) return unexpected(v.error());
  auto context = context_for(req);
  const std::string label = context.label;
  auto* app = ctx.app;
  auto state = ctx.state;

  enum class Next { FocusExisting, Built };
  struct Outcome {
    Next next;
    std::string build_error;
  };
  // Held from the look-up until the new window's handler is attached, so two requests for
  // one label cannot both build a window. Nothing here waits for the main thread.
  auto outcome = state->detached_windows.with([&](DetachedWindowRegistry::Map& m) -> Outcome {
    bool exists = app->get_window(label).has_value();
    if (m.count(label)) {
      if (exists) return {Next::FocusExisting, {}};
      m.erase(label);
    } else if (exists) {
      m[label] = context;
      return {Next::FocusExisting, {}};
    }
    m[label] = context;
    auto g = geometry_for(req.kind);
    web::WindowConfig cfg;
    cfg.label = label;
    cfg.page = "index.html";
    cfg.title = context.title + " - Marnox";
    cfg.inner_width = g.width;
    cfg.inner_height = g.height;
    cfg.min_inner_size = std::pair{g.min_width, g.min_height};
    cfg.resizable = true;
    cfg.visible = false;
    if (auto s = app->create_window(cfg); !s) {
      m.erase(label);
      return {Next::Built, s.error()};
    }
    (void)app->on_destroyed(label, [app, state, label] { on_detached_destroyed(app, state, label); });
    return {Next::Built, {}};
  });
  if (!outcome) return unexpected(outcome.error());
  if (!outcome->build_error.empty()) return unexpected(outcome->build_error);
  if (outcome->next == Next::Built) emit(app, kOpenedEvent, context);
  auto w = app->get_window(label);
  if (!w) return unexpected("window not found: " + label);
  if (auto f = focus_window(*w); !f) return unexpected(f.error());
  return label;
}

Status<> focus_detached_window(CallContext& ctx, const std::string& label) {
  if (label.size() < 9 || label.compare(0, 9, "detached-") != 0)
    return unexpected(std::string("invalid detached window label"));
  auto registered = ctx.state->detached_windows.with([&](DetachedWindowRegistry::Map& m) { return m.count(label) > 0; });
  if (!registered) return unexpected(registered.error());
  if (!*registered) return unexpected("detached window not found: " + label);
  if (auto w = ctx.app->get_window(label)) {
    if (auto f = focus_window(*w); !f) return unexpected(f.error());
    return Unit{};
  }
  auto removed = ctx.state->detached_windows.with([&](DetachedWindowRegistry::Map& m) -> std::optional<DetachedWindowContext> {
    auto it = m.find(label);
    if (it == m.end()) return std::nullopt;
    auto c = std::move(it->second);
    m.erase(it);
    return c;
  });
  if (removed && *removed) emit(ctx.app, kClosedEvent, **removed);
  return unexpected("detached window not found: " + label);
}

Expected<std::vector<DetachedWindowContext>> list_detached_windows(CallContext& ctx) {
  auto list = ctx.state->detached_windows.with([](DetachedWindowRegistry::Map& m) {
    std::vector<DetachedWindowContext> out;
    for (auto& [_, c] : m) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.label < b.label; });
    return out;
  });
  return list;
}

Expected<std::optional<DetachedWindowContext>> get_detached_window_context(CallContext& ctx) {
  auto found = ctx.state->detached_windows.with([&](DetachedWindowRegistry::Map& m) -> std::optional<DetachedWindowContext> {
    auto it = m.find(ctx.window_label);
    if (it == m.end()) return std::nullopt;
    return it->second;
  });
  return found;
}

void register_main_window_lifecycle(web::Framework& app, std::shared_ptr<AppState> state) {
  if (!app.get_window("main")) return;
  auto* fw = &app;
  // Runs on the main thread when the user asks to close "main"; the close goes ahead.
  (void)app.on_close_requested("main", [fw, state] {
    auto labels = state->detached_windows.with([](DetachedWindowRegistry::Map& m) {
      std::vector<std::string> out;
      for (auto& [l, _] : m) out.push_back(l);
      return out;
    });
    std::vector<std::string> list = labels ? *labels : std::vector<std::string>{};
    for (auto& l : list)
      if (auto w = fw->get_window(l)) (void)w->destroy();
  });
}

namespace {

struct FocusDetachedArgs {
  std::string label;
};
MARNOX_RECORD(FocusDetachedArgs, "FocusDetachedArgs", field<&FocusDetachedArgs::label>());

// Brings a detached window of this client forward.
Status<> focus_detached(CallContext& ctx, const FocusDetachedArgs& a) { return focus_detached_window(ctx, a.label); }

struct OpenDetachedArgs {
  OpenDetachedWindowRequest request;
};
MARNOX_RECORD(OpenDetachedArgs, "OpenDetachedArgs", field<&OpenDetachedArgs::request>());

// Opens a detached window of this client. Runs on a worker: the window itself is built on
// the main thread.
Task<Expected<std::string>> open_detached(CallContext& ctx, const OpenDetachedArgs& a) {
  co_return open_detached_window(ctx, a.request);
}

Task<Status<>> focus_main_window(CallContext& ctx) {
  app_commands::bring_main_window_to_foreground(*ctx.app);
  co_return Unit{};
}

const CommandRow kRows[] = {
    command<&focus_detached>("focus_detached_window"),
    command<&list_detached_windows>("list_detached_windows"),
    command<&get_detached_window_context>("get_detached_window_context"),
    command<&open_detached>("open_detached_window"),
    command<&focus_main_window>("focus_main_window"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace windows

namespace app_commands {
void bring_main_window_to_foreground(web::Framework& app) {
  auto* fw = &app;
  // Runs on the main thread; each refusal is ignored and the next request still made.
  (void)app.run_on_main_thread([fw] {
    auto w = fw->get_window("main");
    if (!w) return;
    (void)w->show();
    (void)w->unminimize();
    (void)w->set_focus();
    (void)w->request_user_attention(true);
  });
}
}  // namespace app_commands

}  // namespace marnox::app
