// The GitHub commands and answers through the whole back end (marnox-headless) against the
// simulated node on loopback: each command's exact frame, its refusals in argument order
// with nothing sent, each answer's event with its sorted payload, answers in array form,
// frames that do not decode, and the token kept out of every log, event and error text.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "marnox/protocol/github.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/traced_host.hpp"

using marnox::testsupport::arg_error, marnox::testsupport::missing_arg, marnox::testsupport::RefusalCase;
using marnox::testsupport::HeadlessHost;
namespace json = boost::json;
namespace protocol = marnox::protocol;

namespace github_headless_test {
namespace {

using marnox::testsupport::node_ids::kA;
using marnox::testsupport::node_ids::kAUpper;
using marnox::testsupport::node_ids::kB;

// "$A", "$a" (upper case) and "$B" stand for the node ids.
std::string sub(std::string t) { return marnox::testsupport::substitute(std::move(t), {{"$A", kA}, {"$a", kAUpper}, {"$B", kB}}); }

json::object args_of(const std::string& text) { return marnox::testsupport::args_of(text, sub); }

const std::vector<std::string> kTags = {
    "list_github_accounts", "save_github_account", "delete_github_account", "set_github_token",
    "import_github_token_from_gh", "get_github_snapshot", "refresh_github", "get_github_pull",
    "github_pull_action", "get_github_check_log", "get_project_repos", "create_pull_worktree",
    "get_github_issue", "github_issue_action", "get_github_run", "github_run_action"};

bool is_github_type(const std::string& type) { return std::find(kTags.begin(), kTags.end(), type) != kTags.end(); }

using Linked = marnox::testsupport::ConnectedHost<is_github_type>;

const std::string kAccountArg = R"({"hidden":["x"],"name":"work","id":"$a","host_node_id":"$B","extra":1})";
const std::string kAccountWire =
    R"({"id":"$A","name":"work","host_node_id":"$B","poll_interval_secs":60,"merge_method":"squash","pinned":[],"hidden":["x"]})";

// ---- frames ---------------------------------------------------------------------------------

TEST(GithubHeadless, EachCommandSendsItsExactFrame) {
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"github_accounts_list", "{}", R"({"type":"list_github_accounts"})"},
      {"github_account_save", R"({"account":)" + kAccountArg + "}", R"({"type":"save_github_account","account":)" + kAccountWire + "}"},
      {"github_account_save", R"({"account":["$A","work","$B"]})", R"({"type":"save_github_account","account":{"id":"$A","name":"work","host_node_id":"$B","poll_interval_secs":60,"merge_method":"squash","pinned":[],"hidden":[]}})"},
      {"github_account_delete", R"({"id":"$a"})", R"({"type":"delete_github_account","id":"$A"})"},
      {"github_set_token", R"({"accountId":"$A","token":""})", R"({"type":"set_github_token","account_id":"$A","token":""})"},
      {"github_import_gh_token", R"({"accountId":"$A"})", R"({"type":"import_github_token_from_gh","account_id":"$A","run_as_user":null})"},
      {"github_import_gh_token", R"({"accountId":"$A","runAsUser":""})", R"({"type":"import_github_token_from_gh","account_id":"$A","run_as_user":""})"},
      {"github_snapshot", R"({"accountId":"$A"})", R"({"type":"get_github_snapshot","account_id":"$A"})"},
      {"github_refresh", R"({"accountId":"$A"})", R"({"type":"refresh_github","account_id":"$A"})"},
      {"github_pull", R"({"accountId":"$A","repo":" O/R ","number":0})", R"({"type":"get_github_pull","account_id":"$A","repo":" O/R ","number":0})"},
      {"github_pull", R"({"number":18446744073709551615,"repo":"","accountId":"$A"})",
       R"({"type":"get_github_pull","account_id":"$A","repo":"","number":18446744073709551615})"},
      {"github_pull_action", R"({"accountId":"$A","repo":"o/r","number":7,"action":{"kind":"approve"},"requestId":""})",
       R"({"type":"github_pull_action","account_id":"$A","repo":"o/r","number":7,"action":{"kind":"approve","body":null},"request_id":""})"},
      {"github_pull_action", R"({"accountId":"$A","repo":"o/r","number":7,"action":["merge","rebase"],"requestId":"r1"})",
       R"({"type":"github_pull_action","account_id":"$A","repo":"o/r","number":7,"action":{"kind":"merge","method":"rebase"},"request_id":"r1"})"},
      {"github_pull_action", R"({"accountId":"$A","repo":"o/r","number":7,"action":{"kind":"close","body":"x"},"requestId":"r2"})",
       R"({"type":"github_pull_action","account_id":"$A","repo":"o/r","number":7,"action":{"kind":"close"},"request_id":"r2"})"},
      {"github_check_log", R"({"accountId":"$A","repo":"o/r","checkRunId":12})",
       R"({"type":"get_github_check_log","account_id":"$A","repo":"o/r","check_run_id":12})"},
      {"github_project_repos", R"({"nodeId":"$a"})", R"({"type":"get_project_repos","node_id":"$A"})"},
      {"github_create_pull_worktree", R"({"projectId":"$B","number":7})",
       R"({"type":"create_pull_worktree","project_id":"$B","number":7,"source_branch":null})"},
      {"github_create_pull_worktree", R"({"projectId":"$B","number":7,"sourceBranch":""})",
       R"({"type":"create_pull_worktree","project_id":"$B","number":7,"source_branch":""})"},
      {"github_issue", R"({"accountId":"$A","repo":"o/r","number":5})", R"({"type":"get_github_issue","account_id":"$A","repo":"o/r","number":5})"},
      {"github_issue_action", R"({"accountId":"$A","repo":"o/r","number":5,"action":["comment",""],"requestId":"r3"})",
       R"({"type":"github_issue_action","account_id":"$A","repo":"o/r","number":5,"action":{"kind":"comment","body":""},"request_id":"r3"})"},
      {"github_run", R"({"accountId":"$A","repo":"o/r","runId":3})", R"({"type":"get_github_run","account_id":"$A","repo":"o/r","run_id":3})"},
      {"github_run_action", R"({"accountId":"$A","repo":"o/r","runId":3,"action":{"kind":"rerun_failed"},"requestId":"r4"})",
       R"({"type":"github_run_action","account_id":"$A","repo":"o/r","run_id":3,"action":{"kind":"rerun_failed"},"request_id":"r4"})"},
  };
  Linked l;
  l.node.github().set_silent(true);
  l.expect_requests(cases, sub);
}

