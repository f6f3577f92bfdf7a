// The seam over GTK 3 and WebKitGTK 4.1. Everything here runs on the GTK main thread unless
// a comment says otherwise.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <boost/json.hpp>

#include <sys/random.h>

#include <atomic>
#include <charconv>
#include <map>
#include <set>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <ctime>

#include "../src/framework_impl.hpp"
#include "bridge_scripts.hpp"
#include "marnox/web/desktop.hpp"
#include "scheme_reply.hpp"

namespace marnox::web {
namespace {

namespace json = boost::json;

class GtkFramework;

// Events waiting for one page, in pieces: each a JSON array of [name, payload] pairs, so
// the page parses the payloads once as JSON text instead of compiling them as script. The
// pieces go to the page as scripts (deliver_by_call), or, with the fetching way, the page
// asks for them in numbered pieces by a POST to kEventsPath on our scheme with the
// window's key, the piece's number and how many pieces it has taken, and keeps a few such
// requests out, so that the next piece is on its way while the page parses one. (Answering
// a script message with each piece as a string instead makes a large JavaScriptCore string
// in this process per piece; with WebKitGTK 2.50 that aborted the process in the
// allocator's large heap now and then.) A piece is cut at kPieceBytes, so one parse never
// keeps the page's loop from its timers and input for long. The runs a piece holds count
// as delivered once the page says it has taken the piece.
struct EventFeed {
  static constexpr std::size_t kPieceBytes = 512u << 10;
  struct Piece {
    std::string body;  // "[" and the pairs, without the closing bracket
    std::vector<std::shared_ptr<void>> runs;
  };
  struct Served {
    std::uint64_t number;
    std::vector<std::shared_ptr<void>> runs;
  };
  std::deque<Piece> waiting;
  std::deque<Served> served;  // answered, held until the page has taken them
  std::map<std::uint64_t, WebKitURISchemeRequest*> asks;  // the page's requests by number, held while nothing waits
  std::uint64_t next = 0;  // the number of the next piece answered
  bool pulling = false;  // the page has asked since its load began

  ~EventFeed() { drop_asks(); }
  // Drops what is queued for a page that is gone (a new load): it would never ask for it.
  void reset() {
    waiting.clear();
    served.clear();
    drop_asks();
    next = 0;
    pulling = false;
  }
  // With `as_script`, the pieces are for a script: a payload with a "__proto__" key is
  // written as a call of JSON.parse, since in a literal that key would set the object's
  // prototype instead of making a member.
  // With `ascii`, characters outside ASCII are written as escapes (gtk::append_ascii).
  void add(const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done, bool as_script = false,
           bool ascii = false);
  // The page's request for piece `number`, having taken `taken` pieces: answered now when
  // the piece waits, else held. Takes a reference of its own.
  void take_request(WebKitURISchemeRequest* req, std::uint64_t number, std::uint64_t taken);
  // Answers the held requests in their order with the pieces that wait.
  void answer();
  void drop_asks();
};

struct WinCtx {
  GtkFramework* fw = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool deiconify_requested = false;  // since the window manager last reported it minimised
  EventFeed feed;
  int calls_out = 0;  // scripts of events sent to the page and not yet run
  const std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // for what outlives the window
};

// Any thread: read by the page benchmark.
struct {
  std::atomic<std::uint64_t> wakes{0}, runs{0}, page_hand_offs{0}, page_requests{0};
} g_stats;

void EventFeed::add(const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done, bool as_script,
                    bool ascii) {
  for (const auto* b : batches)
    for (std::size_t i = 0; i < b->size(); ++i) {
      const auto ev = (*b)[i];
      if (waiting.empty() || waiting.back().body.size() >= kPieceBytes) {
        waiting.emplace_back();
        waiting.back().body.reserve(kPieceBytes + 8192);
        waiting.back().body.push_back('[');
      }
      Piece& p = waiting.back();
      if (p.runs.empty() || p.runs.back() != done) p.runs.push_back(done);
      if (p.body.size() > 1) p.body.push_back(',');
      // Valid event names need no escaping; payloads are our own JSON.
      p.body.append("[\"").append(ev.name).append("\",");
      std::string quoted;
      std::string_view text = ev.payload;
      if (as_script && text.find("\"__proto__\"") != std::string_view::npos) {
        quoted = "JSON.parse(" + json::serialize(json::string_view(text.data(), text.size())) + ")";
        text = quoted;
      }
      if (ascii) gtk::append_ascii(p.body, text);
      else p.body.append(text);
      p.body.push_back(']');
    }
  if (!as_script) answer();
}

void EventFeed::take_request(WebKitURISchemeRequest* req, std::uint64_t number, std::uint64_t taken) {
  ++g_stats.page_requests;
  pulling = true;
  while (!served.empty() && served.front().number < taken) served.pop_front();
  // A number answered before: the page lost that answer (it went away, or its parse
  // failed) and asks again; what it held is gone.
  if (number < next) return gtk::finish_json_request(req, "[]", 200);
  if (auto it = asks.find(number); it != asks.end()) {
    // Asked twice: the earlier request belongs to a page that gave up on it.
    gtk::finish_json_request(it->second, "[]", 200);
    g_object_unref(it->second);
    asks.erase(it);
  }
  if (asks.size() >= std::size_t(gtk::kMostAsks)) return gtk::finish_json_request(req, "[]", 429);
  asks.emplace(number, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req)));
  answer();
}

