// Terminal output into the page: the same 4 KiB output frames as the headless benchmark,
// from the simulated node through the desktop client (connect, reader, main-thread queue,
// the real WebKitGTK web view) to the counter of the status page's script, against Beast
// alone reading the same frames from the same node, in the same run. Also the largest gap
// of a page timer set to fire every 100 ms while the output flows, and the hand-offs
// between threads and processes per MiB.
//
// Each way of handing events to the page is measured side by side, in a process of its own:
// "call:<n>" (the way in use: one script per piece of events, a plain call of the page's
// delivery with the events as an array literal that the engine reads as JSON, n out at a
// time, characters outside ASCII written as escapes), the same with the text as it is
// (":utf8"), "fetch" (the page fetches numbered pieces of JSON text from our scheme, one
// request at a time), "fetch:<n>" (n requests out at a time; ":text" after it for
// Response.text() and one JSON.parse instead of Response.json()), and "script" (the former
// way, one script per run of events). Beside them the ceiling of WebKitGTK itself: a bare
// web view in a process of its own, handed the same piece bytes the same way (by script,
// or from a custom scheme with the same page script), showing the client's own page (the
// same HTML, script and style, whose script counts them as it does in the client), with
// nothing of the client in between. Then all again with six busy processes on
// the machine (stress-ng --cpu 6, started and ended here). The ways other than the one in
// use exist only in a build with -DMARNOX_PAGE_EVENT_WAYS=ON; without it only the way in
// use is measured, against its bare ceiling.
//
// The processes are started once and take turns round by round (see run_parent): the
// client against the bare view is the median of the ratios of rounds run side by side,
// in throughput and in CPU time per MiB (the measured process with its web process). The
// node the client reads sits in this parent process, so its work counts for neither; in
// the bare view's rounds a node of this process sends the same flood into a socket that
// drops it (DroppedFlood), so the node's sending shares the cores with both alike.
//
//   scripts/with-desktop.sh build/bench/page_output_bench [pairs of rounds, 5] [way,way,...]
// The client runs with a private home; the page connects through its own bridge, as the
// user interface does.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "../web/gtk/bridge_scripts.hpp"
#include "../web/gtk/event_feed.hpp"
#include "../web/gtk/scheme_reply.hpp"
#include "asset_reply.hpp"
#include "marnox/app/link_reader.hpp"
#include "marnox/app/startup.hpp"
#include "marnox/app/state.hpp"
#include "marnox/testsupport/child_process.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/web/desktop.hpp"
#include "marnox/web/event_batch.hpp"
#include "marnox/web/framework.hpp"
#include "terminal_frames.hpp"

namespace {

using namespace marnox;
using Clock = std::chrono::steady_clock;

struct EvalJob {
  std::string script;
  std::promise<std::string> result;
};

// The address the measured page starts with.
const std::string g_page_prefix(web::kAssetOrigin);

// Main thread: the main window's web view once its page has loaded.
WebKitWebView* loaded_page_view() {
  WebKitWebView* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l && !found; l = l->next) {
    if (!GTK_IS_BIN(l->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    auto* view = WEBKIT_WEB_VIEW(child);
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && std::string_view(uri).starts_with(g_page_prefix) && !webkit_web_view_is_loading(view))
      found = view;
  }
  g_list_free(tops);
  return found;
}

// Any thread but the main one: runs `script` in the page's own world and returns its value
// as text ("" when there is no loaded page yet, "error: ..." when the script failed).
std::string eval_in_page(std::string script) {
  auto* job = new EvalJob{std::move(script), {}};
  auto fut = job->result.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        auto* j = static_cast<EvalJob*>(p);
        WebKitWebView* view = loaded_page_view();
        if (!view) {
          j->result.set_value("");
          delete j;
          return G_SOURCE_REMOVE;
        }
        webkit_web_view_evaluate_javascript(
            view, j->script.data(), gssize(j->script.size()), nullptr, nullptr, nullptr,
            [](GObject* v, GAsyncResult* res, gpointer p2) {
              auto* j2 = static_cast<EvalJob*>(p2);
              GError* err = nullptr;
              JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(v), res, &err);
              std::string text;
              if (value) {
                char* s = jsc_value_to_string(value);
                text = s ? s : "";
                g_free(s);
                g_object_unref(value);
              } else {
                text = std::string("error: ") + (err ? err->message : "unknown");
              }
              g_clear_error(&err);
              j2->result.set_value(std::move(text));
              delete j2;
            },
            j);
        return G_SOURCE_REMOVE;
      },
      job);
  return fut.get();
}

