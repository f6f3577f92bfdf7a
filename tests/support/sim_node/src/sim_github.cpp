#include "marnox/testsupport/sim_github.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>

#include "marnox/protocol/git.hpp"
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

using sim::str;
using sim::uuid;
using sim::record;

std::uint64_t number(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_uint64() ? v->get_uint64() : v && v->is_int64() ? static_cast<std::uint64_t>(v->get_int64()) : 0;
}

const protocol::UtcTime kMadeUpTime = protocol::UtcTime::from_unix_seconds(1767225600);  // 2026-01-01

protocol::GithubPull made_up_pull(const std::string& repo, std::uint64_t n) {
  protocol::GithubPull p;
  p.repo = repo;
  p.number = n;
  p.title = "pull " + std::to_string(n);
  p.author = "sim";
  p.created_at = p.updated_at = kMadeUpTime;
  p.head_ref = "feature";
  p.head_sha = "0000000";
  p.base_ref = "main";
  p.html_url = "https://github.invalid/" + repo + "/pull/" + std::to_string(n);
  return p;
}

protocol::GithubWorkflowRun made_up_run(const std::string& repo, std::uint64_t id) {
  protocol::GithubWorkflowRun r;
  r.repo = repo;
  r.id = id;
  r.name = "ci";
  r.display_title = "run " + std::to_string(id);
  r.head_sha = "0000000";
  r.event = "push";
  r.status = "completed";
  r.run_attempt = 1;
  r.created_at = r.updated_at = kMadeUpTime;
  r.html_url = "https://github.invalid/" + repo + "/actions/runs/" + std::to_string(id);
  return r;
}

const std::array<std::string_view, 16> kHandled = {
    "list_github_accounts", "save_github_account", "delete_github_account", "set_github_token",
    "import_github_token_from_gh", "get_github_snapshot", "refresh_github", "get_github_pull",
    "github_pull_action", "get_github_check_log", "get_project_repos", "create_pull_worktree",
    "get_github_issue", "github_issue_action", "get_github_run", "github_run_action"};

}  // namespace

std::string SimGithub::text_of(const ServerMessage& m) {
  // Every GitHub answer writes all its fields, so the members in order are the elements.
  return sim::written(m, sim::locked_copy(mu_, array_form_));
}

