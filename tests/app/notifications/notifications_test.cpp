#include "marnox/app/notifications.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "marnox/testsupport/fake_notifications.hpp"
#include "../shell_fixture.hpp"

using namespace marnox;
using namespace marnox::app;
namespace json = boost::json;

namespace {
json::object args(std::string title, std::string body, std::string target, bool silent) {
  return {{"title", title}, {"body", body}, {"target", target}, {"silent", silent}};
}

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!service.ready()) GTEST_SKIP() << "needs a private session bus (scripts/with-desktop.sh)";
  }
  marnox::testsupport::FakeNotificationService service;
  test::Shell shell;
  std::size_t activations() { return shell.events_named(notifications::kActivatedEvent).size(); }
};
}  // namespace

TEST_F(Notifications, SentWithOneDefaultActionAndSoundHintOnlyWhenSilent) {
  ASSERT_TRUE(shell.invoke("main", "show_native_notification", args("Report ready", "nightly", "r:1", true)).ok);
  ASSERT_TRUE(shell.invoke("main", "show_native_notification", args("Idle", "agent", "s:2", false)).ok);
  ASSERT_TRUE(service.wait_for_calls(2));
  auto calls = service.calls();
  std::sort(calls.begin(), calls.end(), [](auto& a, auto& b) { return a.summary < b.summary; });
  EXPECT_EQ(calls[1].summary, "Report ready");
  EXPECT_EQ(calls[1].body, "nightly");
  EXPECT_EQ(calls[1].actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(calls[1].hints, (std::map<std::string, std::string>{{"suppress-sound", "true"}}));
  EXPECT_EQ(calls[1].expire_timeout, -1);
  EXPECT_EQ(calls[1].app_name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  EXPECT_TRUE(calls[0].hints.empty());
}

TEST_F(Notifications, ActivationBringsMainForwardAndNamesTheTarget) {
  shell.fw.simulate_minimize("main");
  shell.fw.simulate_focus_lost("main");
  for (auto* target : {"", "same", "same"})
    ASSERT_TRUE(shell.invoke("main", "show_native_notification", args("t", "b", target, false)).ok);
  ASSERT_TRUE(service.wait_for_calls(3));
  ASSERT_TRUE(shell.fw.wait_until([] { return notifications::pending_count() >= 3; }));
  for (auto& c : service.calls()) service.invoke_action(c.id, "default");
  ASSERT_TRUE(shell.fw.wait_until([&] { return activations() == 3; }));
  std::multiset<std::string> payloads;
  for (auto& e : shell.events_named(notifications::kActivatedEvent)) payloads.insert(e.payload_json);
  EXPECT_EQ(payloads, (std::multiset<std::string>{"\"\"", "\"same\"", "\"same\""}));
  ASSERT_TRUE(shell.fw.wait_until([&] { return shell.fw.window_state("main")->attention_requested; }));
  EXPECT_FALSE(shell.fw.window_state("main")->minimized);
  EXPECT_TRUE(shell.fw.window_state("main")->focused);
}

TEST_F(Notifications, DismissalOtherActionsAndForeignIdsDoNothing) {
  ASSERT_TRUE(shell.invoke("main", "show_native_notification", args("a", "b", "x", false)).ok);
  ASSERT_TRUE(shell.invoke("main", "show_native_notification", args("c", "d", "y", false)).ok);
  ASSERT_TRUE(service.wait_for_calls(2));
  ASSERT_TRUE(shell.fw.wait_until([] { return notifications::pending_count() >= 2; }));
  auto calls = service.calls();
  auto before = notifications::pending_count();
  service.close(calls[0].id, 2);
  service.invoke_action(calls[1].id, "snooze");
  service.invoke_action(999999, "default");
  ASSERT_TRUE(shell.fw.wait_until([&] { return notifications::pending_count() == before - 2; }));
  // The closed one no longer reacts to a late click.
  service.invoke_action(calls[0].id, "default");
  shell.fw.pump();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(activations(), 0u);
  EXPECT_FALSE(shell.fw.window_state("main")->attention_requested);
}

TEST_F(Notifications, RefusedNotificationIsLoggedAndTheCommandStillSucceeds) {
  service.set_failing(true);
  auto out = shell.invoke("main", "show_native_notification", args("a", "b", "x", false));
  EXPECT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
}

// The service outlives frameworks: a click on a notification shown through one that is
// gone reaches nothing (under the sanitizers, a handler that still held it would be caught
// reading freed memory), and a later framework still gets its own clicks.
TEST_F(Notifications, AClickAfterItsFrameworkIsGoneReachesNothing) {
  auto old_shell = std::make_unique<test::Shell>();
  ASSERT_TRUE(old_shell->invoke("main", "show_native_notification", args("old", "b", "gone", false)).ok);
  ASSERT_TRUE(service.wait_for_calls(1));
  ASSERT_TRUE(shell.fw.wait_until([] { return notifications::pending_count() >= 1; }));
  old_shell.reset();
  const auto before = notifications::pending_count();
  service.invoke_action(service.calls()[0].id, "default");
  ASSERT_TRUE(shell.fw.wait_until([&] { return notifications::pending_count() == before - 1; }));
  ASSERT_TRUE(shell.invoke("main", "show_native_notification", args("new", "b", "here", false)).ok);
  ASSERT_TRUE(service.wait_for_calls(2));
  ASSERT_TRUE(shell.fw.wait_until([&] { return notifications::pending_count() == before; }));
  service.invoke_action(service.calls()[1].id, "default");
  ASSERT_TRUE(shell.fw.wait_until([&] { return activations() == 1; }));
  EXPECT_EQ(shell.events_named(notifications::kActivatedEvent)[0].payload_json, "\"here\"");
}

// The page's notification plugin reaches the desktop through the same service, in the same form.
TEST_F(Notifications, ThePluginsNotifyTakesTheSamePathAsTheCommand) {
  ASSERT_TRUE(shell.invoke("main", "plugin:notification|notify", json::object{{"options", {{"title", "Build"}, {"body", "done"}}}}).ok);
  ASSERT_TRUE(shell.invoke("main", "plugin:notification|show", json::object{{"title", "Plain"}}).ok);
  ASSERT_TRUE(service.wait_for_calls(2));
  auto calls = service.calls();
  std::sort(calls.begin(), calls.end(), [](auto& a, auto& b) { return a.summary < b.summary; });
  EXPECT_EQ(calls[0].summary, "Build");
  EXPECT_EQ(calls[0].body, "done");
  EXPECT_EQ(calls[1].summary, "Plain");
  EXPECT_EQ(calls[1].body, "");
  for (const auto& c : calls) {
    EXPECT_EQ(c.actions, (std::vector<std::string>{"default", "Open"}));
    EXPECT_TRUE(c.hints.empty());
    EXPECT_EQ(c.app_name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  }
  // A click only closes it: there is no target to go to.
  service.invoke_action(calls[0].id, "default");
  service.invoke_action(calls[1].id, "default");
  EXPECT_TRUE(shell.invoke("main", "show_native_notification", args("after", "b", "t", false)).ok);
  ASSERT_TRUE(service.wait_for_calls(3));
  EXPECT_EQ(activations(), 0u);
}
