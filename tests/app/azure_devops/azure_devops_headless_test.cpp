// The Azure DevOps commands through the whole back end against the simulated node: the
// exact frame each command queues, the argument and link failures (nothing sent), the event
// of every answer in object and array form, a broken frame dropped while the next one
// arrives, and the personal access token kept out of every log line, event and error.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "marnox/protocol/azure_devops.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/traced_host.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::SimAzureDevops;

namespace azure_devops_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;

const std::string kAccountArg = R"({"id":"$A","name":"work","host_node_id":"$B"})";
const std::string kAccountSent = R"({"id":"$A","name":"work","host_node_id":"$B","base_url":"https://dev.azure.com",)"
                                 R"("organizations":[],"poll_interval_secs":60,"merge_strategy":"squash",)"
                                 R"("delete_source_branch":true,"pinned":[],"hidden":[]})";
const std::string kAccountEvent = R"({"base_url":"https://dev.azure.com","delete_source_branch":true,"hidden":[],)"
                                  R"("host_node_id":"$B","id":"$A","merge_strategy":"squash","name":"work",)"
                                  R"("organizations":[],"pinned":[],"poll_interval_secs":60})";

using Linked = WholeLinkHost;

TEST(AzureDevopsHeadless, EachCommandQueuesItsFrame) {
  Linked l;
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"azure_devops_accounts_list", "{}", R"({"type":"list_azure_devops_accounts"})"},
      {"azure_devops_accounts_list", R"({"accountId":"x","id":5})", R"({"type":"list_azure_devops_accounts"})"},
      {"azure_devops_account_save", R"({"account":)" + kAccountArg + "}",
       R"({"type":"save_azure_devops_account","account":)" + kAccountSent + "}"},
      {"azure_devops_account_save", R"({"account":["$A","work","$B"]})",
       R"({"type":"save_azure_devops_account","account":)" + kAccountSent + "}"},
      {"azure_devops_account_save",
       R"({"account":{"hidden":["h"],"pinned":["p"],"delete_source_branch":false,"merge_strategy":"rebase",)"
       R"("poll_interval_secs":0,"organizations":["o"],"base_url":"","host_node_id":"$B","name":"","id":"$A","token":"t"}})",
       R"({"type":"save_azure_devops_account","account":{"id":"$A","name":"","host_node_id":"$B","base_url":"",)"
       R"("organizations":["o"],"poll_interval_secs":0,"merge_strategy":"rebase","delete_source_branch":false,)"
       R"("pinned":["p"],"hidden":["h"]}})"},
      {"azure_devops_account_delete", R"({"id":"6F1C2D3E4A5B4C6D8E7F0123456789AB"})",
       R"({"type":"delete_azure_devops_account","id":"$A"})"},
      {"azure_devops_set_token", R"({"accountId":"$A","token":""})",
       R"({"type":"set_azure_devops_token","account_id":"$A","token":""})"},
      {"azure_devops_use_az_cli", R"({"accountId":"$A"})",
       R"({"type":"use_azure_devops_az_cli","account_id":"$A","run_as_user":null})"},
      {"azure_devops_use_az_cli", R"({"accountId":"$A","runAsUser":null})",
       R"({"type":"use_azure_devops_az_cli","account_id":"$A","run_as_user":null})"},
      {"azure_devops_use_az_cli", R"({"accountId":"$A","runAsUser":""})",
       R"({"type":"use_azure_devops_az_cli","account_id":"$A","run_as_user":""})"},
      {"azure_devops_use_az_cli", R"({"accountId":"$A","runAsUser":" ann "})",
       R"({"type":"use_azure_devops_az_cli","account_id":"$A","run_as_user":" ann "})"},
      {"azure_devops_snapshot", R"({"accountId":"{6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB}"})",
       R"({"type":"get_azure_devops_snapshot","account_id":"$A"})"},
      {"azure_devops_refresh", R"({"accountId":"urn:uuid:$A"})", R"({"type":"refresh_azure_devops","account_id":"$A"})"},
      {"azure_devops_pull", R"({"accountId":"$A","repo":"","pullId":0})",
       R"({"type":"get_azure_devops_pull","account_id":"$A","repo":"","pull_id":0})"},
      {"azure_devops_pull", R"({"pullId":18446744073709551615,"repo":"o/p/r","accountId":"$A"})",
       R"({"type":"get_azure_devops_pull","account_id":"$A","repo":"o/p/r","pull_id":18446744073709551615})"},
      {"azure_devops_pull_action", R"({"accountId":"$A","repo":"o/p/r","pullId":7,"action":{"kind":"complete"},"requestId":"r1"})",
       R"({"type":"azure_devops_pull_action","account_id":"$A","repo":"o/p/r","pull_id":7,"action":{"kind":"complete",)"
       R"("strategy":null,"delete_source_branch":null,"transition_work_items":false},"request_id":"r1"})"},
      {"azure_devops_pull_action",
       R"({"accountId":"$A","repo":"o/p/r","pullId":7,"action":{"kind":"reply","thread_id":12,"body":"text"},"requestId":""})",
       R"({"type":"azure_devops_pull_action","account_id":"$A","repo":"o/p/r","pull_id":7,)"
       R"("action":{"kind":"reply","thread_id":12,"body":"text"},"request_id":""})"},
      {"azure_devops_pull_action",
       R"({"accountId":"$A","repo":"r","pullId":7,"action":{"kind":"abandon","body":"x"},"requestId":"r"})",
       R"({"type":"azure_devops_pull_action","account_id":"$A","repo":"r","pull_id":7,"action":{"kind":"abandon"},"request_id":"r"})"},
      {"azure_devops_build", R"({"accountId":"$A","project":"o/p","buildId":12})",
       R"({"type":"get_azure_devops_build","account_id":"$A","project":"o/p","build_id":12})"},
      {"azure_devops_build_log", R"({"accountId":"$A","project":"web","buildId":12,"logId":7})",
       R"({"type":"get_azure_devops_build_log","account_id":"$A","project":"web","build_id":12,"log_id":7})"},
      {"azure_devops_build_action",
       R"({"accountId":"$A","project":"o/p","buildId":12,"action":{"kind":"rerun","build_id":5},"requestId":"b1"})",
       R"({"type":"azure_devops_build_action","account_id":"$A","project":"o/p","build_id":12,"action":{"kind":"rerun"},"request_id":"b1"})"},
      {"azure_devops_work_item", R"({"accountId":"$A","org":"","id":42})",
       R"({"type":"get_azure_devops_work_item","account_id":"$A","org":"","id":42})"},
      {"azure_devops_work_item_action",
       R"({"accountId":"$A","org":"o","id":42,"action":["set_state",""],"requestId":"w1"})",
       R"({"type":"azure_devops_work_item_action","account_id":"$A","org":"o","id":42,"action":{"kind":"set_state","state":""},"request_id":"w1"})"},
  };
  l.expect_requests(cases, expand);
}