// ---- refusals ---------------------------------------------------------------------------------------


TEST(GithubHeadless, RefusalsComeInArgumentOrderAndSendNothing) {
  const std::vector<RefusalCase> cases = {
      {"github_project_repos", "{}", missing_arg("nodeId", "github_project_repos")},
      {"github_project_repos", R"({"nodeId":null})", arg_error("nodeId", "github_project_repos", "invalid type: null, expected a formatted UUID string")},
      {"github_project_repos", R"({"nodeId":""})", arg_error("nodeId", "github_project_repos", "UUID parsing failed: ")},
      {"github_account_delete", R"({"id":"nope"})", arg_error("id", "github_account_delete", "UUID parsing failed: ")},
      {"github_snapshot", R"({"accountId":"$A-"})", arg_error("accountId", "github_snapshot", "UUID parsing failed: ")},
      {"github_pull", R"({"accountId":"x","repo":3})", arg_error("accountId", "github_pull", "UUID parsing failed: ")},
      {"github_pull", R"({"accountId":"$A","repo":3,"number":-1})", arg_error("repo", "github_pull", "invalid type: integer `3`, expected a string")},
      {"github_pull", R"({"accountId":"$A","repo":"r","number":-1})", arg_error("number", "github_pull", "invalid value: integer `-1`, expected u64")},
      {"github_pull", R"({"accountId":"$A","repo":"r","number":1.5})", arg_error("number", "github_pull", "invalid type: floating point `1.5`, expected u64")},
      {"github_pull", R"({"accountId":"$A","repo":"r","number":"7"})", arg_error("number", "github_pull", R"(invalid type: string "7", expected u64)")},
      {"github_pull", R"({"accountId":"$A","repo":"r","number":null})", arg_error("number", "github_pull", "invalid type: null, expected u64")},
      {"github_pull", R"({"accountId":"$A","repo":"r"})", missing_arg("number", "github_pull")},
      {"github_run", R"({"accountId":"$A","repo":"r","runId":18446744073709551616})", arg_error("runId", "github_run", "")},
      {"github_set_token", R"({"accountId":"$A"})", missing_arg("token", "github_set_token")},
      {"github_account_save", R"({"account":null})", arg_error("account", "github_account_save", "invalid type: null, expected struct GithubAccountConfig")},
      {"github_account_save", R"({"account":"acct"})", arg_error("account", "github_account_save", R"(invalid type: string "acct", expected struct GithubAccountConfig)")},
      {"github_account_save", R"({"account":{"id":"$A","name":"w"}})", arg_error("account", "github_account_save", "missing field `host_node_id`")},
      {"github_account_save", R"({"account":["$A","w","$B",60,"squash",[],[],1]})",
       arg_error("account", "github_account_save", "invalid length 8, expected fewer elements in array")},
      {"github_pull_action", R"({"accountId":"$A","repo":"r","number":1,"requestId":"q"})", missing_arg("action", "github_pull_action")},
      {"github_pull_action", R"({"accountId":"$A","repo":"r","number":1,"action":null,"requestId":"q"})",
       arg_error("action", "github_pull_action", "invalid type: null, expected internally tagged enum GithubPullAction")},
      {"github_pull_action", R"({"accountId":"$A","repo":"r","number":1,"action":"close","requestId":"q"})",
       arg_error("action", "github_pull_action", R"(invalid type: string "close", expected internally tagged enum GithubPullAction)")},
      {"github_pull_action", R"({"accountId":"$A","repo":"r","number":1,"action":{"kind":"comment"},"requestId":"q"})",
       arg_error("action", "github_pull_action", "missing field `body`")},
      {"github_pull_action", R"({"accountId":"$A","repo":"r","number":1,"action":{"kind":"close"}})", missing_arg("requestId", "github_pull_action")},
      {"github_issue_action", R"({"accountId":"$A","repo":"r","number":1,"action":{"kind":"approve"},"requestId":"q"})",
       arg_error("action", "github_issue_action", "unknown variant `approve`, expected one of `comment`, `close`, `reopen`, `assign_me`")},
      {"github_issue_action", R"({"accountId":"$A","repo":"r","number":1,"action":{"kind":"comment"},"requestId":"q"})",
       arg_error("action", "github_issue_action", "missing field `body`")},
      {"github_run_action", R"({"accountId":"$A","repo":"r","runId":1,"action":{"kind":"rerun_failed_checks"},"requestId":"q"})",
       arg_error("action", "github_run_action", "unknown variant `rerun_failed_checks`, expected one of `rerun_failed`, `rerun`, `cancel`")},
      {"github_create_pull_worktree", R"({"projectId":"p","number":1})", arg_error("projectId", "github_create_pull_worktree", "UUID parsing failed: ")},
  };
  Linked l;
  l.expect_refusals(cases, sub);
  // Arguments are read before the link is looked at.
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, {cases.begin(), cases.begin() + 3}, sub);
}

