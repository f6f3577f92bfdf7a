#include "marnox/app/windows.hpp"

#include <gtest/gtest.h>

#include "../shell_fixture.hpp"

using namespace marnox::app;
namespace json = boost::json;

namespace {
json::object request(std::string kind, std::string resource, std::string title, json::value scope = nullptr,
                     json::value node = nullptr) {
  json::object r{{"kind", kind}, {"resourceId", resource}, {"title", title}};
  if (!scope.is_null()) r["profileScope"] = scope;
  if (!node.is_null()) r["nodeId"] = node;
  return json::object{{"request", r}};
}
}  // namespace

TEST(DetachedWindows, LabelsDependOnScopeNodeAndResourceOnly) {
  struct Case {
    const char* kind;
    const char* resource;
    json::value scope, node;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"note", "abc", nullptr, nullptr, "detached-note-af43a0ec4a7088a0"},
      {"terminal", "  sess 1 ", "work", "6f1b2f0e-34a5-4d43-9b1e-2a0c7f9d8e11", "detached-terminal-87925a6f42f7747b"},
      {"chat", "c1", "", nullptr, "detached-chat-09a0bcd3d29db483"},
      {"chat", "c1", nullptr, "", "detached-chat-09a0bcd3d29db483"},
  };
  for (auto& c : cases) {
    OpenDetachedWindowRequest r;
    r.kind = c.kind == std::string("note") ? DetachedWindowKind::Note
             : c.kind == std::string("chat") ? DetachedWindowKind::Chat
                                             : DetachedWindowKind::Terminal;
    r.resource_id = c.resource;
    r.title = " T ";
    if (c.scope.is_string()) r.profile_scope = std::string(c.scope.as_string());
    if (c.node.is_string()) r.node_id = std::string(c.node.as_string());
    auto ctx = windows::context_for(r);
    EXPECT_EQ(ctx.label, c.label);
    EXPECT_EQ(ctx.resource_id, c.resource) << "the resource id is kept as given";
    EXPECT_EQ(ctx.title, "T");
  }
}

TEST(DetachedWindows, OpenBuildsHiddenWindowThenShowsItAndAnnouncesIt) {
  test::Shell s;
  auto out = s.invoke("main", "open_detached_window", request("chat", "c-1", "  My chat\t", "p1"));
  ASSERT_TRUE(out.ok) << out.error;
  std::string label(out.value.as_string());
  EXPECT_EQ(label.rfind("detached-chat-", 0), 0u);
  ASSERT_TRUE(s.fw.wait_until([&] { return s.fw.window_state(label) && s.fw.window_state(label)->visible; }));
  auto w = *s.fw.window_state(label);
  EXPECT_EQ(w.title, "My chat - Marnox");
  EXPECT_EQ(w.inner_width, 1000);
  EXPECT_EQ(w.inner_height, 760);
  EXPECT_EQ(w.min_inner_size, (std::pair{640, 480}));
  EXPECT_TRUE(w.focused);
  auto opened = s.events_named(windows::kOpenedEvent);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].payload_json, "{\"kind\":\"chat\",\"resourceId\":\"c-1\",\"title\":\"My chat\",\"profileScope\":"
                                    "\"p1\",\"nodeId\":null,\"label\":\"" + label + "\"}");
  // The same resource again only focuses; the title does not change and nothing is announced.
  auto again = s.invoke("main", "open_detached_window", request("chat", "c-1", "Other title", "p1"));
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value.as_string(), label);
  EXPECT_EQ(s.events_named(windows::kOpenedEvent).size(), 1u);
  EXPECT_EQ(s.fw.window_state(label)->title, "My chat - Marnox");
  // The window asks which resource it shows; the main window is no detached window.
  auto ctx = s.invoke(label, "get_detached_window_context");
  ASSERT_TRUE(ctx.ok);
  EXPECT_EQ(json::serialize(ctx.value), opened[0].payload_json);
  auto main_ctx = s.invoke("main", "get_detached_window_context");
  ASSERT_TRUE(main_ctx.ok);
  EXPECT_TRUE(main_ctx.value.is_null());
}

