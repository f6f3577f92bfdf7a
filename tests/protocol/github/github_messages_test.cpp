// The GitHub requests as this client writes them, the three action types as a command
// argument gives them (object and array forms, always written as objects with every
// field), and the ten answers as nodes send them: exact wire text, the standard event
// payload, and every reason a frame is dropped whole.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../golden.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/github.hpp"

namespace marnox::protocol::golden {
namespace github_messages_test {
namespace {

const std::string kAccount =
    R"({"id":"$U","name":"work","host_node_id":"$U","poll_interval_secs":60,"merge_method":"squash","pinned":["o/r"],"hidden":[]})";
GithubAccountConfig account() { return from_json<GithubAccountConfig>(expand(kAccount)).value(); }

const ClientRow kClientRows[] = {
    {"list_github_accounts", client::ListGithubAccounts{}, R"({"type":"list_github_accounts"})"},
    {"save_github_account", client::SaveGithubAccount{account()}, R"({"type":"save_github_account","account":)" + kAccount + "}"},
    {"delete_github_account", client::DeleteGithubAccount{uuid()}, R"({"type":"delete_github_account","id":"$U"})"},
    {"set_github_token", client::SetGithubToken{uuid(), ""}, R"({"type":"set_github_token","account_id":"$U","token":""})"},
    {"import_github_token_from_gh", client::ImportGithubTokenFromGh{uuid(), std::nullopt},
     R"({"type":"import_github_token_from_gh","account_id":"$U","run_as_user":null})"},
    {"get_github_snapshot", client::GetGithubSnapshot{uuid()}, R"({"type":"get_github_snapshot","account_id":"$U"})"},
    {"refresh_github", client::RefreshGithub{uuid()}, R"({"type":"refresh_github","account_id":"$U"})"},
    {"get_github_pull", client::GetGithubPull{uuid(), "o/r", 18446744073709551615ull},
     R"({"type":"get_github_pull","account_id":"$U","repo":"o/r","number":18446744073709551615})"},
    {"github_pull_action", client::GithubPullAction{uuid(), "o/r", 7, GithubActionApprove{}, ""},
     R"({"type":"github_pull_action","account_id":"$U","repo":"o/r","number":7,"action":{"kind":"approve","body":null},"request_id":""})"},
    {"get_github_check_log", client::GetGithubCheckLog{uuid(), "o/r", 0},
     R"({"type":"get_github_check_log","account_id":"$U","repo":"o/r","check_run_id":0})"},
    {"get_project_repos", client::GetProjectRepos{uuid()}, R"({"type":"get_project_repos","node_id":"$U"})"},
    {"create_pull_worktree", client::CreatePullWorktree{uuid(), 7, std::string()},
     R"({"type":"create_pull_worktree","project_id":"$U","number":7,"source_branch":""})"},
    {"get_github_issue", client::GetGithubIssue{uuid(), "o/r", 5},
     R"({"type":"get_github_issue","account_id":"$U","repo":"o/r","number":5})"},
    {"github_issue_action", client::GithubIssueAction{uuid(), "o/r", 5, GithubActionComment{"hi"}, "r1"},
     R"({"type":"github_issue_action","account_id":"$U","repo":"o/r","number":5,"action":{"kind":"comment","body":"hi"},"request_id":"r1"})"},
    {"get_github_run", client::GetGithubRun{uuid(), "o/r", 3}, R"({"type":"get_github_run","account_id":"$U","repo":"o/r","run_id":3})"},
    {"github_run_action", client::GithubRunAction{uuid(), "o/r", 3, GithubActionCancel{}, "r2"},
     R"({"type":"github_run_action","account_id":"$U","repo":"o/r","run_id":3,"action":{"kind":"cancel"},"request_id":"r2"})"},
};

using GithubClient = ClientRows;
TEST_P(GithubClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, GithubClient, ::testing::ValuesIn(kClientRows), row_name_of);

TEST(GithubRequests, TokenIsMaskedInDiagnosticText) {
  const std::string text = debug_text(ClientMessage(client::SetGithubToken{uuid(), "ghp_secret123"}));
  EXPECT_EQ(text.find("ghp_secret123"), std::string::npos) << text;
}

const std::string kTimes = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z")";
const std::string kIssue = R"({"repo":"o/r","number":5,"title":"t","author":"a","author_id":9,"labels":[],"assignees":[],)"
                           R"("comments":0,)" + kTimes + R"(,"html_url":"u"})";
const std::string kIssueSorted = R"({"assignees":[],"author":"a","author_id":9,"comments":0,"created_at":"2026-01-02T03:04:05Z",)"
                                 R"("html_url":"u","labels":[],"number":5,"repo":"o/r","title":"t","updated_at":"2026-01-02T03:04:06Z"})";
const std::string kRun = R"({"repo":"o/r","id":3,"name":"ci","display_title":"d","head_branch":null,"head_sha":"s","event":"push",)"
                         R"("status":"completed","conclusion":null,"actor":null,"run_attempt":1,)" + kTimes +
                         R"(,"html_url":"u","pull_numbers":[]})";
const std::string kRunSorted = R"({"actor":null,"conclusion":null,"created_at":"2026-01-02T03:04:05Z","display_title":"d",)"
                               R"("event":"push","head_branch":null,"head_sha":"s","html_url":"u","id":3,"name":"ci",)"
                               R"("pull_numbers":[],"repo":"o/r","run_attempt":1,"status":"completed","updated_at":"2026-01-02T03:04:06Z"})";
const std::string kPull = R"({"repo":"o/r","number":7,"title":"t","author":"a","author_id":9,"draft":true,)" + kTimes +
                          R"(,"head_ref":"h","head_sha":"s","base_ref":"main","labels":[],"requested_reviewers":[],)"
                          R"("requested_reviewer_ids":[],"assignees":[],"checks":"pending","review_decision":"approved","html_url":"u"})";
const std::string kPullSorted = R"({"assignees":[],"author":"a","author_id":9,"base_ref":"main","checks":"pending",)"
                                R"("created_at":"2026-01-02T03:04:05Z","draft":true,"head_ref":"h","head_sha":"s","html_url":"u",)"
                                R"("labels":[],"number":7,"repo":"o/r","requested_reviewer_ids":[],"requested_reviewers":[],)"
                                R"("review_decision":"approved","title":"t","updated_at":"2026-01-02T03:04:06Z"})";

template <class T>
T read(const std::string& text) {
  return from_json<T>(expand(text)).value();
}

const ServerRow kServerRows[] = {
    {"github_accounts", server::GithubAccounts{{account()}}, R"({"type":"github_accounts","accounts":[)" + kAccount + "]}",
     R"({"accounts":[{"hidden":[],"host_node_id":"$U","id":"$U","merge_method":"squash","name":"work","pinned":["o/r"],"poll_interval_secs":60}]})"},
    {"github_token_saved", server::GithubTokenSaved{uuid(), GithubAuth{true, std::nullopt}},
     R"({"type":"github_token_saved","account_id":"$U","auth":{"token_set":true,"login":null}})",
     R"({"account_id":"$U","auth":{"login":null,"token_set":true}})"},
    {"github_snapshot", server::GithubSnapshot{read<GithubSnapshot>(R"({"account_id":"$U","auth":[false],"repos":[],"pulls":[]})")},
     R"({"type":"github_snapshot","snapshot":{"account_id":"$U","auth":{"token_set":false,"login":null},"repos":[],"pulls":[],)"
     R"("issues":[],"runs":[],"fetched_at":null,"rate":null,"last_error":null,"fast":false}})",
     R"({"snapshot":{"account_id":"$U","auth":{"login":null,"token_set":false},"fast":false,"fetched_at":null,"issues":[],)"
     R"("last_error":null,"pulls":[],"rate":null,"repos":[],"runs":[]}})"},
    {"github_pull_detail",
     server::GithubPullDetail{read<GithubPullDetail>(R"({"account_id":"$U","pull":)" + kPull +
                                                     R"(,"state":"open","merged":false,"additions":1,"deletions":2,"changed_files":3,"checks":[],"reviews":[],"comments":[],"files":[]})")},
     R"({"type":"github_pull_detail","detail":{"account_id":"$U","pull":)" + kPull +
         R"(,"body":"","state":"open","merged":false,"mergeable":null,"mergeable_state":null,"additions":1,"deletions":2,)"
         R"("changed_files":3,"checks":[],"reviews":[],"comments":[],"files":[],"files_truncated":false}})",
     R"({"detail":{"account_id":"$U","additions":1,"body":"","changed_files":3,"checks":[],"comments":[],"deletions":2,"files":[],)"
     R"("files_truncated":false,"mergeable":null,"mergeable_state":null,"merged":false,"pull":)" + kPullSorted +
         R"(,"reviews":[],"state":"open"}})"},
    {"github_issue_detail",
     server::GithubIssueDetail{read<GithubIssueDetail>(R"({"account_id":"$U","issue":)" + kIssue + R"(,"state":"open","comments":[]})")},
     R"({"type":"github_issue_detail","detail":{"account_id":"$U","issue":)" + kIssue + R"(,"body":"","state":"open","comments":[]}})",
     R"({"detail":{"account_id":"$U","body":"","comments":[],"issue":)" + kIssueSorted + R"(,"state":"open"}})"},
    {"github_run_detail", server::GithubRunDetail{read<GithubRunDetail>(R"({"account_id":"$U","run":)" + kRun + R"(,"jobs":[]})")},
     R"({"type":"github_run_detail","detail":{"account_id":"$U","run":)" + kRun + R"(,"jobs":[]}})",
     R"({"detail":{"account_id":"$U","jobs":[],"run":)" + kRunSorted + "}}"},
    {"github_action_result", server::GithubActionResult{"r1", uuid(), "o/r", 18446744073709551615ull, true, "merged"},
     R"({"type":"github_action_result","request_id":"r1","account_id":"$U","repo":"o/r","number":18446744073709551615,"ok":true,"message":"merged"})",
     R"({"account_id":"$U","message":"merged","number":18446744073709551615,"ok":true,"repo":"o/r","request_id":"r1"})"},
    {"github_check_log", server::GithubCheckLog{uuid(), "o/r", 9, "line\n", true},
     R"({"type":"github_check_log","account_id":"$U","repo":"o/r","check_run_id":9,"log":"line\n","truncated":true})",
     R"({"account_id":"$U","check_run_id":9,"log":"line\n","repo":"o/r","truncated":true})"},
    {"project_repos", server::ProjectRepos{uuid(), {ProjectRepo{uuid(), RepoHost::AzureDevops, "p/r"}}},
     R"({"type":"project_repos","node_id":"$U","projects":[{"project_id":"$U","host":"azure_devops","repo":"p/r"}]})",
     R"({"node_id":"$U","projects":[{"host":"azure_devops","project_id":"$U","repo":"p/r"}]})"},
    {"github_error", server::GithubError{std::nullopt, std::nullopt, "bad token"},
     R"({"type":"github_error","account_id":null,"request_id":null,"message":"bad token"})",
     R"({"account_id":null,"message":"bad token","request_id":null})"},
};

using GithubServer = ServerRows;
TEST_P(GithubServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, GithubServer, ::testing::ValuesIn(kServerRows), row_name_of);

TEST(GithubAnswers, ReadingRules) {
  const std::string result = R"("request_id":"r","account_id":"$U","repo":"o/r","number":1,"ok":true,"message":"m")";
  const std::string result_out = R"({"type":"github_action_result",)" + result + "}";
  std::vector<record_cases::RecordCase> cases = {
      {R"({"type":"github_error","message":"m"})", R"({"type":"github_error","account_id":null,"request_id":null,"message":"m"})"},
      {R"({"message":"m","account_id":null,"type":"github_error","request_id":null})",
       R"({"type":"github_error","account_id":null,"request_id":null,"message":"m"})"},
      {R"({"type":"github_error","account_id":"nope","message":"m"})", "!UUID parsing failed: "},
      {R"(["github_error",null,null,"m"])", R"({"type":"github_error","account_id":null,"request_id":null,"message":"m"})"},
      {R"(["github_error",null,"m"])", "!invalid length 2, expected struct variant ServerMessage::GithubError with 3 elements"},
      {R"({"type":"github_action_result",)" + result + R"(,"extra":{"x":[1]}})", result_out},
      {R"({"type":"github_action_result","request_id":"r","account_id":"$U","repo":"o/r","number":1,"message":"m"})",
       "!missing field `ok`"},
      {R"({"type":"github_action_result","request_id":"r","account_id":"$U","repo":"o/r","number":1,"ok":1,"message":"m"})",
       "!invalid type: integer `1`, expected a boolean"},
      {R"({"type":"github_action_result","request_id":"r","account_id":"$U","repo":"o/r","number":"1","ok":true,"message":"m"})",
       "!invalid type: string \"1\", expected u64"},
      {R"({"type":"github_action_result","request_id":"r","account_id":"$U","repo":"o/r","number":12.0,"ok":true,"message":"m"})",
       "!invalid type: floating point `12.0`, expected u64"},
      {R"({"type":"github_action_result","request_id":"r","account_id":"$U","repo":"o/r","number":18446744073709551616,"ok":true,"message":"m"})",
       "!"},
      {R"({"type":"github_action_result","request_id":"r","account_id":"$U","repo":"o/r","repo":"o/r","number":1,"ok":true,"message":"m"})",
       "!duplicate field `repo`"},
      {R"({"type":"github_action_result","request_id":"r","account_id":"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB","repo":"o/r","number":1,"ok":true,"message":"m"})",
       result_out},
      {R"(["github_check_log","$U","o/r",9,"l",false])",
       R"({"type":"github_check_log","account_id":"$U","repo":"o/r","check_run_id":9,"log":"l","truncated":false})"},
      {R"(["github_check_log","$U","o/r",9,"l"])", "!invalid length 4, expected struct variant ServerMessage::GithubCheckLog with 5 elements"},
      {R"(["github_check_log","$U","o/r",9,"l",false,1])", "!invalid length 6, expected 5 elements in sequence"},
      {R"(["github_accounts"])", "!invalid length 0, expected struct variant ServerMessage::GithubAccounts with 1 element"},
      {R"({"type":"github_accounts","accounts":[{"id":"$U","name":"w"}]})", "!missing field `host_node_id`"},
      {R"({"type":"project_repos","node_id":"$U","projects":[{"project_id":"$U","host":"other","repo":"r"}]})",
       "!unknown variant `other`, expected `github` or `azure_devops`"},
  };
  for (auto& c : cases) {
    c.in = expand(c.in);
    c.out = expand(c.out);
  }
  // The number beyond u64 fails with whatever the number reader says.
  record_cases::check_messages(std::vector<record_cases::RecordCase>(cases.begin(), cases.begin() + 10));
  auto big = decode_server_message(cases[10].in);
  EXPECT_FALSE(big.has_value());
  record_cases::check_messages(std::vector<record_cases::RecordCase>(cases.begin() + 11, cases.end()));
}

// ---- actions read from a command argument -------------------------------------------------------

struct ActionCase {
  std::string in;
  std::string out;  // written form, or "!" and the error text (a prefix when it ends in ": ")
};

template <class A>
void check_actions(const std::vector<ActionCase>& cases) {
  for (const auto& c : cases) {
    ArgumentReadingScope scope;
    auto r = from_json<A>(c.in);
    if (c.out.starts_with("!")) {
      ASSERT_FALSE(r.has_value()) << c.in << " read as " << to_json(*r);
      record_cases::expect_error(c.in, r.error().text, c.out);
    } else {
      ASSERT_TRUE(r.has_value()) << c.in << " -> " << r.error().what();
      EXPECT_EQ(to_json(*r), c.out) << c.in;
    }
  }
}

TEST(GithubActions, PullActionForms) {
  check_actions<GithubPullAction>({
      {R"({"kind":"approve"})", R"({"kind":"approve","body":null})"},
      {R"({"body":"","kind":"approve"})", R"({"kind":"approve","body":""})"},
      {R"(["approve"])", R"({"kind":"approve","body":null})"},
      {R"(["approve","lgtm"])", R"({"kind":"approve","body":"lgtm"})"},
      {R"(["approve","a","b"])", "!invalid length 2, expected fewer elements in array"},
      {R"({"kind":"approve","body":3})", "!invalid type: integer `3`, expected a string"},
      {R"({"kind":"merge"})", R"({"kind":"merge","method":null})"},
      {R"({"kind":"merge","method":null})", R"({"kind":"merge","method":null})"},
      {R"(["merge"])", R"({"kind":"merge","method":null})"},
      {R"({"kind":"merge","method":"rebase"})", R"({"kind":"merge","method":"rebase"})"},
      {R"({"kind":"merge","method":{"squash":null}})", R"({"kind":"merge","method":"squash"})"},
      {R"({"kind":"merge","method":"Squash"})", "!unknown variant `Squash`, expected one of `merge`, `squash`, `rebase`"},
      {R"({"kind":"merge","method":"fast_forward"})", "!unknown variant `fast_forward`, expected one of `merge`, `squash`, `rebase`"},
      {R"({"kind":"close","body":"x","other":[1]})", R"({"kind":"close"})"},
      {R"(["close"])", R"({"kind":"close"})"},
      {R"(["close","x"])", "!invalid length 1, expected fewer elements in array"},
      {R"({"kind":"comment","body":""})", R"({"kind":"comment","body":""})"},
      {R"(["comment","text"])", R"({"kind":"comment","body":"text"})"},
      {R"({"kind":"comment"})", "!missing field `body`"},
      {R"({"kind":"comment","body":null})", "!invalid type: null, expected a string"},
      {R"({"kind":"comment","body":"a","body":"b"})", "!duplicate field `body`"},
      {R"(["comment"])", "!invalid length 0, expected struct variant GithubPullAction::Comment with 1 element"},
      {R"(["request_changes"])", "!invalid length 0, expected struct variant GithubPullAction::RequestChanges with 1 element"},
      {R"(["comment","a","b"])", "!invalid length 2, expected fewer elements in array"},
      {R"({"kind":"request_changes","body":"fix"})", R"({"kind":"request_changes","body":"fix"})"},
      {R"({"kind":"mark_ready"})", R"({"kind":"mark_ready"})"},
      {R"({"kind":"reopen"})", R"({"kind":"reopen"})"},
      {R"({"kind":"rerun_failed_checks"})", R"({"kind":"rerun_failed_checks"})"},
      {R"({"kind":"Close"})",
       "!unknown variant `Close`, expected one of `approve`, `request_changes`, `comment`, `merge`, `close`, `reopen`, "
       "`mark_ready`, `rerun_failed_checks`"},
      {R"({"body":"x"})", "!missing field `kind`"},
      {R"([])", "!missing field `kind`"},
      {R"({"kind":"close","kind":"close"})", "!duplicate field `kind`"},
      {R"({"kind":4})", "!invalid type: integer `4`, expected variant identifier"},
      {R"("close")", R"(!invalid type: string "close", expected internally tagged enum GithubPullAction)"},
      {"null", "!invalid type: null, expected internally tagged enum GithubPullAction"},
  });
}

TEST(GithubActions, IssueAndRunActionsHaveTheirOwnKinds) {
  check_actions<GithubIssueAction>({
      {R"({"kind":"assign_me"})", R"({"kind":"assign_me"})"},
      {R"(["comment","x"])", R"({"kind":"comment","body":"x"})"},
      {R"({"kind":"comment"})", "!missing field `body`"},
      {R"(["comment"])", "!invalid length 0, expected struct variant GithubIssueAction::Comment with 1 element"},
      {R"({"kind":"approve"})", "!unknown variant `approve`, expected one of `comment`, `close`, `reopen`, `assign_me`"},
      {R"(5)", "!invalid type: integer `5`, expected internally tagged enum GithubIssueAction"},
  });
  check_actions<GithubRunAction>({
      {R"({"kind":"rerun_failed","body":"x"})", R"({"kind":"rerun_failed"})"},
      {R"(["rerun"])", R"({"kind":"rerun"})"},
      {R"({"kind":"cancel"})", R"({"kind":"cancel"})"},
      {R"({"kind":"rerun_failed_checks"})", "!unknown variant `rerun_failed_checks`, expected one of `rerun_failed`, `rerun`, `cancel`"},
  });
}

}  // namespace
}  // namespace github_messages_test
}  // namespace marnox::protocol::golden
