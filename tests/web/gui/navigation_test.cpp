// The page of a window is always one of ours: a page of ours that sends the window to a
// data:, blob: or about: address, tried in a real web view, ends up on our page again.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brotli_store.hpp"
#include "marnox/web/desktop.hpp"
#include "window_tests.hpp"

namespace marnox::web {
namespace navigation_test {
namespace {

// Our page, which runs the script at `path` (`js`) and shows "ours".
void add_page_running(testing::BrotliStore& files, const std::string& path, const std::string& js) {
  files.add("/index.html",
            "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"" + path +
                "\"></script></head><body>ours</body></html>");
  files.add(path, js);
}

const std::string kApp = "marnox-app://localhost/";

// Asks for its case on every load and, when it gets one, sends the window there.
const char* kNavJs = R"JS(
(async () => {
  const c = await window.__MARNOX__.invoke("ready", { href: location.href });
  const to = {
    data: () => "data:text/html,<body>not ours</body>",
    blob: () => URL.createObjectURL(new Blob(["<body>not ours</body>"], { type: "text/html" })),
    about: () => "about:blank",
  }[c];
  if (to) location.assign(to());
})();
)JS";

struct Case {
  std::string name;
  std::string refused;  // the start of the address the log names
  // Filled in by the run.
  bool logged = false;
  std::string settled_at;              // the window's address a while after the refusal
  std::vector<std::string> committed;  // the documents the window showed meanwhile
};

struct NavigationRun {
  Framework* fw = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<Case> cases;
  std::size_t at = 0;
  bool asked = false;  // the current case went to the page
  std::chrono::steady_clock::time_point since, refused_at;
  std::vector<std::string> warnings;
  std::string last_ready;
};

WebKitWebView* find_our_view() { return find_view_showing(kApp); }

// Main thread: a look at the current case every 100 ms, until it is decided: refused and
// then left to settle for a second, or never refused within 15 s.
gboolean look(gpointer p) {
  NavigationRun& r = *static_cast<NavigationRun*>(p);
  Case& c = r.cases[r.at];
  const auto now = std::chrono::steady_clock::now();
  if (!c.logged) {
    for (const auto& w : r.warnings) c.logged = c.logged || w.starts_with("refused " + c.refused);
    if (c.logged) r.refused_at = now;
  }
  const bool settled = c.logged && now - r.refused_at > std::chrono::seconds(1);
  if (!settled && now - r.since < std::chrono::seconds(15)) return G_SOURCE_CONTINUE;
  const char* uri = webkit_web_view_get_uri(r.view);
  c.settled_at = uri ? uri : "";
  ++r.at;
  r.asked = false;
  webkit_web_view_load_uri(r.view, (kApp + "index.html").c_str());
  return G_SOURCE_REMOVE;
}

TEST(DesktopNavigation, TheWindowsPageIsAlwaysOneOfOurs) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  testing::BrotliStore files;
  add_page_running(files, "/nav.js", kNavJs);
  auto made = desktop_for(files.store(), "navigation");
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;

  NavigationRun r;
  r.fw = &fw;
  r.cases = {
      {"data", "data:text/html,"},
      {"blob", "blob:marnox-app://localhost/"},
      {"about", "about:blank"},
  };
  fw.set_warning_sink([&r](const std::string& text) { r.warnings.push_back(text); });
  fw.set_invoke_handler([&r](Invocation& inv) {
    if (inv.command != "ready") return false;
    r.last_ready = inv.args;
    if (!r.view) {
      r.view = find_our_view();
      g_signal_connect(r.view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent ev, gpointer p) {
                         auto& run = *static_cast<NavigationRun*>(p);
                         if (ev == WEBKIT_LOAD_COMMITTED && run.at < run.cases.size() && run.asked)
                           run.cases[run.at].committed.push_back(webkit_web_view_get_uri(v) ?: "");
                       }),
                       &r);
    }
    if (r.at == r.cases.size()) {
      inv.reply.resolve(nullptr);
      r.fw->exit(0);
    } else if (r.asked) {
      // Our page again, back from where the case sent it.
      inv.reply.resolve(nullptr);
    } else {
      r.asked = true;
      r.since = std::chrono::steady_clock::now();
      inv.reply.resolve(boost::json::string(r.cases[r.at].name));
      g_timeout_add(100, look, &r);
    }
    return true;
  });

  // Ends a run that hangs; each case itself gives up after 15 s.
  auto code = run_watched(fw, std::chrono::seconds(100));
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "3 means the run never finished";

  for (const auto& c : r.cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.logged) << "the window was let go to " << c.refused;
    EXPECT_TRUE(c.settled_at.starts_with(kApp)) << c.settled_at;
    for (const auto& uri : c.committed) {
      if (uri.starts_with(kApp)) continue;
      // A document of about: comes without an answer to refuse; the window leaves it once
      // it has loaded. Every other document is refused before it is made.
      EXPECT_EQ(c.name, "about") << uri;
      EXPECT_EQ(uri, "about:blank");
    }
  }
  // Our page, loaded again at the end, invoked a command and had its answer (the run ends there).
  EXPECT_EQ(r.last_ready, R"({"href":"marnox-app://localhost/index.html"})");
}

