#pragma once
// Main and detached windows.
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "marnox/app/dispatcher.hpp"
#include "marnox/app/windows_types.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::web {
class Framework;
class WindowHandle;
}  // namespace marnox::web

namespace marnox::app {
class AppState;

namespace windows {

inline constexpr const char* kOpenedEvent = "kolm:detached-window-opened";
inline constexpr const char* kClosedEvent = "kolm:detached-window-closed";

struct Geometry {
  int width, height, min_width, min_height;
};
Geometry geometry_for(DetachedWindowKind kind);

Status<> validate_request(const OpenDetachedWindowRequest& req);
DetachedWindowContext context_for(const OpenDetachedWindowRequest& req);
// Show, unminimise, focus; stops at the first refusal.
Status<> focus_window(const web::WindowHandle& w);
// Closing "main" destroys every registered detached window.
void register_main_window_lifecycle(web::Framework& app, std::shared_ptr<AppState> state);

// The command bodies (their rows are windows::commands()).
Expected<std::string> open_detached_window(CallContext& ctx, const OpenDetachedWindowRequest& req);
Status<> focus_detached_window(CallContext& ctx, const std::string& label);
Expected<std::vector<DetachedWindowContext>> list_detached_windows(CallContext& ctx);
Expected<std::optional<DetachedWindowContext>> get_detached_window_context(CallContext& ctx);

// Unicode white space trimmed at both ends.
std::string trim_unicode(std::string_view s);

}  // namespace windows

namespace app_commands {
// Posts to the main thread: show, unminimise, focus and ask for attention on "main".
void bring_main_window_to_foreground(web::Framework& app);
}  // namespace app_commands

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(std::vector<marnox::app::DetachedWindowContext>)
MARNOX_CODEC_EXTERN(std::optional<marnox::app::DetachedWindowContext>)