void EventFeed::answer() {
  while (!waiting.empty() && !asks.empty() && asks.begin()->first == next) {
    WebKitURISchemeRequest* req = asks.begin()->second;
    asks.erase(asks.begin());
    Piece piece = std::move(waiting.front());
    waiting.pop_front();
    ++g_stats.page_hand_offs;
    piece.body.push_back(']');
    served.push_back(Served{next++, std::move(piece.runs)});
    gtk::finish_json_request(req, std::move(piece.body), 200);
    g_object_unref(req);
  }
}

void EventFeed::drop_asks() {
  for (auto& [n, req] : asks) {
    gtk::finish_json_request(req, "[]", 200);
    g_object_unref(req);
  }
  asks.clear();
}

// Owns the WebKit objects a pending invocation answers through: the reply, and the
// script context of the message, where the answer value is made (WebKit's own context for
// script messages, so the process runs no second script engine of ours).
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The last owner may be a worker thread (when the loop is already gone); WebKit objects
  // are released on the main thread only.
  ~PendingReply() {
    if (g_main_context_is_owner(g_main_context_default())) {
      release(this->reply, this->context);
      return;
    }
    struct Held {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
    };
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* h = static_cast<Held*>(p);
          release(h->reply, h->context);
          delete h;
          return G_SOURCE_REMOVE;
        },
        new Held{reply, context});
  }
  static void release(WebKitScriptMessageReply* r, JSCContext* c) {
    webkit_script_message_reply_unref(r);
    g_object_unref(c);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

struct AssetJob {
  std::shared_ptr<const ApplicationContext> ctx;
  std::string path;
  std::optional<Expected<ServedAsset>> result;
};

constexpr const char* kWinKey = "marnox-window";

std::string_view uri_query_of(std::string_view uri) {
  auto q = uri.find('?');
  if (q == std::string_view::npos) return {};
  uri = uri.substr(q + 1);
  return uri.substr(0, uri.find('#'));
}

// The piece number and the count of pieces taken of a request for events,
// "k=<key>&n=<number>&t=<taken>"; nothing without the key.
std::optional<std::pair<std::uint64_t, std::uint64_t>> events_request_of(std::string_view query, std::string_view key) {
  const auto field = [&query](std::string_view name) -> std::optional<std::string_view> {
    if (!query.starts_with(name) || query.size() <= name.size() || query[name.size()] != '=') return std::nullopt;
    query.remove_prefix(name.size() + 1);
    const std::size_t end = query.find('&');
    const std::string_view v = query.substr(0, end);
    query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
    return v;
  };
  const auto number = [](std::optional<std::string_view> v) -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    if (!v || v->empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || end != v->data() + v->size()) return std::nullopt;
    return n;
  };
  if (field("k") != key) return std::nullopt;
  const auto n = number(field("n"));
  const auto t = number(field("t"));
  if (!n || !t || !query.empty()) return std::nullopt;
  return std::pair{*n, *t};
}

// 128 random bits as hex, from the kernel's generator.
std::string random_key() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no kernel randomness: nothing safe to go on with
    got += std::size_t(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    key.push_back(kHex[c >> 4]);
    key.push_back(kHex[c & 0xF]);
  }
  return key;
}

std::string uri_scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(uri.substr(0, colon));
}