// Whether an invocation comes from one of our pages is the sending document's matter, not
// that of where the window is bound: a page of ours still answers while the window is on its
// way elsewhere, and a document that is not ours gets nothing while the window is on its way
// back to ours.
struct Probes {
  Framework* fw = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<std::string> from;  // the probes that reached the handler
  bool left = false;              // the page sent the window to about:blank
  bool on_about = false;          // the window shows that empty document
  std::chrono::steady_clock::time_point since;
};

void probe(WebKitWebView* view, const std::string& from) {
  const std::string js = "window.__MARNOX__.invoke(\"probe\", { from: \"" + from + "\" }).catch(() => {});";
  webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(DesktopNavigation, AnInvocationIsOfTheDocumentThatSentIt) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  testing::BrotliStore files;
  add_page_running(files, "/ready.js", "window.__MARNOX__.invoke(\"ready\", { href: location.href });");
  auto made = desktop_for(files.store(), "sender");
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;

  Probes r;
  r.fw = &fw;
  fw.set_invoke_handler([&r](Invocation& inv) {
    if (inv.command == "probe") {
      r.from.push_back(inv.args);
      inv.reply.resolve(nullptr);
      return true;
    }
    if (inv.command != "ready") return false;
    inv.reply.resolve(nullptr);
    if (r.view) return true;  // our page again, back from about:blank
    r.view = find_our_view();
    // After the framework's own handler: once the empty document has loaded, the window is
    // already on its way back when the document probes.
    g_signal_connect(r.view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent ev, gpointer p) {
                       auto& about = *static_cast<bool*>(p);
                       const char* uri = webkit_web_view_get_uri(v);
                       if (ev == WEBKIT_LOAD_COMMITTED) about = uri && std::string_view(uri) == "about:blank";
                       if (ev == WEBKIT_LOAD_FINISHED && about) probe(v, "about");
                     }),
                     &r.on_about);
    // A page of ours sends while the window is bound for a data: page (which it never shows).
    webkit_web_view_load_uri(r.view, "data:text/html,<body>away</body>");
    probe(r.view, "ours");
    r.since = std::chrono::steady_clock::now();
    g_timeout_add(
        100, [](gpointer p) -> gboolean {
          auto& run = *static_cast<Probes*>(p);
          const auto waited = std::chrono::steady_clock::now() - run.since;
          if (!run.left) {
            if (run.from.empty() && waited < std::chrono::seconds(10)) return G_SOURCE_CONTINUE;
            // The page sends the window to an empty document, which is not ours; it probes once
            // there, as the window goes back.
            run.left = true;
            run.since = std::chrono::steady_clock::now();
            webkit_web_view_evaluate_javascript(run.view, "location.assign(\"about:blank\")", -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
            return G_SOURCE_CONTINUE;
          }
          if (waited < std::chrono::seconds(3)) return G_SOURCE_CONTINUE;
          run.fw->exit(0);
          return G_SOURCE_REMOVE;
        },
        &r);
    return true;
  });

  auto code = run_watched(fw, std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "3 means the run never finished";
  EXPECT_EQ(r.from, std::vector<std::string>{R"({"from":"ours"})"});
}

}  // namespace
}  // namespace navigation_test
}  // namespace marnox::web
