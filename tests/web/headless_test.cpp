#include "marnox/web/headless.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "echo_call.hpp"

namespace marnox::web {
namespace {

namespace json = boost::json;


std::unique_ptr<HeadlessFramework> make_fw(PathResolver paths = PathResolver("dev.quelt.marnox")) {
  return std::make_unique<HeadlessFramework>(build_context(AssetStore::embedded()), std::move(paths));
}

// A data folder and home of the test's own, where the link entry is written; gone with it.
struct DataHome {
  std::string root;
  DataHome() {
    char tmpl[] = "/tmp/marnox-web-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
  }
  ~DataHome() { std::filesystem::remove_all(root); }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;
  PathResolver paths() const {
    return PathResolver("dev.quelt.marnox", [root = root](const char* k) -> std::optional<std::string> {
      if (std::string(k) == "XDG_DATA_HOME" || std::string(k) == "HOME") return root;
      return std::nullopt;
    });
  }
};

// A dispatcher with one synchronous, one asynchronous and one forgetful command.
InvokeHandler stub_dispatcher(std::vector<std::string>* calls = nullptr) {
  return [calls](Invocation& inv) {
    if (calls) calls->push_back(inv.command + "@" + inv.window_label);
    if (inv.command == "get_app_version") {
      inv.reply.resolve("1.15.6");
      return true;
    }
    if (inv.command == "echo_later") {
      std::thread([r = inv.reply, a = inv.args] { r.resolve_json(a); }).detach();
      return true;
    }
    if (inv.command == "echo_text") {
      inv.reply.resolve(json::string(inv.args));
      return true;
    }
    if (inv.command == "fail") {
      inv.reply.reject("node said no");
      return true;
    }
    if (inv.command == "forget") return true;  // drops its reply
    return false;
  };
}

TEST(HeadlessInvoke, RoutesOwnCommandsToTheDispatcher) {
  auto fw = make_fw();
  std::vector<std::string> calls;
  fw->set_invoke_handler(stub_dispatcher(&calls));
  fw->start();

  auto v = fw->invoke("main", "get_app_version");
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.value, "1.15.6");

  auto e = fw->invoke("main", "echo_later", json::object{{"nodeId", "n1"}});
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.value, (json::object{{"nodeId", "n1"}}));

  // The dispatcher gets the arguments as the page wrote them: a repeated member survives.
  auto t = fw->invoke_text("main", "echo_text", R"({"a":1, "a" :[2,{"b":3}]})");
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.value, R"({"a":1, "a" :[2,{"b":3}]})");

  auto f = fw->invoke("main", "fail");
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "node said no");

  struct Case {
    const char* label;
    const char* command;
    const char* page;
    const char* error;
  };
  const Case refused[] = {
      {"main", "Get_app_version", "marnox-app://localhost/index.html", "Command Get_app_version not found"},
      {"main", "get_app_version ", "marnox-app://localhost/", "Command get_app_version  not found"},
      {"main", "get_app_version", "https://evil.example/", "Command get_app_version not allowed by ACL"},
      {"main", "get_app_version", "marnox-app://localhost.evil/", "Command get_app_version not allowed by ACL"},
      {"main", "forget", "marnox-app://localhost/index.html", "command was dropped without an answer"},
  };
  for (const auto& c : refused) {
    auto r = fw->invoke(c.label, c.command, nullptr, c.page);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error);
  }
  // Own commands are admitted from any window of ours, whatever its label.
  EXPECT_TRUE(fw->invoke("anything", "get_app_version").ok);
  EXPECT_EQ(calls.front(), "get_app_version@main");
}

