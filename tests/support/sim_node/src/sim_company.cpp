#include "marnox/testsupport/sim_company.hpp"

#include <algorithm>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/domains.hpp"
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

namespace {

using sim::str;
using sim::record;
using sim::uuid;
using sim::number;

using namespace sim::names;

// A fixed clock: the node's times are part of what tests compare.
const protocol::UtcTime kNow = protocol::UtcTime::from_unix_seconds(1765879200, 250000000);

protocol::CompanyItem item(std::uint64_t number, protocol::CompanyItemKind kind, std::string title) {
  protocol::CompanyItem i;
  i.number = number;
  i.kind = kind;
  i.title = std::move(title);
  i.state = protocol::CompanyItemState::Open;
  i.labels = {"needs-owner", "role:ceo"};
  i.author = SimCompany::kBotLogin;
  i.author_kind = protocol::CompanyAuthorKind::Bot;
  i.role = "ceo";
  i.comments = 1;
  i.created_at = kNow;
  i.updated_at = kNow;
  i.html_url = "https://example.invalid/acme/hq/issues/" + std::to_string(number);
  i.last_comment_kind = protocol::CompanyAuthorKind::Owner;
  i.last_comment_at = kNow;
  if (kind == protocol::CompanyItemKind::Pull)
    i.pr = protocol::CompanyPrState{false, false, true, std::string("clean"), "0123abcd", "feature", "main",
                                    protocol::GithubChecks::Success, 10, 2, 1};
  return i;
}

// The array form of a record written by the codec: every key is written, in declaration
// order, so its values in that order are the record by position.
json::value positional(const json::value& v) {
  if (v.is_object()) {
    json::array a;
    for (const auto& m : v.as_object()) a.push_back(positional(m.value()));
    return a;
  }
  if (v.is_array()) {
    json::array a;
    for (const auto& e : v.as_array()) a.push_back(positional(e));
    return a;
  }
  return v;
}

}  // namespace

SimCompany::SimCompany() {
  protocol::CompanyConfig c;
  c.id = Uuid::parse(kCompanyId).value();
  c.name = "Acme";
  c.repo = "acme/hq";
  c.host_node_id = Uuid::parse("5e1f0000-aaaa-4bbb-8ccc-dddddddddddd").value();
  c.owner_login = "owner";
  c.bot_logins = {kBotLogin};
  companies_.push_back(std::move(c));
}

std::vector<protocol::CompanyConfig> SimCompany::companies() { return sim::locked_copy(mu_, companies_); }

void SimCompany::set_companies(std::vector<protocol::CompanyConfig> companies) { sim::locked_set(mu_, companies_, std::move(companies)); }

int SimCompany::tokens_set(const Uuid& company) {
  std::lock_guard lk(mu_);
  auto it = tokens_.find(company.to_string());
  return it == tokens_.end() ? 0 : it->second;
}

std::optional<bool> SimCompany::paused(const Uuid& company) {
  std::lock_guard lk(mu_);
  auto it = paused_.find(company.to_string());
  if (it == paused_.end()) return std::nullopt;
  return it->second;
}

void SimCompany::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }

void SimCompany::set_error(std::optional<std::string> message) { sim::locked_set(mu_, error_, std::move(message)); }

void SimCompany::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }

std::vector<json::object> SimCompany::requests() { return sim::locked_copy(mu_, requests_); }

const protocol::CompanyConfig* SimCompany::find(const Uuid& id) const {
  for (const auto& c : companies_)
    if (c.id == id) return &c;
  return nullptr;
}

