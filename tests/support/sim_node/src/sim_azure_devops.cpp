#include "marnox/testsupport/sim_azure_devops.hpp"

#include <algorithm>
#include <set>
#include "sim_answer.hpp"
#include "sim_request.hpp"
#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

using sim::uuid;

std::string str_or_empty(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string kind_of(const json::object& o) {
  const auto* a = o.if_contains("action");
  return a && a->is_object() ? str_or_empty(a->as_object(), "kind") : std::string();
}

protocol::UtcTime at(std::int64_t s) { return protocol::UtcTime::from_unix_seconds(s); }

protocol::AzureDevopsPull pull_of(const std::string& repo, std::uint64_t id) {
  protocol::AzureDevopsPull p;
  p.repo = repo;
  p.id = id;
  p.title = "Make the build faster";
  p.author = "Sim User";
  p.author_id = "sim-user-1";
  p.created_at = at(1767322800);
  p.source_branch = "refs/heads/fast";
  p.target_branch = "refs/heads/main";
  p.reviewers.push_back({"rev-1", "Bo", std::nullopt, protocol::AzureDevopsVote::ApprovedWithSuggestions, true, false});
  p.checks = protocol::GithubChecks::Pending;
  p.web_url = "https://dev.azure.com/contoso/web/_git/app/pullrequest/" + std::to_string(id);
  return p;
}

protocol::AzureDevopsBuild build_of(const std::string& project, std::uint64_t id) {
  protocol::AzureDevopsBuild b;
  b.project = project;
  b.repo = "contoso/web/app";
  b.id = id;
  b.build_number = "20260102." + std::to_string(id);
  b.definition_id = 3;
  b.definition_name = "ci";
  b.status = "completed";
  b.result = "failed";
  b.source_branch = "refs/heads/main";
  b.reason = "manual";
  b.queued_at = at(1767322800);
  b.web_url = "https://dev.azure.com/" + project + "/_build/results?buildId=" + std::to_string(id);
  return b;
}

protocol::AzureDevopsWorkItem item_of(const std::string& org, std::uint64_t id) {
  protocol::AzureDevopsWorkItem w;
  w.org = org;
  w.project = "web";
  w.id = id;
  w.title = "The login page hangs";
  w.work_item_type = "Bug";
  w.state = "Active";
  w.priority = 2;
  w.tags = {"login"};
  w.created_at = at(1767322800);
  w.changed_at = at(1767326400);
  w.web_url = "https://dev.azure.com/" + org + "/web/_workitems/edit/" + std::to_string(id);
  return w;
}

}  // namespace

protocol::AzureDevopsSnapshot SimAzureDevops::snapshot_of(const Uuid& account, bool fast) {
  protocol::AzureDevopsSnapshot s;
  s.account_id = account;
  s.auth.token_set = true;
  s.auth.source = protocol::AzureDevopsAuthSource::Pat;
  s.auth.display_name = "Sim User";
  s.auth.user_ids = {"sim-user-1"};
  s.organizations = {"contoso"};
  protocol::AzureDevopsRepo r;
  r.key = "contoso/web/app";
  r.id = "repo-1";
  r.org = "contoso";
  r.project = "web";
  r.name = "app";
  r.default_branch = "main";
  r.open_pulls = 1;
  r.default_checks = protocol::GithubChecks::Success;
  r.web_url = "https://dev.azure.com/contoso/web/_git/app";
  s.repos.push_back(r);
  s.pulls.push_back(pull_of(r.key, 7));
  s.builds.push_back(build_of("contoso/web", 12));
  s.work_items.push_back(item_of("contoso", 42));
  s.fetched_at = at(1767322800);
  s.fast = fast;
  return s;
}

// One request's answer, made under the domain's mutex and written once it is let go.
struct SimAzureDevops::Answers : sim::Reply {
  SimAzureDevops& d;
  const json::object& o;