// A page's message from its bridge: [command, the sending document's address, the bytes or
// null, the arguments' text]. What comes before the arguments is checked; the arguments go to
// the dispatcher as the page wrote them, unread (the dispatcher reads them, once).
TEST(HeadlessInvoke, APagesMessageIsReadAsTheDesktopReadsIt) {
  auto fw = make_fw();
  fw->set_invoke_handler(testing::answer_echo_call);
  fw->start();
  const std::string ours = R"("marnox-app://localhost/index.html")";
  struct Case {
    std::string message;
    std::string answer;  // the JSON of what the dispatcher got, or the rejection text
  };
  const std::string malformed = "malformed invocation";
  const Case cases[] = {
      {R"(["echo_call",)" + ours + R"(,null,{"a":1, "a" :[2,{"b":"]"}]}])",
       R"({"args":"{\"a\":1, \"a\" :[2,{\"b\":\"]\"}]}","bytes":null})"},
      {" [ \"echo\\u005fcall\" ,\n" + ours + " , null , {\"a\":1} ] \n", R"({"args":"{\"a\":1}","bytes":null})"},
      {R"(["echo_call",)" + ours + ",null,null]", R"({"args":"","bytes":null})"},
      {R"(["echo_call",)" + ours + ",null,]", R"({"args":"","bytes":null})"},
      {R"(["echo_call",)" + ours + ",[],null]", R"({"args":"","bytes":[]})"},
      {R"(["echo_call",)" + ours + R"(,[0, 7,255],{"ignored":1}])", R"({"args":"","bytes":[0,7,255]})"},
      // Arguments that are no JSON, or that run on past an element of their own, are text
      // the dispatcher finds no arguments in.
      {R"(["echo_call",)" + ours + R"(,null,{"a":])", R"({"args":"{\"a\":","bytes":null})"},
      {R"(["echo_call",)" + ours + R"(,null,{},"https://evil.example/"])",
       R"({"args":"{},\"https://evil.example/\"","bytes":null})"},
      // The sending document decides whether the call is one of ours.
      {R"(["echo_call","https://evil.example/",null,{}])", "Command echo_call not allowed by ACL"},
      {R"(["echo_call","",null,{}])", "Command echo_call not allowed by ACL"},
      {R"(["no_such",)" + ours + ",null,{}]", "Command no_such not found"},
      // Not an array of the elements above, in their order and kinds.
      {"", malformed},
      {"42", malformed},
      {R"({"cmd":"echo_call","argsText":"{}","href":"marnox-app://localhost/index.html"})", malformed},
      {"[]", malformed},
      {R"(["echo_call"])", malformed},
      {R"(["echo_call",)" + ours + "]", malformed},
      {R"(["echo_call",)" + ours + ",null]", malformed},
      {R"(["echo_call",)" + ours + ",null,{}", malformed},
      {R"(["echo_call",)" + ours + ",null,{}]x", malformed},
      {R"(["echo_call",)" + ours + ",null {}]", malformed},
      {R"([7,)" + ours + ",null,{}]", malformed},
      {R"([null,)" + ours + ",null,{}]", malformed},
      {R"(["echo_call",7,null,{}])", malformed},
      {R"(["echo_call",null,null,{}])", malformed},
      {R"(["echo_call",)" + ours + ",{},{}]", malformed},
      {R"(["echo_call",)" + ours + ",\"\",{}]", malformed},
      {R"(["echo_call",)" + ours + ",nul,{}]", malformed},
      {R"(["echo_call",)" + ours + ",[256],null]", malformed},
      {R"(["echo_call",)" + ours + ",[-1],null]", malformed},
      {R"(["echo_call",)" + ours + ",[1.5],null]", malformed},
      {R"(["echo_call",)" + ours + ",[\"1\"],null]", malformed},
      {R"(["echo_call",)" + ours + ",[[1]],null]", malformed},
      {R"(["echo_call",)" + ours + ",[1,\"]\"],null]", malformed},
      {"[\"echo\ncall\"," + ours + ",null,{}]", malformed},
      {R"(["echo_call\)", malformed},
      {R"(["\q",)" + ours + ",null,{}]", malformed},
      {R"(["echo_call",)" + ours + ",null,{}]", R"({"args":"{}","bytes":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::optional<std::pair<bool, std::string>> got;
    fw->post_message("main", c.message, [&got](bool ok, const std::string& text) { got.emplace(ok, text); });
    ASSERT_TRUE(fw->wait_until([&] { return got.has_value(); }));
    if (c.answer.starts_with("{")) {
      EXPECT_TRUE(got->first) << got->second;
      EXPECT_EQ(json::parse(got->second), json::parse(c.answer));
    } else {
      EXPECT_FALSE(got->first);
      EXPECT_EQ(got->second, c.answer);
    }
  }
}

TEST(HeadlessInvoke, FrameworkCommandsGoThroughTheAccessTable) {
  auto fw = make_fw();
  fw->start();
  struct Case {
    const char* label;
    const char* command;
    bool ok;
    const char* error_or_value;  // error text, or the JSON of the value
  };
  const Case cases[] = {
      {"main", "plugin:window|title", true, "\"Marnox\""},
      {"main", "plugin:app|version", true, "\"1.15.6\""},
      {"main", "plugin:app|name", true, "\"Marnox\""},
      {"main", "plugin:app|identifier", true, "\"dev.quelt.marnox\""},
      {"main", "plugin:window|inner_size", true, "{\"width\":1200,\"height\":800}"},
      {"main", "plugin:window|is_visible", true, "true"},
      {"detached", "plugin:window|title", false, "Command plugin:window|title not allowed by ACL"},
      // Admitted for "detached-" (the pattern matches); no such window exists here.
      {"detached-", "plugin:window|title", false, "window not found: detached-"},
      {"main", "plugin:window|close", false, "Command plugin:window|close not allowed by ACL"},
      {"main", "plugin:tray|new", false, "plugin tray not found"},
      {"main", "plugin:fs|read_file", false, "Command plugin:fs|read_file not allowed by ACL"},
      {"main", "plugin:opener|open_path", false, "Command plugin:opener|open_path not allowed by ACL"},
      {"main", "plugin:deep-link|get_current", true, "null"},
      {"main", "plugin:notification|is_permission_granted", true, "true"},
      {"main", "plugin:path|join", true, "\"/a/c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    json::value args = std::string_view(c.command) == "plugin:path|join"
                           ? json::value(json::object{{"paths", json::array{"/a", "b", "../c"}}})
                           : json::value(nullptr);
    auto r = fw->invoke(c.label, c.command, args);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(json::serialize(r.value), c.error_or_value);
    } else {
      EXPECT_EQ(r.error, c.error_or_value);
    }
  }
  // A remote page can call no framework command either.
  auto remote = fw->invoke("main", "plugin:app|version", nullptr, "http://example.org/");
  EXPECT_EQ(remote.error, "Command plugin:app|version not allowed by ACL");
}

TEST(HeadlessInvoke, OpenerOpensOnlyItsScope) {
  auto fw = make_fw();
  fw->start();
  EXPECT_TRUE(fw->invoke("main", "plugin:opener|open_url", json::object{{"url", "https://example.org/"}}).ok);
  EXPECT_TRUE(fw->invoke("main", "plugin:opener|open_url", json::object{{"url", "mailto:a@b.c"}}).ok);
  auto bad = fw->invoke("main", "plugin:opener|open_url", json::object{{"url", "file:///etc/passwd"}});
  EXPECT_EQ(bad.error, "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(fw->opened_urls(), (std::vector<std::string>{"https://example.org/", "mailto:a@b.c"}));
  // The launcher's failure reaches the page.
  fw->set_url_launcher([](const std::string&) -> Status<> { return unexpected(std::string("no handler")); });
  EXPECT_EQ(fw->invoke("main", "plugin:opener|open_url", json::object{{"url", "tel:123"}}).error, "no handler");
}

TEST(HeadlessInvoke, ClipboardAndDialogs) {
  auto fw = make_fw();
  fw->start();
  EXPECT_EQ(fw->invoke("main", "plugin:clipboard|read_text").error, "the clipboard holds no text");
  EXPECT_TRUE(fw->invoke("main", "plugin:clipboard|write_text", json::object{{"text", "hé"}}).ok);
  EXPECT_EQ(fw->invoke("main", "plugin:clipboard|read_text").value, "hé");
  EXPECT_EQ(fw->invoke("main", "plugin:dialog|open").value, nullptr);  // cancelled
  fw->set_dialog_answer("/tmp/x.txt");
  EXPECT_EQ(fw->invoke("main", "plugin:dialog|save").value, "/tmp/x.txt");
}

TEST(HeadlessEmit, KeepsOrderAcrossThreadsAndValidatesNames) {
  auto fw = make_fw();
  fw->start();
  fw->clear_emitted();
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(fw->emit("kolm:test-" + std::to_string(t), json::value(i)).has_value());
    });
  for (auto& t : ts) t.join();
  fw->pump();
  auto events = fw->emitted();
  ASSERT_EQ(events.size(), size_t(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& e : events) {
    int t = std::stoi(e.name.substr(std::string("kolm:test-").size()));
    EXPECT_EQ(e.payload().as_int64(), next[t]++) << "events of one thread arrive in order";
  }
  EXPECT_TRUE(fw->emit_json("deep-link://new-url", "[\"marnox://a\"]").has_value());
  for (std::string bad : {"", "kolm event", "kolm:é", "a.b"}) {
    auto refused = fw->emit(bad, nullptr);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error(), "invalid event name `" + bad + "`");
  }
  fw->pump();
  EXPECT_EQ(fw->emitted().back().name, "deep-link://new-url");
  EXPECT_EQ(fw->emitted().back().payload_json, "[\"marnox://a\"]");
}

