// Windows with their web views: building them, their operations, their signals, and what
// their pages may load. Main thread.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "gtk_framework.hpp"

namespace marnox::web::gtk {
namespace {

constexpr std::string_view kNotOurPage = "as the page of a window: only the interface's own pages are shown there";

// A document of ours goes to the top frame of one of our windows, and to a frame whose every
// ancestor is a page of ours. WebKit applies neither the policy's frame-ancestors to answers
// of our own scheme nor tells the scheme's request, a navigation or an answer which frame
// asks or what holds it; only the frame's own document can see its ancestors. So the frame
// guard (frame_guard_script) runs first in every document, before anything of the page, and a
// document of ours that finds an ancestor which is not a page of ours empties itself,
// stops its load and tells us (on_frame_refused). The answer's decision lets through to a
// frame only documents of ours that the guard runs in, the HTML ones; any other is refused
// a frame before it is made.
//
// The page of a window is always one of ours. A navigation's decision cannot tell the top
// frame from a frame, and frames of our pages may show data:, blob: and about: documents,
// so those navigations pass there; the answer's decision knows, and refuses the top frame
// every document that is not ours before it is made.
gboolean decide_response(WinCtx* w, WebKitResponsePolicyDecision* d) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(d);
  const char* uri = webkit_uri_response_get_uri(response);
  if (webkit_response_policy_decision_is_main_frame_main_resource(d)) {
    if (uri && is_local_page(uri)) return FALSE;
    w->fw->refuse_once(uri ? uri : "", kNotOurPage);
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(d));
    return TRUE;
  }
  if (!uri || uri_scheme_of(uri) != kAssetScheme) return FALSE;
  const char* type = webkit_uri_response_get_mime_type(response);
  if (is_local_page(uri) && type && std::string_view(type) == "text/html") return FALSE;
  w->fw->refuse_once(uri, "in a frame: only the interface's pages are shown in a frame, and only under its own pages");
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(d));
  return TRUE;
}

// The world of the frame guard, where its handler is the only one.
constexpr const char* kFramesWorld = "marnox-frames";

// The frame guard, in every frame of our windows at the start of each document. A page of
// ours is a document that our scheme served: its address is ours and so is the address its
// load went to (an empty frame that a page of ours wrote into has our address too, but no
// load). An ancestor of another origin cannot be read at all, which refuses as well. It runs
// in a world of its own, where no script of a page reaches what it reads.
std::string frame_guard_script() {
  std::string s = R"JS((() => {
  const ORIGIN = "@ORIGIN@";
  const ours = (w) => w.location.href.startsWith(ORIGIN) &&
    w.performance.getEntriesByType("navigation").some((e) => e.name.startsWith(ORIGIN));
  let admitted = false;
  try {
    if (!ours(window)) return;
    admitted = true;
    for (let w = window; admitted && w.parent !== w; w = w.parent) admitted = ours(w.parent);
  } catch (e) {
    admitted = false;
  }
  if (admitted) return;
  window.stop();
  document.replaceChildren();
  window.webkit.messageHandlers["@WORLD@"].postMessage(location.href);
})();)JS";
  put_mark(s, "@ORIGIN@", kAssetOrigin);
  put_mark(s, "@WORLD@", kFramesWorld);
  return s;
}

// Main thread: a document of ours refused itself a frame; the guard sent its address.
void on_frame_refused(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  JSCValue* v = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(v)) return;
  char* uri = jsc_value_to_string(v);
  w->fw->refuse_once(uri, "in a frame: the interface is framed only by its own pages");
  g_free(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(w, WEBKIT_RESPONSE_POLICY_DECISION(d));
  auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  WebKitURIRequest* req = webkit_navigation_action_get_request(nav);
  std::string uri = webkit_uri_request_get_uri(req) ?: "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_local_page(uri)) {
    webkit_policy_decision_use(d);
    return TRUE;
  }
  std::string scheme = uri_scheme_of(uri);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (scheme == "data" || scheme == "blob" || scheme == "about")) {
    // Frames of our own pages; the top frame is refused such a document when it comes
    // (decide_response) or, for the documents of about:, which come without an answer, is
    // sent back once it has loaded (on_load_changed).
    webkit_policy_decision_use(d);
    return TRUE;
  }
  // Everything else leaves the web view: web, mail and phone links go to the desktop's
  // handler when the user clicked them, the rest is dropped.
  if (webkit_navigation_action_is_user_gesture(nav) && w->fw->context().access->opener_allows(uri))
    (void)w->fw->launch_url(uri);
  webkit_policy_decision_ignore(d);
  return TRUE;
}