class GtkFramework final : public Framework, public Backend {
 public:
  GtkFramework(ApplicationContext ctx, std::string identifier)
      : Framework(std::move(ctx), PathResolver(std::move(identifier))) {
    impl_->backend = this;
    auto holder = std::make_shared<std::weak_ptr<MainQueue>>();
    // Any thread: schedule one drain of the queue on the default main context.
    impl_->queue = std::make_shared<MainQueue>([holder] {
      ++g_stats.wakes;
      auto* w = new std::weak_ptr<MainQueue>(*holder);
      // Below input and redraw: a node that sends without pause must not freeze the window.
      g_idle_add_full(
          G_PRIORITY_HIGH_IDLE + 30,
          [](gpointer p) -> gboolean {
            if (auto q = static_cast<std::weak_ptr<MainQueue>*>(p)->lock()) q->drain();
            return G_SOURCE_REMOVE;
          },
          w, [](gpointer p) { delete static_cast<std::weak_ptr<MainQueue>*>(p); });
    });
    *holder = impl_->queue;
    // For the page benchmark only: measures the other ways of delivery beside the one in use.
    if (const char* how = std::getenv("MARNOX_PAGE_EVENTS")) way_ = gtk::event_way_named(how);
    impl_->queue->set_events_handler([impl = impl_.get()](std::vector<PostedEvents>& run) { impl->deliver_run(run); });
  }

  ~GtkFramework() override {
    impl_->queue->close();
    // A loop ended by exit() leaves windows behind, whose signals would reach a framework
    // that is gone.
    while (!wins_.empty()) gtk_widget_destroy(wins_.begin()->second->window);
    if (app_) g_object_unref(app_);
  }

  // Main thread (the caller's).
  Expected<int> run(std::vector<std::string> argv) override {
    if (!gtk_init_check(nullptr, nullptr)) return unexpected(std::string("cannot open the display"));
    const std::string& id = context().config.identifier;
    if (!g_application_id_is_valid(id.c_str())) return unexpected("invalid application id `" + id + "`");
    // The identifier doubles as the single-instance name on the session bus.
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    running_ = this;
    int status = g_application_run(G_APPLICATION(app_), int(argv.size()), cargv.data());
    running_ = nullptr;
    impl_->queue->drain();
    impl_->queue->close();
    if (exit_requested_) return exit_code_.load();
    return status;
  }

  // Any thread.
  void exit(int code) override {
    exit_code_ = code;
    exit_requested_ = true;
    (void)impl_->queue->post([this] {
      if (app_) g_application_quit(G_APPLICATION(app_));
    });
  }

  // Any thread.
  Status<> run_on_main_thread(std::function<void()> fn) override {
    if (!impl_->queue->post(std::move(fn))) return unexpected(std::string("the event loop is gone"));
    return Unit{};
  }

 private:
  // ---- Backend: main thread, as every *_impl ----

