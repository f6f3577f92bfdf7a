#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "../../web/gtk/bridge_scripts.hpp"
#include "../../web/gtk/event_feed.hpp"
#include "brotli_store.hpp"
#include "marnox/testsupport/child_process.hpp"
#include "marnox/web/desktop.hpp"
#include "window_tests.hpp"

namespace marnox::web {
namespace {

namespace json = boost::json;

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Ends the loop with `code` if the test has not finished within `limit`.
class Watchdog {
 public:
  Watchdog(Framework& fw, std::chrono::seconds limit)
      : t_([this, &fw, limit] {
          std::unique_lock lk(mu_);
          if (!cv_.wait_for(lk, limit, [&] { return done_; })) fw.exit(3);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
    }
    cv_.notify_all();
    t_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread t_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const char* kPage = R"(<!doctype html><html><head><meta charset="utf-8">
<script>window.__inlineRan = true;</script>
<script src="/probe.js"></script></head><body>probe</body></html>)";

// Reports what it sees back through the bridge, one "report" per fact, then "ready".
const char* kProbeJs = R"JS(
const m = window.__MARNOX__;
const report = (what, value) => m.invoke("report", { what, value });
(async () => {
  await report("inline", window.__inlineRan === true);
  await report("privileged", !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.marnox));
  let evalRan = false;
  try { evalRan = eval("true"); } catch (e) {}
  await report("eval", evalRan);
  await report("ok", await m.invoke("ok_cmd", { someKey: 1 }));
  await report("bytes", await m.invoke("bytes_cmd", new Uint8Array([1, 2, 255])));
  for (const [what, cmd] of [["fail", "fail_cmd"], ["missing", "no_such_cmd"],
                             ["acl", "plugin:window|close"], ["tray", "plugin:tray|new"]]) {
    try { await m.invoke(cmd); await report(what, "resolved"); } catch (e) { await report(what, e); }
  }
  await report("title", await m.invoke("plugin:window|title"));
  // Links: a web link that opens a new window goes to the desktop's handler; a file link
  // is left to the web view, which drops it.
  for (const href of ["https://example.org/x?y=1&z='2'", "file:///etc/passwd"]) {
    const a = document.createElement("a");
    a.href = href;
    a.target = "_blank";
    document.body.append(a);
    a.click();
  }
  // Leaving our pages is not possible: the view stays where it is.
  // (nothing listens there, so an allowed navigation would put an error page in its place)
  location.assign("http://127.0.0.1:59999/");
  await new Promise((r) => setTimeout(r, 500));
  // Requests for events without the window's key take nothing.
  const forged = await fetch("/__marnox/events", { method: "POST" }).then((r) => r.status, (e) => String(e));
  await report("forgedFetch", forged);
  const seqs = [];
  m.listen("test:seq", (p) => seqs.push(p));
  // A flood larger than many pieces: every event, in order.
  let flood = 0, floodInOrder = true;
  m.listen("test:flood", (p) => { if (p.n !== flood) floodInOrder = false; flood++; });
  m.listen("test:flood_end", async () => { await report("flood", { flood, floodInOrder }); });
  m.listen("test:text", async (p) => { await report("text", p); });
  m.listen("test:page", async (p) => { await report("page", p); });
  m.listen("test:event", async (p) => { await report("seqs", seqs); await report("event", p); });
  await report("ready", location.href);
})();
)JS";

// Terminal text with characters of every length in UTF-8, escapes and controls.
const json::value kText = json::object{
    {"data", "caf\u00e9 \u2713 \u2192 \U0001F680 \u2028\x1b[0m\r\n\\ \"q\" \x7f\u00ff\uffff\U0010FFFF"}};

TEST(DesktopFramework, PageLoadsUnderThePolicyAndTalksThroughTheBridge) {
  if (!have_display()) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  testing::BrotliStore files;
  files.add("/index.html", kPage);
  files.add("/probe.js", kProbeJs);
  auto ctx = build_context(files.store());
  ctx.config.identifier = "dev.quelt.marnox.test.p" + std::to_string(getpid());
  // A stand-in xdg-open that records what it was asked to open.
  char dir[] = "/tmp/marnox-opener-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string opened = std::string(dir) + "/opened";
  {
    std::ofstream stub(std::string(dir) + "/xdg-open");
    stub << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened << "'\n";
  }
  std::filesystem::permissions(std::string(dir) + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (std::string(dir) + ":" + old_path).c_str(), 1);
  auto made = make_desktop_framework(std::move(ctx));
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;

  std::map<std::string, json::value> reports;  // main thread only
  fw.set_invoke_handler([&](Invocation& inv) {
    if (inv.command == "ok_cmd") {
      // Answered later from a worker, as asynchronous commands do.
      // The arguments arrive as the text the page wrote, unparsed.
      std::thread([r = inv.reply, a = inv.args, l = inv.window_label] {
        r.resolve(json::object{{"echo", a}, {"label", l}});
      }).detach();
      return true;
    }
    if (inv.command == "bytes_cmd") {
      json::array a;
      if (inv.bytes)
        for (auto b : *inv.bytes) a.emplace_back(int(b));
      inv.reply.resolve(a);
      return true;
    }
    if (inv.command == "fail_cmd") {
      inv.reply.reject("it failed: \"quoted\" \u00e9 </script>");
      return true;
    }
    if (inv.command != "report") return false;
    const json::value args = json::parse(inv.args);
    std::string what(args.at("what").as_string());
    reports[what] = args.at("value");
    inv.reply.resolve(nullptr);
    if (what == "ready") {
      // One run of events: a batch, with a member named like the prototype, then one more.
      EventBatch b;
      b.add("test:seq", "1");
      b.add("test:seq", R"({"__proto__":{"x":1},"n":2})");
      b.add("test:seq", R"({"\u005f_proto__":{"x":1},"n":3})");
      b.add("test:seq", R"(["three"])");
      (void)fw.emit_batch(std::move(b));
      (void)fw.emit("test:text", kText);
      // Output as the reader writes it for the page, handed over as it is.
      EventBatch page;
      page.begin("test:page");
      page.append(R"({"data":"caf\u00e9 \u2028\ud83d\ude80</script>\u0000","seq":7})");
      page.end(EventBatch::Form::Page);
      (void)fw.emit_batch(std::move(page));
      (void)fw.emit("test:event", json::object{{"n", 42}, {"s", "\u2028'\"</script>"}});
      // About 6 MiB in batches of 256 KiB, as a reader hands them over.
      const std::string filler(1000, 'x');
      int n = 0;
      for (int b = 0; b < 24; ++b) {
        EventBatch batch;
        for (int i = 0; i < 256; ++i, ++n)
          batch.add("test:flood", "{\"n\":" + std::to_string(n) + ",\"s\":\"" + filler + "\"}");
        (void)fw.emit_batch(std::move(batch));
      }
      (void)fw.emit("test:flood_end", json::value(nullptr));
    }
    // The last window: the loop ends once both reports are in.
    if ((what == "flood" || what == "event" || what == "page") && reports.count("flood") && reports.count("event") &&
        reports.count("text") && reports.count("page"))
      (void)fw.get_window("main")->destroy();
    return true;
  });

  Watchdog dog(fw, std::chrono::seconds(60));
  auto code = fw.run({"test_web_gui"});
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "3 means the page never finished";

  EXPECT_EQ(reports["ready"], "marnox-app://localhost/index.html");
  EXPECT_EQ(reports["inline"], false) << "the policy must refuse inline scripts";
  EXPECT_EQ(reports["eval"], false) << "the policy must refuse string evaluation";
  EXPECT_EQ(reports["privileged"], false) << "the page's world must not see the native handler";
  EXPECT_EQ(reports["ok"], (json::object{{"echo", R"({"someKey":1})"}, {"label", "main"}}));
  EXPECT_EQ(reports["bytes"], (json::array{1, 2, 255}));
  EXPECT_EQ(reports["fail"], "it failed: \"quoted\" \u00e9 </script>");
  EXPECT_EQ(reports["missing"], "Command no_such_cmd not found");
  EXPECT_EQ(reports["acl"], "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(reports["tray"], "plugin tray not found");
  EXPECT_EQ(reports["title"], "Marnox");
  EXPECT_EQ(reports["event"], (json::object{{"n", 42}, {"s", "\u2028'\"</script>"}}));
  EXPECT_EQ(reports["text"], kText) << "characters of one to four bytes reach the page as they were";
  EXPECT_EQ(reports["page"], (json::object{{"data", std::string("caf\u00e9 \u2028\U0001F680</script>") + '\0'}, {"seq", 7}}));
  EXPECT_EQ(json::serialize(reports["seqs"]),
            R"([1,{"__proto__":{"x":1},"n":2},{"__proto__":{"x":1},"n":3},["three"]])");
  EXPECT_EQ(reports["flood"], (json::object{{"flood", 24 * 256}, {"floodInOrder", true}}));
  EXPECT_EQ(reports["forgedFetch"], 403);

  setenv("PATH", old_path.c_str(), 1);
  std::string got;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got = slurp(opened);
  }
  EXPECT_EQ(got, "https://example.org/x?y=1&z=%272%27\n") << "the page's URL form of the link";
  std::filesystem::remove_all(dir);
}

// Pieces for a script carry only ASCII: what is outside it is written as escapes that
// read back as the same characters; bytes that are no UTF-8 read as U+FFFD.
TEST(DesktopFramework, PiecesForScriptsEscapeWhatIsNotAscii) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"({"data":"plain \u001b[0m \"q\""})", R"({"data":"plain \u001b[0m \"q\""})"},
      {"\"caf\xc3\xa9\"", R"("caf\u00e9")"},
      {"\"\xe2\x9c\x93\xe2\x80\xa8\xef\xbf\xbf\"", R"("\u2713\u2028\uffff")"},
      {"\"\xf0\x9f\x9a\x80\xf4\x8f\xbf\xbf\"", R"("\ud83d\ude80\udbff\udfff")"},
      // A lone continuation byte, an overlong form, an encoded surrogate, a code point
      // beyond U+10FFFF, and a sequence cut short at the end.
      {"\"\x80\"", R"("\ufffd")"},
      {"\"\xc0\xaf\"", R"("\ufffd\ufffd")"},
      {"\"\xed\xa0\x80\"", R"("\ufffd\ufffd\ufffd")"},
      {"\"\xf4\x90\x80\x80\"", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\"\xe2\x9c", R"("\ufffd\ufffd)"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    gtk::append_ascii(out, c.json);
    EXPECT_EQ(out, "[" + std::string(c.want)) << c.json;
  }
}