  void undecoded(std::string_view type, const protocol::DecodeError& e) { send(sim::unreadable(type, e)); }
  // An account the codec cannot read is refused with the reader's own words for it.
  void invalid_account() {
    const auto* v = o.if_contains("account");
    auto a = protocol::from_json_value<protocol::AzureDevopsAccountConfig>(v ? *v : json::value());
    send(server::AzureDevopsError{std::nullopt, std::nullopt, "invalid account: " + (a ? std::string() : a.error().text)});
  }

  void list_azure_devops_accounts(const client::ListAzureDevopsAccounts&) {
    send(server::AzureDevopsAccounts{d.accounts_});
  }
  void save_azure_devops_account(const client::SaveAzureDevopsAccount& m) {
    sim::store(d.accounts_).upsert(m.account);
    send(server::AzureDevopsAccounts{d.accounts_});
  }
  void delete_azure_devops_account(const client::DeleteAzureDevopsAccount& m) {
    if (!sim::store(d.accounts_).erase(m.id)) return send(server::AzureDevopsError{m.id, std::nullopt, "no such account"});
    send(server::AzureDevopsAccounts{d.accounts_});
  }
  static protocol::AzureDevopsAuth signed_in() {
    protocol::AzureDevopsAuth auth;
    auth.token_set = true;
    auth.user_ids = {"sim-user-1"};
    return auth;
  }
  void set_azure_devops_token(const client::SetAzureDevopsToken& m) {
    d.tokens_.push_back(m.token);
    protocol::AzureDevopsAuth auth = signed_in();
    auth.source = protocol::AzureDevopsAuthSource::Pat;
    auth.display_name = "Sim User";
    send(server::AzureDevopsTokenSaved{m.account_id, auth});
  }
  void use_azure_devops_az_cli(const client::UseAzureDevopsAzCli& m) {
    protocol::AzureDevopsAuth auth = signed_in();
    auth.source = protocol::AzureDevopsAuthSource::AzCli;
    auth.unique_name = m.run_as_user.value_or("root");
    send(server::AzureDevopsTokenSaved{m.account_id, auth});
  }
  void get_azure_devops_snapshot(const client::GetAzureDevopsSnapshot& m) {
    send(server::AzureDevopsSnapshot{snapshot_of(m.account_id, false)});
  }
  void refresh_azure_devops(const client::RefreshAzureDevops& m) {
    send(server::AzureDevopsSnapshot{snapshot_of(m.account_id, true)});
  }
  void get_azure_devops_pull(const client::GetAzureDevopsPull& m) {
    protocol::AzureDevopsPullDetail r;
    r.account_id = m.account_id;
    r.pull = pull_of(m.repo, m.pull_id);
    r.description = "Caches the dependencies.";
    r.status = "active";
    r.policies.push_back({"Build", "queued", true, 12, std::nullopt});
    r.threads.push_back({3, std::string("active"), std::string("/ci.yml"), 4, {{1, "Bo", "Why?", at(1767322800), "text"}}});
    r.files.push_back({"ci.yml", "edit", 2, 1, std::nullopt, std::string("@@ -1 +1,2 @@")});
    r.work_item_ids = {42};
    send(server::AzureDevopsPullDetail{r});
  }
  void get_azure_devops_build(const client::GetAzureDevopsBuild& m) {
    protocol::AzureDevopsBuildDetail r;
    r.account_id = m.account_id;
    r.build = build_of(m.project, m.build_id);
    protocol::AzureDevopsTimelineRecord t;
    t.id = "job-1";
    t.record_type = "Job";
    t.name = "Build";
    t.state = "completed";
    t.result = "failed";
    t.log_id = 5;
    t.error_count = 1;
    t.issues = {"exit code 2"};
    r.records.push_back(t);
    send(server::AzureDevopsBuildDetail{r});
  }
  void get_azure_devops_build_log(const client::GetAzureDevopsBuildLog& m) {
    send(server::AzureDevopsBuildLog{
        m.account_id, m.project, m.build_id, m.log_id,
        "log " + std::to_string(m.log_id) + " of build " + std::to_string(m.build_id) + "\n", false});
  }
  void get_azure_devops_work_item(const client::GetAzureDevopsWorkItem& m) {
    protocol::AzureDevopsWorkItemDetail r;
    r.account_id = m.account_id;
    r.work_item = item_of(m.org, m.id);
    r.description_html = "<p>Spins forever.</p>";
    r.comments.push_back({2, "Ann", "Seen on Friday", at(1767326400), "text"});
    r.allowed_states = {"Active", "Resolved"};
    r.pull_requests.push_back({"contoso/web/app", 7});
    send(server::AzureDevopsWorkItemDetail{r});
  }
  // The three actions: done, as far as this node is concerned, in the words of the action's
  // kind as the client wrote it.
  void acted(const std::string& request_id, const Uuid& account, const char* target, std::uint64_t id) {
    send(server::AzureDevopsActionResult{request_id, account, target, id, true, "done: " + kind_of(o)});
  }
  void azure_devops_pull_action(const client::AzureDevopsPullAction& m) {
    acted(m.request_id, m.account_id, "pull", m.pull_id);
  }
  void azure_devops_build_action(const client::AzureDevopsBuildAction& m) {
    acted(m.request_id, m.account_id, "build", m.build_id);
  }
  void azure_devops_work_item_action(const client::AzureDevopsWorkItemAction& m) {
    acted(m.request_id, m.account_id, "work_item", m.id);
  }
};