TEST(GithubHeadless, WithoutALinkEveryCommandSaysSo) {
  const std::string ids = R"("accountId":"$A","repo":"r")";
  const std::vector<RefusalCase> cases = {
      {"github_accounts_list", "{}", "not connected to daemon"},
      {"github_account_save", R"({"account":)" + kAccountArg + "}", "not connected to daemon"},
      {"github_account_delete", R"({"id":"$A"})", "not connected to daemon"},
      {"github_set_token", R"({"accountId":"$A","token":"t"})", "not connected to daemon"},
      {"github_import_gh_token", R"({"accountId":"$A"})", "not connected to daemon"},
      {"github_snapshot", R"({"accountId":"$A"})", "not connected to daemon"},
      {"github_refresh", R"({"accountId":"$A"})", "not connected to daemon"},
      {"github_pull", "{" + ids + R"(,"number":1})", "not connected to daemon"},
      {"github_pull_action", "{" + ids + R"(,"number":1,"action":["close"],"requestId":"q"})", "not connected to daemon"},
      {"github_check_log", "{" + ids + R"(,"checkRunId":1})", "not connected to daemon"},
      {"github_project_repos", R"({"nodeId":"$A"})", "not connected to daemon"},
      {"github_create_pull_worktree", R"({"projectId":"$A","number":1})", "not connected to daemon"},
      {"github_issue", "{" + ids + R"(,"number":1})", "not connected to daemon"},
      {"github_issue_action", "{" + ids + R"(,"number":1,"action":["close"],"requestId":"q"})", "not connected to daemon"},
      {"github_run", "{" + ids + R"(,"runId":1})", "not connected to daemon"},
      {"github_run_action", "{" + ids + R"(,"runId":1,"action":["cancel"],"requestId":"q"})", "not connected to daemon"},
  };
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, cases, sub);
}