ServerMessage SimCompany::snapshot_message(const Uuid& company) {
  server::CompanySnapshot m;
  auto& s = m.snapshot;
  s.company_id = company;
  s.inbox = {item(12, protocol::CompanyItemKind::Issue, "Approve the launch plan")};
  s.ceo_threads = {item(3, protocol::CompanyItemKind::Issue, "Weekly priorities")};
  s.pipeline = {item(21, protocol::CompanyItemKind::Pull, "app:building landing page")};
  s.runs = {protocol::CompanyRun{9001, "completed", std::string("success"), "schedule", "agents", "https://example.invalid/runs/9001",
                                 kNow, kNow}};
  std::lock_guard lk(mu_);
  if (auto it = paused_.find(company.to_string()); it != paused_.end()) s.paused = it->second;
  const auto tok = tokens_.find(company.to_string());
  s.auth = tok == tokens_.end() ? protocol::GithubAuth{false, std::nullopt} : protocol::GithubAuth{true, std::string(kBotLogin)};
  s.fetched_at = kNow;
  s.rate = protocol::GithubRateLimit{5000, 4990, kNow};
  s.dispatcher = protocol::CompanyDispatcher{
      protocol::CompanyDispatcherStatus{kNow, protocol::CompanyDispatchOutcome::Ran, std::string("picked #12"),
                                        protocol::CompanyDispatchPick{"ceo", 12}, 1, 5,
                                        {protocol::CompanyQueueItem{21, protocol::CompanyItemKind::Pull, std::string("landing page"),
                                                                    std::string("dev"), std::string("busy")}}},
      std::nullopt};
  return m;
}

ServerMessage SimCompany::thread_message(const Uuid& company, std::uint64_t number) {
  server::CompanyThread m;
  m.thread.company_id = company;
  m.thread.item = item(number, number == 21 ? protocol::CompanyItemKind::Pull : protocol::CompanyItemKind::Issue, "Item");
  m.thread.body = "What should we build next?";
  m.thread.comments = {protocol::CompanyComment{501, "owner", protocol::CompanyAuthorKind::Owner, "Go ahead.", kNow, kNow,
                                                "https://example.invalid/comments/501"}};
  if (m.thread.item.pr)
    m.thread.files = {protocol::GithubPrFile{"src/index.html", "modified", 10, 2, std::nullopt, std::string("@@ -1 +1 @@")}};
  return m;
}

ServerMessage SimCompany::docs_message(const Uuid& company) {
  server::CompanyDocs m;
  auto& d = m.docs;
  d.company_id = company;
  d.ledger = protocol::CompanyDoc{"ledger/2025-W51.md", "# Ledger", "https://example.invalid/ledger"};
  d.plan = protocol::CompanyDoc{"okrs/plan.md", "# Plan", "https://example.invalid/plan"};
  d.roles = {protocol::CompanyDoc{"roles/ceo.md", "# CEO", "https://example.invalid/roles/ceo"}};
  d.ledger_data = protocol::CompanyLedger{
      "2025-W51", std::string("Monday"),
      {protocol::CompanyLedgerLine{"app", 120, 3.5, 0.25, 14, 2}, protocol::CompanyLedgerLine{"saas", -1.5, 0, 0, 0, 0}}};
  return m;
}

ServerMessage SimCompany::usage_message(const Uuid& company) {
  server::CompanyUsage m;
  auto& u = m.usage;
  u.company_id = company;
  const protocol::CompanyUsageWindow day{3, 1, 0.5, 0, 1};
  const protocol::CompanyUsageWindow week{20, 4, 2.25, 1, 2};
  protocol::CompanyRoleUsage dev{"dev", day, week, week, kNow, -1};
  u.roles = {dev};
  u.total = dev;
  u.total.role = "total";
  protocol::CompanyUsageRun run;
  run.ts = kNow;
  run.run = 9001;
  run.role = "dev";
  run.exit = 0;
  run.duration_s = 12.5;
  run.input_tokens = 1200;
  u.recent = {run};
  u.spend = protocol::CompanySpend{std::string("2025-12-16 10:00"), std::nullopt, std::nullopt, 40.0,
                                   {protocol::CompanySpendKey{"agents", 12, 100, std::string("monthly")}},
                                   {protocol::CompanySpendModel{"large", 7.75}}};
  u.warnings = {"spend report is a day old"};
  return m;
}

std::string SimCompany::text_locked(const ServerMessage& m) const {
  const std::string text = protocol::server_message_text(m);
  if (!array_form_) return text;
  const json::value v = json::parse(text);
  json::array a;
  for (const auto& member : v.as_object()) a.push_back(member.key() == "type" ? member.value() : positional(member.value()));
  return json::serialize(a);
}

std::string SimCompany::text_of(const ServerMessage& m) {
  std::lock_guard lk(mu_);
  return text_locked(m);
}

