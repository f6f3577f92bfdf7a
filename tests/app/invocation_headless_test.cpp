// What the host shows is what the client does: invocations take the framework's own path
// (its command groups, the page-origin check, the access table) and reach the dispatcher
// with the arguments' text, so every record argument sees a member the page repeated, or
// the page's own parse of them where its row takes that.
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

// The rows that take the page's own parse of their arguments read each record argument as
// that parse holds it, a sorted map: where two values are bad, the one whose key sorts first
// is reported, whatever order the page wrote them in, and a repeated key counts with its last
// value at its name's place. Each case's first bad value as written is a different one.
TEST(HeadlessInvocation, ParsedRecordArgumentsMeetTheirKeysInNameOrder) {
  const std::string a = "11111111-1111-4111-8111-111111111111", b = "22222222-2222-4222-8222-222222222222";
  const std::string times = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z")";
  const std::string conn_rest = R"("id":")" + a + R"(","name":"web","username":"u",)" + times;
  struct Case {
    std::string cmd;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"ssh_save", R"({"connection":{"port":"x","host":5,"auth":{"method":"agent"},)" + conn_rest + "}}",
       "invalid args `connection` for command `ssh_save`: invalid type: integer `5`, expected a string"},
      // The repeated `host` counts with its last value, before `port`.
      {"ssh_save", R"({"connection":{"port":"x","host":"h","auth":{"method":"agent"},"host":5,)" + conn_rest + "}}",
       "invalid args `connection` for command `ssh_save`: invalid type: integer `5`, expected a string"},
      // The fields of a tagged record's variant, beside its tag.
      {"ssh_save",
       R"({"connection":{"host":"h","auth":{"passphrase_set":"no","method":"key_file","key_path":5},)" + conn_rest + "}}",
       "invalid args `connection` for command `ssh_save`: invalid type: integer `5`, expected a string"},
      {"ssh_save_credential",
       R"({"credential":{"passphrase_set":1,"kind":"Key","id":")" + a + R"(","name":"k",)" + times + "}}",
       "invalid args `credential` for command `ssh_save_credential`: unknown variant `Key`, expected `key` or `password`"},
      {"azure_devops_account_save",
       R"({"account":{"poll_interval_secs":"x","name":5,"id":")" + a + R"(","host_node_id":")" + b + R"("}})",
       "invalid args `account` for command `azure_devops_account_save`: invalid type: integer `5`, expected a string"},
      {"set_cluster_feature_config", R"({"earlyAccess":true,"overrides":{"b":"x","a":1}})",
       "invalid args `overrides` for command `set_cluster_feature_config`: invalid type: integer `1`, expected a boolean"},
      {"agent_docs_save", R"({"doc":{"shared":5,"id":7,"scope":{"kind":"user"},"targets":[],)" + times + "}}",
       "invalid args `doc` for command `agent_docs_save`: invalid type: integer `7`, expected a formatted UUID string"},
      {"company_save",
       R"({"company":{"owner_login":5,"name":6,"id":")" + a + R"(","repo":"acme/hq","host_node_id":")" + b + R"("}})",
       "invalid args `company` for command `company_save`: invalid type: integer `6`, expected a string"},
      {"plugin_save",
       R"({"plugin":{"manifest_hash":5,"enabled":"yes","id":"p","source":{"kind":"git","url":"https://git.invalid/p.git"},)"
       R"("manifest":{"id":"p","name":"P","version":"1"},)" + times + "}}",
       "invalid args `plugin` for command `plugin_save`: invalid type: string \"yes\", expected a boolean"},
  };
  HeadlessHost host;
  long id = 700;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args);
    host.send_line("{\"id\":" + std::to_string(++id) + ",\"cmd\":\"" + c.cmd + "\",\"args\":" + c.args + "}");
    auto r = host.wait_answer(id);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