std::string wait_for(const std::string& script, const std::string& want, std::chrono::seconds limit) {
  const auto give_up = Clock::now() + limit;
  std::string got;
  while ((got = eval_in_page(script)) != want) {
    if (got.starts_with("error: ") || Clock::now() > give_up)
      throw std::runtime_error("waiting for `" + script + "`: got `" + got + "`");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return got;
}

// The page's counter: "<events> <time of the last one, ms since the epoch>".
constexpr const char* kCounter =
    "(() => { const e = document.getElementById('output');"
    " return (e.dataset.events || '0') + ' ' + (e.dataset.lastMs || '0'); })()";

std::pair<std::uint64_t, double> read_counter() {
  const std::string t = eval_in_page(kCounter);
  std::uint64_t events = 0;
  double last_ms = 0;
  if (std::sscanf(t.c_str(), "%lu %lf", &events, &last_ms) != 2) throw std::runtime_error("counter: " + t);
  return {events, last_ms};
}

double now_epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double mbps = 0, gap_ms = 0, hand_offs_per_mib = 0, raw_mbps = 0;
  double pieces_per_mib = 0;  // of the hand-offs, the pieces handed to the web view
};

// Any thread but the main one: starts the page timer, runs `flood` and waits until the page
// has counted `events` more; `hand_offs` reads a counter of hand-offs, `pieces` one of the
// pieces among them.
Figures measure(std::uint64_t events, const std::function<void()>& flood, const std::function<std::uint64_t()>& hand_offs,
                const std::function<std::uint64_t()>& pieces) {
  const auto [before, unused] = read_counter();
  eval_in_page("window.__benchTimer.last = performance.now(); window.__benchTimer.maxGap = 0; 'ok'");
  const std::uint64_t h0 = hand_offs(), p0 = pieces();
  const double t0 = now_epoch_ms();
  std::thread sender(flood);
  const auto give_up = Clock::now() + std::chrono::minutes(3);
  std::pair<std::uint64_t, double> c;
  while ((c = read_counter()).first < before + events) {
    if (Clock::now() > give_up) {
      sender.join();
      throw std::runtime_error("the page counted " + std::to_string(c.first - before) + " of " +
                               std::to_string(events) + " events");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sender.join();
  if (c.first != before + events)
    throw std::runtime_error("the page counted " + std::to_string(c.first - before) + " events, more than sent");
  Figures f;
  const double mib = events * bench::kFrameBytes / double(1 << 20);
  f.mbps = events * bench::kFrameBytes / ((c.second - t0) / 1e3) / 1e6;
  f.hand_offs_per_mib = (hand_offs() - h0) / mib;
  f.pieces_per_mib = (pieces() - p0) / mib;
  f.gap_ms = std::stod(eval_in_page("String(window.__benchTimer.maxGap)"));
  return f;
}

void start_page_timer() {
  eval_in_page(
      "window.__benchTimer = { last: performance.now(), maxGap: 0 };"
      " setInterval(() => { const t = performance.now(), b = window.__benchTimer;"
      " b.maxGap = Math.max(b.maxGap, t - b.last); b.last = t; }, 100); 'ok'");
}

void print_result(const Figures& f) {
  std::printf("RESULT %.2f %.1f %.2f %.2f %.2f\n", f.mbps, f.gap_ms, f.hand_offs_per_mib, f.raw_mbps, f.pieces_per_mib);
  std::fflush(stdout);
}

std::uint64_t client_hand_offs() {
  const auto s = web::desktop_event_stats();
  return s.wakes + s.page_hand_offs + s.page_requests;
}

// A thread of its own: one round each time the parent writes "go" on our standard input,
// until it writes anything else or closes it. The parent floods from its own node once it
// reads "started", so the node's work is not counted as ours.
void serve_rounds(const std::function<Figures()>& round) {
  char line[64];
  std::printf("READY\n");
  std::fflush(stdout);
  while (std::fgets(line, sizeof line, stdin) && std::string_view(line) == "go\n") print_result(round());
}

void say_started() {
  std::printf("started\n");
  std::fflush(stdout);
}

// A thread of its own: drives the client's page while the main thread runs the client.
void drive(web::Framework& fw, const std::string& node_address) {
  int code = 0;
  try {
    wait_for("document.readyState === 'complete' && !!document.getElementById('output') ? 'yes' : 'no'", "yes",
             std::chrono::seconds(60));
    // The page's own bridge, as the user interface connects.
    eval_in_page("window.__benchConnect = 'pending'; window.__MARNOX__.invoke('connect', {addresses: ['" +
                 node_address +
                 "'], token: 'node-token'}).then(() => { window.__benchConnect = 'ok'; },"
                 " (e) => { window.__benchConnect = 'failed: ' + e; }); 'sent'");
    wait_for("window.__benchConnect", "ok", std::chrono::seconds(30));
    start_page_timer();
    const std::uint64_t per_round = bench::kChunks * bench::kFramesPerChunk;
    serve_rounds([&] {
      return measure(per_round, say_started, client_hand_offs, [] { return web::desktop_event_stats().page_hand_offs; });
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    code = 1;
  }
  std::fflush(stdout);
  fw.exit(code);
}

// A private home for this process: no profile, configuration or cache of the user is read
// or written. Empty when none could be made.
std::string use_private_home() {
  char tmpl[] = "/tmp/marnox-page-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return {};
  const std::string home = tmpl;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  return home;
}

int run_client(const std::string& node_address) {
  const std::string home = use_private_home();
  if (home.empty()) return 1;
  if (!std::getenv("SPDLOG_LEVEL")) ::setenv("SPDLOG_LEVEL", "warn", 1);

  app::prepare_process();
  auto state = app::AppState::create();
  auto fw = web::make_desktop_framework(app::build_context_on_big_stack());
  if (!fw) {
    std::fprintf(stderr, "error: %s\n", fw.error().c_str());
    return 1;
  }
  app::configure_framework(**fw, state);
  std::atomic<bool> driven{false};
  std::thread driver([&] {
    drive(**fw, node_address);
    driven = true;
  });
  std::string name = "page_output_bench";
  auto code = (*fw)->run({name});
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  if (!driven) {
    // The client ended first (no display, a closed window): the driver waits on a main
    // loop that no longer runs.
    std::fprintf(stderr, "error: the client ended before the benchmark: %s\n",
                 code ? "its window closed" : code.error().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  driver.join();
  // Ends as the client does: without taking the framework down under its run time's threads.
  std::fflush(stdout);
  std::exit(code ? *code : 1);
}

// ---- The bare page: WebKitGTK alone, with the same page script and the same pieces ----

// The key of the bare page's requests; nothing else asks there.
constexpr const char* kBareKey = "bare";

struct BareFeed;
BareFeed* g_bare = nullptr;

// Main thread only, but the hand-offs, which the driver reads.
struct BareFeed {
  std::vector<std::string> events;  // the [name, payload] pair of each distinct frame
  std::uint64_t to_serve = 0, served = 0;
  std::map<std::uint64_t, WebKitURISchemeRequest*> asks;
  std::uint64_t next = 0;
  std::atomic<std::uint64_t> hand_offs{0}, requests{0};  // answers with events, requests for them

  explicit BareFeed(const web::gtk::EventWay& way) : by_call(way.kind == web::gtk::EventWay::Call), most_calls(way.asks) {
    for (std::uint64_t i = 0; i < bench::kFramesPerChunk * bench::output_chunks().size(); ++i) {
      web::EventBatch b;
      if (app::ws::append_output_event(b, bench::output_frame(i)) != app::ws::OutputFrame::Appended) std::abort();
      std::string e = "[\"kolm:output\",";
      if (way.ascii) web::gtk::append_ascii(e, b[0].payload);
      else e += b[0].payload;
      events.push_back(e + "]");
    }
  }
  // Cut as the client cuts a piece when the page is behind: full pieces of the same bytes,
  // each written with the call around it (`opening`, `closing`) as it goes, as the client does.
  // The body of the last script handed over, kept for the next, as the client keeps it.
  std::string spare;
  std::string piece(std::string_view opening = "[", std::string_view closing = "]") {
    constexpr std::size_t kArrayBytes = web::gtk::EventFeed::kPieceBytes;
    std::string body = std::move(spare);
    spare = {};
    body.clear();
    body.reserve(opening.size() + kArrayBytes + 8192);
    body.append(opening);
    const std::size_t cut = opening.size() - 1 + kArrayBytes;
    while (served < to_serve && body.size() < cut) {
      if (body.back() != '[') body.push_back(',');
      body += events[served++ % events.size()];
    }
    body.append(closing);
    return body;
  }
  // With the way "call": pieces as scripts, as many out at a time as the client sends.
  WebKitWebView* view = nullptr;
  const bool by_call;
  const int most_calls;
  int calls_out = 0;
  void answer() {
    while (by_call && served < to_serve && calls_out < most_calls) {
      std::string script = piece("window.__marnoxEvents([", "])");
      ++calls_out;
      ++hand_offs;
      webkit_web_view_evaluate_javascript(
          view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
          // Main thread.
          [](GObject* v, GAsyncResult* res, gpointer) {
            GError* err = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(v), res, &err))
              g_object_unref(value);
            g_clear_error(&err);
            --g_bare->calls_out;
            g_bare->answer();
          },
          nullptr);
      spare = std::move(script);
    }
    while (served < to_serve && !asks.empty() && asks.begin()->first == next) {
      WebKitURISchemeRequest* req = asks.begin()->second;
      asks.erase(asks.begin());
      ++next;
      ++hand_offs;
      web::gtk::finish_json_request(req, piece(), 200);
      g_object_unref(req);
    }
  }
};

// Main thread: the client's own page (its HTML, script and style, served as the client
// serves them: the page's script counts the output as it does in the client), or a request
// for events ("k=bare&n=<number>&t=<taken>").
void on_bare_request(WebKitURISchemeRequest* req, gpointer) {
  const std::string_view path = webkit_uri_scheme_request_get_path(req) ?: "";
  if (path != web::gtk::kEventsPath) return bench::finish_with_asset(req);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(req) ?: "";
  unsigned long long n = 0, t = 0;
  const auto q = uri.find('?');
  if (path != web::gtk::kEventsPath || q == std::string_view::npos ||
      std::sscanf(std::string(uri.substr(q + 1)).c_str(), "k=bare&n=%llu&t=%llu", &n, &t) != 2 || n < g_bare->next) {
    web::gtk::finish_json_request(req, "[]", 404);
    return;
  }
  ++g_bare->requests;
  g_bare->asks.emplace(n, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req)));
  g_bare->answer();
}

// A thread of its own: drives the bare page while the main thread runs GTK.
void drive_bare() {
  try {
    wait_for("document.readyState === 'complete' && !!document.getElementById('output') ? 'yes' : 'no'", "yes",
             std::chrono::seconds(60));
    start_page_timer();
    const std::uint64_t per_round = bench::kChunks * bench::kFramesPerChunk;
    const auto flood = [per_round] {
      say_started();
      g_main_context_invoke(
          nullptr,
          // Main thread.
          [](gpointer p) -> gboolean {
            std::unique_ptr<std::uint64_t> events(static_cast<std::uint64_t*>(p));
            g_bare->to_serve += *events;
            g_bare->answer();
            return G_SOURCE_REMOVE;
          },
          new std::uint64_t(per_round));
    };
    serve_rounds([&] {
      return measure(
          per_round, flood, [] { return g_bare->hand_offs.load() + g_bare->requests.load(); },
          [] { return g_bare->hand_offs.load(); });
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::fflush(stdout);
  // Main thread.
  g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
}

int run_bare(const std::string& way) {
  const std::string home = use_private_home();
  if (home.empty()) return 1;
  // As the client sets for itself before GTK starts.
  if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error: cannot open the display\n");
    return 1;
  }
  BareFeed feed(web::gtk::event_way_named(way));
  g_bare = &feed;
  WebKitWebContext* wc = webkit_web_context_get_default();
  const std::string scheme(web::kAssetScheme);
  webkit_web_context_register_uri_scheme(wc, scheme.c_str(), on_bare_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(wc);
  webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const std::string client = web::gtk::page_client(kBareKey, web::gtk::event_way_named(way));
  WebKitUserScript* us = webkit_user_script_new(client.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
  auto* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", wc, "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);
  gtk_container_add(GTK_CONTAINER(win), view);
  feed.view = WEBKIT_WEB_VIEW(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (g_page_prefix + "index.html").c_str());
  gtk_widget_show_all(win);
  std::thread driver(drive_bare);
  gtk_main();
  driver.join();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  std::fflush(stdout);
  std::_Exit(0);
}

// ---- The parent: every way in a process of its own, all started once, measured in turns ----
//
// Wall throughput on a shared machine swings with whatever else runs, more than the client
// differs from the bare view, so the processes take turns: in each pair of rounds every one
// of them runs one round, the order reversed from one pair to the next (ABBA...), and the
// client is compared with the bare view pair by pair, by the median of those ratios. Beside
// it, the CPU time per MiB of each process with the processes it started (the web process),
// which a busy machine changes less than it changes wall time. The medians of each process's
// own rounds, as the benchmark reported them before, are printed too.

// CPU time, user and system, in ms, of `root` (`own`) and of all the processes under it
// (`under`: WebKit's web and network processes), from /proc.
struct TreeCpu {
  double own = 0, under = 0;
  // Of `own`: its main thread, and WebKit's threads that carry its messages to the web
  // process ("ReceiveQueue"); the rest are the client's own (the link's readers).
  double main = 0, ipc = 0;
};
// The CPU ms of the process or thread whose stat file is `path`, and its name.
std::optional<std::pair<double, std::string>> stat_cpu(const std::filesystem::path& path, int* ppid = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::nullopt;
  char buf[1024] = {};
  const std::size_t got = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const char* open = std::strchr(buf, '(');
  const char* close = std::strrchr(buf, ')');
  if (!got || !open || !close || close < open) return std::nullopt;
  char state = 0;
  int parent = 0;
  unsigned long ut = 0, st = 0;
  if (std::sscanf(close + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &state, &parent, &ut, &st) != 4)
    return std::nullopt;
  if (ppid) *ppid = parent;
  return std::pair{double(ut + st) * 1000.0 / double(::sysconf(_SC_CLK_TCK)), std::string(open + 1, close)};
}
TreeCpu tree_cpu(pid_t root) {
  std::map<pid_t, std::pair<pid_t, double>> procs;  // pid: its parent, its CPU ms
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    int ppid = 0;
    if (const auto c = stat_cpu(e.path() / "stat", &ppid)) procs[std::atoi(name.c_str())] = {ppid, c->first};
  }
  TreeCpu t;
  if (auto it = procs.find(root); it != procs.end()) t.own = it->second.second;
  const std::filesystem::path tasks = "/proc/" + std::to_string(root) + "/task";
  for (const auto& e : std::filesystem::directory_iterator(tasks, ec))
    if (const auto c = stat_cpu(e.path() / "stat")) {
      if (e.path().filename() == std::to_string(root)) t.main += c->first;
      else if (c->second == "ReceiveQueue") t.ipc += c->first;
    }
  std::vector<pid_t> open = {root};
  while (!open.empty()) {
    const pid_t parent = open.back();
    open.pop_back();
    for (const auto& [pid, p] : procs)
      if (p.first == parent) {
        t.under += p.second;
        open.push_back(pid);
      }
  }
  return t;
}

std::string uptime() {
  std::string t;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char b[128] = {};
    if (std::fgets(b, sizeof b, f)) t = b;
    std::fclose(f);
  }
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// The way the client uses when nothing chooses one.
std::string way_in_use() {
  const auto w = web::gtk::event_way_named("");
  if (w.kind == web::gtk::EventWay::Call) return "call:" + std::to_string(w.asks) + (w.ascii ? "" : ":utf8");
  return "fetch:" + std::to_string(w.asks) + (w.as_text ? ":text" : "");
}

struct Round {
  Figures f;
  double own_ms_per_mib = 0, under_ms_per_mib = 0;
  double main_ms_per_mib = 0, ipc_ms_per_mib = 0;  // of own
  double cpu_ms_per_mib() const { return own_ms_per_mib + under_ms_per_mib; }
};

// The node's side of a client's round, for a round of the bare view: the same flood from a
// node of the same kind, on the same cores, into a socket of this process that drops the
// bytes unread (MSG_TRUNC: the kernel neither copies them nor keeps them), taken at the
// pace the bare view last took its events, as the client's reading sets the pace of its
// node. The node's sending takes its share of the cores from the bare view as it does from
// the client, so what sets the two apart is the client's own work alone.
class DroppedFlood {
 public:
  DroppedFlood() : ws_(io_) { bench::connect_beast_alone(ws_, node_); }
  // The parent's thread, while the bare view runs its round; `mbps` 0 for as fast as the
  // node sends.
  void flood(double mbps) {
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < bench::kChunks; ++c) bytes += bench::output_chunks()[c % bench::output_chunks().size()].size();
    const int fd = boost::beast::get_lowest_layer(ws_).native_handle();
    // A thread of its own: drops what comes until the whole flood has.
    std::thread sink([fd, bytes, mbps] {
      static char unused[64 << 10];
      const auto t0 = Clock::now();
      for (std::size_t got = 0; got < bytes;) {
        if (mbps > 0) std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(got / (mbps * 1e6))));
        const ssize_t n = ::recv(fd, unused, sizeof unused, MSG_TRUNC);
        if (n <= 0) return;
        got += std::size_t(n);
      }
    });
    bench::flood(node_);
    sink.join();
  }

 private:
  testsupport::SimNode node_;
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

// One measurement process, kept for all its rounds; a client with a node of its own.
struct Runner {
  std::string kind, way;
  std::unique_ptr<testsupport::SimNode> node;
  std::unique_ptr<testsupport::ChildProcess> child;
  bool failed = false;
  std::string exe;                        // another build's client (kind "other"), or none: this one
  std::unique_ptr<DroppedFlood> dropped;  // a bare view's: the node's flood beside its rounds
  double last_mbps = 0;                   // of its last round
};

constexpr std::chrono::minutes kRoundLimit{3};

bool start_runner(const std::string& self, Runner& r) {
  testsupport::ChildProcess::Options o;
  o.capture_stdout = true;
  o.pipe_stdin = true;
  o.env = {"MARNOX_PAGE_EVENTS=" + r.way};
  // Another build's client has the same application id: on the session bus it would hand
  // its launch to this one's and end. Without a bus it is an instance of its own.
  if (!r.exe.empty()) o.env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
  std::vector<std::string> argv = {r.exe.empty() ? self : r.exe, r.exe.empty() ? "--" + r.kind : "--client", r.way};
  if (r.kind == "client" || !r.exe.empty()) {
    r.node = std::make_unique<testsupport::SimNode>();
    argv.back() = r.node->plain_address();
  } else {
    r.dropped = std::make_unique<DroppedFlood>();
  }
  r.child = std::make_unique<testsupport::ChildProcess>(argv, o);
  for (;;) {
    const auto line = r.child->read_line(std::chrono::minutes(2));
    if (!line) return false;
    if (*line == "READY") return true;
  }
}

// One round of `r`: its figures, or none when it failed (it is not asked again then).
std::optional<Round> run_round(Runner& r) {
  if (r.failed) return std::nullopt;
  Round got;
  if (r.node) got.f.raw_mbps = bench::raw_beast_mbps();
  const TreeCpu c0 = tree_cpu(r.child->pid());
  std::optional<std::string> line;
  const auto next_line = [&] {
    while ((line = r.child->read_line(kRoundLimit)) && !line->starts_with("started") && !line->starts_with("RESULT ")) {
    }
    return line.has_value();
  };
  if (::write(r.child->stdin_fd(), "go\n", 3) != 3 || !next_line() || *line != "started") {
    r.failed = true;
    return std::nullopt;
  }
  if (r.node) bench::flood(*r.node);
  else if (r.dropped) r.dropped->flood(r.last_mbps);
  Figures f;
  if (!next_line() || std::sscanf(line->c_str(), "RESULT %lf %lf %lf %lf %lf", &f.mbps, &f.gap_ms,
                                  &f.hand_offs_per_mib, &f.raw_mbps, &f.pieces_per_mib) != 5) {
    r.failed = true;
    return std::nullopt;
  }
  const TreeCpu c1 = tree_cpu(r.child->pid());
  r.last_mbps = f.mbps;
  f.raw_mbps = got.f.raw_mbps;
  got.f = f;
  const double mib = bench::kChunks * bench::kFramesPerChunk * bench::kFrameBytes / double(1 << 20);
  got.own_ms_per_mib = (c1.own - c0.own) / mib;
  got.under_ms_per_mib = (c1.under - c0.under) / mib;
  got.main_ms_per_mib = (c1.main - c0.main) / mib;
  got.ipc_ms_per_mib = (c1.ipc - c0.ipc) / mib;
  return got;
}

void print_round(const Runner& r, const Round& g, const char* what) {
  std::printf(
      "  %-9s %-6s %-14s: %6.1f MB/s, CPU %5.2f ms/MiB (its process %5.2f: main thread %5.2f, WebKit's "
      "messages %5.2f, the rest %5.2f; web process %5.2f), %5.1f hand-offs/MiB (%.1f pieces), timer gap %4.0f ms",
      what, r.kind.c_str(), r.way.c_str(), g.f.mbps, g.cpu_ms_per_mib(), g.own_ms_per_mib, g.main_ms_per_mib,
      g.ipc_ms_per_mib, g.own_ms_per_mib - g.main_ms_per_mib - g.ipc_ms_per_mib, g.under_ms_per_mib, g.f.hand_offs_per_mib, g.f.pieces_per_mib, g.f.gap_ms);
  if (g.f.raw_mbps > 0) std::printf("; raw Beast read %.1f MB/s", g.f.raw_mbps);
  std::printf("  [load %s]\n", uptime().c_str());
  std::fflush(stdout);
}

int run_parent(const std::string& self, int pairs, std::vector<std::string> ways) {
  const std::string in_use = way_in_use();
#if MARNOX_PAGE_EVENT_WAYS
  if (ways.empty()) ways = {"fetch", "fetch:2", "fetch:2:text", in_use + ":utf8", in_use, "script"};
#else
  // The client is built with the way in use only.
  for (const auto& way : ways)
    if (way != in_use) {
      std::fprintf(stderr, "error: the way %s needs a build with -DMARNOX_PAGE_EVENT_WAYS=ON\n", way.c_str());
      return 1;
    }
  ways = {in_use};
#endif
  // WebKitGTK's own ceiling for the way in use, and for the other kind of way measured.
  std::vector<std::string> bare_ways = {in_use};
  for (const std::string other : {"fetch:2"})
    if (other != in_use && std::find(ways.begin(), ways.end(), other) != ways.end()) bare_ways.push_back(other);
  std::vector<Runner> runners;
  for (const auto& way : ways) runners.push_back({"client", way, nullptr, nullptr});
  for (const auto& way : bare_ways) runners.push_back({"bare", way, nullptr, nullptr});
  // MARNOX_BENCH_PAGE_OTHER: another build of this benchmark (an older one), whose client
  // takes its turns beside this one's, so a change is measured in one run.
  const char* other_exe = std::getenv("MARNOX_BENCH_PAGE_OTHER");
  if (other_exe && *other_exe) runners.push_back({"other", in_use, nullptr, nullptr, false, other_exe});
  std::printf("page output: %d pairs of rounds of %zu MiB each, quiet and busy (load average %s)\n", pairs,
              std::size_t(bench::kChunks * bench::kFramesPerChunk * bench::kFrameBytes >> 20), uptime().c_str());
  for (auto& r : runners)
    if (!start_runner(self, r)) {
      std::printf("%-6s %-14s: failed to start\n", r.kind.c_str(), r.way.c_str());
      r.failed = true;
    }
  // A round each before any is counted: the page's script compiled, its buffers grown.
  for (auto& r : runners)
    if (auto g = run_round(r)) print_round(r, *g, "warm-up");
  bool ok = true;
  const auto key = [](const Runner& r) { return r.kind + " " + r.way; };
  for (const bool busy : {false, true}) {
    // Stopped (its whole group) when it goes out of scope.
    std::optional<testsupport::ChildProcess> stress;
    if (busy) {
      stress.emplace(std::vector<std::string>{"stress-ng", "--cpu", "6", "--quiet"});
      if (!stress->running()) {
        std::fprintf(stderr, "error: cannot start stress-ng (scripts/install-deps.sh installs it)\n");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const char* phase = busy ? "busy" : "quiet";
    std::printf("== %s (load average %s)\n", busy ? "with six busy processes (stress-ng --cpu 6)" : "quiet",
                uptime().c_str());
    std::map<std::string, std::vector<std::optional<Round>>> got;  // by runner, a round per pair
    for (int p = 0; p < pairs; ++p) {
      std::vector<Runner*> order;
      for (auto& r : runners) order.push_back(&r);
      if (p % 2) std::reverse(order.begin(), order.end());
      char what[32];
      std::snprintf(what, sizeof what, "pair %d", p + 1);
      for (Runner* r : order) {
        auto g = run_round(*r);
        if (g) print_round(*r, *g, what);
        got[key(*r)].push_back(g);
      }
    }
    for (auto& r : runners)
      if (r.failed) {
        std::printf("%-6s %-14s: failed\n", r.kind.c_str(), r.way.c_str());
        ok = false;
      }
    // The medians of one process's rounds, as before.
    std::map<std::string, Round> med;
    for (const auto& r : runners) {
      std::vector<double> mb, raw, ho, own, under, main, ipc;
      double gap = 0;
      for (const auto& g : got[key(r)])
        if (g) {
          mb.push_back(g->f.mbps);
          raw.push_back(g->f.raw_mbps);
          ho.push_back(g->f.hand_offs_per_mib);
          own.push_back(g->own_ms_per_mib);
          under.push_back(g->under_ms_per_mib);
          main.push_back(g->main_ms_per_mib);
          ipc.push_back(g->ipc_ms_per_mib);
          gap = std::max(gap, g->f.gap_ms);
        }
      if (mb.empty()) continue;
      Round m{{median(mb), gap, median(ho), median(raw)}, median(own), median(under), median(main), median(ipc)};
      med[key(r)] = m;
      std::printf(
          "%-6s %-14s: %6.1f MB/s, timer's largest gap %4.0f ms, %6.1f hand-offs/MiB, CPU %.2f ms/MiB "
          "(its process %.2f: main thread %.2f, WebKit's messages %.2f; web process %.2f)",
          r.kind.c_str(), r.way.c_str(), m.f.mbps, m.f.gap_ms, m.f.hand_offs_per_mib, m.cpu_ms_per_mib(),
          m.own_ms_per_mib, m.main_ms_per_mib, m.ipc_ms_per_mib, m.under_ms_per_mib);
      if (m.f.raw_mbps > 0) std::printf("; raw Beast read %.1f MB/s (%.2fx)", m.f.raw_mbps, m.f.mbps / m.f.raw_mbps);
      std::printf("\n");
    }
    const std::string client = "client " + in_use;
    if (med.count(client)) {
      const auto& n = med[client];
      std::printf(
          "terminal output into the page (%s), way in use %s: %.1f MB/s (goal: >= 100 MB/s); "
          "page timer (100 ms): largest gap %.0f ms, late by %.0f ms (goal: <= 150 ms late); %.1f hand-offs/MiB\n",
          phase, in_use.c_str(), n.f.mbps, n.f.gap_ms, std::max(0.0, n.f.gap_ms - 100), n.f.hand_offs_per_mib);
      for (const std::string& other : ways)
        if (med.count("client " + other) && other != in_use) {
          const auto& o = med["client " + other];
          std::printf("  against client %s: %.2fx its %.1f MB/s, timer gap %.0f ms, hand-offs %.2fx its %.1f/MiB\n",
                      other.c_str(), n.f.mbps / o.f.mbps, o.f.mbps, o.f.gap_ms,
                      n.f.hand_offs_per_mib / o.f.hand_offs_per_mib, o.f.hand_offs_per_mib);
        }
      // Pair by pair: the rounds of one pair ran next to each other, under the same load. The
      // client's throughput over `against`'s, and `against`'s CPU per MiB over the client's.
      const auto pair_ratios = [&](const std::string& against, std::vector<double>& wall, std::vector<double>& cpu) {
        const auto& cs = got[client];
        const auto& as = got[against];
        for (std::size_t p = 0; p < cs.size() && p < as.size(); ++p)
          if (cs[p] && as[p]) {
            wall.push_back(cs[p]->f.mbps / as[p]->f.mbps);
            cpu.push_back(as[p]->cpu_ms_per_mib() / cs[p]->cpu_ms_per_mib());
          }
      };
      if (const std::string other = "other " + in_use; med.count(other)) {
        std::vector<double> wall, cpu;
        pair_ratios(other, wall, cpu);
        if (!wall.empty())
          std::printf(
              "  %s, against the other build's client (%s) pair by pair: throughput %.2fx (%.2f-%.2f); CPU per "
              "MiB: the other's is %.2fx this one's (%.2f-%.2f), %.2f ms/MiB against %.2f (main thread %.2f against "
              "%.2f)  [load %s]\n",
              phase, other_exe, median(wall), *std::min_element(wall.begin(), wall.end()),
              *std::max_element(wall.begin(), wall.end()), median(cpu), *std::min_element(cpu.begin(), cpu.end()),
              *std::max_element(cpu.begin(), cpu.end()), n.cpu_ms_per_mib(), med[other].cpu_ms_per_mib(),
              n.main_ms_per_mib, med[other].main_ms_per_mib, uptime().c_str());
      }
      for (const auto& way : bare_ways) {
        const std::string bare = "bare " + way;
        if (!med.count(bare)) continue;
        const auto& b = med[bare];
        std::printf(
            "  WebKitGTK's ceiling with %s (bare web view, same pieces): %.1f MB/s, timer gap %.0f ms; "
            "the client reaches %.2fx of it (medians of each one's rounds)\n",
            way.c_str(), b.f.mbps, b.f.gap_ms, n.f.mbps / b.f.mbps);
        std::vector<double> wall, cpu;
        pair_ratios(bare, wall, cpu);
        if (wall.empty()) continue;
        std::printf(
            "  %s, against the bare view (%s) pair by pair: throughput %.2fx (median of %zu pairs, "
            "%.2f-%.2f); CPU per MiB: the bare view's is %.2fx the client's (%.2f-%.2f), "
            "%.2f ms/MiB against %.2f (goal: both >= 0.95x)  [load %s]\n",
            phase, way.c_str(), median(wall), wall.size(), *std::min_element(wall.begin(), wall.end()),
            *std::max_element(wall.begin(), wall.end()), median(cpu), *std::min_element(cpu.begin(), cpu.end()),
            *std::max_element(cpu.begin(), cpu.end()), n.cpu_ms_per_mib(), b.cpu_ms_per_mib(),
            uptime().c_str());
      }
    }
    std::fflush(stdout);
  }
  for (auto& r : runners)
    if (r.child && !r.failed) {
      r.child->close_pipes();
      if (r.child->wait(std::chrono::seconds(30)) != 0) {
        std::printf("%-6s %-14s: did not end cleanly\n", r.kind.c_str(), r.way.c_str());
        ok = false;
      }
    }
  std::fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--client") return run_client(argc > 2 ? argv[2] : "");
  if (first == "--bare") return run_bare(argc > 2 ? argv[2] : "");
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::string> ways;
  if (argc > 2)
    for (std::string_view list = argv[2]; !list.empty();) {
      const std::size_t comma = list.find(',');
      ways.emplace_back(list.substr(0, comma));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  return run_parent(self, pairs, ways);
}