bool SimGithub::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  if (std::find(kHandled.begin(), kHandled.end(), type) == kHandled.end()) return false;
  std::optional<ServerMessage> reply;
  {
    std::lock_guard lk(mu_);
    if (silent_) return true;
    const std::optional<Uuid> account = type == "delete_github_account" ? uuid(o, "id") : uuid(o, "account_id");
    const std::string repo = str(o, "repo").value_or("");
    if (failure_) {
      if (type == "create_pull_worktree") reply = ServerMessage(server::WorktreeError{uuid(o, "project_id").value_or(Uuid{}), *failure_});
      else reply = ServerMessage(server::GithubError{account, str(o, "request_id"), *failure_});
    } else if (type == "list_github_accounts") {
      reply = ServerMessage(server::GithubAccounts{accounts_});
    } else if (type == "save_github_account") {
      auto a = record<protocol::GithubAccountConfig>(o, "account");
      if (!a) {
        reply = ServerMessage(server::GithubError{std::nullopt, std::nullopt, "invalid account"});
      } else {
        sim::store(accounts_).upsert(*a);
        reply = ServerMessage(server::GithubAccounts{accounts_});
      }
    } else if (type == "delete_github_account") {
      if (!(account && sim::store(accounts_).erase(*account))) reply = ServerMessage(server::GithubError{account, std::nullopt, "no such account"});
      else reply = ServerMessage(server::GithubAccounts{accounts_});
    } else if (type == "set_github_token") {
      const std::string token = str(o, "token").value_or("");
      tokens_[account.value_or(Uuid{})] = token;
      protocol::GithubAuth auth{!token.empty(), token.empty() ? std::nullopt : std::optional<std::string>("sim-user")};
      reply = ServerMessage(server::GithubTokenSaved{account.value_or(Uuid{}), auth});
    } else if (type == "import_github_token_from_gh") {
      protocol::GithubAuth auth{true, str(o, "run_as_user").value_or("gh-user")};
      reply = ServerMessage(server::GithubTokenSaved{account.value_or(Uuid{}), auth});
    } else if (type == "get_github_snapshot" || type == "refresh_github") {
      protocol::GithubSnapshot s;
      if (auto it = snapshots_.find(account.value_or(Uuid{})); it != snapshots_.end()) {
        s = it->second;
      } else {
        s.account_id = account.value_or(Uuid{});
        s.auth.token_set = tokens_.count(s.account_id) > 0;
      }
      if (type == "refresh_github") s.fetched_at = kMadeUpTime;
      reply = ServerMessage(server::GithubSnapshot{std::move(s)});
    } else if (type == "get_github_pull") {
      protocol::GithubPullDetail d;
      if (pull_) {
        d = *pull_;
      } else {
        d.account_id = account.value_or(Uuid{});
        d.pull = made_up_pull(repo, number(o, "number"));
        d.state = "open";
      }
      reply = ServerMessage(server::GithubPullDetail{std::move(d)});
    } else if (type == "get_github_issue") {
      protocol::GithubIssueDetail d;
      if (issue_) {
        d = *issue_;
      } else {
        d.account_id = account.value_or(Uuid{});
        d.issue.repo = repo;
        d.issue.number = number(o, "number");
        d.issue.title = "issue " + std::to_string(d.issue.number);
        d.issue.author = "sim";
        d.issue.created_at = d.issue.updated_at = kMadeUpTime;
        d.issue.html_url = "https://github.invalid/" + repo + "/issues/" + std::to_string(d.issue.number);
        d.state = "open";
      }
      reply = ServerMessage(server::GithubIssueDetail{std::move(d)});
    } else if (type == "get_github_run") {
      protocol::GithubRunDetail d;
      if (run_) {
        d = *run_;
      } else {
        d.account_id = account.value_or(Uuid{});
        d.run = made_up_run(repo, number(o, "run_id"));
      }
      reply = ServerMessage(server::GithubRunDetail{std::move(d)});
    } else if (type == "github_pull_action" || type == "github_issue_action" || type == "github_run_action") {
      const auto* action = o.if_contains("action");
      const auto* kind = action && action->is_object() ? action->as_object().if_contains("kind") : nullptr;
      const std::string what = kind && kind->is_string() ? std::string(kind->get_string()) : "?";
      const std::uint64_t n = number(o, type == "github_run_action" ? "run_id" : "number");
      reply = ServerMessage(server::GithubActionResult{str(o, "request_id").value_or(""), account.value_or(Uuid{}), repo, n,
                                                       true, what + " done"});
    } else if (type == "get_github_check_log") {
      reply = ServerMessage(
          server::GithubCheckLog{account.value_or(Uuid{}), repo, number(o, "check_run_id"), log_, log_truncated_});
    } else if (type == "get_project_repos") {
      reply = ServerMessage(server::ProjectRepos{uuid(o, "node_id").value_or(Uuid{}), projects_});
    } else {  // create_pull_worktree
      protocol::WorktreeInfo w;
      const std::uint64_t n = number(o, "number");
      w.project_id = uuid(o, "project_id").value_or(Uuid{});
      w.branch = str(o, "source_branch").value_or("pr-" + std::to_string(n));
      w.path = "/srv/worktrees/pr-" + std::to_string(n);
      w.base_sha = w.head_sha = "0000000";
      w.created_at = kMadeUpTime;
      reply = ServerMessage(server::WorktreeCreated{std::move(w)});
    }
  }
  out.push_back(SimFrame{false, text_of(*reply)});
  return true;
}

std::vector<protocol::GithubAccountConfig> SimGithub::accounts() { return sim::locked_copy(mu_, accounts_); }
void SimGithub::set_snapshot(protocol::GithubSnapshot snapshot) {
  std::lock_guard lk(mu_);
  const Uuid id = snapshot.account_id;
  snapshots_[id] = std::move(snapshot);
}
void SimGithub::set_pull_detail(protocol::GithubPullDetail detail) { sim::locked_set(mu_, pull_, std::move(detail)); }
void SimGithub::set_issue_detail(protocol::GithubIssueDetail detail) { sim::locked_set(mu_, issue_, std::move(detail)); }
void SimGithub::set_run_detail(protocol::GithubRunDetail detail) { sim::locked_set(mu_, run_, std::move(detail)); }
void SimGithub::set_check_log(std::string log, bool truncated) {
  std::lock_guard lk(mu_);
  log_ = std::move(log);
  log_truncated_ = truncated;
}
void SimGithub::set_project_repos(std::vector<protocol::ProjectRepo> projects) { sim::locked_set(mu_, projects_, std::move(projects)); }
std::map<Uuid, std::string> SimGithub::tokens() { return sim::locked_copy(mu_, tokens_); }
void SimGithub::set_failure(std::optional<std::string> message) { sim::locked_set(mu_, failure_, std::move(message)); }
void SimGithub::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }
void SimGithub::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }

std::string SimGithub::accounts_text() {
  ServerMessage m;
  {
    std::lock_guard lk(mu_);
    m = ServerMessage(server::GithubAccounts{accounts_});
  }
  return text_of(m);
}

}  // namespace marnox::testsupport
