#include "marnox/testsupport/sim_company.hpp"

#include <algorithm>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/company.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/testsupport/sim_store.hpp"
#include "sim_answer.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using sim::str;
using sim::uuid;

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
  return sim::written(m, array_form_, sim::positional);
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

// One request's answer. The ids a refusal or a result echoes are read from the request as
// it came, whatever its type; the mutex is taken for what a row reads or changes.
struct SimCompany::Answers : sim::Reply {
  SimCompany& d;
  const json::object& o;

  void undecoded(std::string_view type, const protocol::DecodeError& e) {
    send(d.error(o, sim::unreadable_text(type, e)));
  }
  void invalid_company() { send(d.error(o, "invalid company configuration")); }

  void list_companies(const client::ListCompanies&) { send(server::Companies{d.companies()}); }
  void save_company(const client::SaveCompany& m) {
    sim::locked_upsert(d.mu_, d.companies_, m.company);
    send(server::Companies{d.companies()});
  }

  // Whether the node holds the company a request names; its refusal is sent when it does not.
  bool known(const Uuid& company) {
    bool found = false;
    {
      std::lock_guard lk(d.mu_);
      found = d.find(company) != nullptr;
    }
    if (!found) send(d.error(o, "no such company"));
    return found;
  }
  void delete_company(const client::DeleteCompany& m) {
    if (!known(m.id)) return;
    sim::locked_erase(d.mu_, d.companies_, m.id);
    send(server::Companies{d.companies()});
  }
  void set_company_token(const client::SetCompanyToken& m) {
    if (!known(m.company_id)) return;
    {
      std::lock_guard lk(d.mu_);
      ++d.tokens_[m.company_id.to_string()];
    }
    send(server::CompanyTokenSaved{m.company_id, protocol::GithubAuth{true, std::string(kBotLogin)}});
  }
  void get_company_snapshot(const client::GetCompanySnapshot& m) {
    if (known(m.company_id)) send(d.snapshot_message(m.company_id));
  }
  void refresh_company(const client::RefreshCompany& m) {
    if (known(m.company_id)) send(d.snapshot_message(m.company_id));
  }
  void get_company_thread(const client::GetCompanyThread& m) {
    if (known(m.company_id)) send(d.thread_message(m.company_id, m.number));
  }
  void get_company_docs(const client::GetCompanyDocs& m) {
    if (known(m.company_id)) send(d.docs_message(m.company_id));
  }
  void get_company_usage(const client::GetCompanyUsage& m) {
    if (known(m.company_id)) send(d.usage_message(m.company_id));
  }
  void post_company_comment(const client::PostCompanyComment& m) {
    if (known(m.company_id)) send(d.result(o, m.number, "comment posted"));
  }
  void create_ceo_thread(const client::CreateCeoThread& m) {
    if (!known(m.company_id)) return;
    std::lock_guard lk(d.mu_);
    send(d.result(o, d.next_thread_++, "thread opened"));
  }
  // The decision is recorded in the words the client sent it in.
  void resolve_company_item(const client::ResolveCompanyItem& m, const json::object& raw) {
    if (known(m.company_id)) send(d.result(o, m.number, "decision recorded: " + str(raw, "decision").value_or("?")));
  }
  void company_owner_action(const client::CompanyOwnerAction& m) {
    if (!known(m.company_id)) return;
    if (const auto* paused = std::get_if<protocol::CompanyOwnerActionSetPaused>(&m.action)) {
      {
        std::lock_guard lk(d.mu_);
        d.paused_[m.company_id.to_string()] = paused->paused;
      }
      send(d.result(o, std::nullopt, paused->paused ? "agents paused" : "agents resumed"));
    } else if (const auto* role = std::get_if<protocol::CompanyOwnerActionAssignRole>(&m.action)) {
      send(d.result(o, role->number, "role assigned: " + role->role));
    }
  }
};

bool SimCompany::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_companies>(),
      sim::answer<&Answers::save_company>().unreadable(&Answers::invalid_company),
      sim::answer<&Answers::delete_company>(),
      sim::answer<&Answers::set_company_token>(),
      sim::answer<&Answers::get_company_snapshot>(),
      sim::answer<&Answers::refresh_company>(),
      sim::answer<&Answers::get_company_thread>(),
      sim::answer<&Answers::post_company_comment>(),
      sim::answer<&Answers::create_ceo_thread>(),
      sim::answer<&Answers::resolve_company_item>(),
      sim::answer<&Answers::get_company_docs>(),
      sim::answer<&Answers::get_company_usage>(),
      sim::answer<&Answers::company_owner_action>(),
  };
  if (!kRows.takes(type)) return false;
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
  Answers a{{}, *this, o};
  kRows.answer(a, type, o);
  std::lock_guard lk(mu_);
  if (a.reply) out.push_back({false, text_locked(*a.reply)});
  return true;
}

}  // namespace marnox::testsupport