TEST(HeadlessEmit, BatchesKeepTheirPlaceAmongClosuresAndSingleEvents) {
  auto fw = make_fw();
  fw->start();
  fw->pump();
  fw->clear_emitted();
  std::vector<std::string> order;
  fw->listen("kolm:b", [&](const std::string& json) { order.push_back("b" + json); });
  fw->listen("kolm:s", [&](const std::string& json) { order.push_back("s" + json); });
  EventBatch b1;
  b1.add("kolm:b", "1");
  b1.add("kolm:b", "2");
  ASSERT_TRUE(fw->emit_batch(std::move(b1)).has_value());
  ASSERT_TRUE(fw->emit_json("kolm:s", "3").has_value());
  ASSERT_TRUE(fw->run_on_main_thread([&] { order.push_back("closure"); }).has_value());
  EventBatch b2;
  b2.add("kolm:b", "4");
  ASSERT_TRUE(fw->emit_batch(std::move(b2)).has_value());
  // A batch with one bad name is refused whole.
  EventBatch bad;
  bad.add("kolm:b", "5");
  bad.add("not valid", "6");
  auto refused = fw->emit_batch(std::move(bad));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "invalid event name `not valid`");
  fw->pump();
  EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2", "s3", "closure", "b4"}));
  std::vector<std::string> recorded;
  for (const auto& e : fw->emitted()) recorded.push_back(e.name + "=" + e.payload_json);
  EXPECT_EQ(recorded, (std::vector<std::string>{"kolm:b=1", "kolm:b=2", "kolm:s=3", "kolm:b=4"}));
  EXPECT_EQ(fw->event_backlog()->pending(), 0u);
}