// The start-up benchmark learns when the first page has loaded through this file: one
// line "<label> <CLOCK_REALTIME ns>" per finished load (the clock of `date +%s%N`).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent ev, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  // The page that took events is going away; the next one asks afresh.
  if (ev == WEBKIT_LOAD_STARTED) {
    w->feed.reset();
#if MARNOX_PAGE_EVENT_WAYS
    w->requests.reset();
#endif
  }
  if (ev == WEBKIT_LOAD_COMMITTED) {
    // Only a document of about: gets here without passing decide_response: it is no page
    // of ours, and what it asks of us is refused (a document of ours in its frames refuses
    // itself).
    const char* uri = webkit_web_view_get_uri(view);
    w->astray = !uri || !is_local_page(uri);
    if (w->astray) w->fw->refuse_once(uri ? uri : "", kNotOurPage);
    return;
  }
  if (ev != WEBKIT_LOAD_FINISHED) return;
  if (w->astray) {
    // Once its load is over, the window goes back to the page it came from (or to its
    // first page).
    w->astray = false;
    if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    else webkit_web_view_load_uri(view, w->home.c_str());
    return;
  }
  static const char* report = std::getenv("MARNOX_BENCH_PAGE_LOADED_FILE");
  if (!report || !*report) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Appended to, never through a link put in the report's place.
  const int fd = ::open(report, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "a")) {
    std::fprintf(f, "%s %lld\n", w->label.c_str(), (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    std::fclose(f);
  } else if (fd >= 0) {
    ::close(fd);
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_size(GtkWidget*, GdkRectangle* a, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  w->fw->impl().update_state(w->label, [&](WindowState& s) {
    s.inner_width = a->width;
    s.inner_height = a->height;
  });
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  w->fw->impl().window_close_requested(w->label);
  return FALSE;  // the close goes ahead
}

void on_destroy(GtkWidget*, gpointer data) {
  std::unique_ptr<WinCtx> w(static_cast<WinCtx*>(data));
  w->fw->window_gone(w->label);
  w->fw->impl().window_destroyed(w->label);
}

gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  bool min = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) w->deiconify_requested = false;
  w->fw->impl().update_state(w->label, [&](WindowState& s) { s.minimized = min; });
  return FALSE;
}

void on_active(GObject* obj, GParamSpec*, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  bool active = gtk_window_is_active(GTK_WINDOW(obj));
  if (active) gtk_window_set_urgency_hint(GTK_WINDOW(obj), FALSE);
  w->fw->impl().update_state(w->label, [&](WindowState& s) {
    s.focused = active;
    if (active) s.attention_requested = false;
  });
}

void on_visibility(GtkWidget* widget, gpointer data) {
  auto* w = static_cast<WinCtx*>(data);
  bool visible = gtk_widget_get_visible(widget);
  w->fw->impl().update_state(w->label, [&](WindowState& s) { s.visible = visible; });
}

}  // namespace

void GtkFramework::build_window_impl(const WindowConfig& cfg) {
  register_scheme_once();
  auto* w = new WinCtx;  // owned by the window: on_destroy
  w->fw = this;
  w->label = cfg.label;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = win;
  gtk_window_set_application(GTK_WINDOW(win), app_);
  gtk_window_set_title(GTK_WINDOW(win), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), cfg.inner_width, cfg.inner_height);
  if (cfg.min_inner_size) {
    GdkGeometry geo{};
    geo.min_width = cfg.min_inner_size->first;
    geo.min_height = cfg.min_inner_size->second;
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geo, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(win), cfg.resizable);
  if (auto& icon = context().default_icon_rgba) {
    GdkPixbuf* pb =
        gdk_pixbuf_new_from_data(icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 128, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(win), pb);
    g_object_unref(pb);
  }

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
#if MARNOX_PAGE_EVENT_WAYS
  const std::string client_source = page_client(events_key_, way_);