// ---- answers ------------------------------------------------------------------------------------------

TEST(GithubHeadless, TheNodesAnswersReachThePageAsEvents) {
  Linked l;
  auto call = [&](const char* cmd, const std::string& args) {
    auto r = l.host.call(cmd, args_of(args));
    ASSERT_TRUE(r.ok) << cmd << " -> " << r.error;
  };
  const std::string account_payload =
      R"({"hidden":["x"],"host_node_id":"$B","id":"$A","merge_method":"squash","name":"work","pinned":[],"poll_interval_secs":60})";
  call("github_accounts_list", "{}");
  EXPECT_EQ(l.last_payload("kolm:github-accounts", 1), R"({"accounts":[]})");
  call("github_account_save", R"({"account":)" + kAccountArg + "}");
  EXPECT_EQ(l.last_payload("kolm:github-accounts", 2), sub(R"({"accounts":[)" + account_payload + "]}"));
  call("github_set_token", R"({"accountId":"$A","token":"ghp_x"})");
  EXPECT_EQ(l.last_payload("kolm:github-token-saved", 1), sub(R"({"account_id":"$A","auth":{"login":"sim-user","token_set":true}})"));
  call("github_import_gh_token", R"({"accountId":"$A","runAsUser":"dev"})");
  EXPECT_EQ(l.last_payload("kolm:github-token-saved", 2), sub(R"({"account_id":"$A","auth":{"login":"dev","token_set":true}})"));
  call("github_snapshot", R"({"accountId":"$A"})");
  EXPECT_EQ(l.last_payload("kolm:github-snapshot", 1),
            sub(R"({"snapshot":{"account_id":"$A","auth":{"login":null,"token_set":true},"fast":false,"fetched_at":null,)"
                R"("issues":[],"last_error":null,"pulls":[],"rate":null,"repos":[],"runs":[]}})"));
  call("github_refresh", R"({"accountId":"$A"})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:github-snapshot", 2)).at("snapshot").at("fetched_at"), "2026-01-01T00:00:00Z");
  call("github_pull", R"({"accountId":"$A","repo":"o/r","number":7})");
  const auto pull = json::parse(l.last_payload("kolm:github-pull-detail", 1)).as_object();
  ASSERT_EQ(pull.size(), 1u);
  EXPECT_EQ(pull.at("detail").as_object().size(), 15u);
  EXPECT_EQ(pull.at("detail").at("pull").at("number"), 7);
  call("github_issue", R"({"accountId":"$A","repo":"o/r","number":5})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:github-issue-detail", 1)).at("detail").at("issue").at("number"), 5);
  call("github_run", R"({"accountId":"$A","repo":"o/r","runId":18446744073709551615})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:github-run-detail", 1)).at("detail").at("run").at("id").as_uint64(), 18446744073709551615ull);
  call("github_pull_action", R"({"accountId":"$A","repo":"o/r","number":7,"action":{"kind":"merge"},"requestId":"q1"})");
  EXPECT_EQ(l.last_payload("kolm:github-action-result", 1),
            sub(R"({"account_id":"$A","message":"merge done","number":7,"ok":true,"repo":"o/r","request_id":"q1"})"));
  call("github_run_action", R"({"accountId":"$A","repo":"o/r","runId":3,"action":["cancel"],"requestId":"q2"})");
  EXPECT_EQ(l.last_payload("kolm:github-action-result", 2),
            sub(R"({"account_id":"$A","message":"cancel done","number":3,"ok":true,"repo":"o/r","request_id":"q2"})"));
  l.node.github().set_check_log("step 1\nstep 2\n", true);
  call("github_check_log", R"({"accountId":"$A","repo":"o/r","checkRunId":12})");
  EXPECT_EQ(l.last_payload("kolm:github-check-log", 1),
            sub(R"({"account_id":"$A","check_run_id":12,"log":"step 1\nstep 2\n","repo":"o/r","truncated":true})"));
  l.node.github().set_project_repos({protocol::ProjectRepo{protocol::Uuid::parse(kB).value(), protocol::RepoHost::Github, "o/r"}});
  call("github_project_repos", R"({"nodeId":"$A"})");
  EXPECT_EQ(l.last_payload("kolm:project-repos", 1), sub(R"({"node_id":"$A","projects":[{"host":"github","project_id":"$B","repo":"o/r"}]})"));
  call("github_create_pull_worktree", R"({"projectId":"$B","number":7})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:worktree-created", 1)).at("worktree").at("branch"), "pr-7");
  call("github_account_delete", R"({"id":"$A"})");
  EXPECT_EQ(l.last_payload("kolm:github-accounts", 3), R"({"accounts":[]})");

  // The node's errors, with the ids it knows or without.
  call("github_account_delete", R"({"id":"$A"})");
  EXPECT_EQ(l.last_payload("kolm:github-error", 1), sub(R"({"account_id":"$A","message":"no such account","request_id":null})"));
  l.node.github().set_failure("rate limited");
  call("github_issue_action", R"({"accountId":"$A","repo":"o/r","number":5,"action":["reopen"],"requestId":"q3"})");
  EXPECT_EQ(l.last_payload("kolm:github-error", 2), sub(R"({"account_id":"$A","message":"rate limited","request_id":"q3"})"));
  call("github_create_pull_worktree", R"({"projectId":"$B","number":7})");
  EXPECT_EQ(l.last_payload("kolm:worktree-error", 1), sub(R"({"message":"rate limited","project_id":"$B"})"));
  l.node.push_text(R"({"type":"github_error","message":"down"})");
  EXPECT_EQ(l.last_payload("kolm:github-error", 3), R"({"account_id":null,"message":"down","request_id":null})");
}