TEST(HeadlessEmit, ADrainRunsASnapshotAndLeavesWhatItPostsForTheNextTurn) {
  auto fw = make_fw();
  fw->start();
  fw->pump();
  int runs = 0;
  // Work that keeps posting more of itself, like a node that never pauses.
  std::function<void()> again = [&] {
    ++runs;
    (void)fw->emit_json("kolm:tick", std::to_string(runs));
    (void)fw->run_on_main_thread(again);
  };
  ASSERT_TRUE(fw->run_on_main_thread(again).has_value());
  EXPECT_EQ(fw->pump_snapshot(), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fw->pump_snapshot(), 2u);  // the event, then the closure it posted
  EXPECT_EQ(runs, 2);
  fw->exit(0);
}

// A holder that counts the events it takes on (the headless host's writer) has them
// counted from the emit to their end: a reader waiting for room is not woken by their
// delivery, only once the holder lets them go. Taken from the record after the drain, they
// would count for nothing in between, and the reader would read on.
TEST(HeadlessEmit, ADeliverySinkTakesEachRunWhileItStillCounts) {
  auto fw = make_fw();
  fw->set_event_budget(64);
  std::vector<EventBatch> held;
  std::vector<std::size_t> pending_at_hand_over;
  fw->set_delivery_sink([&](std::vector<EventBatch> run) {
    std::size_t bytes = 0;
    for (const auto& b : run) bytes += b.bytes();
    pending_at_hand_over.push_back(fw->event_backlog()->pending());
    fw->event_backlog()->add(bytes);
    for (auto& b : run) held.push_back(std::move(b));
  });
  fw->start();
  fw->pump();
  held.clear();
  fw->event_backlog()->release(fw->event_backlog()->pending());
  pending_at_hand_over.clear();
  EventBatch b;
  b.add("kolm:flood", "\"" + std::string(100, 'x') + "\"");
  const std::size_t bytes = b.bytes();
  ASSERT_TRUE(fw->emit_batch(std::move(b)).has_value());
  bool woken = false;
  ASSERT_TRUE(fw->event_backlog()->when_room([&] { woken = true; }));
  fw->pump();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0][0].name, "kolm:flood");
  EXPECT_EQ(pending_at_hand_over, std::vector<std::size_t>{bytes});
  EXPECT_FALSE(woken) << "the delivery let the reader go while the events were held";
  EXPECT_EQ(fw->event_backlog()->pending(), bytes);
  EXPECT_TRUE(fw->emitted().empty());
  fw->event_backlog()->release(bytes);
  EXPECT_TRUE(woken);
}

