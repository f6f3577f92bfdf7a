// Every company workspace message, pinned by its exact text, and the node's company answers
// read whole: what one of them refuses rejects the message.
#include "marnox/protocol/company.hpp"

#include "../golden.hpp"
#include "../record_cases.hpp"

namespace marnox::protocol::golden {
namespace company_golden_test {
namespace {

using record_cases::check_messages;

CompanyConfig config() {
  CompanyConfig c;
  c.id = uuid();
  c.name = "Acme";
  c.repo = "acme/hq";
  c.host_node_id = uuid();
  c.owner_login = "me";
  return c;
}
const char* const kConfigText =
    R"({"id":"$U","name":"Acme","repo":"acme/hq","host_node_id":"$U","data_node_id":null,"owner_login":"me","bot_logins":[],)"
    R"("labels":{"inbox":"needs-owner","role_prefix":"role:","ceo_role":"ceo","in_progress":"in-progress","blocked":"blocked",)"
    R"("changes_requested":"changes-requested","pipeline_prefixes":["app:","saas:"],"reject":"owner-rejected",)"
    R"("pipeline_stages":["app:idea","app:validated","app:building","app:review","app:submitted","app:live","app:killed",)"
    R"("saas:validate","saas:mvp","saas:beta","saas:paid"]},"agents_workflow":"agents.yml",)"
    R"("paths":{"ledger":"ledger","okrs":"okrs","roles":"roles"},"usage_jsonl":null,"spend_json":null,"status_json":null,)"
    R"("poll_interval_secs":60,"merge_method":"squash","pause_variable":"AGENTS_PAUSED"})";

std::string t(const char* a, const char* b = "", const char* c = "") { return std::string(a) + b + c; }

const ClientRow kClientRows[] = {
    {"list_companies", client::ListCompanies{}, R"({"type":"list_companies"})"},
    {"save_company", client::SaveCompany{config()}, t(R"({"type":"save_company","company":)", kConfigText, "}")},
    {"delete_company", client::DeleteCompany{uuid()}, R"({"type":"delete_company","id":"$U"})"},
    {"set_company_token", client::SetCompanyToken{uuid(), "ghp_x"}, R"({"type":"set_company_token","company_id":"$U","token":"ghp_x"})"},
    {"get_company_snapshot", client::GetCompanySnapshot{uuid()}, R"({"type":"get_company_snapshot","company_id":"$U"})"},
    {"refresh_company", client::RefreshCompany{uuid()}, R"({"type":"refresh_company","company_id":"$U"})"},
    {"get_company_thread", client::GetCompanyThread{uuid(), 7}, R"({"type":"get_company_thread","company_id":"$U","number":7})"},
    {"post_company_comment", client::PostCompanyComment{uuid(), 7, " b ", "r1"},
     R"({"type":"post_company_comment","company_id":"$U","number":7,"body":" b ","request_id":"r1"})"},
    {"create_ceo_thread", client::CreateCeoThread{uuid(), "T", "", "r2"},
     R"({"type":"create_ceo_thread","company_id":"$U","title":"T","body":"","request_id":"r2"})"},
    {"resolve_company_item", client::ResolveCompanyItem{uuid(), 0, CompanyDecision::Reject, std::nullopt, true, std::nullopt, "r3"},
     R"({"type":"resolve_company_item","company_id":"$U","number":0,"decision":"reject","note":null,"close":true,"expected_head_sha":null,"request_id":"r3"})"},
    {"resolve_company_item_full",
     client::ResolveCompanyItem{uuid(), 3, CompanyDecision::Approve, std::string("ok"), false, std::string("abc"), ""},
     R"({"type":"resolve_company_item","company_id":"$U","number":3,"decision":"approve","note":"ok","close":false,"expected_head_sha":"abc","request_id":""})"},
    {"get_company_docs", client::GetCompanyDocs{uuid()}, R"({"type":"get_company_docs","company_id":"$U"})"},
    {"get_company_usage", client::GetCompanyUsage{uuid()}, R"({"type":"get_company_usage","company_id":"$U"})"},
    {"company_owner_action", client::CompanyOwnerAction{uuid(), CompanyOwnerActionAssignRole{12, "ceo"}, "r4"},
     R"({"type":"company_owner_action","company_id":"$U","action":{"kind":"assign_role","number":12,"role":"ceo"},"request_id":"r4"})"},
    {"company_owner_action_pause", client::CompanyOwnerAction{uuid(), CompanyOwnerActionSetPaused{false}, "r5"},
     R"({"type":"company_owner_action","company_id":"$U","action":{"kind":"set_paused","paused":false},"request_id":"r5"})"},
};

ServerMessage snapshot() {
  server::CompanySnapshot m;
  m.snapshot.company_id = uuid();
  m.snapshot.auth = GithubAuth{true, std::string("bot")};
  m.snapshot.paused = false;
  m.snapshot.dispatcher = CompanyDispatcher{CompanyDispatcherStatus{UtcTime{}, CompanyDispatchOutcome::Paused}, std::nullopt};
  return m;
}

ServerMessage thread() {
  server::CompanyThread m;
  m.thread.company_id = uuid();
  m.thread.item.number = 4;
  m.thread.item.kind = CompanyItemKind::Issue;
  m.thread.item.state = CompanyItemState::Closed;
  m.thread.item.author_kind = CompanyAuthorKind::Owner;
  m.thread.comments.push_back(CompanyComment{1, "a", CompanyAuthorKind::Other, "b", UtcTime{}, UtcTime{}, "u"});
  m.thread.files.push_back(GithubPrFile{"f", "modified", 1, 2, std::string("g"), std::nullopt});
  return m;
}

ServerMessage docs() {
  server::CompanyDocs m;
  m.docs.company_id = uuid();
  m.docs.ledger_data = CompanyLedger{"w", std::nullopt, {CompanyLedgerLine{"l", 12, 0.5, -1, 2, 3}}};
  return m;
}

ServerMessage usage() {
  server::CompanyUsage m;
  m.usage.company_id = uuid();
  m.usage.total.role = "all";
  m.usage.total.day.cost_usd = 1.25;
  m.usage.warnings = {"w"};
  return m;
}

constexpr const char* kEpoch = "1970-01-01T00:00:00Z";
const char* const kWindow = R"({"runs":0,"metered_runs":0,"cost_usd":null,"failed_runs":0,"fallback_runs":0})";
const char* const kWindowPaid = R"({"runs":0,"metered_runs":0,"cost_usd":1.25,"failed_runs":0,"fallback_runs":0})";

const ServerRow kServerRows[] = {
    {"companies", server::Companies{{config()}}, t(R"({"type":"companies","companies":[)", kConfigText, "]}"), std::nullopt},
    {"company_token_saved", server::CompanyTokenSaved{uuid(), GithubAuth{true, std::nullopt}},
     R"({"type":"company_token_saved","company_id":"$U","auth":{"token_set":true,"login":null}})",
     R"({"auth":{"login":null,"token_set":true},"company_id":"$U"})"},
    {"company_snapshot", snapshot(),
     t(R"({"type":"company_snapshot","snapshot":{"company_id":"$U","inbox":[],"ceo_threads":[],"pipeline":[],"runs":[],"paused":false,)",
       R"("auth":{"token_set":true,"login":"bot"},"fetched_at":null,"rate":null,"last_error":null,"fast":false,"dispatcher":{"status":{"tick_at":"1970-01-01T00:00:00Z",)",
       R"("outcome":"paused","detail":null,"picked":null,"runs_used":null,"runs_cap":null,"queue":[]},"error":null}}})"),
     t(R"({"snapshot":{"auth":{"login":"bot","token_set":true},"ceo_threads":[],"company_id":"$U","dispatcher":{"error":null,"status":{"detail":null,)",
       R"("outcome":"paused","picked":null,"queue":[],"runs_cap":null,"runs_used":null,"tick_at":"1970-01-01T00:00:00Z"}},"fast":false,"fetched_at":null,)",
       R"("inbox":[],"last_error":null,"paused":false,"pipeline":[],"rate":null,"runs":[]}})")},
    {"company_thread", thread(),
     t(R"({"type":"company_thread","thread":{"company_id":"$U","item":{"number":4,"kind":"issue","title":"","state":"closed","labels":[],"author":"",)",
       R"("author_kind":"owner","role":null,"in_progress":false,"blocked":false,"changes_requested":false,"comments":0,"created_at":"1970-01-01T00:00:00Z",)",
       R"("updated_at":"1970-01-01T00:00:00Z","html_url":"","last_comment_kind":null,"last_comment_at":null,"pr":null},"body":"","comments":[{"id":1,"author":"a",)"
       R"("author_kind":"other","body":"b","created_at":"1970-01-01T00:00:00Z","updated_at":"1970-01-01T00:00:00Z","html_url":"u"}],"files":[{"filename":"f",)"
       R"("status":"modified","additions":1,"deletions":2,"previous_filename":"g","patch":null}],"files_truncated":false}})"),
     t(R"({"thread":{"body":"","comments":[{"author":"a","author_kind":"other","body":"b","created_at":"1970-01-01T00:00:00Z","html_url":"u","id":1,)",
       R"("updated_at":"1970-01-01T00:00:00Z"}],"company_id":"$U","files":[{"additions":1,"deletions":2,"filename":"f","patch":null,"previous_filename":"g",)",
       R"("status":"modified"}],"files_truncated":false,"item":{"author":"","author_kind":"owner","blocked":false,"changes_requested":false,"comments":0,)"
       R"("created_at":"1970-01-01T00:00:00Z","html_url":"","in_progress":false,"kind":"issue","labels":[],"last_comment_at":null,"last_comment_kind":null,)"
       R"("number":4,"pr":null,"role":null,"state":"closed","title":"","updated_at":"1970-01-01T00:00:00Z"}}})")},
    {"company_action_result", server::CompanyActionResult{"r", uuid(), std::nullopt, false, "m"},
     R"({"type":"company_action_result","request_id":"r","company_id":"$U","number":null,"ok":false,"message":"m"})",
     R"({"company_id":"$U","message":"m","number":null,"ok":false,"request_id":"r"})"},
    {"company_action_result_number", server::CompanyActionResult{"r", uuid(), 0, true, ""},
     R"({"type":"company_action_result","request_id":"r","company_id":"$U","number":0,"ok":true,"message":""})",
     R"({"company_id":"$U","message":"","number":0,"ok":true,"request_id":"r"})"},
    {"company_docs", docs(),
     R"({"type":"company_docs","docs":{"company_id":"$U","ledger":null,"plan":null,"roles":[],"ledger_data":{"week":"w","updated":null,"lines":[{"line":"l","revenue_usd":12.0,"gateway_usd":0.5,"notional_usd":-1.0,"subscription_runs":2,"owner_decisions":3}]},"ledger_error":null}})",
     R"({"docs":{"company_id":"$U","ledger":null,"ledger_data":{"lines":[{"gateway_usd":0.5,"line":"l","notional_usd":-1.0,"owner_decisions":3,"revenue_usd":12.0,"subscription_runs":2}],"updated":null,"week":"w"},"ledger_error":null,"plan":null,"roles":[]}})"},
    {"company_usage", usage(),
     t(t(R"({"type":"company_usage","usage":{"company_id":"$U","spend":null,"roles":[],"total":{"role":"all","day":)", kWindowPaid, R"(,"week":)").c_str(),
         t(kWindow, R"(,"month":)", kWindow).c_str(), R"(,"last_run_at":null,"last_exit":null},"recent":[],"warnings":["w"]}})"),
     t(R"({"usage":{"company_id":"$U","recent":[],"roles":[],"spend":null,"total":{"day":{"cost_usd":1.25,"failed_runs":0,"fallback_runs":0,"metered_runs":0,"runs":0},)",
       R"("last_exit":null,"last_run_at":null,"month":{"cost_usd":null,"failed_runs":0,"fallback_runs":0,"metered_runs":0,"runs":0},"role":"all",)",
       R"("week":{"cost_usd":null,"failed_runs":0,"fallback_runs":0,"metered_runs":0,"runs":0}},"warnings":["w"]}})")},
    {"company_error", server::CompanyError{std::nullopt, std::nullopt, "no such company"},
     R"({"type":"company_error","company_id":null,"request_id":null,"message":"no such company"})",
     R"({"company_id":null,"message":"no such company","request_id":null})"},
};

using CompanyClient = ClientRows;
TEST_P(CompanyClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, CompanyClient, ::testing::ValuesIn(kClientRows), row_name_of);

using CompanyServer = ServerRows;
TEST_P(CompanyServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, CompanyServer, ::testing::ValuesIn(kServerRows), row_name_of);

TEST(CompanyAnswers, ReadWholeOrNotAtAll) {
  const std::string u = kUuidText;
  const std::string snap =
      R"({"company_id":")" + u + R"(","inbox":[],"ceo_threads":[],"pipeline":[],"runs":[],"auth":{"token_set":true}})";
  check_messages({
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","ok":true,"message":"m"})",
       R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","number":null,"ok":true,"message":"m"})"},
      {R"({"type":"company_action_result","company_id":")" + u + R"(","message":"m"})", "!missing field `request_id`"},
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","number":-1,"ok":true,"message":"m"})",
       "!invalid value: integer `-1`, expected u64"},
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","number":1.5,"ok":true,"message":"m"})",
       "!invalid type: floating point `1.5`, expected u64"},
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","number":7.0,"ok":true,"message":"m"})",
       "!invalid type: floating point `7.0`, expected u64"},
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","number":18446744073709551616,"ok":true,"message":"m"})",
       "!invalid type: "},
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + u + R"(","ok":"true","message":"m"})",
       "!invalid type: string \"true\", expected a boolean"},
      {R"(["company_action_result","r",")" + u + R"(",null,true])",
       "!invalid length 4, expected struct variant ServerMessage::CompanyActionResult with 5 elements"},
      {R"({"type":"company_error","message":"m"})", R"({"type":"company_error","company_id":null,"request_id":null,"message":"m"})"},
      {R"({"type":"company_error","company_id":")" + u + R"("})", "!missing field `message`"},
      {R"({"type":"company_error","message":"m","message":"n"})", "!duplicate field `message`"},
      {R"({"type":"company_token_saved","company_id":")" + u + R"(","auth":{"token_set":true},"token":"ghp_secret"})",
       R"({"type":"company_token_saved","company_id":")" + u + R"(","auth":{"token_set":true,"login":null}})"},
      {R"({"type":"company_token_saved","company_id":"c1","auth":{"token_set":true}})", "!UUID parsing failed: "},
      {R"({"type":"company_token_saved","company_id":")" + u + R"("})", "!missing field `auth`"},
      {R"({"type":"company_token_saved","company_id":")" + u + R"(","auth":{"login":"x"}})", "!missing field `token_set`"},
      {R"({"type":"companies","companies":[]})", R"({"type":"companies","companies":[]})"},
      {R"({"type":"companies","companies":null})", "!invalid type: null, expected a sequence"},
      {R"({"type":"companies","companies":[{"id":")" + u + R"("}]})", "!missing field `name`"},
      {R"(["companies"])", "!invalid length 0, expected struct variant ServerMessage::Companies with 1 element"},
      {R"({"type":"company_snapshot"})", "!missing field `snapshot`"},
      {R"({"type":"company_snapshot","snapshot":)" + snap + R"(,"snapshot":)" + snap + "}", "!duplicate field `snapshot`"},
      {R"(["company_snapshot"])", "!invalid length 0, expected struct variant ServerMessage::CompanySnapshot with 1 element"},
      {R"(["company_thread"])", "!invalid length 0, expected struct variant ServerMessage::CompanyThread with 1 element"},
      {R"(["company_docs"])", "!invalid length 0, expected struct variant ServerMessage::CompanyDocs with 1 element"},
      {R"(["company_usage"])", "!invalid length 0, expected struct variant ServerMessage::CompanyUsage with 1 element"},
      {R"(["company_error"])", "!invalid length 0, expected struct variant ServerMessage::CompanyError with 3 elements"},
      {R"(["company_token_saved"])", "!invalid length 0, expected struct variant ServerMessage::CompanyTokenSaved with 2 elements"},
      {R"({"type":"company_docs","docs":{"company_id":")" + u + R"(","roles":[{"path":"p","body":"b"}]}})", "!missing field `html_url`"},
      {R"({"type":"company_usage","usage":{"company_id":")" + u + R"(","roles":[],"recent":[]}})", "!missing field `total`"},
      {R"({"type":"company_thread","thread":{"company_id":")" + u + R"("}})", "!missing field `item`"},
      {R"({"type":"companies","companies":"x"})", "!invalid type: string \"x\", expected a sequence"},
  });
}

TEST(CompanyAnswers, TheTokenNeverShowsInDiagnosticText) {
  const std::string text = debug_text(ClientMessage(client::SetCompanyToken{uuid(), "ghp_secret_value"}));
  EXPECT_EQ(text.find("ghp_secret_value"), std::string::npos) << text;
  EXPECT_NE(text.find("SetCompanyToken"), std::string::npos) << text;
}

}  // namespace
}  // namespace company_golden_test
}  // namespace marnox::protocol::golden
