// The fourteen Azure DevOps requests as this client writes them and the nine answers of a
// node: each pinned by its exact text and the payload of its event, then how the answers
// read (object and array forms, the first fault failing the whole message) and the token
// kept out of the diagnostic text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../golden.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/azure_devops.hpp"

namespace marnox::protocol::golden {
namespace azure_devops_messages_test {
namespace {

template <class T>
T read(const std::string& text) {
  auto r = from_json<T>(expand(text));
  EXPECT_TRUE(r.has_value()) << text << " -> " << (r ? "" : r.error().what());
  return r.has_value() ? *r : T{};
}

const std::string kAccount = R"({"id":"$U","name":"work","host_node_id":"$U","base_url":"https://dev.azure.com",)"
                             R"("organizations":["contoso"],"poll_interval_secs":60,"merge_strategy":"squash",)"
                             R"("delete_source_branch":true,"pinned":[],"hidden":[]})";
const std::string kAccountSorted = R"({"base_url":"https://dev.azure.com","delete_source_branch":true,"hidden":[],)"
                                   R"("host_node_id":"$U","id":"$U","merge_strategy":"squash","name":"work",)"
                                   R"("organizations":["contoso"],"pinned":[],"poll_interval_secs":60})";
const std::string kAuth = R"({"token_set":true,"source":"az_cli","display_name":"Ann","unique_name":null,"user_ids":["u1"]})";
const std::string kAuthSorted = R"({"display_name":"Ann","source":"az_cli","token_set":true,"unique_name":null,"user_ids":["u1"]})";
const std::string kSnapshot = R"({"account_id":"$U","auth":)" + kAuth +
                              R"(,"organizations":[],"repos":[],"pulls":[],"builds":[],"work_items":[],)"
                              R"("fetched_at":"2026-01-02T03:04:05Z","last_error":null,"fast":true})";
const std::string kSnapshotSorted = R"({"account_id":"$U","auth":)" + kAuthSorted +
                                    R"(,"builds":[],"fast":true,"fetched_at":"2026-01-02T03:04:05Z","last_error":null,)"
                                    R"("organizations":[],"pulls":[],"repos":[],"work_items":[]})";
const std::string kPull = R"({"repo":"o/p/r","id":7,"title":"T","author":"Ann","author_id":"a1","draft":false,)"
                          R"("created_at":"2026-01-02T03:04:05Z","source_branch":"f","target_branch":"m","source_commit":null,)"
                          R"("merge_status":null,"labels":[],"reviewers":[{"id":"r","display_name":"Bo","unique_name":null,)"
                          R"("vote":"no_vote","is_required":true,"is_container":false}],"checks":"pending","auto_complete":false,"web_url":"w"})";
const std::string kPullSorted = R"({"author":"Ann","author_id":"a1","auto_complete":false,"checks":"pending",)"
                                R"("created_at":"2026-01-02T03:04:05Z","draft":false,"id":7,"labels":[],"merge_status":null,)"
                                R"("repo":"o/p/r","reviewers":[{"display_name":"Bo","id":"r","is_container":false,"is_required":true,)"
                                R"("unique_name":null,"vote":"no_vote"}],"source_branch":"f","source_commit":null,"target_branch":"m",)"
                                R"("title":"T","web_url":"w"})";
const std::string kPullDetail = R"({"account_id":"$U","pull":)" + kPull +
                                R"(,"description":"","status":"active","policies":[{"name":"b","status":"queued","is_blocking":true,)"
                                R"("build_id":null,"web_url":null}],"threads":[{"id":3,"status":null,"file_path":null,"line":null,)"
                                R"("comments":[]}],"files":[],"files_truncated":false,"work_item_ids":[42]})";
const std::string kPullDetailSorted = R"({"account_id":"$U","description":"","files":[],"files_truncated":false,)"
                                      R"("policies":[{"build_id":null,"is_blocking":true,"name":"b","status":"queued","web_url":null}],)"
                                      R"("pull":)" + kPullSorted + R"(,"status":"active","threads":[{"comments":[],"file_path":null,)"
                                      R"("id":3,"line":null,"status":null}],"work_item_ids":[42]})";
const std::string kBuild = R"({"project":"o/p","repo":null,"id":12,"build_number":"1","definition_id":3,"definition_name":"ci",)"
                           R"("status":"completed","result":"failed","source_branch":"m","source_version":null,"reason":"manual",)"
                           R"("requested_for":null,"requested_for_id":null,"pull_id":null,"queued_at":"2026-01-02T03:04:05Z",)"
                           R"("started_at":null,"finished_at":null,"web_url":"w"})";
const std::string kBuildSorted = R"({"build_number":"1","definition_id":3,"definition_name":"ci","finished_at":null,"id":12,)"
                                 R"("project":"o/p","pull_id":null,"queued_at":"2026-01-02T03:04:05Z","reason":"manual","repo":null,)"
                                 R"("requested_for":null,"requested_for_id":null,"result":"failed","source_branch":"m",)"
                                 R"("source_version":null,"started_at":null,"status":"completed","web_url":"w"})";
const std::string kItem = R"({"org":"o","project":"p","id":42,"title":"Fix","work_item_type":"Bug","state":"New","assigned_to":null,)"
                          R"("priority":2,"tags":["t"],"iteration_path":null,"created_at":"2026-01-02T03:04:05Z",)"
                          R"("changed_at":"2026-01-02T03:04:05Z","web_url":"w"})";
const std::string kItemSorted = R"({"assigned_to":null,"changed_at":"2026-01-02T03:04:05Z","created_at":"2026-01-02T03:04:05Z",)"
                                R"("id":42,"iteration_path":null,"org":"o","priority":2,"project":"p","state":"New","tags":["t"],)"
                                R"("title":"Fix","web_url":"w","work_item_type":"Bug"})";

AzureDevopsPullAction complete() {
  return AzureDevopsPullComplete{AzureDevopsMergeStrategy::RebaseMerge, std::nullopt, false};
}

const ClientRow kClientRows[] = {
    {"list_azure_devops_accounts", client::ListAzureDevopsAccounts{}, R"({"type":"list_azure_devops_accounts"})"},
    {"save_azure_devops_account", client::SaveAzureDevopsAccount{read<AzureDevopsAccountConfig>(kAccount)},
     R"({"type":"save_azure_devops_account","account":)" + kAccount + "}"},
    {"delete_azure_devops_account", client::DeleteAzureDevopsAccount{uuid()}, R"({"type":"delete_azure_devops_account","id":"$U"})"},
    {"set_azure_devops_token", client::SetAzureDevopsToken{uuid(), "pat-1"},
     R"({"type":"set_azure_devops_token","account_id":"$U","token":"pat-1"})"},
    {"use_azure_devops_az_cli", client::UseAzureDevopsAzCli{uuid(), std::nullopt},
     R"({"type":"use_azure_devops_az_cli","account_id":"$U","run_as_user":null})"},
    {"get_azure_devops_snapshot", client::GetAzureDevopsSnapshot{uuid()}, R"({"type":"get_azure_devops_snapshot","account_id":"$U"})"},
    {"refresh_azure_devops", client::RefreshAzureDevops{uuid()}, R"({"type":"refresh_azure_devops","account_id":"$U"})"},
    {"get_azure_devops_pull", client::GetAzureDevopsPull{uuid(), "o/p/r", 18446744073709551615ull},
     R"({"type":"get_azure_devops_pull","account_id":"$U","repo":"o/p/r","pull_id":18446744073709551615})"},
    {"azure_devops_pull_action", client::AzureDevopsPullAction{uuid(), "o/p/r", 7, complete(), "req-1"},
     R"({"type":"azure_devops_pull_action","account_id":"$U","repo":"o/p/r","pull_id":7,"action":{"kind":"complete",)"
     R"("strategy":"rebase_merge","delete_source_branch":null,"transition_work_items":false},"request_id":"req-1"})"},
    {"get_azure_devops_build", client::GetAzureDevopsBuild{uuid(), "o/p", 12},
     R"({"type":"get_azure_devops_build","account_id":"$U","project":"o/p","build_id":12})"},
    {"get_azure_devops_build_log", client::GetAzureDevopsBuildLog{uuid(), "web", 12, 7},
     R"({"type":"get_azure_devops_build_log","account_id":"$U","project":"web","build_id":12,"log_id":7})"},
    {"azure_devops_build_action", client::AzureDevopsBuildAction{uuid(), "o/p", 12, AzureDevopsBuildCancel{}, ""},
     R"({"type":"azure_devops_build_action","account_id":"$U","project":"o/p","build_id":12,"action":{"kind":"cancel"},"request_id":""})"},
    {"get_azure_devops_work_item", client::GetAzureDevopsWorkItem{uuid(), "o", 42},
     R"({"type":"get_azure_devops_work_item","account_id":"$U","org":"o","id":42})"},
    {"azure_devops_work_item_action",
     client::AzureDevopsWorkItemAction{uuid(), "o", 42, AzureDevopsWorkItemSetState{"Done"}, "r"},
     R"({"type":"azure_devops_work_item_action","account_id":"$U","org":"o","id":42,"action":{"kind":"set_state","state":"Done"},"request_id":"r"})"},
};

const ServerRow kServerRows[] = {
    {"azure_devops_accounts", server::AzureDevopsAccounts{{read<AzureDevopsAccountConfig>(kAccount)}},
     R"({"type":"azure_devops_accounts","accounts":[)" + kAccount + "]}", R"({"accounts":[)" + kAccountSorted + "]}"},
    {"azure_devops_token_saved", server::AzureDevopsTokenSaved{uuid(), read<AzureDevopsAuth>(kAuth)},
     R"({"type":"azure_devops_token_saved","account_id":"$U","auth":)" + kAuth + "}",
     R"({"account_id":"$U","auth":)" + kAuthSorted + "}"},
    {"azure_devops_snapshot", server::AzureDevopsSnapshot{read<AzureDevopsSnapshot>(kSnapshot)},
     R"({"type":"azure_devops_snapshot","snapshot":)" + kSnapshot + "}", R"({"snapshot":)" + kSnapshotSorted + "}"},
    {"azure_devops_pull_detail", server::AzureDevopsPullDetail{read<AzureDevopsPullDetail>(kPullDetail)},
     R"({"type":"azure_devops_pull_detail","detail":)" + kPullDetail + "}", R"({"detail":)" + kPullDetailSorted + "}"},
    {"azure_devops_build_detail",
     server::AzureDevopsBuildDetail{read<AzureDevopsBuildDetail>(R"({"account_id":"$U","build":)" + kBuild + R"(,"records":[]})")},
     R"({"type":"azure_devops_build_detail","detail":{"account_id":"$U","build":)" + kBuild + R"(,"records":[]}})",
     R"({"detail":{"account_id":"$U","build":)" + kBuildSorted + R"(,"records":[]}})"},
    {"azure_devops_build_log", server::AzureDevopsBuildLog{uuid(), "web", 12, 7, "line 1\n", true},
     R"({"type":"azure_devops_build_log","account_id":"$U","project":"web","build_id":12,"log_id":7,"log":"line 1\n","truncated":true})",
     R"({"account_id":"$U","build_id":12,"log":"line 1\n","log_id":7,"project":"web","truncated":true})"},
    {"azure_devops_work_item_detail",
     server::AzureDevopsWorkItemDetail{read<AzureDevopsWorkItemDetail>(
         R"({"account_id":"$U","work_item":)" + kItem + R"(,"comments":[],"pull_requests":[{"repo":"o/p/r","id":7}]})")},
     R"({"type":"azure_devops_work_item_detail","detail":{"account_id":"$U","work_item":)" + kItem +
         R"(,"description_html":"","details_html":"","comments":[],"allowed_states":[],"pull_requests":[{"repo":"o/p/r","id":7}]}})",
     R"({"detail":{"account_id":"$U","allowed_states":[],"comments":[],"description_html":"","details_html":"",)"
     R"("pull_requests":[{"id":7,"repo":"o/p/r"}],"work_item":)" + kItemSorted + "}}"},
    {"azure_devops_action_result", server::AzureDevopsActionResult{"req-1", uuid(), "pull", 7, true, "done"},
     R"({"type":"azure_devops_action_result","request_id":"req-1","account_id":"$U","target":"pull","id":7,"ok":true,"message":"done"})",
     R"({"account_id":"$U","id":7,"message":"done","ok":true,"request_id":"req-1","target":"pull"})"},
    {"azure_devops_error", server::AzureDevopsError{std::nullopt, std::nullopt, "no such account"},
     R"({"type":"azure_devops_error","account_id":null,"request_id":null,"message":"no such account"})",
     R"({"account_id":null,"message":"no such account","request_id":null})"},
};

using AzureDevopsClient = ClientRows;
TEST_P(AzureDevopsClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, AzureDevopsClient, ::testing::ValuesIn(kClientRows), row_name_of);

using AzureDevopsServer = ServerRows;
TEST_P(AzureDevopsServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, AzureDevopsServer, ::testing::ValuesIn(kServerRows), row_name_of);

std::vector<protocol::record_cases::RecordCase> expanded(std::vector<protocol::record_cases::RecordCase> cases) {
  for (auto& c : cases) {
    c.in = expand(c.in);
    c.out = expand(c.out);
  }
  return cases;
}

TEST(AzureDevopsAnswers, HowTheyRead) {
  const std::string one = R"({"id":"$U","name":"n","host_node_id":"$U"})";
  const std::string one_out = R"({"id":"$U","name":"n","host_node_id":"$U","base_url":"https://dev.azure.com","organizations":[],)"
                              R"("poll_interval_secs":60,"merge_strategy":"squash","delete_source_branch":true,"pinned":[],"hidden":[]})";
  protocol::record_cases::check_messages(expanded({
      {R"({"type":"azure_devops_error","message":"m"})",
       R"({"type":"azure_devops_error","account_id":null,"request_id":null,"message":"m"})"},
      // A lone value is read as the account: with the message missing, the frame is short.
      {R"(["azure_devops_error","$U"])", "!invalid length 1, expected struct variant ServerMessage::AzureDevopsError with 3 elements"},
      {R"(["azure_devops_error",null,null,"m"])",
       R"({"type":"azure_devops_error","account_id":null,"request_id":null,"message":"m"})"},
      {R"(["azure_devops_error","m"])", "!UUID parsing failed: "},
      {R"(["azure_devops_error",null,null,"m",1])", "!invalid length 4, expected 3 elements in sequence"},
      {R"({"type":"azure_devops_error","account_id":"{$U}","request_id":"r","message":"m"})",
       R"({"type":"azure_devops_error","account_id":"$U","request_id":"r","message":"m"})"},
      {R"({"type":"azure_devops_build_log","account_id":"$U","project":"p","build_id":1,"log_id":2,"log":""})",
       "!missing field `truncated`"},
      {R"({"type":"azure_devops_action_result","request_id":"r","account_id":"$U","target":"t","id":1,"ok":"true","message":"m"})",
       "!invalid type: string \"true\", expected a boolean"},
      {R"({"type":"azure_devops_action_result","request_id":"r","account_id":"$U","target":"t","id":-1,"ok":true,"message":"m"})",
       "!invalid value: integer `-1`, expected u64"},
      {R"({"type":"azure_devops_action_result","request_id":"r","account_id":"$U","target":"t","id":1.5,"ok":true,"message":"m"})",
       "!invalid type: floating point `1.5`, expected u64"},
      {R"({"status":"x","type":"azure_devops_action_result","request_id":"r","account_id":"$U","target":"t","id":1,"ok":true,"message":"m"})",
       R"({"type":"azure_devops_action_result","request_id":"r","account_id":"$U","target":"t","id":1,"ok":true,"message":"m"})"},
      {R"({"type":"azure_devops_accounts","accounts":[]})", R"({"type":"azure_devops_accounts","accounts":[]})"},
      {R"({"type":"azure_devops_accounts","accounts":[)" + one + "]}", R"({"type":"azure_devops_accounts","accounts":[)" + one_out + "]}"},
      {R"(["azure_devops_accounts",[)" + one + "]]", R"({"type":"azure_devops_accounts","accounts":[)" + one_out + "]}"},
      // One account without its node loses the whole list.
      {R"({"type":"azure_devops_accounts","accounts":[)" + one + R"(,{"id":"$U","name":"m"}]})", "!missing field `host_node_id`"},
      {R"({"type":"azure_devops_accounts"})", "!missing field `accounts`"},
      {R"({"type":"azure_devops_accounts","accounts":null})", "!invalid type: null, expected a sequence"},
      {R"({"type":"azure_devops_token_saved","account_id":"$U"})", "!missing field `auth`"},
      {R"({"type":"azure_devops_token_saved","account_id":"$U","auth":{"token_set":false,"source":{"pat":{}}}})",
       R"({"type":"azure_devops_token_saved","account_id":"$U","auth":{"token_set":false,"source":"pat","display_name":null,)"
       R"("unique_name":null,"user_ids":[]}})"},
      {R"({"type":"azure_devops_snapshot","snapshot":5})", "!invalid type: integer `5`, expected struct AzureDevopsSnapshot"},
      {R"({"type":"azure_devops_snapshot"})", "!missing field `snapshot`"},
      {R"({"type":"azure_devops_build_detail","detail":{"account_id":"$U","build":)" + kBuild +
           R"(,"records":[]},"detail":{"account_id":"$U","build":)" + kBuild + R"(,"records":[]}})",
       "!duplicate field `detail`"},
      {R"({"type":"azure_devops_work_item_detail"})", "!missing field `detail`"},
      {R"({"type":"azure_devops_pull_detail","detail":[]})", "!invalid length 0, expected struct AzureDevopsPullDetail with 9 elements"},
      {R"({"type":"azure_devops_pull_detail","detail":{"account_id":"$U","pull":)" + kPull +
           R"(,"status":"s","policies":[],"threads":[{"id":1,"comments":[{"id":1}]}],"files":[]}})",
       "!missing field `author`"},
      {R"(["azure_devops_snapshot"])", "!invalid length 0, expected struct variant ServerMessage::AzureDevopsSnapshot with 1 element"},
      {R"({"type":"azure_devops_token_saved","account_id":5,"auth":{"token_set":true}})",
       "!invalid type: integer `5`, expected a formatted UUID string"},
      {R"({"type":"azure_devops_build_log","account_id":"$U","project":"p","build_id":1,"log_id":2,"log":"","truncated":false})",
       R"({"type":"azure_devops_build_log","account_id":"$U","project":"p","build_id":1,"log_id":2,"log":"","truncated":false})"},
  }));
}

TEST(AzureDevopsRequests, TheTokenStaysOutOfTheDiagnosticText) {
  const std::string text = debug_text(ClientMessage(client::SetAzureDevopsToken{uuid(), "pat-SECRET-771"}));
  EXPECT_EQ(text.find("pat-SECRET-771"), std::string::npos) << text;
  EXPECT_NE(text.find(kUuidText), std::string::npos) << text;
}

}  // namespace
}  // namespace azure_devops_messages_test
}  // namespace marnox::protocol::golden