// What a page is handed for a run of events, byte for byte: the pairs inside one call of
// the page's delivery. A payload in the page's own form goes in as it is; any other has its
// characters outside ASCII escaped and, when it has a "__proto__" key (a hostile node's
// text), goes through JSON.parse, so that key makes a member and never sets a prototype.
TEST(EventFeed, APieceIsTheScriptThePageRuns) {
  using Form = EventBatch::Form;
  const struct {
    std::string_view payload;
    Form form;
    std::string_view script, json;  // as a script's pair; as the fetching way's
  } cases[] = {
      {R"({"data":"caf\u00e9 \u2028","seq":1})", Form::Page, R"({"data":"caf\u00e9 \u2028","seq":1})",
       R"({"data":"caf\u00e9 \u2028","seq":1})"},
      // Our writer's string that reads like the key is no key.
      {R"({"data":"\"__proto__\"","seq":2})", Form::Page, R"({"data":"\"__proto__\"","seq":2})",
       R"({"data":"\"__proto__\"","seq":2})"},
      {"{\"s\":\"caf\xc3\xa9 \xe2\x80\xa8</script>\"}", Form::Json, R"({"s":"caf\u00e9 \u2028</script>"})",
       "{\"s\":\"caf\xc3\xa9 \xe2\x80\xa8</script>\"}"},
      {R"({"__proto__":{"x":"\u00e9"}})", Form::Json, R"(JSON.parse("{\"__proto__\":{\"x\":\"\\u00e9\"}}"))",
       R"({"__proto__":{"x":"\u00e9"}})"},
      {"{\"__proto__\":\"\xc3\xa9\"}", Form::Json, R"(JSON.parse("{\"__proto__\":\"\u00e9\"}"))",
       "{\"__proto__\":\"\xc3\xa9\"}"},
      // The key with escapes is the same key to a literal.
      {R"({"\u005f_proto__":{"x":1}})", Form::Json, R"(JSON.parse("{\"\\u005f_proto__\":{\"x\":1}}"))",
       R"({"\u005f_proto__":{"x":1}})"},
      {R"({"__pr\u006Fto__":1})", Form::Json, R"(JSON.parse("{\"__pr\\u006Fto__\":1}"))", R"({"__pr\u006Fto__":1})"},
      // Escapes of other characters, as our writer makes them, leave it a literal.
      {R"({"s":"\u001b[0m\u00e9"})", Form::Json, R"({"s":"\u001b[0m\u00e9"})", R"({"s":"\u001b[0m\u00e9"})"},
      // A lone surrogate written as an escape stays that escape; a byte that is no UTF-8
      // reads as U+FFFD.
      {R"(["\ud800",0])", Form::Json, R"(["\ud800",0])", R"(["\ud800",0])"},
      {"\"\xff\\u0000\"", Form::Json, R"("\ufffd\u0000")", "\"\xff\\u0000\""},
  };
  EventBatch b;
  std::string script = "window.__marnoxEvents([", json = "[";
  for (const auto& c : cases) {
    b.begin("t:e");
    b.append(c.payload);
    b.end(c.form);
    const std::string_view comma = script.back() == '[' ? "" : ",";
    script.append(comma).append("[\"t:e\",").append(c.script).append("]");
    json.append(comma).append("[\"t:e\",").append(c.json).append("]");
  }
  gtk::EventFeed as_script, as_json;
  as_script.add({&b}, nullptr, {.script = true, .ascii = true});
  as_json.add({&b}, nullptr, {.script = false, .ascii = false});
  ASSERT_EQ(as_script.waiting.size(), 1u);
  EXPECT_EQ(as_script.take().body, script + "])");
  ASSERT_EQ(as_json.waiting.size(), 1u);
  EXPECT_EQ(as_json.take().body, json + "]");
}

// A piece written into the body of one handed over before it holds its own events alone.
TEST(EventFeed, APieceInAKeptBodyHoldsOnlyItsOwnEvents) {
  EventBatch first, second;
  first.add("t:e", R"({"n":1})");
  first.add("t:e", R"({"n":2})");
  second.add("t:f", R"({"n":3})");
  gtk::EventFeed feed;
  feed.add({&first}, nullptr, {.script = true, .ascii = true});
  feed.give_back(feed.take().body);
  ASSERT_EQ(feed.spares.size(), 1u);
  feed.add({&second}, nullptr, {.script = true, .ascii = true});
  EXPECT_TRUE(feed.spares.empty());
  ASSERT_EQ(feed.waiting.size(), 1u);
  EXPECT_EQ(feed.take().body, R"(window.__marnoxEvents([["t:f",{"n":3}]]))");
}

TEST(DesktopFramework, TheStatusPageLoadsFromTheEmbeddedAssets) {
  if (!have_display()) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  auto made = desktop_for(AssetStore::embedded(), "s");
  ASSERT_TRUE(made.has_value());
  Framework& fw = **made;
  std::vector<std::string> calls;
  fw.set_invoke_handler([&](Invocation& inv) {
    calls.push_back(inv.command);
    if (inv.command == "get_app_version") inv.reply.resolve("1.15.6");
    else if (inv.command == "get_profiles") {
      inv.reply.resolve(json::array{});
      (void)fw.get_window("main")->destroy();
    } else return false;
    return true;
  });
  Watchdog dog(fw, std::chrono::seconds(60));
  auto code = fw.run({"test_web_gui"});
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"get_app_version", "get_profiles"}));
}