TEST(AzureDevopsHeadless, RefusedBeforeAnythingIsSent) {
  Linked l;
  auto framework = [](const std::string& key, const std::string& cmd, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
  };
  auto missing = [&](const std::string& key, const std::string& cmd) {
    return framework(key, cmd, "command " + cmd + " missing required key " + key);
  };
  const std::string act = R"("accountId":"$A","repo":"r","pullId":1)";
  const std::vector<marnox::testsupport::RefusalCase> cases = {
      {"azure_devops_snapshot", R"({"accountId":""})", framework("accountId", "azure_devops_snapshot", "UUID parsing failed: ")},
      {"azure_devops_refresh", R"({"accountId":"42"})", framework("accountId", "azure_devops_refresh", "UUID parsing failed: ")},
      {"azure_devops_snapshot", R"({"accountId":42})",
       framework("accountId", "azure_devops_snapshot", "invalid type: integer `42`, expected a formatted UUID string")},
      {"azure_devops_snapshot", "{}", missing("accountId", "azure_devops_snapshot")},
      {"azure_devops_account_delete", R"({"id":" $A"})", framework("id", "azure_devops_account_delete", "UUID parsing failed: ")},
      {"azure_devops_pull", R"({"accountId":"$A","repo":"r","pullId":-1})",
       framework("pullId", "azure_devops_pull", "invalid value: integer `-1`, expected u64")},
      {"azure_devops_pull", R"({"accountId":"$A","repo":"r","pullId":1.5})",
       framework("pullId", "azure_devops_pull", "invalid type: floating point `1.5`, expected u64")},
      {"azure_devops_pull", R"({"accountId":"$A","repo":"r","pullId":"7"})",
       framework("pullId", "azure_devops_pull", "invalid type: string \"7\", expected u64")},
      {"azure_devops_pull", R"({"accountId":"$A","pullId":7})", missing("repo", "azure_devops_pull")},
      // The first argument in reading order is named, whatever else is wrong.
      {"azure_devops_pull_action", R"({"repo":"r","pullId":-1,"action":5})", missing("accountId", "azure_devops_pull_action")},
      {"azure_devops_pull_action", "{" + act + R"(,"requestId":"r"})", missing("action", "azure_devops_pull_action")},
      {"azure_devops_pull_action", "{" + act + R"(,"action":{},"requestId":"r"})",
       framework("action", "azure_devops_pull_action", "missing field `kind`")},
      {"azure_devops_pull_action", "{" + act + R"(,"action":{"kind":"vote","vote":"Approved"},"requestId":"r"})",
       framework("action", "azure_devops_pull_action",
                 "unknown variant `Approved`, expected one of `approved`, `approved_with_suggestions`, `no_vote`, "
                 "`waiting_for_author`, `rejected`")},
      // A unit value's one-key object takes null alone in an argument.
      {"azure_devops_pull_action", "{" + act + R"(,"action":{"kind":"vote","vote":{"approved":{}}},"requestId":"r"})",
       framework("action", "azure_devops_pull_action", "invalid type: map, expected unit")},
      {"azure_devops_pull_action",
       "{" + act + R"(,"action":{"kind":"complete","strategy":{"squash":{}}},"requestId":"r"})",
       framework("action", "azure_devops_pull_action", "invalid type: map, expected unit")},
      {"azure_devops_pull_action", "{" + act + R"(,"action":"abandon","requestId":"r"})",
       framework("action", "azure_devops_pull_action",
                 "invalid type: string \"abandon\", expected internally tagged enum AzureDevopsPullAction")},
      {"azure_devops_pull_action", "{" + act + R"(,"action":{"kind":"abandon"}})", missing("requestId", "azure_devops_pull_action")},
      {"azure_devops_build_action", R"({"accountId":"$A","project":"p","buildId":1,"action":{"kind":"comment"},"requestId":"r"})",
       framework("action", "azure_devops_build_action", "unknown variant `comment`, expected one of `retry_failed`, `rerun`, `cancel`")},
      {"azure_devops_work_item_action", R"({"accountId":"$A","org":"o","id":1,"action":{"kind":"assign_me"},"requestId":null})",
       framework("requestId", "azure_devops_work_item_action", "invalid type: null, expected a string")},
      {"azure_devops_work_item_action", R"({"accountId":"$A","org":"o","id":1,"action":{"kind":"set_state"},"requestId":"r"})",
       framework("action", "azure_devops_work_item_action", "missing field `state`")},
      {"azure_devops_account_save", R"({"account":{"name":"n","host_node_id":"$B"}})",
       framework("account", "azure_devops_account_save", "missing field `id`")},
      {"azure_devops_account_save", R"({"account":{"id":"$A","name":"n","hostNodeId":"$B"}})",
       framework("account", "azure_devops_account_save", "missing field `host_node_id`")},
      {"azure_devops_account_save", R"({"account":5})",
       framework("account", "azure_devops_account_save", "invalid type: integer `5`, expected struct AzureDevopsAccountConfig")},
      {"azure_devops_account_save", R"({"account":["$A","n","$B","u",[],60,"squash",true,[],[],0]})",
       framework("account", "azure_devops_account_save", "invalid length 11, expected fewer elements in array")},
      {"azure_devops_account_save", R"({"account":{"id":"$A","name":"n","host_node_id":"$B","poll_interval_secs":4294967296}})",
       framework("account", "azure_devops_account_save", "invalid value: integer `4294967296`, expected u32")},
      {"azure_devops_account_save", "{}", missing("account", "azure_devops_account_save")},
      {"azure_devops_set_token", R"({"accountId":"$A"})", missing("token", "azure_devops_set_token")},
      {"azure_devops_set_token", R"({"accountId":"$A","token":5})",
       framework("token", "azure_devops_set_token", "invalid type: integer, expected a string")},
      {"azure_devops_use_az_cli", R"({"accountId":"$A","runAsUser":5})",
       framework("runAsUser", "azure_devops_use_az_cli", "invalid type: integer `5`, expected a string")},
      {"azure_devops_build_log", R"({"accountId":"$A","project":"p","buildId":1})", missing("logId", "azure_devops_build_log")},
  };
  const std::size_t before = l.node.received().size();
  l.expect_refusals(cases, expand);
  EXPECT_EQ(l.node.received().size(), before);
}

