#include "marnox/testsupport/sim_github.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>

#include "marnox/protocol/git.hpp"
#include "sim_answer.hpp"
#include "sim_request.hpp"
#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

using sim::str;
using sim::uuid;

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

}  // namespace

std::string SimGithub::text_of(const ServerMessage& m) {
  // Every GitHub answer writes all its fields, so the members in order are the elements.
  return sim::written(m, sim::locked_copy(mu_, array_form_));
}

// One request's answer, made under the domain's mutex and written once it is let go.
struct SimGithub::Answers : sim::Reply {
  SimGithub& d;

  void undecoded(std::string_view type, const protocol::DecodeError& e) { send(sim::unreadable(type, e)); }
  void invalid_account() { send(server::GithubError{std::nullopt, std::nullopt, "invalid account"}); }
  // The refusal of every request while the test has the domain fail, read from the request
  // as it came.
  static ServerMessage failed(const std::string& type, const json::object& o, const std::string& failure) {
    if (type == "create_pull_worktree") return server::WorktreeError{uuid(o, "project_id").value_or(Uuid{}), failure};
    const auto account = type == "delete_github_account" ? uuid(o, "id") : uuid(o, "account_id");
    return server::GithubError{account, str(o, "request_id"), failure};
  }

  void list_github_accounts(const client::ListGithubAccounts&) { send(server::GithubAccounts{d.accounts_}); }
  void save_github_account(const client::SaveGithubAccount& m) {
    sim::store(d.accounts_).upsert(m.account);
    send(server::GithubAccounts{d.accounts_});
  }
  void delete_github_account(const client::DeleteGithubAccount& m) {
    if (!sim::store(d.accounts_).erase(m.id)) send(server::GithubError{m.id, std::nullopt, "no such account"});
    else send(server::GithubAccounts{d.accounts_});
  }
  void set_github_token(const client::SetGithubToken& m) {
    d.tokens_[m.account_id] = m.token;
    protocol::GithubAuth auth{!m.token.empty(), m.token.empty() ? std::nullopt : std::optional<std::string>("sim-user")};
    send(server::GithubTokenSaved{m.account_id, auth});
  }
  void import_github_token_from_gh(const client::ImportGithubTokenFromGh& m) {
    send(server::GithubTokenSaved{m.account_id, protocol::GithubAuth{true, m.run_as_user.value_or("gh-user")}});
  }
  protocol::GithubSnapshot snapshot(const Uuid& account) {
    protocol::GithubSnapshot s;
    if (auto it = d.snapshots_.find(account); it != d.snapshots_.end()) {
      sim::assign_copy(s, it->second);
    } else {
      s.account_id = account;
      s.auth.token_set = d.tokens_.count(s.account_id) > 0;
    }
    return s;
  }
  void get_github_snapshot(const client::GetGithubSnapshot& m) { send(server::GithubSnapshot{snapshot(m.account_id)}); }
  void refresh_github(const client::RefreshGithub& m) {
    protocol::GithubSnapshot s = snapshot(m.account_id);
    s.fetched_at = kMadeUpTime;
    send(server::GithubSnapshot{std::move(s)});
  }
  // The detail the test set, whatever was asked, or else the one `make` fills in.
  template <class Answer, class Detail, class Make>
  void held_or_made(const std::optional<Detail>& held, Make make) {
    Detail r;
    if (held) sim::assign_copy(r, *held);
    else make(r);
    send(Answer{std::move(r)});
  }
  void get_github_pull(const client::GetGithubPull& m) {
    held_or_made<server::GithubPullDetail>(d.pull_, [&](protocol::GithubPullDetail& r) {
      r.account_id = m.account_id;
      r.pull = made_up_pull(m.repo, m.number);
      r.state = "open";
    });
  }
  void get_github_issue(const client::GetGithubIssue& m) {
    held_or_made<server::GithubIssueDetail>(d.issue_, [&](protocol::GithubIssueDetail& r) {
      r.account_id = m.account_id;
      r.issue.repo = m.repo;
      r.issue.number = m.number;
      r.issue.title = "issue " + std::to_string(m.number);
      r.issue.author = "sim";
      r.issue.created_at = r.issue.updated_at = kMadeUpTime;
      r.issue.html_url = "https://github.invalid/" + m.repo + "/issues/" + std::to_string(m.number);
      r.state = "open";
    });
  }
  void get_github_run(const client::GetGithubRun& m) {
    held_or_made<server::GithubRunDetail>(d.run_, [&](protocol::GithubRunDetail& r) {
      r.account_id = m.account_id;
      r.run = made_up_run(m.repo, m.run_id);
    });
  }
  // Done as asked: the answer names the action's kind as the client wrote it.
  void acted(const json::object& raw, const std::string& request_id, const Uuid& account, const std::string& repo,
             std::uint64_t n) {
    const auto* action = raw.if_contains("action");
    const auto* kind = action && action->is_object() ? action->as_object().if_contains("kind") : nullptr;
    const std::string what = kind && kind->is_string() ? std::string(kind->get_string()) : "?";
    send(server::GithubActionResult{request_id, account, repo, n, true, what + " done"});
  }
  void github_pull_action(const client::GithubPullAction& m, const json::object& raw) {
    acted(raw, m.request_id, m.account_id, m.repo, m.number);
  }
  void github_issue_action(const client::GithubIssueAction& m, const json::object& raw) {
    acted(raw, m.request_id, m.account_id, m.repo, m.number);
  }
  void github_run_action(const client::GithubRunAction& m, const json::object& raw) {
    acted(raw, m.request_id, m.account_id, m.repo, m.run_id);
  }
  void get_github_check_log(const client::GetGithubCheckLog& m) {
    send(server::GithubCheckLog{m.account_id, m.repo, m.check_run_id, d.log_, d.log_truncated_});
  }
  void get_project_repos(const client::GetProjectRepos& m) { send(server::ProjectRepos{m.node_id, d.projects_}); }
  void create_pull_worktree(const client::CreatePullWorktree& m) {
    protocol::WorktreeInfo w;
    w.project_id = m.project_id;
    w.branch = m.source_branch.value_or("pr-" + std::to_string(m.number));
    w.path = "/srv/worktrees/pr-" + std::to_string(m.number);
    w.base_sha = w.head_sha = "0000000";
    w.created_at = kMadeUpTime;
    send(server::WorktreeCreated{std::move(w)});
  }
};