TEST(EventBacklog, WaitersHearOnceItIsDownToHalfTheBudget) {
  EventBacklog log(1000);
  int woken = 0;
  EXPECT_FALSE(log.when_room([&] { ++woken; }));  // under budget: nothing to wait for
  log.add(1200);
  EXPECT_TRUE(log.over_budget());
  EXPECT_TRUE(log.when_room([&] { ++woken; }));
  log.release(400);  // 800: under budget, not yet down to half
  EXPECT_EQ(woken, 0);
  log.release(300);  // 500
  EXPECT_EQ(woken, 1);
  log.release(500);
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(log.pending(), 0u);
  EXPECT_EQ(log.peak(), 1200u);
  // Released from other threads while one waits: exactly one wake-up.
  log.add(5000);
  std::atomic<int> hits{0};
  ASSERT_TRUE(log.when_room([&] { ++hits; }));
  std::vector<std::thread> ts;
  for (int t = 0; t < 5; ++t) ts.emplace_back([&] { for (int i = 0; i < 100; ++i) log.release(10); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(hits.load(), 1);
}

TEST(EventBatchBuffer, PayloadsWrittenInPlaceOrCancelled) {
  EventBatch b;
  b.add("a", "{}");
  b.begin("kolm:output");
  char* p = b.reserve(10000);  // grows past the first block
  std::memset(p, 'x', 10000);
  b.commit(10000);
  b.end();
  b.begin("kolm:gone");
  b.append("partial");
  b.cancel();
  b.add("c", "[1]");
  EventBatch moved = std::move(b);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0].name, "a");
  EXPECT_EQ(moved[0].payload, "{}");
  EXPECT_EQ(moved[1].name, "kolm:output");
  EXPECT_EQ(moved[1].payload, std::string(10000, 'x'));
  EXPECT_EQ(moved[2].name, "c");
  EXPECT_EQ(moved[2].payload, "[1]");
  EXPECT_EQ(moved.bytes(), 1 + 2 + 11 + 10000 + 1 + 3);
  // A batch handed on is left empty, ready to be filled again: that is what is checked here.
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(HeadlessEmit, PagesCanEmitAndBackEndListenersHearIt) {
  auto fw = make_fw();
  fw->start();
  std::vector<std::string> heard;
  auto id = fw->listen("ui:ping", [&](const std::string& json) { heard.push_back(json); });
  EXPECT_TRUE(fw->invoke("main", "plugin:event|emit", json::object{{"event", "ui:ping"}, {"payload", 7}}).ok);
  fw->pump();
  fw->unlisten(id);
  (void)fw->emit("ui:ping", 8);
  fw->pump();
  EXPECT_EQ(heard, std::vector<std::string>{"7"});
  for (const char* command : {"plugin:event|emit", "plugin:event|emit_to"}) {
    auto refused = fw->invoke("main", command, json::object{{"event", "bad name"}, {"target", "main"}});
    EXPECT_FALSE(refused.ok) << command;
    EXPECT_EQ(refused.error, "invalid event name `bad name`") << command;
  }
}

TEST(HeadlessWindows, StartCreatesMainBeforeTheHook) {
  auto fw = make_fw();
  std::optional<WindowState> seen;
  fw->set_setup_hook([&](Framework& f) { seen = f.window_state("main"); });
  fw->start({"marnox-app", "--flag", "marnox://open/x", "https://not-ours"});
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->title, "Marnox");
  EXPECT_EQ(seen->url, "marnox-app://localhost/index.html");
  EXPECT_TRUE(seen->visible);
  EXPECT_TRUE(seen->focused);
  EXPECT_EQ(seen->min_inner_size, std::optional(std::pair(800, 600)));
  EXPECT_EQ(fw->current_deep_links(), std::vector<std::string>{"marnox://open/x"});
  fw->pump();
  ASSERT_FALSE(fw->emitted().empty());
  EXPECT_EQ(fw->emitted()[0].name, "deep-link://new-url");
  EXPECT_EQ(fw->emitted()[0].payload_json, "[\"marnox://open/x\"]");
}