TEST(AzureDevopsHeadless, WithoutALinkNothingIsSent) {
  HeadlessHost host;
  const std::string no_link = "not connected to daemon";
  const std::vector<marnox::testsupport::RefusalCase> good = {
      {"azure_devops_accounts_list", "{}", no_link},
      {"azure_devops_account_save", R"({"account":)" + kAccountArg + "}", no_link},
      {"azure_devops_account_delete", R"({"id":"$A"})", no_link},
      {"azure_devops_set_token", R"({"accountId":"$A","token":"t"})", no_link},
      {"azure_devops_use_az_cli", R"({"accountId":"$A"})", no_link},
      {"azure_devops_snapshot", R"({"accountId":"$A"})", no_link},
      {"azure_devops_refresh", R"({"accountId":"$A"})", no_link},
      {"azure_devops_pull", R"({"accountId":"$A","repo":"r","pullId":1})", no_link},
      {"azure_devops_pull_action", R"({"accountId":"$A","repo":"r","pullId":1,"action":{"kind":"abandon"},"requestId":"r"})", no_link},
      {"azure_devops_build", R"({"accountId":"$A","project":"p","buildId":1})", no_link},
      {"azure_devops_build_log", R"({"accountId":"$A","project":"p","buildId":1,"logId":2})", no_link},
      {"azure_devops_build_action", R"({"accountId":"$A","project":"p","buildId":1,"action":{"kind":"cancel"},"requestId":"r"})", no_link},
      {"azure_devops_work_item", R"({"accountId":"$A","org":"o","id":1})", no_link},
      {"azure_devops_work_item_action", R"({"accountId":"$A","org":"o","id":1,"action":{"kind":"assign_me"},"requestId":"r"})", no_link},
  };
  marnox::testsupport::expect_refusals(host, good, expand);
  // The arguments are read first: a bad one wins over the missing link.
  auto r = host.call("azure_devops_pull", json::parse(expand(R"({"accountId":"$A","repo":"r","pullId":-1})")));
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "invalid args `pullId` for command `azure_devops_pull`: invalid value: integer `-1`, expected u64");
}

