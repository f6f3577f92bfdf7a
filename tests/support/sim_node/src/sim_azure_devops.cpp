#include "marnox/testsupport/sim_azure_devops.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <set>
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

using sim::uuid;

const std::set<std::string, std::less<>> kRequests = {
    "list_azure_devops_accounts", "save_azure_devops_account",  "delete_azure_devops_account",
    "set_azure_devops_token",     "use_azure_devops_az_cli",    "get_azure_devops_snapshot",
    "refresh_azure_devops",       "get_azure_devops_pull",      "azure_devops_pull_action",
    "get_azure_devops_build",     "get_azure_devops_build_log", "azure_devops_build_action",
    "get_azure_devops_work_item", "azure_devops_work_item_action"};

std::string str(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::uint64_t num(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_uint64() ? v->get_uint64() : v && v->is_int64() ? static_cast<std::uint64_t>(v->get_int64()) : 0;
}

std::string kind_of(const json::object& o) {
  const auto* a = o.if_contains("action");
  return a && a->is_object() ? str(a->as_object(), "kind") : std::string();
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

// Every object by its values in their written order (every key of these records is always
// written, in declaration order), the message's tag first.
json::value positional(const json::value& v) {
  if (v.is_array()) {
    json::array a;
    for (const auto& e : v.as_array()) a.push_back(positional(e));
    return a;
  }
  if (!v.is_object()) return v;
  json::array a;
  for (const auto& m : v.as_object()) a.push_back(positional(m.value()));
  return a;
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

std::optional<ServerMessage> SimAzureDevops::reply(const std::string& type, const json::object& o) {
  const Uuid account = uuid(o, "account_id").value_or(Uuid{});
  if (type == "list_azure_devops_accounts") return server::AzureDevopsAccounts{accounts_};
  if (type == "save_azure_devops_account") {
    const auto* v = o.if_contains("account");
    auto a = v ? protocol::from_json_value<protocol::AzureDevopsAccountConfig>(*v)
               : protocol::from_json_value<protocol::AzureDevopsAccountConfig>(json::value());
    if (!a) return server::AzureDevopsError{std::nullopt, std::nullopt, "invalid account: " + a.error().text};
    sim::store(accounts_).upsert(*a);
    return server::AzureDevopsAccounts{accounts_};
  }
  if (type == "delete_azure_devops_account") {
    const Uuid id = uuid(o, "id").value_or(Uuid{});
    if (!sim::store(accounts_).erase(id)) return server::AzureDevopsError{id, std::nullopt, "no such account"};
    return server::AzureDevopsAccounts{accounts_};
  }
  if (type == "set_azure_devops_token" || type == "use_azure_devops_az_cli") {
    protocol::AzureDevopsAuth auth;
    auth.token_set = true;
    auth.user_ids = {"sim-user-1"};
    if (type == "set_azure_devops_token") {
      tokens_.push_back(str(o, "token"));
      auth.source = protocol::AzureDevopsAuthSource::Pat;
      auth.display_name = "Sim User";
    } else {
      auth.source = protocol::AzureDevopsAuthSource::AzCli;
      const auto* u = o.if_contains("run_as_user");
      auth.unique_name = u && u->is_string() ? std::string(u->get_string()) : std::string("root");
    }
    return server::AzureDevopsTokenSaved{account, auth};
  }
  if (type == "get_azure_devops_snapshot" || type == "refresh_azure_devops")
    return server::AzureDevopsSnapshot{snapshot_of(account, type == "refresh_azure_devops")};
  if (type == "get_azure_devops_pull") {
    protocol::AzureDevopsPullDetail d;
    d.account_id = account;
    d.pull = pull_of(str(o, "repo"), num(o, "pull_id"));
    d.description = "Caches the dependencies.";
    d.status = "active";
    d.policies.push_back({"Build", "queued", true, 12, std::nullopt});
    d.threads.push_back({3, std::string("active"), std::string("/ci.yml"), 4,
                         {{1, "Bo", "Why?", at(1767322800), "text"}}});
    d.files.push_back({"ci.yml", "edit", 2, 1, std::nullopt, std::string("@@ -1 +1,2 @@")});
    d.work_item_ids = {42};
    return server::AzureDevopsPullDetail{d};
  }
  if (type == "get_azure_devops_build") {
    protocol::AzureDevopsBuildDetail d;
    d.account_id = account;
    d.build = build_of(str(o, "project"), num(o, "build_id"));
    protocol::AzureDevopsTimelineRecord r;
    r.id = "job-1";
    r.record_type = "Job";
    r.name = "Build";
    r.state = "completed";
    r.result = "failed";
    r.log_id = 5;
    r.error_count = 1;
    r.issues = {"exit code 2"};
    d.records.push_back(r);
    return server::AzureDevopsBuildDetail{d};
  }
  if (type == "get_azure_devops_build_log") {
    const auto build = num(o, "build_id"), log = num(o, "log_id");
    return server::AzureDevopsBuildLog{account, str(o, "project"), build, log,
                                       "log " + std::to_string(log) + " of build " + std::to_string(build) + "\n", false};
  }
  if (type == "get_azure_devops_work_item") {
    protocol::AzureDevopsWorkItemDetail d;
    d.account_id = account;
    d.work_item = item_of(str(o, "org"), num(o, "id"));
    d.description_html = "<p>Spins forever.</p>";
    d.comments.push_back({2, "Ann", "Seen on Friday", at(1767326400), "text"});
    d.allowed_states = {"Active", "Resolved"};
    d.pull_requests.push_back({"contoso/web/app", 7});
    return server::AzureDevopsWorkItemDetail{d};
  }
  // The three actions: done, as far as this node is concerned.
  const std::string target = type == "azure_devops_pull_action"    ? "pull"
                             : type == "azure_devops_build_action" ? "build"
                                                                   : "work_item";
  const std::uint64_t id = num(o, type == "azure_devops_pull_action"    ? "pull_id"
                                  : type == "azure_devops_build_action" ? "build_id"
                                                                        : "id");
  return server::AzureDevopsActionResult{str(o, "request_id"), account, target, id, true, "done: " + kind_of(o)};
}

bool SimAzureDevops::answer(const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
  if (!kRequests.contains(type)) return false;
  std::optional<ServerMessage> msg;
  {
    std::lock_guard lk(mu_);
    requests_.push_back(request);
    if (silent_) return true;
    if (error_) {
      std::optional<std::string> request_id;
      if (const auto* r = request.if_contains("request_id"); r && r->is_string()) request_id = std::string(r->get_string());
      msg = server::AzureDevopsError{uuid(request, "account_id"), request_id, *error_};
    } else {
      msg = reply(type, request);
    }
  }
  if (msg) out.push_back(SimFrame{false, text_of(*msg)});
  return true;
}

std::string SimAzureDevops::text_of(const ServerMessage& m) {
  return sim::written(m, sim::locked_copy(mu_, array_form_), positional);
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
