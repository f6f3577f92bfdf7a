#pragma once
// The GTK 3 / WebKitGTK 4.1 implementation of the seam. Available only when the project
// is built with MARNOX_GUI; otherwise make_desktop_framework fails with a text.
#include <cstdint>
#include <memory>

#include "marnox/web/framework.hpp"

namespace marnox::web {

// Does not touch GTK yet (that happens in run()), so environment variables such as
// WEBKIT_DISABLE_DMABUF_RENDERER may still be set after this call.
Expected<std::unique_ptr<Framework>> make_desktop_framework(ApplicationContext ctx);

// Hand-offs on the way of events into the pages, counted since the process started: wakes
// of the main thread for posted work, runs of events delivered to a window, and for the
// pages the deliveries (answers or scripts) and their requests for more.
struct DesktopEventStats {
  std::uint64_t wakes = 0, runs = 0, page_hand_offs = 0, page_requests = 0;
};
// Any thread.
DesktopEventStats desktop_event_stats();

}  // namespace marnox::web
