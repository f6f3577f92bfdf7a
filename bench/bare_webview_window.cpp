// The memory baseline of the client: one GTK window holding one WebKitGTK 4.1 web view of
// the main window's size, showing the client's own status page (the same HTML, script and
// style, decoded from the same embedded asset table and served under the same scheme with
// the same headers), and nothing else (no framework, no runtime threads, no bridge
// scripts, so the page shows "(no bridge)"). bench/idle_memory.sh measures it beside the
// client in the same run.
//
//   bare_webview_window
// Environment: MARNOX_BENCH_PAGE_LOADED_FILE receives "main <CLOCK_REALTIME ns>" when the
// page has loaded (the format the client writes for the start-up benchmark).
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "asset_reply.hpp"
#include "marnox/web/context.hpp"

namespace {

namespace web = marnox::web;

// Main thread.
void on_asset_request(WebKitURISchemeRequest* req, gpointer) { marnox::bench::finish_with_asset(req); }

// Main thread.
void on_load_changed(WebKitWebView*, WebKitLoadEvent ev, gpointer) {
  if (ev != WEBKIT_LOAD_FINISHED) return;
  const char* report = std::getenv("MARNOX_BENCH_PAGE_LOADED_FILE");
  if (!report || !*report) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (std::FILE* f = std::fopen(report, "a")) {
    std::fprintf(f, "main %lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The client sets the same for itself before GTK starts.
  if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  gtk_init(&argc, &argv);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
  const std::string scheme(web::kAssetScheme);
  WebKitWebContext* wc = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(wc, scheme.c_str(), on_asset_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(wc);
  webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(win), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(web::kAssetOrigin) + "index.html").c_str());
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