TEST(HeadlessWindows, LifecycleOperationsAndCallbacks) {
  auto fw = make_fw();
  fw->start();
  WindowConfig cfg;
  cfg.label = "detached-note-0123456789abcdef";
  cfg.title = "Note - Marnox";
  cfg.inner_width = 900;
  cfg.inner_height = 700;
  cfg.visible = false;
  std::thread([&] { EXPECT_TRUE(fw->create_window(cfg).has_value()); }).join();  // from a worker
  EXPECT_EQ(fw->create_window(cfg).error(), "a window with the label `detached-note-0123456789abcdef` already exists");
  cfg.label = "bad label";
  EXPECT_EQ(fw->create_window(cfg).error(), "invalid window label `bad label`");

  const std::string label = "detached-note-0123456789abcdef";
  fw->pump();
  EXPECT_FALSE(fw->window_state(label)->visible);
  auto w = fw->get_window(label);
  ASSERT_TRUE(w.has_value());
  fw->simulate_minimize(label);
  EXPECT_TRUE(w->show().has_value());
  EXPECT_TRUE(w->unminimize().has_value());
  EXPECT_TRUE(w->set_focus().has_value());
  EXPECT_TRUE(w->request_user_attention(true).has_value());
  fw->pump();
  auto s = fw->window_state(label);
  EXPECT_TRUE(s->visible);
  EXPECT_FALSE(s->minimized);
  EXPECT_TRUE(s->focused);
  EXPECT_FALSE(fw->window_state("main")->focused);
  EXPECT_TRUE(s->attention_requested && s->attention_critical);

  int closed = 0, destroyed = 0;
  ASSERT_TRUE(fw->on_close_requested(label, [&] { ++closed; }).has_value());
  ASSERT_TRUE(fw->on_destroyed(label, [&] { ++destroyed; }).has_value());
  EXPECT_TRUE(w->destroy().has_value());
  fw->pump();
  EXPECT_EQ(closed, 0) << "destroy does not ask to close";
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(fw->get_window(label).has_value());
  EXPECT_EQ(w->show().error(), "window not found: " + label);
  EXPECT_FALSE(fw->on_destroyed(label, [] {}).has_value());
  EXPECT_FALSE(fw->loop_exited()) << "main is still open";
}

TEST(HeadlessWindows, ClosingTheLastWindowEndsTheLoop) {
  auto fw = make_fw();
  std::vector<std::string> order;
  fw->set_setup_hook([&](Framework& f) {
    WindowConfig d;
    d.label = "detached-chat-1";
    ASSERT_TRUE(f.create_window(d).has_value());
    // The shell's main-window handler: closing main destroys the detached windows.
    (void)f.on_close_requested("main", [&] {
      order.push_back("close main");
      (void)f.get_window("detached-chat-1")->destroy();
    });
    (void)f.on_destroyed("detached-chat-1", [&] { order.push_back("destroyed detached"); });
  });
  std::thread closer;
  fw->set_invoke_handler([&](Invocation& inv) {
    if (inv.command != "quit_soon") return false;
    closer = std::thread([&fw] { (void)fw->run_on_main_thread([&fw] { fw->simulate_close_request("main"); }); });
    inv.reply.resolve(nullptr);
    return true;
  });
  fw->start();
  fw->pump();
  EXPECT_TRUE(fw->invoke("main", "quit_soon").ok);
  auto code = fw->run({"marnox-app"});
  closer.join();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(fw->window_labels().empty());
  EXPECT_EQ(order, (std::vector<std::string>{"close main", "destroyed detached"}));
}

TEST(HeadlessWindows, SecondInstanceReachesItsHandler) {
  auto fw = make_fw();
  std::vector<std::string> got;
  std::string cwd;
  fw->set_second_instance_handler([&](std::vector<std::string> argv, std::string dir) {
    got = argv;
    cwd = dir;
    fw->handle_deep_link_args(argv);
  });
  fw->start();
  fw->clear_emitted();
  fw->simulate_second_instance({"marnox-app", "marnox://pair?code=ABC"}, "/home/u");
  fw->pump();
  EXPECT_EQ(got, (std::vector<std::string>{"marnox-app", "marnox://pair?code=ABC"}));
  EXPECT_EQ(cwd, "/home/u");
  ASSERT_EQ(fw->emitted().size(), 1u);
  EXPECT_EQ(fw->emitted()[0].payload(), (json::array{"marnox://pair?code=ABC"}));
}

// Every backend call but run_tool is the main thread's (the one that started the loop): a
// command that opens a URL from a worker thread, say, is caught in a Debug build.
TEST(HeadlessBackend, ACallOffTheMainThreadIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "the backend's contract is checked in Debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto fw = make_fw();
        fw->start();
        std::thread([&fw] { (void)fw->open_url("https://example.org/"); }).join();
      },
      "Backend::launch_url: contract broken");
#endif
}

TEST(HeadlessReply, AnswersOnceFromAnyThread) {
  auto fw = make_fw();
  Reply kept;
  fw->set_invoke_handler([&](Invocation& inv) {
    kept = inv.reply;
    std::thread([r = inv.reply] {
      EXPECT_TRUE(r.resolve(1));
      EXPECT_FALSE(r.resolve(2));
      EXPECT_FALSE(r.reject("late"));
    }).join();
    return true;
  });
  fw->start();
  auto r = fw->invoke("main", "anything");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, 1);
  EXPECT_TRUE(kept.answered());
}

