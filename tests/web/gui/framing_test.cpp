// The interface is shown as the page of one of our windows, and in a frame only under pages
// of its own: every way of putting it into a frame, tried in a real web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brotli_store.hpp"
#include "marnox/web/desktop.hpp"
#include "window_tests.hpp"

namespace marnox::web {
namespace framing_test {
namespace {

const std::string kApp = "marnox-app://localhost";

// A page of another origin on loopback: any GET is answered with `page`.
class LoopbackPage {
 public:
  explicit LoopbackPage(std::string page) : page_(std::move(page)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackPage() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string head;
      char buf[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, std::size_t(n));
      }
      ++requests_;
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(page_.size()) + "\r\n\r\n" + page_;
      (void)!write(c, answer.data(), answer.size());
      close(c);
    }
  }
  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

std::string framed(const std::string& name) { return kApp + "/framed.html?c=" + name; }
std::string frame_of(const std::string& name) { return "<iframe src='" + framed(name) + "'></iframe>"; }

// Where the web view is made to show a frame of ours, and how to reach that frame from
// the top: `marker` reads the count of frames inside it, which is 1 once our page has
// loaded there (it holds one empty frame) and 0 while it has not. `framed`: whether it
// loads there.
struct Case {
  std::string name;
  std::function<void(WebKitWebView* ours, WebKitWebView* other)> load;
  bool in_other_view = false;
  std::string marker;
  bool framed = false;
};

struct FramingRun {
  Framework* fw = nullptr;
  std::vector<Case> cases;
  std::size_t at = 0;
  WebKitWebView* ours = nullptr;
  GtkWidget* other_window = nullptr;
  WebKitWebView* other = nullptr;
  std::vector<std::string> warnings;
  std::map<std::string, std::string> outcome;  // case name -> "refused", "framed" or "undecided"
  std::chrono::steady_clock::time_point since;
  std::string last_ready;
  bool polling = false;
  bool finishing = false;
};

WebKitWebView* find_our_view() { return find_view_showing(kApp); }

void next_case(FramingRun& r);

// Main thread: one look at the current case; polls again until it is decided.
void look(FramingRun& r) {
  const Case& c = r.cases[r.at];
  bool logged = false;
  for (const auto& w : r.warnings) logged = logged || w.find(framed(c.name)) != std::string::npos;
  // Until the case's own page is there, the marker reads the page before it.
  const std::string script = "(() => { try { return document.body.dataset.case === \"" + c.name + "\" ? " + c.marker +
                             " : -1; } catch (e) { return -1; } })()";
  struct Look {
    FramingRun* r;
    bool logged;
  };
  webkit_web_view_evaluate_javascript(
      c.in_other_view ? r.other : r.ours, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer p) {
        std::unique_ptr<Look> l(static_cast<Look*>(p));
        FramingRun& r = *l->r;
        int marker = -1;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr)) {
          if (jsc_value_is_number(v)) marker = jsc_value_to_int32(v);
          g_object_unref(v);
        }
        const std::string& name = r.cases[r.at].name;
        if (marker == 1) r.outcome[name] = "framed";
        else if (l->logged) r.outcome[name] = "refused";
        else if (std::chrono::steady_clock::now() - r.since > std::chrono::seconds(15)) r.outcome[name] = "undecided";
        else {
          g_timeout_add(50, [](gpointer p) { return look(*static_cast<FramingRun*>(p)), G_SOURCE_REMOVE; }, &r);
          return;
        }
        ++r.at;
        next_case(r);
      },
      new Look{&r, logged});
}

void next_case(FramingRun& r) {
  if (r.at == r.cases.size()) {
    // Last, our own page once more: it still loads and invokes.
    r.finishing = true;
    webkit_web_view_load_uri(r.ours, (kApp + "/index.html").c_str());
    return;
  }
  r.since = std::chrono::steady_clock::now();
  r.cases[r.at].load(r.ours, r.other);
  look(r);
}