bool SimAzureDevops::answer(const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_azure_devops_accounts>(),
      sim::answer<&Answers::save_azure_devops_account>().unreadable(&Answers::invalid_account),
      sim::answer<&Answers::delete_azure_devops_account>(),
      sim::answer<&Answers::set_azure_devops_token>(),
      sim::answer<&Answers::use_azure_devops_az_cli>(),
      sim::answer<&Answers::get_azure_devops_snapshot>(),
      sim::answer<&Answers::refresh_azure_devops>(),
      sim::answer<&Answers::get_azure_devops_pull>(),
      sim::answer<&Answers::azure_devops_pull_action>(),
      sim::answer<&Answers::get_azure_devops_build>(),
      sim::answer<&Answers::get_azure_devops_build_log>(),
      sim::answer<&Answers::azure_devops_build_action>(),
      sim::answer<&Answers::get_azure_devops_work_item>(),
      sim::answer<&Answers::azure_devops_work_item_action>(),
  };
  if (!kRows.takes(type)) return false;
  Answers a{{}, *this, request};
  {
    std::lock_guard lk(mu_);
    requests_.push_back(request);
    if (silent_) return true;
    if (error_) a.send(server::AzureDevopsError{uuid(request, "account_id"), sim::str(request, "request_id"), *error_});
    else kRows.answer(a, type, request);
  }
  if (a.reply) out.push_back(SimFrame{false, text_of(*a.reply)});
  return true;
}

std::string SimAzureDevops::text_of(const ServerMessage& m) {
  return sim::written(m, sim::locked_copy(mu_, array_form_), sim::positional);
}

std::vector<protocol::AzureDevopsAccountConfig> SimAzureDevops::accounts() { return sim::locked_copy(mu_, accounts_); }
void SimAzureDevops::add(protocol::AzureDevopsAccountConfig account) {
  std::lock_guard lk(mu_);
  accounts_.push_back(std::move(account));
}
std::vector<std::string> SimAzureDevops::tokens() { return sim::locked_copy(mu_, tokens_); }
void SimAzureDevops::set_error(std::optional<std::string> message) { sim::locked_set(mu_, error_, std::move(message)); }
void SimAzureDevops::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }
void SimAzureDevops::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }
std::vector<json::object> SimAzureDevops::requests() { return sim::locked_copy(mu_, requests_); }

}  // namespace marnox::testsupport