std::map<std::string, std::string> env_of(std::initializer_list<std::pair<const std::string, std::string>> kv) {
  return std::map<std::string, std::string>(kv);
}

TEST(Paths, FollowTheXdgRules) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* config;  // expected app_config_dir, or the error
    bool ok;
  };
  const Case cases[] = {
      {env_of({{"HOME", "/home/u"}}), "/home/u/.config/dev.quelt.marnox", true},
      {env_of({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}), "/cfg/dev.quelt.marnox", true},
      {env_of({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}), "/home/u/.config/dev.quelt.marnox", true},
      {env_of({{"XDG_CONFIG_HOME", "/cfg"}}), "/cfg/dev.quelt.marnox", true},
      {env_of({}), "the home directory is unknown (HOME is not set)", false},
  };
  for (const auto& c : cases) {
    PathResolver p("dev.quelt.marnox", [env = c.env](const char* k) -> std::optional<std::string> {
      auto it = env.find(k);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    auto dir = p.app_config_dir();
    EXPECT_EQ(dir.has_value(), c.ok);
    EXPECT_EQ(dir ? dir->string() : dir.error(), c.config);
  }
  PathResolver p("dev.quelt.marnox", [](const char* k) -> std::optional<std::string> {
    if (std::string(k) == "HOME") return "/h";
    return std::nullopt;
  });
  EXPECT_EQ(p.app_data_dir()->string(), "/h/.local/share/dev.quelt.marnox");
  EXPECT_EQ(p.app_cache_dir()->string(), "/h/.cache/dev.quelt.marnox");
}

// The links of our scheme among a launch's arguments, in their order and as they were given,
// at the first launch (the page's query) and at a second one (the announcement); a scheme is
// compared without regard to case, and a fragment is part of a URL.
TEST(DeepLinks, TheLinksOfOurSchemeArePickedOutOfTheArguments) {
  const std::vector<std::string> links = {
      "marnox://desktop/chat/7#frag", "marnox://a/b#c", "marnox://x#", "MARNOX://up/x", "Marnox:opaque#f",
      "marnox://open?x=1", "marnox://n/a%20b", "marnox:opaque"};
  const std::vector<std::string> not_links = {
      "--flag", "marnox", "marnox:", "marnoxx://a", "x-marnox://a", "https://h/#f", "marnox://h:99999/",
      "marnox://a b", "marnox://a#b#c"};
  std::vector<std::string> argv = {"marnox://the-program-itself"};
  for (std::size_t i = 0; i < links.size(); ++i) {
    argv.push_back(links[i]);
    if (i < not_links.size()) argv.push_back(not_links[i]);
  }
  for (std::size_t i = links.size(); i < not_links.size(); ++i) argv.push_back(not_links[i]);
  json::array announced;
  for (const auto& l : links) announced.emplace_back(l);

  auto fw = make_fw();
  fw->set_second_instance_handler([&](std::vector<std::string> args, std::string) { fw->handle_deep_link_args(args); });
  fw->start(argv);
  EXPECT_EQ(fw->current_deep_links(), links);
  EXPECT_EQ(fw->invoke("main", "plugin:deep-link|get_current").value, announced);
  fw->pump();
  ASSERT_EQ(fw->emitted().size(), 1u);
  EXPECT_EQ(fw->emitted()[0].name, "deep-link://new-url");
  EXPECT_EQ(fw->emitted()[0].payload(), announced);

  fw->clear_emitted();
  fw->simulate_second_instance(argv, "/");
  fw->pump();
  ASSERT_EQ(fw->emitted().size(), 1u);
  EXPECT_EQ(fw->emitted()[0].payload(), announced);
}

TEST(DeepLinks, RegistrationWritesTheHandlerAndAsksXdgMime) {
  const DataHome home;
  const std::string& root = home.root;
  auto fw = make_fw(home.paths());
  ASSERT_TRUE(fw->register_deep_link_schemes().has_value());
  std::ifstream in(root + "/applications/marnox-handler.desktop");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("MimeType=x-scheme-handler/marnox;"), std::string::npos);
  EXPECT_NE(ss.str().find(" %u\n"), std::string::npos);
  // The tools run on the framework's own thread, not the caller's.
  EXPECT_TRUE(fw->wait_until([&] { return fw->tool_runs().size() >= 2; }));
  auto runs = fw->tool_runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-mime", "default", "marnox-handler.desktop",
                                               "x-scheme-handler/marnox"}));
  EXPECT_EQ(runs.back(), (std::vector<std::string>{"update-desktop-database", root + "/applications"}));
}

