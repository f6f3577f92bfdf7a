// What the host shows is what the client does: invocations take the framework's own path
// (its command groups, the page-origin check, the access table) and reach the dispatcher
// with the arguments' text, so every record argument sees a member the page repeated.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "marnox/testsupport/headless_host.hpp"

using marnox::testsupport::HeadlessHost;
namespace json = boost::json;

namespace {

TEST(HeadlessInvocation, FrameworkCommandsPassTheAccessTable) {
  struct Case {
    const char* cmd;
    const char* window;
    const char* error;  // empty: answered
  };
  const Case cases[] = {
      {"plugin:tray|new", "main", "plugin tray not found"},
      {"plugin:window|close", "main", "Command plugin:window|close not allowed by ACL"},
      {"plugin:fs|read_file", "main", "Command plugin:fs|read_file not allowed by ACL"},
      {"plugin:window|nonexistent", "main", "Command plugin:window|nonexistent not allowed by ACL"},
      {"plugin:window|title", "main", ""},
      {"plugin:app|version", "main", ""},
      // A label without a window has no page of ours calling from it.
      {"plugin:window|title", "detached-nowhere", "Command plugin:window|title not allowed by ACL"},
      {"get_app_version", "detached-nowhere", "Command get_app_version not allowed by ACL"},
      {"get_app_version", "main", ""},
      {"no_such_command", "main", "Command no_such_command not found"},
  };
  HeadlessHost host;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " from " + c.window);
    auto r = host.call(c.cmd, json::object{}, c.window);
    if (*c.error) {
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.error);
    } else {
      EXPECT_TRUE(r.ok) << r.error;
    }
  }
}

// Record arguments refuse a member given twice; the arguments object itself keeps the
// later of a repeated key, as the page's own parse of it does.
TEST(HeadlessInvocation, RepeatedMembersInRecordArgumentsAreRefused) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* error;  // empty: the reading passed and the answer is `ok`
    const char* ok = "";
  };
  const Case cases[] = {
      {"pair_node", R"({"addresses":[],"code":"c","pilkNodes":[{"id":"e1","id":"e2"}]})",
       "invalid args `pilkNodes` for command `pair_node`: duplicate field `id`"},
      {"pair_node", R"({"addresses":[],"code":"c","pilkNodes":[["e1","r","x"]]})",
       "invalid args `pilkNodes` for command `pair_node`: invalid length 3, expected fewer elements in array"},
      {"connect", R"({"addresses":[],"token":"t","pilkNodes":[{"id":"e1","relay_url":"a","relay_url":"b"}]})",
       "invalid args `pilkNodes` for command `connect`: duplicate field `relay_url`"},
      {"save_profile", R"({"profile":{"name":"a","token":"t","name":"b"}})",
       "invalid args `profile` for command `save_profile`: duplicate field `name`"},
      {"save_profile", R"({"profile":{"name":"a","nodes":[{"address":"h:1","address":"h:2"}]}})",
       "invalid args `profile` for command `save_profile`: duplicate field `address`"},
      {"open_detached_window", R"({"request":{"kind":"note","resourceId":"r","title":"t","kind":"chat"}})",
       "invalid args `request` for command `open_detached_window`: duplicate field `kind`"},
      // The later key of the arguments object wins: here the valid one.
      {"probe_connection", R"({"timeoutMs":"soon","timeoutMs":5})", "", "false"},
      {"probe_connection", R"({"timeoutMs":5,"timeoutMs":"soon"})",
       "invalid args `timeoutMs` for command `probe_connection`: invalid type: string \"soon\", expected u64"},
  };
  HeadlessHost host;
  long id = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    host.send_line("{\"id\":" + std::to_string(++id) + ",\"cmd\":\"" + c.cmd + "\",\"args\":" + c.args + "}");
    auto r = host.wait_answer(id);
    if (*c.error) {
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.error);
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(json::serialize(r.value), c.ok);
    }
  }
  EXPECT_TRUE(host.call("get_profiles").value.as_array().empty()) << "no refused profile was saved";
  EXPECT_EQ(host.count_events("kolm:detached-window-opened"), 0u);
}

}  // namespace
