#pragma once
// The seam over GTK 3 and WebKitGTK 4.1, in rooms: the framework and its loop
// (desktop_gtk.cpp), the windows with their web views and what they may load (windows.cpp),
// the invocation envelope (invocation.cpp), the asset scheme with the events endpoint
// (asset_scheme.cpp), the events on their way into a page (event_feed.cpp) and the
// desktop's dialogs and clipboard (desktop_services.cpp); with MARNOX_PAGE_EVENT_WAYS, the
// ways of delivery that only the page benchmark measures (bench/). Everything here runs on the GTK
// main thread unless a comment says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "../src/framework_impl.hpp"
#include "bridge_scripts.hpp"
#include "event_feed.hpp"
#if MARNOX_PAGE_EVENT_WAYS
#include "bench/page_requests.hpp"
#endif

namespace marnox::web::gtk {

class GtkFramework;

struct WinCtx {
  GtkFramework* fw = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string home;                  // the window's first page
  bool astray = false;               // the page shown is not one of ours
  bool deiconify_requested = false;  // since the window manager last reported it minimised
  EventFeed feed;
#if MARNOX_PAGE_EVENT_WAYS
  PageRequests requests;
#endif
  int calls_out = 0;  // scripts of events sent to the page and not yet run
  const std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // for what outlives the window
};

// The key under which a web view of ours carries its WinCtx.
inline constexpr const char* kWinKey = "marnox-window";

// The scheme of a URI ("" when it has none).
std::string uri_scheme_of(std::string_view uri);

class GtkFramework final : public Framework, public Backend {
 public:
  GtkFramework(ApplicationContext ctx, std::string identifier);
  ~GtkFramework() override;

  // Main thread (the caller's).
  Expected<int> run(std::vector<std::string> argv) override;
  // Any thread.
  void exit(int code) override;
  // Any thread.
  Status<> run_on_main_thread(std::function<void()> fn) override;

  // What the other rooms reach.
  Framework::Impl& impl() { return *impl_; }
#if MARNOX_PAGE_EVENT_WAYS
  const std::string& events_key() const { return events_key_; }
#endif
  WinCtx* window(const std::string& label) {
    auto it = wins_.find(label);
    return it == wins_.end() ? nullptr : it->second;
  }
  // Each address refused is logged the first time only, and only so many: a page that
  // frames us in a loop must not fill the log.
  void refuse_once(const std::string& uri, std::string_view why);
  // The framework whose loop runs (null outside run()).
  static GtkFramework* running() { return running_; }
  // Sends the window's waiting pieces as scripts, as many as may be out.
  void send_calls(WinCtx* w);
  // A window's widget was destroyed.
  void window_gone(const std::string& label) { wins_.erase(label); }

 private:
  // ---- Backend: main thread, as every *_impl ----
  void build_window_impl(const WindowConfig& cfg) override;  // windows.cpp
  void window_op_impl(const std::string& label, WindowOp op) override;  // windows.cpp
  void deliver_events_impl(const std::string& label, const std::vector<const EventBatch*>& batches,
                           std::shared_ptr<void> done) override;
  Status<> launch_url_impl(const std::string& url) override;  // desktop_services.cpp
  void clipboard_write_impl(const std::string& text) override;  // desktop_services.cpp
  void clipboard_read_impl(std::function<void(std::optional<std::string>)> done) override;  // desktop_services.cpp
  void dialog_impl(const std::string& label, DialogRequest req, Reply reply) override;  // desktop_services.cpp
  void quit_impl(int code) override;

  void deliver_by_call(WinCtx* w, const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done);
  static gint on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer self);

  GtkApplication* app_ = nullptr;
#if MARNOX_PAGE_EVENT_WAYS
  const EventWay way_ = event_way_from_environment();  // for the page benchmark only
  const std::string events_key_;  // what a page must send to take its events
#else
  const EventWay way_;
#endif
  std::map<std::string, WinCtx*> wins_;
  std::set<std::string> refusals_logged_;
  static inline GtkFramework* running_ = nullptr;  // main thread
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
};

// asset_scheme.cpp. WebKit keeps scheme handlers for the life of the process, so there is
// one handler; it finds the framework through the requesting view.
void register_scheme_once();

// invocation.cpp: the page's messages to the native side of window `w`, through its
// content manager.
void connect_invocations(WebKitUserContentManager* ucm, WinCtx* w);

}  // namespace marnox::web::gtk