bool SimGithub::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_github_accounts>(),
      sim::answer<&Answers::save_github_account>().unreadable(&Answers::invalid_account),
      sim::answer<&Answers::delete_github_account>(),
      sim::answer<&Answers::set_github_token>(),
      sim::answer<&Answers::import_github_token_from_gh>(),
      sim::answer<&Answers::get_github_snapshot>(),
      sim::answer<&Answers::refresh_github>(),
      sim::answer<&Answers::get_github_pull>(),
      sim::answer<&Answers::github_pull_action>(),
      sim::answer<&Answers::get_github_check_log>(),
      sim::answer<&Answers::get_project_repos>(),
      sim::answer<&Answers::create_pull_worktree>(),
      sim::answer<&Answers::get_github_issue>(),
      sim::answer<&Answers::github_issue_action>(),
      sim::answer<&Answers::get_github_run>(),
      sim::answer<&Answers::github_run_action>(),
  };
  if (!kRows.takes(type)) return false;
  Answers a{{}, *this};
  {
    std::lock_guard lk(mu_);
    if (silent_) return true;
    if (failure_) a.send(Answers::failed(type, o, *failure_));
    else kRows.answer(a, type, o);
  }
  if (a.reply) out.push_back(SimFrame{false, text_of(*a.reply)});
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

std::string SimGithub::accounts_text() { return text_of(server::GithubAccounts{accounts()}); }

}  // namespace marnox::testsupport