// Every answer reaches the user interface as its event, the same from the object and the
// array form; nothing waits for it, so a silent node still lets every command resolve.
TEST(AzureDevopsHeadless, EveryAnswerBecomesItsEvent) {
  std::vector<std::vector<std::string>> by_form;
  for (bool array_form : {false, true}) {
    SCOPED_TRACE(array_form ? "array form" : "object form");
    Linked l;
    l.node.azure_devops().set_array_form(array_form);
    std::vector<std::string> payloads;
    auto step = [&](const char* cmd, const std::string& args, const std::string& event, std::size_t count = 1) {
      EXPECT_NE(l.run(cmd, args).find("\"type\""), std::string::npos) << cmd;
      payloads.push_back(l.nth_payload(event, count));
      return payloads.back();
    };
    EXPECT_EQ(step("azure_devops_account_save", R"({"account":)" + kAccountArg + "}", "kolm:azure-devops-accounts"),
              expand(R"({"accounts":[)" + kAccountEvent + "]}"));
    EXPECT_EQ(step("azure_devops_accounts_list", "{}", "kolm:azure-devops-accounts", 2), expand(R"({"accounts":[)" + kAccountEvent + "]}"));
    EXPECT_EQ(step("azure_devops_set_token", R"({"accountId":"$A","token":"pat-1"})", "kolm:azure-devops-token-saved"),
              expand(R"({"account_id":"$A","auth":{"display_name":"Sim User","source":"pat","token_set":true,"unique_name":null,)"
                     R"("user_ids":["sim-user-1"]}})"));
    EXPECT_EQ(step("azure_devops_use_az_cli", R"({"accountId":"$A","runAsUser":"ann"})", "kolm:azure-devops-token-saved", 2),
              expand(R"({"account_id":"$A","auth":{"display_name":null,"source":"az_cli","token_set":true,"unique_name":"ann",)"
                     R"("user_ids":["sim-user-1"]}})"));
    const auto id = marnox::protocol::Uuid::parse(kA).value();
    EXPECT_EQ(step("azure_devops_snapshot", R"({"accountId":"$A"})", "kolm:azure-devops-snapshot"),
              json::serialize(json::object{{"snapshot", marnox::protocol::to_json_value(SimAzureDevops::snapshot_of(id, false))}}));
    EXPECT_EQ(step("azure_devops_refresh", R"({"accountId":"$A"})", "kolm:azure-devops-snapshot", 2),
              json::serialize(json::object{{"snapshot", marnox::protocol::to_json_value(SimAzureDevops::snapshot_of(id, true))}}));
    const json::value pull = json::parse(step("azure_devops_pull", R"({"accountId":"$A","repo":"o/p/r","pullId":7})",
                                              "kolm:azure-devops-pull-detail"));
    EXPECT_EQ(pull.at("detail").at("account_id"), kA);
    EXPECT_EQ(pull.at("detail").at("pull").at("repo"), "o/p/r");
    EXPECT_EQ(pull.at("detail").at("pull").at("reviewers").at(0).at("vote"), "approved_with_suggestions");
    EXPECT_EQ(pull.at("detail").at("files").at(0).at("previous_filename"), nullptr);
    EXPECT_EQ(pull.at("detail").at("threads").at(0).at("comments").at(0).at("published_at"), "2026-01-02T03:00:00Z");
    const json::value build = json::parse(step("azure_devops_build", R"({"accountId":"$A","project":"o/p","buildId":12})",
                                               "kolm:azure-devops-build-detail"));
    EXPECT_EQ(build.at("detail").at("build").at("pull_id"), nullptr);
    EXPECT_EQ(build.at("detail").at("records").at(0).at("log_id"), 5);
    EXPECT_EQ(step("azure_devops_build_log", R"({"accountId":"$A","project":"web","buildId":12,"logId":7})", "kolm:azure-devops-build-log"),
              expand(R"({"account_id":"$A","build_id":12,"log":"log 7 of build 12\n","log_id":7,"project":"web","truncated":false})"));
    const json::value item = json::parse(step("azure_devops_work_item", R"({"accountId":"$A","org":"o","id":42})",
                                              "kolm:azure-devops-work-item-detail"));
    EXPECT_EQ(item.at("detail").at("work_item").at("priority"), 2);
    EXPECT_EQ(item.at("detail").at("pull_requests"), json::parse(R"([{"id":7,"repo":"contoso/web/app"}])"));
    EXPECT_EQ(step("azure_devops_pull_action",
                   R"({"accountId":"$A","repo":"o/p/r","pullId":7,"action":{"kind":"vote","vote":"approved"},"requestId":"r1"})",
                   "kolm:azure-devops-action-result"),
              expand(R"({"account_id":"$A","id":7,"message":"done: vote","ok":true,"request_id":"r1","target":"pull"})"));
    EXPECT_EQ(step("azure_devops_build_action",
                   R"({"accountId":"$A","project":"o/p","buildId":12,"action":{"kind":"cancel"},"requestId":"r2"})",
                   "kolm:azure-devops-action-result", 2),
              expand(R"({"account_id":"$A","id":12,"message":"done: cancel","ok":true,"request_id":"r2","target":"build"})"));
    EXPECT_EQ(step("azure_devops_work_item_action",
                   R"({"accountId":"$A","org":"o","id":42,"action":{"kind":"assign_me"},"requestId":"r3"})",
                   "kolm:azure-devops-action-result", 3),
              expand(R"({"account_id":"$A","id":42,"message":"done: assign_me","ok":true,"request_id":"r3","target":"work_item"})"));
    EXPECT_EQ(step("azure_devops_account_delete", R"({"id":"$A"})", "kolm:azure-devops-accounts", 3), R"({"accounts":[]})");
    EXPECT_EQ(step("azure_devops_account_delete", R"({"id":"$A"})", "kolm:azure-devops-error"),
              expand(R"({"account_id":"$A","message":"no such account","request_id":null})"));
    l.node.azure_devops().set_error("service unavailable");
    EXPECT_EQ(step("azure_devops_work_item_action",
                   R"({"accountId":"$A","org":"o","id":42,"action":{"kind":"comment","body":"b"},"requestId":"r4"})",
                   "kolm:azure-devops-error", 2),
              expand(R"({"account_id":"$A","message":"service unavailable","request_id":"r4"})"));
    l.node.azure_devops().set_error(std::nullopt);
    // A node that never answers leaves every command resolved all the same.
    l.node.azure_devops().set_silent(true);
    EXPECT_NE(l.run("azure_devops_refresh", R"({"accountId":"$A"})").find("refresh_azure_devops"), std::string::npos);
    EXPECT_EQ(l.host.count_events("kolm:azure-devops-snapshot"), 2u);
    // azure_devops_error is its own event: the node's general error does not take it.
    EXPECT_EQ(l.host.count_events("kolm:error"), 0u);
    by_form.push_back(payloads);
  }
  ASSERT_EQ(by_form.size(), 2u);
  EXPECT_EQ(by_form[0], by_form[1]);
}