#else
  const std::string client_source = page_client({}, way_);
#endif
  WebKitUserScript* client = webkit_user_script_new(client_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* bridge = webkit_user_script_new_for_world(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                              kBridgeWorld, nullptr, nullptr);
  WebKitUserScript* guard = webkit_user_script_new_for_world(frame_guard_script().c_str(),
                                                             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                             kFramesWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, guard);
  webkit_user_content_manager_add_script(ucm, bridge);
  webkit_user_content_manager_add_script(ucm, client);
  webkit_user_script_unref(guard);
  webkit_user_script_unref(bridge);
  webkit_user_script_unref(client);
  g_signal_connect(ucm, (std::string("script-message-received::") + kFramesWorld).c_str(),
                   G_CALLBACK(on_frame_refused), w);
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, kFramesWorld, kFramesWorld);
  connect_invocations(ucm, w);

  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "enable-javascript", TRUE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, "javascript-can-open-windows-automatically", FALSE,
               nullptr);
#ifndef NDEBUG
  g_object_set(settings, "enable-developer-extras", TRUE, nullptr);
#endif
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                            "user-content-manager", ucm, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  w->view = view;
  g_object_set_data(G_OBJECT(view), kWinKey, w);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(view, "create", G_CALLBACK(on_create), w);
  g_signal_connect(view, "size-allocate", G_CALLBACK(on_size), w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));

  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(win, "window-state-event", G_CALLBACK(on_state), w);
  g_signal_connect(win, "notify::is-active", G_CALLBACK(on_active), w);
  g_signal_connect(win, "show", G_CALLBACK(on_visibility), w);
  g_signal_connect(win, "hide", G_CALLBACK(on_visibility), w);
  wins_[cfg.label] = w;

  std::string uri = std::string(kAssetOrigin) + cfg.page;
  w->home = uri;
  impl_->update_state(cfg.label, [&](WindowState& s) { s.url = uri; });
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (cfg.visible) {
    gtk_widget_show(win);
    if (cfg.focused) gtk_window_present(GTK_WINDOW(win));
  }
}

void GtkFramework::window_op_impl(const std::string& label, WindowOp op) {
  WinCtx* w = window(label);
  if (!w) return;
  GtkWindow* win = GTK_WINDOW(w->window);
  switch (op) {
    case WindowOp::Show: gtk_widget_show(GTK_WIDGET(win)); break;
    case WindowOp::Unminimize:
      // The window manager reports the new state later; a focus request right after
      // this one must not take the window for still minimised.
      w->deiconify_requested = true;
      gtk_window_deiconify(win);
      break;
    case WindowOp::Focus: {
      // Input focus only: a hidden window is not shown and a minimised one not restored
      // (gtk_window_present would do both). The window manager may refuse; that is the
      // caller's failure to ignore.
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
      const bool iconified = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
      if (gw && gtk_widget_get_visible(GTK_WIDGET(win)) && (!iconified || w->deiconify_requested))
        gdk_window_focus(gw, gtk_get_current_event_time());
      break;
    }
    case WindowOp::Attention:
    case WindowOp::AttentionCritical:
      gtk_window_set_urgency_hint(win, TRUE);
      impl_->update_state(label, [&](WindowState& s) {
        s.attention_requested = true;
        s.attention_critical = op == WindowOp::AttentionCritical;
      });
      break;
    case WindowOp::Destroy: gtk_widget_destroy(GTK_WIDGET(win)); break;
    case WindowOp::ToggleMaximize: {
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
      bool max = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED);
      if (max) gtk_window_unmaximize(win);
      else gtk_window_maximize(win);
      break;
    }
  }
}

}  // namespace marnox::web::gtk