  void build_window_impl(const WindowConfig& cfg) override {
    register_scheme_once();
    auto* w = new WinCtx{this, cfg.label, nullptr, nullptr, false, {}};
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
      GdkPixbuf* pb = gdk_pixbuf_new_from_data(icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 128,
                                               nullptr, nullptr);
      gtk_window_set_icon(GTK_WINDOW(win), pb);
      g_object_unref(pb);
    }

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    const std::string client_source = gtk::page_client(events_key_, way_);
    WebKitUserScript* client = webkit_user_script_new(client_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* bridge = webkit_user_script_new_for_world(
        gtk::kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        gtk::kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, bridge);
    webkit_user_content_manager_add_script(ucm, client);
    webkit_user_script_unref(bridge);
    webkit_user_script_unref(client);
    g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + gtk::kHandlerName).c_str(),
                     G_CALLBACK(on_script_message), w);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, gtk::kHandlerName,
                                                                           gtk::kBridgeWorld);

    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-javascript", TRUE, "allow-file-access-from-file-urls", FALSE,
                 "allow-universal-access-from-file-urls", FALSE, "javascript-can-open-windows-automatically",
                 FALSE, nullptr);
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
    impl_->update_state(cfg.label, [&](WindowState& s) { s.url = uri; });
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    if (cfg.visible) {
      gtk_widget_show(win);
      if (cfg.focused) gtk_window_present(GTK_WINDOW(win));
    }
  }

  void window_op_impl(const std::string& label, WindowOp op) override {
    auto it = wins_.find(label);
    if (it == wins_.end()) return;
    GtkWindow* win = GTK_WINDOW(it->second->window);
    switch (op) {
      case WindowOp::Show: gtk_widget_show(GTK_WIDGET(win)); break;
      case WindowOp::Unminimize:
        // The window manager reports the new state later; a focus request right after
        // this one must not take the window for still minimised.
        it->second->deiconify_requested = true;
        gtk_window_deiconify(win);
        break;
      case WindowOp::Focus: {
        // Input focus only: a hidden window is not shown and a minimised one not restored
        // (gtk_window_present would do both). The window manager may refuse; that is the
        // caller's failure to ignore.
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
        const bool iconified = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
        if (gw && gtk_widget_get_visible(GTK_WIDGET(win)) && (!iconified || it->second->deiconify_requested))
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

  void deliver_events_impl(const std::string& label, const std::vector<const EventBatch*>& batches,
                           std::shared_ptr<void> done) override {
    auto it = wins_.find(label);
    if (it == wins_.end()) return;
    ++g_stats.runs;
    if (way_.kind == gtk::EventWay::Script) return deliver_by_script(it->second, batches, std::move(done));
    if (way_.kind == gtk::EventWay::Call) return deliver_by_call(it->second, batches, done);
    // A page that has not asked since its load began has no client to take them (it would
    // have dropped a script too).
    if (!it->second->feed.pulling) return;
    it->second->feed.add(batches, done);
  }

  // The former way, kept to be measured against: one script per window for a run of events,
  // a call with every event as a JSON literal (names and payloads are our own JSON), so the
  // page parses each payload once, as script.
  void deliver_by_script(WinCtx* w, const std::vector<const EventBatch*>& batches, std::shared_ptr<void> done) {
    ++g_stats.page_hand_offs;
    std::size_t bytes = 64;
    for (const auto* b : batches) bytes += b->bytes() + 8 * b->size();
    std::string script;
    script.reserve(bytes);
    script.append("window.__marnoxEvents&&window.__marnoxEvents([");
    bool first = true;
    for (const auto* b : batches)
      for (std::size_t i = 0; i < b->size(); ++i) {
        const auto ev = (*b)[i];
        if (!first) script.push_back(',');
        first = false;
        // Valid event names need no escaping.
        script.append("[\"").append(ev.name).append("\",");
        // In a literal, a "__proto__" key would set the object's prototype instead of
        // making a member: such payloads go through JSON.parse.
        if (ev.payload.find("\"__proto__\"") == std::string_view::npos)
          script.append(ev.payload);
        else
          script.append("JSON.parse(").append(json::serialize(json::string_view(ev.payload.data(), ev.payload.size()))).append(")");
        script.push_back(']');
      }
    script.append("])");
    // The run counts as waiting until the page has run the script.
    auto* hold = new std::shared_ptr<void>(std::move(done));
    webkit_web_view_evaluate_javascript(
        w->view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer p) {
          GError* err = nullptr;
          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err))
            g_object_unref(v);
          g_clear_error(&err);
          delete static_cast<std::shared_ptr<void>*>(p);
        },
        hold);
  }

  // The pieces of the feed, each as one script: a plain call of the page's delivery with the
  // events as one array literal, a shape JavaScriptCore can read with its JSON reader (as
  // it reads JSONP) instead of compiling it; measured against the former script per run,
  // it is the faster of the two. At most kCallsOut are out at a time: the web process runs every script it
  // has received in one go, and more would keep the page from its timers and input. The
  // runs count as waiting until the page has run their script.
  void deliver_by_call(WinCtx* w, const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done) {
    w->feed.add(batches, done, true, way_.ascii);
    send_calls(w);
  }
  void send_calls(WinCtx* w) {
    struct Out {
      std::weak_ptr<bool> alive;
      WinCtx* w;
      std::vector<std::shared_ptr<void>> runs;
    };
    while (w->calls_out < way_.asks && !w->feed.waiting.empty()) {
      EventFeed::Piece piece = std::move(w->feed.waiting.front());
      w->feed.waiting.pop_front();
      std::string script;
      script.reserve(piece.body.size() + 32);
      script.append("window.__marnoxEvents(").append(piece.body).append("])");
      ++g_stats.page_hand_offs;
      ++w->calls_out;
      webkit_web_view_evaluate_javascript(
          w->view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
          // Main thread.
          [](GObject* view, GAsyncResult* res, gpointer p) {
            std::unique_ptr<Out> out(static_cast<Out*>(p));
            GError* err = nullptr;
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err))
              g_object_unref(v);
            g_clear_error(&err);
            out->runs.clear();
            if (out->alive.expired()) return;
            --out->w->calls_out;
            out->w->fw->send_calls(out->w);
          },
          new Out{w->alive, w, std::move(piece.runs)});
    }
  }

  // xdg-open gets the URL as its own argument (no shell); the opener's scope has already
  // limited it to web, mail and telephone addresses.
  Status<> launch_url_impl(const std::string& url) override {
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* err = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err)) {
      std::string msg = std::string("cannot run xdg-open: ") + (err ? err->message : "unknown error");
      g_clear_error(&err);
      return unexpected(msg);
    }
    return Unit{};
  }

  void clipboard_write_impl(const std::string& text) override {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), gint(text.size()));
  }

  void clipboard_read_impl(std::function<void(std::optional<std::string>)> done) override {
    auto* fn = new std::function<void(std::optional<std::string>)>(std::move(done));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer p) {
          std::unique_ptr<std::function<void(std::optional<std::string>)>> f(
              static_cast<std::function<void(std::optional<std::string>)>*>(p));
          (*f)(text ? std::optional<std::string>(text) : std::nullopt);
        },
        fn);
  }

  void dialog_impl(const std::string& label, DialogRequest req, Reply reply) override {
    GtkWindow* parent = nullptr;
    if (auto it = wins_.find(label); it != wins_.end()) parent = GTK_WINDOW(it->second->window);
    if (req.kind == DialogRequest::Message) {
      GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                            req.message.c_str());
      if (!req.title.empty()) gtk_window_set_title(GTK_WINDOW(d), req.title.c_str());
      auto* r = new Reply(std::move(reply));
      g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dlg, gint, gpointer p) {
                         std::unique_ptr<Reply> rr(static_cast<Reply*>(p));
                         rr->resolve(true);
                         gtk_widget_destroy(GTK_WIDGET(dlg));
                       }),
                       r);
      gtk_widget_show(d);
      return;
    }
    GtkFileChooserAction action = req.kind == DialogRequest::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : req.directory                 ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* fc = gtk_file_chooser_native_new(req.title.empty() ? nullptr : req.title.c_str(), parent,
                                                           action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(fc), req.multiple && req.kind == DialogRequest::Open);
    if (req.kind == DialogRequest::Save) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(fc), TRUE);
    if (!req.default_path.empty()) {
      if (req.kind == DialogRequest::Save)
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(fc), g_path_get_basename(req.default_path.c_str()));
      else
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(fc), req.default_path.c_str());
    }
    struct Pending {
      Reply reply;
      bool multiple;
    };
    auto* pd = new Pending{std::move(reply), req.multiple && req.kind == DialogRequest::Open};
    g_signal_connect(fc, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                       std::unique_ptr<Pending> pd(static_cast<Pending*>(p));
                       if (response != GTK_RESPONSE_ACCEPT) {
                         pd->reply.resolve(nullptr);
                       } else if (pd->multiple) {
                         json::array a;
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         for (GSList* f = files; f; f = f->next) {
                           a.emplace_back(static_cast<const char*>(f->data));
                           g_free(f->data);
                         }
                         g_slist_free(files);
                         pd->reply.resolve(std::move(a));
                       } else {
                         char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                         pd->reply.resolve(f ? json::value(f) : json::value(nullptr));
                         g_free(f);
                       }
                       g_object_unref(d);
                     }),
                     pd);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(fc));
  }

  void quit_impl(int code) override {
    if (!exit_requested_) exit_code_ = code;
    if (app_) g_application_quit(G_APPLICATION(app_));
  }

  static gint on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer self) {
    auto* fw = static_cast<GtkFramework*>(self);
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cl, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    if (g_application_command_line_get_is_remote(cl)) {
      const gchar* cwd = g_application_command_line_get_cwd(cl);
      if (fw->impl_->second_instance) fw->impl_->second_instance(std::move(args), cwd ? cwd : "");
      return 0;
    }
    fw->impl_->start(args);
    return 0;
  }

  // WebKit keeps scheme handlers for the life of the process, so there is one handler; it
  // finds the framework through the requesting view.
  static void register_scheme_once() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    WebKitWebContext* wc = webkit_web_context_get_default();
    std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(wc, scheme.c_str(), on_asset_request, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(wc);
    webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
  }

  static void on_asset_request(WebKitURISchemeRequest* req, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    auto* w = view ? static_cast<WinCtx*>(g_object_get_data(G_OBJECT(view), kWinKey)) : nullptr;
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    // Every web view of the process shares the scheme; only our windows are served.
    if (!w) {
      if (running_) running_->refuse_once(uri ? uri : "", "to a web view that is not one of the application's windows");
      gtk::finish_refused(req);
      return;
    }
    // Only our one origin is served; any other host is a different origin.
    if (!uri || !is_local_page(uri)) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    if (const char* path = webkit_uri_scheme_request_get_path(req); path && path == std::string_view(gtk::kEventsPath)) {
      // Only the client script of the page's top frame knows the key: a frame (of any
      // origin) must not take the page's events away from it.
      const char* method = webkit_uri_scheme_request_get_http_method(req);
      const auto ask = events_request_of(uri_query_of(uri), w->fw->events_key_);
      if (!method || std::string_view(method) != "POST" || !ask) {
        gtk::finish_json_request(req, "[]", 403);
        return;
      }
      w->feed.take_request(req, ask->first, ask->second);
      return;
    }
    auto* job = new AssetJob{w->fw->impl_->ctx, webkit_uri_scheme_request_get_path(req) ?: "", std::nullopt};
    GTask* task = g_task_new(req, nullptr, on_asset_ready, nullptr);
    g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<AssetJob*>(p); });
    // Worker thread: decoding a large file must not stall the window.
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* j = static_cast<AssetJob*>(data);
      j->result = resolve_asset(*j->ctx->assets, j->path, j->ctx->config.csp);
      g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  }

  static void on_asset_ready(GObject* src, GAsyncResult* res, gpointer) {
    auto* req = WEBKIT_URI_SCHEME_REQUEST(src);
    auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(res)));
    if (!job->result || !job->result->has_value()) {
      std::string msg = job->result ? job->result->error() : "asset not found";
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, msg.c_str());
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    ServedAsset& a = job->result->value();
    auto* owned = new std::string(std::move(a.bytes));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(resp, a.content_type.c_str());
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", a.content_type.c_str());
    if (a.csp) soup_message_headers_append(h, "Content-Security-Policy", a.csp->c_str());
    webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }


  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    w->fw->handle_invocation(w, msg, reply);
    return TRUE;
  }

  void handle_invocation(WinCtx* w, JSCValue* msg, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(msg));
    Reply r = impl_->make_reply([pending](bool ok, const std::string& text) {
      std::string envelope = ok ? "{\"ok\":true,\"value\":" + text + "}"
                                : "{\"ok\":false,\"error\":" + json::serialize(json::string(text)) + "}";
      JSCValue* v = jsc_value_new_string(pending->context, envelope.c_str());
      webkit_script_message_reply_return_value(pending->reply, v);
      g_object_unref(v);
    });

    std::string cmd;
    std::string args;
    std::optional<std::vector<std::uint8_t>> bytes;
    {
      char* text = jsc_value_is_string(msg) ? jsc_value_to_string(msg) : nullptr;
      boost::system::error_code ec;
      json::value m = text ? json::parse(text, ec) : json::value();
      g_free(text);
      if (ec || !m.is_object() || !m.as_object().contains("cmd") || !m.at("cmd").is_string()) {
        r.reject("malformed invocation");
        return;
      }
      cmd = std::string(m.at("cmd").as_string());
      // The page's arguments travel as the text it wrote them in, and go to the dispatcher
      // as that text: one argument path for every backend.
      if (auto* a = m.as_object().if_contains("argsText"); a && a->is_string() && a->as_string() != "null")
        args = std::string(a->as_string());
      if (auto* b = m.as_object().if_contains("bytes"); b && b->is_array()) {
        std::vector<std::uint8_t> v;
        for (auto& e : b->as_array()) {
          if (!e.is_int64() || e.as_int64() < 0 || e.as_int64() > 255) {
            r.reject("malformed invocation");
            return;
          }
          v.push_back(std::uint8_t(e.as_int64()));
        }
        bytes = std::move(v);
        args.clear();
      }
    }
    // The address of the page right now decides whether it is one of ours.
    const char* uri = webkit_web_view_get_uri(w->view);
    impl_->dispatch(w->label, uri ? uri : "", std::move(cmd), std::move(args), std::move(bytes), std::move(r));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return decide_response(w, WEBKIT_RESPONSE_POLICY_DECISION(d));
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
      // Frames of our own pages; a top-level page at such an address is not ours, so its
      // invocations are refused anyway, as is every document of ours to its frames.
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

  // A document of ours goes only to the top frame of one of our windows. WebKit does not
  // apply the policy's frame-ancestors to answers of our own scheme, and neither the
  // scheme's request nor a navigation says which frame asks or what holds it: the answer's
  // decision is the first place that knows the document is for a frame, so there every
  // frame is refused it before the document is made. The interface never frames itself,
  // and a frame's ancestors cannot be known from here (a walk of the frames from the top
  // misses those inside shadow trees), so a frame under our own page is refused too.
  static gboolean decide_response(WinCtx* w, WebKitResponsePolicyDecision* d) {
    if (webkit_response_policy_decision_is_main_frame_main_resource(d)) return FALSE;
    const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(d));
    if (!uri || uri_scheme_of(uri) != kAssetScheme) return FALSE;
    w->fw->refuse_once(uri, "in a frame: the interface is shown only as the page of one of its windows");
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(d));
    return TRUE;
  }

  // Each address refused is logged the first time only, and only so many: a page that
  // frames us in a loop must not fill the log.
  static constexpr std::size_t kMostRefusalsLogged = 64;
  void refuse_once(const std::string& uri, std::string_view why) {
    if (refusals_logged_.size() >= kMostRefusalsLogged || !refusals_logged_.insert(uri).second) return;
    impl_->warn("refused " + uri + " " + std::string(why));
  }

  // The start-up benchmark learns when the first page has loaded through this file: one
  // line "<label> <CLOCK_REALTIME ns>" per finished load (the clock of `date +%s%N`).
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    // The page that took events is going away; the next one asks afresh.
    if (ev == WEBKIT_LOAD_STARTED) w->feed.reset();
    if (ev != WEBKIT_LOAD_FINISHED) return;
    static const char* report = std::getenv("MARNOX_BENCH_PAGE_LOADED_FILE");
    if (!report || !*report) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (std::FILE* f = std::fopen(report, "a")) {
      std::fprintf(f, "%s %lld\n", w->label.c_str(), (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
      std::fclose(f);
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_size(GtkWidget*, GdkRectangle* a, gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    w->fw->impl_->update_state(w->label, [&](WindowState& s) {
      s.inner_width = a->width;
      s.inner_height = a->height;
    });
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    w->fw->impl_->window_close_requested(w->label);
    return FALSE;  // the close goes ahead
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    std::unique_ptr<WinCtx> w(static_cast<WinCtx*>(data));
    w->fw->wins_.erase(w->label);
    w->fw->impl_->window_destroyed(w->label);
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    bool min = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) w->deiconify_requested = false;
    w->fw->impl_->update_state(w->label, [&](WindowState& s) { s.minimized = min; });
    return FALSE;
  }

  static void on_active(GObject* obj, GParamSpec*, gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    bool active = gtk_window_is_active(GTK_WINDOW(obj));
    if (active) gtk_window_set_urgency_hint(GTK_WINDOW(obj), FALSE);
    w->fw->impl_->update_state(w->label, [&](WindowState& s) {
      s.focused = active;
      if (active) s.attention_requested = false;
    });
  }

  static void on_visibility(GtkWidget* widget, gpointer data) {
    auto* w = static_cast<WinCtx*>(data);
    bool visible = gtk_widget_get_visible(widget);
    w->fw->impl_->update_state(w->label, [&](WindowState& s) { s.visible = visible; });
  }

  GtkApplication* app_ = nullptr;
  gtk::EventWay way_;
  const std::string events_key_ = random_key();  // what a page must send to take its events
  std::map<std::string, WinCtx*> wins_;
  std::set<std::string> refusals_logged_;
  static inline GtkFramework* running_ = nullptr;  // main thread: the framework whose loop runs
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
};

}  // namespace

DesktopEventStats desktop_event_stats() {
  return {g_stats.wakes.load(), g_stats.runs.load(), g_stats.page_hand_offs.load(), g_stats.page_requests.load()};
}

Expected<std::unique_ptr<Framework>> make_desktop_framework(ApplicationContext ctx) {
  std::string id = ctx.config.identifier;
  return std::unique_ptr<Framework>(new GtkFramework(std::move(ctx), std::move(id)));
}

}  // namespace marnox::web