TEST(AzureDevopsHeadless, BadFrameIsDroppedAndTheNextArrives) {
  Linked l;
  l.node.push_text(expand(R"({"type":"azure_devops_accounts","accounts":[)" + kAccountSent + R"(,{"id":"$B","name":"n"}]})"));
  l.node.push_text(expand(R"({"type":"azure_devops_build_log","account_id":"$A","project":"p","build_id":1,"log_id":2,"log":"x"})"));
  l.node.push_text(expand(R"({"type":"azure_devops_snapshot","snapshot":{"account_id":"$A","auth":{"token_set":true},"repos":[],"pulls":[],"builds":null}})"));
  l.node.push_text(R"({"type":"azure_devops_error","message":"after"})");
  ASSERT_TRUE(l.host.wait_event("kolm:azure-devops-error"));
  EXPECT_EQ(l.nth_payload("kolm:azure-devops-error", 1), R"({"account_id":null,"message":"after","request_id":null})");
  for (const char* e : {"kolm:azure-devops-accounts", "kolm:azure-devops-build-log", "kolm:azure-devops-snapshot"})
    EXPECT_EQ(l.host.count_events(e), 0u) << e;
  ASSERT_TRUE(l.connected());
  const std::string logs = l.log_after_exit();
  EXPECT_NE(logs.find("ws reader: invalid server message"), std::string::npos);
  // The log line names the tag and the start of the reason (long texts are cut there).
  for (const char* why : {"tag=azure_devops_accounts", "missing field `host_nod", "tag=azure_devops_build_log",
                          "missing field `truncate", "tag=azure_devops_snapshot", "invalid type: null, expected a sequence"})
    EXPECT_NE(logs.find(why), std::string::npos) << why;
}

