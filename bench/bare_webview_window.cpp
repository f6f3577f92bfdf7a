// The memory baseline of the client: one GTK window holding one WebKitGTK 4.1 web view of
// the main window's size, on a small static page, and nothing else (no framework, no
// runtime threads, no bridge scripts). bench/idle_memory.sh measures it beside the client
// in the same run.
//
//   bare_webview_window
// Environment: MARNOX_BENCH_PAGE_LOADED_FILE receives "main <CLOCK_REALTIME ns>" when the
// page has loaded (the format the client writes for the start-up benchmark).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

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
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(win), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
                            "<body><p>bare web view</p></body></html>",
                            "about:blank");
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
