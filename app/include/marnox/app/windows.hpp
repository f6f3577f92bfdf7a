#pragma once
// Main and detached windows.
#include <memory>
#include <string>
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

CommandResult open_detached_window(CallContext& ctx, const OpenDetachedWindowRequest& req);
CommandResult focus_detached_window(CallContext& ctx, const std::string& label);
CommandResult list_detached_windows(CallContext& ctx);
CommandResult get_detached_window_context(CallContext& ctx);

// Unicode white space trimmed at both ends.
std::string trim_unicode(std::string_view s);

}  // namespace windows

namespace app_commands {
// Posts to the main thread: show, unminimise, focus and ask for attention on "main".
void bring_main_window_to_foreground(web::Framework& app);
}  // namespace app_commands

}  // namespace marnox::app