// A desktop framework serving one blank page, with the page's bytes, which its store refers
// to, kept as long as the framework.
struct QuietDesktop {
  explicit QuietDesktop(std::string_view name) : made(serve(files, name)) {}
  testing::BrotliStore files;
  Expected<std::unique_ptr<Framework>> made;

  // Main thread: the page in a hidden window of its own, "quiet".
  static bool open_hidden(Framework& f) {
    WindowConfig quiet;
    quiet.label = "quiet";
    quiet.page = "index.html";
    quiet.visible = false;
    return f.create_window(quiet).has_value();
  }

 private:
  static Expected<std::unique_ptr<Framework>> serve(testing::BrotliStore& files, std::string_view name) {
    files.add("/index.html", "<!doctype html><html><body>quiet</body></html>");
    return desktop_for(files.store(), name);
  }
};

// A focus request (what a second launch sends to "main") gives focus only: it neither shows
// a hidden window nor restores a minimised one.
TEST(DesktopFramework, FocusDoesNotShowAHiddenWindow) {
  if (!have_display()) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  QuietDesktop desk("f");
  ASSERT_TRUE(desk.made.has_value()) << desk.made.error();
  Framework& fw = **desk.made;
  std::optional<WindowState> after;  // main thread only until run() returns
  fw.set_setup_hook([&](Framework& f) {
    ASSERT_TRUE(QuietDesktop::open_hidden(f));
    (void)f.run_on_main_thread([&f, &after] {
      ASSERT_TRUE(f.get_window("quiet").has_value());
      (void)f.get_window("quiet")->set_focus();
      // Window operations run in the order they were posted: this one sees the focus done.
      (void)f.run_on_main_thread([&f, &after] {
        after = f.window_state("quiet");
        f.exit(0);
      });
    });
  });
  Watchdog dog(fw, std::chrono::seconds(60));
  auto code = fw.run({"test_web_gui"});
  ASSERT_TRUE(code.has_value()) << code.error();
  ASSERT_EQ(*code, 0);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->visible);
  EXPECT_FALSE(after->minimized);
}

