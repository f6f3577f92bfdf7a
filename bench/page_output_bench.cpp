// Terminal output into the page: the same 4 KiB output frames as the headless benchmark,
// from the simulated node through the desktop client (connect, reader, main-thread queue,
// one script per run of events, the real WebKitGTK web view) to the counter of the status
// page's script, against Beast alone reading the same frames from the same node, in the
// same run. Also the largest gap of a page timer set to fire every 100 ms while the
// output flows.
//
//   scripts/with-desktop.sh build/bench/page_output_bench [rounds]
// The client runs in this process with a private home; the page connects through its own
// bridge, as the user interface does.
#include <gtk/gtk.h>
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

#include "marnox/app/startup.hpp"
#include "marnox/app/state.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/web/desktop.hpp"
#include "marnox/web/framework.hpp"
#include "terminal_frames.hpp"

namespace {

using namespace marnox;
using Clock = std::chrono::steady_clock;

struct EvalJob {
  std::string script;
  std::promise<std::string> result;
};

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
    if (uri && std::string_view(uri).starts_with(web::kAssetOrigin) && !webkit_web_view_is_loading(view))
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

// A thread of its own: drives the page while the main thread runs the client.
void drive(web::Framework& fw, testsupport::SimNode& node, int rounds) {
  int code = 0;
  try {
    wait_for("document.readyState === 'complete' && !!document.getElementById('output') ? 'yes' : 'no'", "yes",
             std::chrono::seconds(60));
    // The page's own bridge, as the user interface connects.
    eval_in_page("window.__benchConnect = 'pending'; window.__MARNOX__.invoke('connect', {addresses: ['" +
                 node.plain_address() +
                 "'], token: 'node-token'}).then(() => { window.__benchConnect = 'ok'; },"
                 " (e) => { window.__benchConnect = 'failed: ' + e; }); 'sent'");
    wait_for("window.__benchConnect", "ok", std::chrono::seconds(30));
    // A page timer every 100 ms; its largest gap is read after each flood.
    eval_in_page(
        "window.__benchTimer = { last: performance.now(), maxGap: 0 };"
        " setInterval(() => { const t = performance.now(), b = window.__benchTimer;"
        " b.maxGap = Math.max(b.maxGap, t - b.last); b.last = t; }, 100); 'ok'");
    const std::uint64_t per_round = bench::kChunks * bench::kFramesPerChunk;
    std::vector<double> raw, page, gaps;
    for (int r = 0; r < rounds; ++r) {
      raw.push_back(bench::raw_beast_mbps());
      const auto [before, unused] = read_counter();
      eval_in_page("window.__benchTimer.last = performance.now(); window.__benchTimer.maxGap = 0; 'ok'");
      const double t0 = now_epoch_ms();
      std::thread sender([&] { bench::flood(node); });
      const auto give_up = Clock::now() + std::chrono::minutes(3);
      std::pair<std::uint64_t, double> c;
      while ((c = read_counter()).first < before + per_round) {
        if (Clock::now() > give_up) {
          sender.join();
          throw std::runtime_error("the page counted " + std::to_string(c.first - before) + " of " +
                                   std::to_string(per_round) + " events");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      sender.join();
      if (c.first != before + per_round)
        throw std::runtime_error("the page counted " + std::to_string(c.first - before) + " events, more than sent");
      page.push_back(per_round * bench::kFrameBytes / ((c.second - t0) / 1e3) / 1e6);
      gaps.push_back(std::stod(eval_in_page("String(window.__benchTimer.maxGap)")));
      std::printf("round %d: raw Beast read %.1f MB/s, into the page %.1f MB/s, page timer's largest gap %.0f ms\n",
                  r + 1, raw.back(), page.back(), gaps.back());
      std::fflush(stdout);
    }
    const double rm = median(raw), pm = median(page);
    std::printf("terminal output into the page: %.1f MB/s, raw Beast read: %.1f MB/s, ratio %.2fx (goal: >= 100 MB/s); "
                "page timer (100 ms): largest gap %.0f ms (goal: <= 250 ms)\n",
                pm, rm, pm / rm, *std::max_element(gaps.begin(), gaps.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    code = 1;
  }
  std::fflush(stdout);
  fw.exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // A private home: no profile, configuration or cache of the user is read or written.
  char tmpl[] = "/tmp/marnox-page-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string home = tmpl;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  if (!std::getenv("SPDLOG_LEVEL")) ::setenv("SPDLOG_LEVEL", "warn", 1);

  app::prepare_process();
  testsupport::SimNode node;
  auto state = app::AppState::create();
  auto fw = web::make_desktop_framework(app::build_context_on_big_stack());
  if (!fw) {
    std::fprintf(stderr, "error: %s\n", fw.error().c_str());
    return 1;
  }
  app::configure_framework(**fw, state);
  std::atomic<bool> driven{false};
  std::thread driver([&] {
    drive(**fw, node, rounds);
    driven = true;
  });
  auto code = (*fw)->run({argv[0]});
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