TEST(GithubHeadless, ArrayFormAnswersGiveTheSameEvents) {
  Linked l;
  auto call = [&](const char* cmd, const std::string& args) {
    auto r = l.host.call(cmd, args_of(args));
    ASSERT_TRUE(r.ok) << cmd << " -> " << r.error;
  };
  call("github_check_log", R"({"accountId":"$A","repo":"o/r","checkRunId":1})");
  const std::string object_form = l.last_payload("kolm:github-check-log", 1);
  call("github_snapshot", R"({"accountId":"$A"})");
  const std::string snapshot_object = l.last_payload("kolm:github-snapshot", 1);
  l.node.github().set_array_form(true);
  call("github_check_log", R"({"accountId":"$A","repo":"o/r","checkRunId":1})");
  EXPECT_EQ(l.last_payload("kolm:github-check-log", 2), object_form);
  call("github_snapshot", R"({"accountId":"$A"})");
  EXPECT_EQ(l.last_payload("kolm:github-snapshot", 2), snapshot_object);
  // Short arrays and records in array form, from the node directly.
  l.node.push_text(sub(R"(["github_token_saved","$a",[false]])"));
  EXPECT_EQ(l.last_payload("kolm:github-token-saved", 1), sub(R"({"account_id":"$A","auth":{"login":null,"token_set":false}})"));
}

