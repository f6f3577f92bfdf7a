// The GTK framework: its loop, the main-thread queue's wake-ups, and the events into the
// pages. Main thread unless a comment says otherwise.
#include "marnox/web/desktop.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "gtk_framework.hpp"
#include "marnox/base/hex.hpp"
#include "handover.hpp"

namespace marnox::web {
namespace gtk {
namespace {

#if MARNOX_PAGE_EVENT_WAYS
// 128 random bits as hex, from the kernel's generator.
std::string random_key() {
  std::uint8_t raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no kernel randomness: nothing safe to go on with
    got += std::size_t(n);
  }
  return base::hex::encode(raw);
}
#endif

}  // namespace

std::string uri_scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(uri.substr(0, colon));
}

GtkFramework::GtkFramework(ApplicationContext ctx, std::string identifier)
    : Framework(std::move(ctx), PathResolver(std::move(identifier)))
#if MARNOX_PAGE_EVENT_WAYS
      , events_key_(random_key())
#endif
{
  impl_->backend = this;
  // Output written with its characters outside ASCII as escapes is what the calls hand over.
  if (way_.kind == EventWay::Call && way_.ascii) impl_->event_form = EventBatch::Form::Page;
  auto holder = std::make_shared<std::weak_ptr<MainQueue>>();
  // Any thread: schedule the drains of the queue on the default main context, one a turn
  // of the loop until a drain leaves it empty; what is posted until then rides on this wake.
  impl_->queue = std::make_shared<MainQueue>([holder] {
    ++g_stats.wakes;
    using Queue = std::weak_ptr<MainQueue>;
    // Below input and redraw: a node that sends without pause must not freeze the window.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 30,
        // Main thread.
        [](gpointer p) -> gboolean {
          auto q = static_cast<Queue*>(p)->lock();
          return q && q->drain_turn() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        Handover<Queue>::give(*holder), Handover<Queue>::drop);
  });
  *holder = impl_->queue;
  impl_->queue->set_events_handler([impl = impl_.get()](std::vector<PostedEvents>& run) { impl->deliver_run(run); });
}

GtkFramework::~GtkFramework() {
  // Its jobs run through this backend.
  impl_->tools.stop();
  impl_->queue->close();
  // A loop ended by exit() leaves windows behind, whose signals would reach a framework
  // that is gone.
  while (!wins_.empty()) gtk_widget_destroy(wins_.begin()->second->window);
  if (app_) g_object_unref(app_);
}

Expected<int> GtkFramework::run(std::vector<std::string> argv) {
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
  // The loop is over: a desktop tool still running is stopped, and none starts after.
  impl_->tools.stop();
  impl_->queue->drain();
  impl_->queue->close();
  if (exit_requested_) return exit_code_.load();
  return status;
}

void GtkFramework::exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  (void)impl_->queue->post([this] {
    if (app_) g_application_quit(G_APPLICATION(app_));
  });
}

Status<> GtkFramework::run_on_main_thread(std::function<void()> fn) {
  if (!impl_->queue->post(std::move(fn))) return unexpected(std::string("the event loop is gone"));
  return Unit{};
}

void GtkFramework::refuse_once(const std::string& uri, std::string_view why) {
  static constexpr std::size_t kMostRefusalsLogged = 64;
  if (refusals_logged_.size() >= kMostRefusalsLogged || !refusals_logged_.insert(uri).second) return;
  impl_->warn("refused " + uri + " " + std::string(why));
}

void GtkFramework::deliver_events_impl(const std::string& label, const std::vector<const EventBatch*>& batches,
                                       std::shared_ptr<void> done) {
  WinCtx* w = window(label);
  if (!w) return;
  ++g_stats.runs;
#if MARNOX_PAGE_EVENT_WAYS
  if (way_.kind == EventWay::Script) return deliver_by_script(w, batches, std::move(done));
  if (way_.kind == EventWay::Fetch) {
    // A page that has not asked since its load began has no client to take them (it would
    // have dropped a script too).
    if (!w->requests.pulling) return;
    w->feed.add(batches, done, {.script = false, .ascii = false});
    return w->requests.answer(w->feed);
  }
#endif
  deliver_by_call(w, batches, done);
}

// The pieces of the feed, each as one script: a plain call of the page's delivery with the
// events as one array literal, a shape JavaScriptCore can read with its JSON reader (as
// it reads JSONP) instead of compiling it; measured against the former script per run,
// it is the faster of the two. At most kCallsOut are out at a time: the web process runs every script it
// has received in one go, and more would keep the page from its timers and input. The
// runs count as waiting until the page has run their script.
void GtkFramework::deliver_by_call(WinCtx* w, const std::vector<const EventBatch*>& batches,
                                   const std::shared_ptr<void>& done) {
  w->feed.add(batches, done, {.script = true, .ascii = way_.ascii});
  send_calls(w);
}

void GtkFramework::send_calls(WinCtx* w) {
  struct Out {
    std::weak_ptr<bool> alive;
    WinCtx* w;
    std::vector<std::shared_ptr<void>> runs;
  };
  while (w->calls_out < way_.asks && !w->feed.waiting.empty()) {
    // The piece is its script; the web view copies it before the call returns.
    EventFeed::Piece piece = w->feed.take();
    ++g_stats.page_hand_offs;
    ++w->calls_out;
    webkit_web_view_evaluate_javascript(
        w->view, piece.body.data(), gssize(piece.body.size()), nullptr, nullptr, nullptr,
        // Main thread.
        [](GObject* view, GAsyncResult* res, gpointer p) {
          const auto out = Handover<Out>::take(p);
          GError* err = nullptr;
          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err))
            g_object_unref(v);
          g_clear_error(&err);
          out->runs.clear();
          if (out->alive.expired()) return;
          --out->w->calls_out;
          out->w->fw->send_calls(out->w);
        },
        Handover<Out>::give({w->alive, w, std::move(piece.runs)}));
    w->feed.give_back(std::move(piece.body));
  }
}

void GtkFramework::quit_impl(int code) {
  if (!exit_requested_) exit_code_ = code;
  if (app_) g_application_quit(G_APPLICATION(app_));
}

gint GtkFramework::on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer self) {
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

}  // namespace gtk

DesktopEventStats desktop_event_stats() {
  const auto& s = gtk::g_stats;
  return {s.wakes.load(), s.runs.load(), s.page_hand_offs.load(), s.page_requests.load()};
}

Expected<std::unique_ptr<Framework>> make_desktop_framework(ApplicationContext ctx) {
  std::string id = ctx.config.identifier;
  return std::unique_ptr<Framework>(new gtk::GtkFramework(std::move(ctx), std::move(id)));
}

}  // namespace marnox::web
