#pragma once

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "marnox/web/context.hpp"
#include "marnox/web/desktop.hpp"
#include "marnox/web/framework.hpp"

namespace marnox::web {

// The desktop framework of one test, serving `assets` under an application id of its own
// ("dev.quelt.marnox.test.{name}{pid}"), so that runs side by side never meet as one
// application.
inline Expected<std::unique_ptr<Framework>> desktop_for(AssetStore assets, std::string_view name) {
  auto ctx = build_context(std::move(assets));
  ctx.config.identifier = "dev.quelt.marnox.test." + std::string(name) + std::to_string(getpid());
  return make_desktop_framework(std::move(ctx));
}

// Runs a window test's main loop with the launch's arguments `argv`; a run that has not
// ended after `limit` is ended with code 3, so a hung case fails with its own message
// instead of holding the suite until ctest gives up on it. The watch runs on a thread of its
// own: exit() may be called from any.
inline Expected<int> run_watched(Framework& fw, std::chrono::seconds limit,
                                 std::vector<std::string> argv = {"test_web_gui"}) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread dog([&] {
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, limit, [&] { return done; })) fw.exit(3);
  });
  auto code = fw.run(std::move(argv));
  {
    std::lock_guard lk(mu);
    done = true;
  }
  cv.notify_all();
  dog.join();
  return code;
}

// Main thread: the web view of the first top-level window whose page starts with `origin`
// (the framework's windows are found the way a user sees them, not through its own tables).
inline WebKitWebView* find_view_showing(std::string_view origin) {
  GList* all = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* l = all; l && !found; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    const char* uri = child && WEBKIT_IS_WEB_VIEW(child) ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child)) : nullptr;
    if (uri && std::string_view(uri).starts_with(origin)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(all);
  return found;
}

}  // namespace marnox::web