// Frames that do not decode give no event, and the next frame still arrives.
TEST(GithubHeadless, AFrameThatDoesNotDecodeIsDroppedWhole) {
  Linked l;
  const std::string pull =
      R"({"repo":"o/r","number":7,"title":"t","author":"a","author_id":9,"created_at":"2026-01-02T03:04:05Z",)"
      R"("updated_at":"2026-01-02T03:04:05Z","head_ref":"h","head_sha":"s","base_ref":"main","html_url":"u"})";  // no draft
  const std::vector<std::string> bad = {
      R"({"type":"github_error","account_id":"not-a-uuid","message":"m"})",
      R"({"type":"github_action_result","request_id":"r","account_id":"$A","repo":"o/r","number":1,"message":"m"})",
      R"({"type":"github_action_result","request_id":"r","account_id":"$A","repo":"o/r","repo":"o/r","number":1,"ok":true,"message":"m"})",
      R"(["github_check_log","$A","o/r",9,"l"])",
      R"({"type":"github_snapshot","snapshot":{"account_id":"$A","auth":{"token_set":true},"repos":[],"pulls":[)" + pull + "]}}",
      R"({"type":"github_accounts","accounts":[{"id":"$A","name":"w"}]})",
      R"({"type":"github_run_detail","detail":{"account_id":"$A","run":{},"jobs":[]}})",
  };
  for (const auto& b : bad) l.node.push_text(sub(b));
  l.node.push_text(sub(R"({"type":"github_error","message":"after","extra":[1,2]})"));
  EXPECT_EQ(l.last_payload("kolm:github-error", 1), R"({"account_id":null,"message":"after","request_id":null})");
  for (const char* name : {"kolm:github-action-result", "kolm:github-check-log", "kolm:github-snapshot",
                           "kolm:github-accounts", "kolm:github-run-detail"})
    EXPECT_EQ(l.seen(name), 0u) << name;
  EXPECT_EQ(l.seen("kolm:github-error"), 1u);
}

// The token reaches the node, and no log line, event, answer or error text.
TEST(GithubHeadless, TheTokenAppearsInNoLogEventOrError) {
  const std::string token = "ghp_SECRETtoken9Zq";
  auto l = std::make_unique<Linked>(marnox::testsupport::traced_host());
  std::vector<std::string> texts;
  auto ok = l->host.call("github_set_token", args_of(R"({"accountId":"$A","token":")" + token + R"("})"));
  ASSERT_TRUE(ok.ok) << ok.error;
  texts.push_back(json::serialize(ok.value));
  ASSERT_TRUE(l->host.wait_event("kolm:github-token-saved", 1));
  // Refused after the token was read: the error names only the bad argument.
  for (const std::string& a : {R"({"accountId":"bad","token":")" + token + R"("})",
                               R"({"accountId":"$A","token":")" + token + R"(","x":1,"accountId":3})"}) {
    auto r = l->host.call("github_set_token", args_of(a));
    if (!r.ok) texts.push_back(r.error);
  }
  EXPECT_EQ(l->node.github().tokens().at(protocol::Uuid::parse(kA).value()), token);
  for (auto& t : marnox::testsupport::texts_after_exit(l->host)) texts.push_back(std::move(t));
  for (const auto& t : texts) EXPECT_EQ(t.find(token), std::string::npos) << t;
}

}  // namespace
}  // namespace github_headless_test