// The main thread is woken once for what is posted while it has not yet found its queue
// empty: a burst posted while a drain runs comes whole, in order, with no wake of its own.
// A poster that pauses now and then (so the queue runs dry between its posts) loses
// nothing either, and once the loop is over a post is refused without harm.
TEST(DesktopFramework, AWakeCarriesWhatIsPostedUntilTheQueueRunsDry) {
  if (!have_display()) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  QuietDesktop desk("w");
  ASSERT_TRUE(desk.made.has_value()) << desk.made.error();
  Framework& fw = **desk.made;
  constexpr int kBurst = 300, kTrickle = 2000;
  // Main thread only until run() returns.
  std::vector<std::string> seen;
  std::uint64_t burst_wakes = ~0ull;
  int trickled = 0;
  bool trickle_in_order = true;
  (void)fw.listen("test:burst", [&](const std::string& json) { seen.push_back("e" + json); });
  std::thread trickler;
  fw.set_setup_hook([&](Framework& f) {
    ASSERT_TRUE(QuietDesktop::open_hidden(f));
    (void)f.run_on_main_thread([&f, &seen, &burst_wakes, &trickled, &trickle_in_order, &trickler] {
      const std::uint64_t wakes = desktop_event_stats().wakes;
      // Posted from another thread while this drain runs: the queue it drains is empty.
      std::thread burst([&] {
        for (int i = 0; i < kBurst; ++i) {
          (void)f.run_on_main_thread([&seen, i] { seen.push_back("c" + std::to_string(i)); });
          (void)f.emit_json("test:burst", std::to_string(i));
        }
        (void)f.run_on_main_thread([&f, &burst_wakes, wakes, &trickled, &trickle_in_order, &trickler] {
          burst_wakes = desktop_event_stats().wakes - wakes;
          trickler = std::thread([&f, &trickled, &trickle_in_order] {
            for (int i = 0; i < kTrickle; ++i) {
              if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              (void)f.run_on_main_thread([&f, &trickled, &trickle_in_order, i] {
                if (trickled++ != i) trickle_in_order = false;
                if (trickled == kTrickle) f.exit(0);
              });
            }
          });
        });
      });
      burst.join();
    });
  });
  Watchdog dog(fw, std::chrono::seconds(60));
  auto code = fw.run({"test_web_gui"});
  if (trickler.joinable()) trickler.join();
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "every post of the trickle ran";
  std::vector<std::string> want;
  for (int i = 0; i < kBurst; ++i) {
    want.push_back("c" + std::to_string(i));
    want.push_back("e" + std::to_string(i));
  }
  EXPECT_EQ(seen, want);
  EXPECT_EQ(burst_wakes, 0u) << "the burst rode on the wake of the drain it was posted during";
  EXPECT_EQ(trickled, kTrickle);
  EXPECT_TRUE(trickle_in_order);
  EXPECT_FALSE(fw.run_on_main_thread([] {}).has_value());
  EXPECT_FALSE(fw.emit_json("test:burst", "0").has_value());
}