TEST(DetachedWindows, RequestValidation) {
  test::Shell s;
  struct Case {
    json::value args;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {request("note", " \u3000 ", "t"), "resourceId must not be empty"},
      {request("note", "", ""), "resourceId must not be empty"},
      {request("note", "r", "\n"), "title must not be empty"},
      {request("window", "r", "t"), "invalid args `request` for command `open_detached_window`: "},
      {json::object{{"request", json::array{"note", "r"}}}, "invalid args `request` for command `open_detached_window`: "},
      {json::object{}, "invalid args `request` for command `open_detached_window`: command open_detached_window "
                       "missing required key request"},
  };
  for (auto& c : cases) {
    auto out = s.invoke("main", "open_detached_window", c.args);
    ASSERT_FALSE(out.ok) << json::serialize(c.args);
    EXPECT_EQ(out.error.rfind(c.error_prefix, 0), 0u) << out.error;
  }
  auto short_array = s.invoke("main", "open_detached_window", json::object{{"request", json::array{"note", "r"}}});
  EXPECT_NE(short_array.error.find("struct OpenDetachedWindowRequest with 5 elements"), std::string::npos)
      << short_array.error;
  EXPECT_TRUE(s.fw.window_labels() == std::vector<std::string>{"main"});
}

TEST(DetachedWindows, FocusErrorsAndStaleEntries) {
  test::Shell s;
  auto main_label = s.invoke("main", "focus_detached_window", json::object{{"label", "main"}});
  EXPECT_EQ(main_label.error, "invalid detached window label");
  auto unknown = s.invoke("main", "focus_detached_window", json::object{{"label", "detached-note-0000"}});
  EXPECT_EQ(unknown.error, "detached window not found: detached-note-0000");
  EXPECT_TRUE(s.events_named(windows::kClosedEvent).empty());
  auto out = s.invoke("main", "open_detached_window", request("note", "n1", "Note"));
  ASSERT_TRUE(out.ok);
  std::string label(out.value.as_string());
  EXPECT_TRUE(s.invoke("main", "focus_detached_window", json::object{{"label", label}}).ok);
  s.fw.simulate_close_request(label);
  s.fw.pump();
  EXPECT_EQ(s.events_named(windows::kClosedEvent).size(), 1u);
  auto list = s.invoke("main", "list_detached_windows");
  ASSERT_TRUE(list.ok);
  EXPECT_TRUE(list.value.as_array().empty());
  EXPECT_EQ(s.invoke("main", "focus_detached_window", json::object{{"label", label}}).error,
            "detached window not found: " + label);
}

TEST(DetachedWindows, ClosingMainDestroysEveryDetachedWindow) {
  test::Shell s;
  std::vector<std::string> labels;
  for (auto* r : {"t1", "t2", "t3"}) {
    auto out = s.invoke("main", "open_detached_window", request("terminal", r, r));
    ASSERT_TRUE(out.ok);
    labels.emplace_back(out.value.as_string());
  }
  auto list = s.invoke("main", "list_detached_windows");
  ASSERT_EQ(list.value.as_array().size(), 3u);
  auto sorted = labels;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.value.as_array()[i].at("label").as_string(), sorted[i]);
  s.fw.simulate_close_request("main");
  ASSERT_TRUE(s.fw.wait_until([&] { return s.fw.window_labels().empty(); }));
  EXPECT_EQ(s.events_named(windows::kClosedEvent).size(), 3u);
  EXPECT_TRUE(s.fw.loop_exited());
}

TEST(DetachedWindows, BrokenRegistryAnswersUnavailable) {
  test::Shell s;
  s.state->detached_windows.mark_broken_for_tests();
  for (auto* cmd : {"list_detached_windows", "get_detached_window_context"})
    EXPECT_EQ(s.invoke("main", cmd).error, "detached window state is unavailable");
  EXPECT_EQ(s.invoke("main", "focus_detached_window", json::object{{"label", "detached-x"}}).error,
            "detached window state is unavailable");
  EXPECT_EQ(s.invoke("main", "open_detached_window", request("note", "n", "t")).error,
            "detached window state is unavailable");
}

TEST(MainWindow, FocusMainWindowShowsUnminimisesAndAsksForAttention) {
  test::Shell s;
  s.fw.simulate_minimize("main");
  s.fw.simulate_focus_lost("main");
  auto out = s.invoke("main", "focus_main_window");
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
  ASSERT_TRUE(s.fw.wait_until([&] { return s.fw.window_state("main")->attention_requested; }));
  auto w = *s.fw.window_state("main");
  EXPECT_FALSE(w.minimized);
  EXPECT_TRUE(w.focused);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.attention_critical);
}

TEST(MainWindow, SecondLaunchOnlyFocuses) {
  test::Shell s;
  s.fw.simulate_minimize("main");
  s.fw.simulate_focus_lost("main");
  s.fw.simulate_second_instance({"marnox-app", "marnox://open/x"}, "/");
  ASSERT_TRUE(s.fw.wait_until([&] { return s.fw.window_state("main")->focused; }));
  EXPECT_TRUE(s.fw.window_state("main")->minimized) << "a second launch does not restore the window";
  auto links = s.events_named("deep-link://new-url");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_NE(links[0].payload_json.find("marnox://open/x"), std::string::npos);
}