TEST(DesktopFraming, TheInterfaceIsFramedOnlyByItsOwnPages) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  const LoopbackPage http("<!doctype html><html><body data-case=http>elsewhere" + frame_of("http") + "</body></html>");
  ASSERT_FALSE(http.url().ends_with(":0/"));

  testing::BrotliStore files;
  const std::string head = "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"/host.js\"></script>";
  files.add("/index.html", head + "</head><body>host</body></html>");
  files.add("/host.js", "window.__MARNOX__.invoke(\"ready\", { href: location.href });");
  // Our page with its title and its mount point, and one empty frame as the sign that it loaded.
  files.add("/framed.html", "<!doctype html><html><head><title>Marnox</title></head><body><div id=\"app\"></div>"
                            "<iframe></iframe></body></html>");
  files.add("/in-data.html", head + "</head><body data-case=\"data\"><iframe src=\"data:text/html," + frame_of("data") + "\"></iframe></body></html>");
  files.add("/in-sandbox.html", head + "</head><body data-case=\"sandbox\"><iframe sandbox srcdoc=\"" + frame_of("sandbox") + "\"></iframe></body></html>");
  files.add("/in-blank.html", head + "<script src=\"/inject.js\" defer></script></head><body data-case=\"blank\"></body></html>");
  files.add("/inject.js", "const f = document.createElement(\"iframe\"); document.body.append(f);"
                          "f.contentDocument.open(); f.contentDocument.write(\"" + frame_of("blank") + "\");"
                          "f.contentDocument.close();");
  files.add("/in-srcdoc.html", head + "</head><body data-case=\"srcdoc\"><iframe srcdoc=\"" + frame_of("srcdoc") + "\"></iframe></body></html>");
  files.add("/in-self.html", head + "</head><body data-case=\"self\"><iframe src=\"/framed.html?c=self\"></iframe></body></html>");
  files.add("/in-nested.html", head + "</head><body data-case=\"nested\"><iframe src=\"/middle.html\"></iframe></body></html>");
  files.add("/middle.html", "<!doctype html><html><body>" + frame_of("nested") + "</body></html>");
  auto made = desktop_for(files.store(), "framing");
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;

  FramingRun r;
  r.fw = &fw;
  const auto ours = [](std::string uri) { return [uri](WebKitWebView* v, WebKitWebView*) { webkit_web_view_load_uri(v, uri.c_str()); }; };
  r.cases = {
      // Inside one of our pages, under a frame of another origin: a data: frame, a
      // sandboxed frame (an origin of its own); or under a document that our page made
      // rather than loaded, which takes our origin: an empty frame it wrote into, a frame
      // of its own text.
      {"data", ours(kApp + "/in-data.html"), false, "frames[0].frames[0].length"},
      {"sandbox", ours(kApp + "/in-sandbox.html"), false, "frames[0].frames[0].length"},
      {"blank", ours(kApp + "/in-blank.html"), false, "frames[0].frames[0].length"},
      {"srcdoc", ours(kApp + "/in-srcdoc.html"), false, "frames[0].frames[0].length"},
      // Under our own pages only: straight under the window's page, and under a frame of ours.
      {"self", ours(kApp + "/in-self.html"), false, "frames[0].length", true},
      {"nested", ours(kApp + "/in-nested.html"), false, "frames[0].frames[0].length", true},
      // Under a window's page that is not ours: a data: page, about:blank given content.
      {"top-blank",
       [](WebKitWebView* v, WebKitWebView*) { webkit_web_view_load_html(v, ("<body data-case=top-blank>" + frame_of("top-blank")).c_str(), "about:blank"); },
       false, "frames[0].length"},
      {"top-data", ours("data:text/html,<body data-case=top-data>" + frame_of("top-data")), false, "frames[0].length"},
      // A web page on loopback, in a web view of this process that is no window of ours.
      {"http", [&http](WebKitWebView*, WebKitWebView* o) { webkit_web_view_load_uri(o, http.url().c_str()); }, true,
       "frames[0].length"},
  };
  fw.set_warning_sink([&r](const std::string& text) { r.warnings.push_back(text); });
  fw.set_invoke_handler([&r](Invocation& inv) {
    if (inv.command != "ready") return false;
    inv.reply.resolve(nullptr);
    r.last_ready = inv.args;
    if (r.finishing) {
      gtk_widget_destroy(r.other_window);
      r.fw->exit(0);
    } else if (!r.ours) {
      r.ours = find_our_view();
      r.other_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      r.other = WEBKIT_WEB_VIEW(webkit_web_view_new());
      gtk_container_add(GTK_CONTAINER(r.other_window), GTK_WIDGET(r.other));
      gtk_widget_show_all(r.other_window);
      next_case(r);
    }
    return true;
  });

  // Ends a run that hangs; each case itself gives up after 15 s.
  auto code = run_watched(fw, std::chrono::seconds(100));
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "3 means the run never finished";

  for (const auto& c : r.cases) EXPECT_EQ(r.outcome[c.name], c.framed ? "framed" : "refused") << c.name;
  // Each refusal is in the log once, and only a refusal.
  for (const auto& c : r.cases) {
    int lines = 0;
    for (const auto& w : r.warnings) lines += w.find(framed(c.name)) != std::string::npos;
    EXPECT_EQ(lines, c.framed ? 0 : 1) << c.name;
  }
  EXPECT_GE(http.requests(), 1) << "the page of another origin was shown";
  // Our page, loaded again at the end, invoked a command and had its answer (the run ends there).
  EXPECT_EQ(r.last_ready, R"({"href":"marnox-app://localhost/index.html"})");
}

}  // namespace
}  // namespace framing_test
}  // namespace marnox::web