ServerMessage SimCompany::error(const json::object& request, std::string message) const {
  auto company = uuid(request, "company_id");
  if (!company) company = uuid(request, "id");
  return server::CompanyError{company, str(request, "request_id"), std::move(message)};
}

server::CompanyActionResult SimCompany::result(const json::object& request, std::optional<std::uint64_t> number,
                                               std::string message) const {
  return {str(request, "request_id").value_or(""), uuid(request, "company_id").value_or(Uuid{}), number, true,
          std::move(message)};
}

bool SimCompany::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const char* const kTypes[] = {"list_companies",  "save_company",        "delete_company",     "set_company_token",
                                       "get_company_snapshot", "refresh_company", "get_company_thread", "post_company_comment",
                                       "create_ceo_thread", "resolve_company_item", "get_company_docs", "get_company_usage",
                                       "company_owner_action"};
  if (!sim::one_of(kTypes, type)) return false;

  std::optional<ServerMessage> reply;
  {
    std::lock_guard lk(mu_);
    json::object kept = o;
    // The node keeps the fact that a token came, never the token.
    if (type == "set_company_token" && kept.contains("token")) kept["token"] = "<set>";
    requests_.push_back(std::move(kept));
    if (silent_) return true;
    if (error_) {
      out.push_back({false, text_locked(error(o, *error_))});
      return true;
    }
  }
  const auto company = uuid(o, type == "delete_company" ? "id" : "company_id");
  if (type == "list_companies") {
    reply = server::Companies{companies()};
  } else if (type == "save_company") {
    auto c = record<protocol::CompanyConfig>(o, "company");
    if (!c) {
      reply = error(o, "invalid company configuration");
    } else {
      std::lock_guard lk(mu_);
      sim::store(companies_).upsert(std::move(*c));
    }
    if (!reply) reply = server::Companies{companies()};
  } else {
    bool known = false;
    {
      std::lock_guard lk(mu_);
      known = company && find(*company);
    }
    if (!known) {
      reply = error(o, "no such company");
    } else if (type == "delete_company") {
      {
        std::lock_guard lk(mu_);
        sim::store(companies_).erase(*company);
      }
      reply = server::Companies{companies()};
    } else if (type == "set_company_token") {
      {
        std::lock_guard lk(mu_);
        ++tokens_[company->to_string()];
      }
      reply = server::CompanyTokenSaved{*company, protocol::GithubAuth{true, std::string(kBotLogin)}};
    } else if (type == "get_company_snapshot" || type == "refresh_company") {
      reply = snapshot_message(*company);
    } else if (type == "get_company_thread") {
      reply = thread_message(*company, number(o, "number").value_or(0));
    } else if (type == "get_company_docs") {
      reply = docs_message(*company);
    } else if (type == "get_company_usage") {
      reply = usage_message(*company);
    } else if (type == "post_company_comment") {
      reply = result(o, number(o, "number"), "comment posted");
    } else if (type == "create_ceo_thread") {
      std::lock_guard lk(mu_);
      reply = result(o, next_thread_++, "thread opened");
    } else if (type == "resolve_company_item") {
      reply = result(o, number(o, "number"), "decision recorded: " + str(o, "decision").value_or("?"));
    } else {  // company_owner_action
      const auto* a = o.if_contains("action");
      const json::object* action = a && a->is_object() ? &a->get_object() : nullptr;
      const auto kind = action ? str(*action, "kind") : std::nullopt;
      if (kind == "set_paused" && action->contains("paused") && action->at("paused").is_bool()) {
        const bool paused = action->at("paused").get_bool();
        {
          std::lock_guard lk(mu_);
          paused_[company->to_string()] = paused;
        }
        reply = result(o, std::nullopt, paused ? "agents paused" : "agents resumed");
      } else if (kind == "assign_role") {
        reply = result(o, number(*action, "number"), "role assigned: " + str(*action, "role").value_or(""));
      } else {
        reply = error(o, "unknown owner action");
      }
    }
  }
  std::lock_guard lk(mu_);
  out.push_back({false, text_locked(*reply)});
  return true;
}

}  // namespace marnox::testsupport
