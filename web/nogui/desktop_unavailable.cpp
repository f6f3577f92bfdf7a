// Built instead of the GTK implementation when the project is configured without the GUI.
#include "marnox/web/desktop.hpp"

namespace marnox::web {

Expected<std::unique_ptr<Framework>> make_desktop_framework(ApplicationContext) {
  return unexpected(std::string("this build has no desktop window system (built with MARNOX_GUI=OFF)"));
}

DesktopEventStats desktop_event_stats() { return {}; }

}  // namespace marnox::web