TEST(DesktopFramework, ASecondLaunchForwardsItsArgumentsAndExitsZero) {
  if (!have_display()) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  char dir[] = "/tmp/marnox-second-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string loaded = std::string(dir) + "/loaded", out = std::string(dir) + "/argv";
  const std::vector<std::string> env = {"MARNOX_PROBE_ID=dev.quelt.marnox.test.i" + std::to_string(getpid()),
                                        "MARNOX_PROBE_OUT=" + out, "MARNOX_BENCH_PAGE_LOADED_FILE=" + loaded};
  testsupport::ChildProcess::Options o;
  o.env = env;
  // Each instance is stopped when the test leaves early, and a wait that runs out stops it.
  testsupport::ChildProcess first({MARNOX_WEB_PROBE}, o);
  ASSERT_TRUE(first.running());
  for (int i = 0; i < 600 && slurp(loaded).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(slurp(loaded).empty()) << "the first instance never loaded its page";

  testsupport::ChildProcess second({MARNOX_WEB_PROBE, "marnox://open?x=1", "--flag"}, o);
  ASSERT_GT(second.pid(), 0);
  EXPECT_EQ(second.wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(first.wait(std::chrono::seconds(30)), 0) << "the first instance quits once it got the arguments";
  std::string got = slurp(out);
  EXPECT_EQ(got.substr(0, got.find("cwd=")), std::string(MARNOX_WEB_PROBE) + "\nmarnox://open?x=1\n--flag\n");
  EXPECT_NE(got.find("cwd=/"), std::string::npos);
  EXPECT_EQ(slurp(loaded).find('\n') + 1, slurp(loaded).size()) << "the second launch opened no window";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace marnox::web