// The token reaches the node, and no log line (at trace level), event, answer or error text.
TEST(AzureDevopsHeadless, TheTokenAppearsInNoLogEventOrError) {
  const std::string token = "pat-Zircon-4711-secret";
  auto l = std::make_unique<Linked>(marnox::testsupport::traced_host());
  std::vector<std::string> texts;
  EXPECT_NE(l->run("azure_devops_set_token", R"({"accountId":"$A","token":")" + token + R"("})").find("set_azure_devops_token"),
            std::string::npos);
  ASSERT_TRUE(l->host.wait_event("kolm:azure-devops-token-saved"));
  // Refused around the token: the error names only the bad argument.
  for (const std::string& args : {R"({"accountId":"bad","token":")" + token + R"("})", R"({"token":")" + token + R"("})",
                                  R"({"accountId":"$A","token":[")" + token + R"("]})"}) {
    auto r = l->host.call("azure_devops_set_token", json::parse(expand(args)));
    ASSERT_FALSE(r.ok) << args;
    texts.push_back(r.error);
  }
  ASSERT_EQ(l->node.azure_devops().tokens(), std::vector<std::string>{token});
  for (auto& t : marnox::testsupport::texts_after_exit(l->host)) texts.push_back(std::move(t));
  for (const auto& t : texts) EXPECT_EQ(t.find(token), std::string::npos) << t;
}

}  // namespace
}  // namespace azure_devops_headless_test