// The program's path goes into the entry's Exec key as one argument, whatever it holds:
// blanks, the quoting's reserved characters, a field code's percent sign, a line break
// (which, written as it is, would end the key and start one of the path's making).
TEST(DeepLinks, TheEntryRunsThisProgramWhateverItsPath) {
  const DataHome home;
  const std::string& root = home.root;
  auto fw = make_fw(home.paths());
  const char* old = std::getenv("APPIMAGE");
  const std::optional<std::string> was = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("APPIMAGE", "/opt/my apps/\"M\" $HOME `x` a\\b 100%u\nExec=/bin/evil", 1);
  const auto r = fw->register_deep_link_schemes();
  if (was) ::setenv("APPIMAGE", was->c_str(), 1);
  else ::unsetenv("APPIMAGE");
  ASSERT_TRUE(r.has_value()) << r.error();
  std::ifstream in(root + "/applications/marnox-handler.desktop");
  std::vector<std::string> exec;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Exec=")) exec.push_back(line);
  EXPECT_EQ(exec, (std::vector<std::string>{
                      R"(Exec="/opt/my apps/\\"M\\" \\$HOME \\`x\\` a\\\\b 100%%u\nExec=/bin/evil" %u)"}));
  fw.reset();
}

// The entry is written aside first, in a folder other programs of the user write too: a link
// planted under the aside name is replaced, and its target keeps its bytes.
TEST(DeepLinks, ALinkPlantedWhereTheEntryIsWrittenIsNotFollowed) {
  const DataHome home;
  const std::filesystem::path apps = std::filesystem::path(home.root) / "applications";
  const std::filesystem::path victim = std::filesystem::path(home.root) / "victim";
  std::filesystem::create_directories(apps);
  std::ofstream(victim) << "theirs";
  std::filesystem::create_symlink(victim, apps / ("marnox-handler.desktop.tmp-" + std::to_string(::getpid())));
  auto fw = make_fw(home.paths());
  ASSERT_TRUE(fw->register_deep_link_schemes().has_value());
  std::ifstream in(victim);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "theirs");
  EXPECT_FALSE(std::filesystem::is_symlink(apps / "marnox-handler.desktop"));
  EXPECT_TRUE(std::filesystem::is_regular_file(apps / "marnox-handler.desktop"));
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::symlink_status(apps / ("marnox-handler.desktop.tmp-" + std::to_string(::getpid())))));
  EXPECT_TRUE(fw->wait_until([&] { return fw->tool_runs().size() >= 2; }));
}

// The tools' thread is the framework's: a framework that goes (or whose loop ends) right
// after asking for them never has them run against what is gone, nor runs them later.
TEST(DeepLinks, TheToolsEndWithTheFramework) {
  const DataHome home;
  const PathResolver paths = home.paths();
  for (int i = 0; i < 20; ++i) {
    auto fw = make_fw(paths);
    fw->start();
    ASSERT_TRUE(fw->register_deep_link_schemes().has_value());
  }
  auto fw = make_fw(paths);
  fw->set_setup_hook([](Framework& f) {
    (void)f.register_deep_link_schemes();
    f.exit(0);
  });
  ASSERT_TRUE(fw->run({"marnox-app"}).has_value());
  const auto after_loop = fw->tool_runs().size();
  ASSERT_TRUE(fw->register_deep_link_schemes().has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fw->tool_runs().size(), after_loop) << "a tool ran after the loop had ended";
}

// A write that fails part way (here the file-size limit, as a full disk would) leaves the
// entry of the last start in place, not a cut one.
TEST(DeepLinks, AFailedWriteLeavesTheLastEntry) {
  const DataHome home;
  const std::string& root = home.root;
  auto fw = make_fw(home.paths());
  const std::string entry = root + "/applications/marnox-handler.desktop";
  std::filesystem::create_directories(root + "/applications");
  std::ofstream(entry) << "last start";
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  auto* const old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto r = fw->register_deep_link_schemes();
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cannot write " + entry);
  std::stringstream ss;
  ss << std::ifstream(entry).rdbuf();
  EXPECT_EQ(ss.str(), "last start");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/applications"), {}), 1)
      << "the part written was left beside the entry";
}

}  // namespace
}  // namespace marnox::web
