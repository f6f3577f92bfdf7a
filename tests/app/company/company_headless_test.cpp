// The company workspace commands and answers through the whole back end (marnox-headless)
// against the simulated node on loopback: each command's exact frame, the order of its
// refusals, each answer's event with its payload as the page reads it, frames that do not
// decode, the node's own answers in object and array form, and the repository token kept
// out of every log line, event and error text.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "../route_expectations.hpp"
#include "marnox/protocol/company.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/traced_host.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::SimCompany;

namespace company_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;
constexpr const char* kC = SimCompany::kCompanyId;

// The requests of this area, by tag.
const std::set<std::string> kTags = {"list_companies",     "save_company",     "delete_company",     "set_company_token",
                                     "get_company_snapshot", "refresh_company", "get_company_thread", "post_company_comment",
                                     "create_ceo_thread",  "resolve_company_item", "get_company_docs", "get_company_usage",
                                     "company_owner_action"};

struct Linked : ConnectedHost<&kTags> {
  using ConnectedHost::ConnectedHost;

  void call(const char* cmd, const std::string& args) {
    auto r = host.call(cmd, args_of(args));
    ASSERT_TRUE(r.ok) << cmd << " -> " << r.error;
    EXPECT_TRUE(r.value.is_null()) << cmd;
  }
};

// ---- frames ---------------------------------------------------------------------------------

const std::string kLabels =
    R"({"inbox":"needs-owner","role_prefix":"role:","ceo_role":"ceo","in_progress":"in-progress","blocked":"blocked",)"
    R"("changes_requested":"changes-requested","pipeline_prefixes":["app:","saas:"],"reject":"owner-rejected",)"
    R"("pipeline_stages":["app:idea","app:validated","app:building","app:review","app:submitted","app:live","app:killed",)"
    R"("saas:validate","saas:mvp","saas:beta","saas:paid"]})";
std::string config_wire(const std::string& head, const std::string& labels = kLabels) {
  return s(head, R"(,"bot_logins":[],"labels":)", labels, R"(,"agents_workflow":"agents.yml","paths":{"ledger":"ledger","okrs":"okrs","roles":"roles"},)",
           R"("usage_jsonl":null,"spend_json":null,"status_json":null,"poll_interval_secs":60,"merge_method":"squash","pause_variable":"AGENTS_PAUSED"})");
}
const std::string kConfigHead = s(R"({"id":")", kA, R"(","name":"Acme","repo":"acme/hq","host_node_id":")", kB,
                                  R"(","data_node_id":null,"owner_login":"me")");

TEST(CompanyHeadless, EachCommandSendsItsExactFrame) {
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"company_list", "{}", R"({"type":"list_companies"})"},
      {"company_list", R"({"companyId":"x"})", R"({"type":"list_companies"})"},
      {"company_save",
       s(R"({"company":{"id":")", kA, R"(","name":"Acme","repo":"acme/hq","host_node_id":")", kB, R"(","owner_login":"me","notes":1}})"),
       s(R"({"type":"save_company","company":)", config_wire(kConfigHead), "}")},
      {"company_save",
       s(R"({"company":{"id":"6F1C2D3E4A5B4C6D8E7F0123456789AB","name":"Acme","repo":"acme/hq","host_node_id":")", kB,
         R"(","owner_login":"me","labels":{"inbox":"triage"}}})"),
       s(R"({"type":"save_company","company":)",
         config_wire(kConfigHead, R"({"inbox":"triage","role_prefix":"role:","ceo_role":"ceo","in_progress":"in-progress","blocked":"blocked",)"
                                  R"("changes_requested":"changes-requested","pipeline_prefixes":["app:","saas:"],"reject":"owner-rejected",)"
                                  R"("pipeline_stages":["app:idea","app:validated","app:building","app:review","app:submitted","app:live","app:killed",)"
                                  R"("saas:validate","saas:mvp","saas:beta","saas:paid"]})"),
         "}")},
      {"company_save", s(R"({"company":[")", kA, R"(","Acme","acme/hq",")", kB, R"(",null,"me"]})"),
       s(R"({"type":"save_company","company":)", config_wire(kConfigHead), "}")},
      {"company_delete", s(R"({"id":")", kA, R"("})"), s(R"({"type":"delete_company","id":")", kA, R"("})")},
      {"company_set_token", s(R"({"companyId":")", kA, R"(","token":""})"), s(R"({"type":"set_company_token","company_id":")", kA, R"(","token":""})")},
      {"company_snapshot", s(R"({"companyId":"{)", kA, R"(}"})"), s(R"({"type":"get_company_snapshot","company_id":")", kA, R"("})")},
      {"company_refresh", s(R"({"companyId":"urn:uuid:)", kA, R"("})"), s(R"({"type":"refresh_company","company_id":")", kA, R"("})")},
      {"company_thread", s(R"({"companyId":")", kA, R"(","number":0})"), s(R"({"type":"get_company_thread","company_id":")", kA, R"(","number":0})")},
      {"company_thread", s(R"({"companyId":")", kA, R"(","number":18446744073709551615})"),
       s(R"({"type":"get_company_thread","company_id":")", kA, R"(","number":18446744073709551615})")},
      {"company_comment", s(R"({"companyId":")", kA, R"(","number":4,"body":"  spaced  ","requestId":""})"),
       s(R"({"type":"post_company_comment","company_id":")", kA, R"(","number":4,"body":"  spaced  ","request_id":""})")},
      {"company_create_ceo_thread", s(R"({"companyId":")", kA, R"(","title":"T","body":"","requestId":"r1"})"),
       s(R"({"type":"create_ceo_thread","company_id":")", kA, R"(","title":"T","body":"","request_id":"r1"})")},
      {"company_resolve", s(R"({"companyId":")", kA, R"(","number":5,"decision":"approve","close":false,"requestId":"r2"})"),
       s(R"({"type":"resolve_company_item","company_id":")", kA,
         R"(","number":5,"decision":"approve","note":null,"close":false,"expected_head_sha":null,"request_id":"r2"})")},
      {"company_resolve",
       s(R"({"companyId":")", kA, R"(","number":5,"decision":{"reject":null},"note":null,"close":true,"expectedHeadSha":null,"requestId":"r3"})"),
       s(R"({"type":"resolve_company_item","company_id":")", kA,
         R"(","number":5,"decision":"reject","note":null,"close":true,"expected_head_sha":null,"request_id":"r3"})")},
      {"company_resolve",
       s(R"({"companyId":")", kA, R"(","number":5,"decision":"reply","note":"","close":true,"expectedHeadSha":" abc ","requestId":"r4"})"),
       s(R"({"type":"resolve_company_item","company_id":")", kA,
         R"(","number":5,"decision":"reply","note":"","close":true,"expected_head_sha":" abc ","request_id":"r4"})")},
      {"company_docs", s(R"({"companyId":")", kA, R"("})"), s(R"({"type":"get_company_docs","company_id":")", kA, R"("})")},
      {"company_usage", s(R"({"companyId":")", kA, R"("})"), s(R"({"type":"get_company_usage","company_id":")", kA, R"("})")},
      {"company_owner_action", s(R"({"companyId":")", kA, R"(","action":{"role":"ceo","kind":"assign_role","number":12,"note":"x"},"requestId":"r5"})"),
       s(R"({"type":"company_owner_action","company_id":")", kA, R"(","action":{"kind":"assign_role","number":12,"role":"ceo"},"request_id":"r5"})")},
      {"company_owner_action", s(R"({"companyId":")", kA, R"(","action":["set_paused",false],"requestId":"r6"})"),
       s(R"({"type":"company_owner_action","company_id":")", kA, R"(","action":{"kind":"set_paused","paused":false},"request_id":"r6"})")},
      // One request id twice: both go.
      {"company_comment", s(R"({"companyId":")", kA, R"(","number":4,"body":"b","requestId":"same"})"),
       s(R"({"type":"post_company_comment","company_id":")", kA, R"(","number":4,"body":"b","request_id":"same"})")},
      {"company_comment", s(R"({"companyId":")", kA, R"(","number":4,"body":"b","requestId":"same"})"),
       s(R"({"type":"post_company_comment","company_id":")", kA, R"(","number":4,"body":"b","request_id":"same"})")},
  };
  Linked l;
  l.node.company().set_silent(true);
  l.expect_requests(cases);
  EXPECT_EQ(marnox::testsupport::commands_of(cases).size(), 13u);
}

// ---- refusals -------------------------------------------------------------------------------------


const std::string kId = s(R"("companyId":")", kA, R"(")");

TEST(CompanyHeadless, RefusalsComeInArgumentOrderAndSendNothing) {
  const std::vector<RefusalCase> cases = {
      {"company_save", "{}", missing_arg("company", "company_save")},
      {"company_save", R"({"company":null})", arg_error("company", "company_save", "invalid type: null, expected struct CompanyConfig")},
      {"company_save", s(R"({"company":{"id":")", kA, R"(","name":"n","repo":"r","host_node_id":")", kB, R"("}})"),
       arg_error("company", "company_save", "missing field `owner_login`")},
      {"company_save", s(R"({"company":{"name":"n","repo":"r","host_node_id":")", kB, R"(","owner_login":"me"}})"),
       arg_error("company", "company_save", "missing field `id`")},
      {"company_save", s(R"({"company":{"id":"42","name":"n","repo":"r","host_node_id":")", kB, R"(","owner_login":"me"}})"),
       arg_error("company", "company_save", "UUID parsing failed: ")},
      {"company_save", s(R"({"company":{"id":")", kA, R"(","name":"n","repo":"r","host_node_id":")", kB,
                         R"(","owner_login":"me","merge_method":"Squash"}})"),
       arg_error("company", "company_save", "unknown variant `Squash`, expected one of `merge`, `squash`, `rebase`")},
      {"company_save", s(R"({"company":[")", kA, R"(","n","r",")", kB, R"(",null,"me",[],{},"a",{},null,null,null,60,"merge","P",1]})"),
       arg_error("company", "company_save", "invalid length 17, expected fewer elements in array")},
      {"company_delete", s("{", kId, "}"), missing_arg("id", "company_delete")},
      {"company_delete", R"({"id":"not-a-uuid"})", arg_error("id", "company_delete", "UUID parsing failed: ")},
      {"company_set_token", R"({"token":"t"})", missing_arg("companyId", "company_set_token")},
      {"company_set_token", s("{", kId, "}"), missing_arg("token", "company_set_token")},
      {"company_set_token", s("{", kId, R"(,"token":null})"), arg_error("token", "company_set_token", "invalid type: null, expected a string")},
      {"company_snapshot", R"({"companyId":"c1"})", arg_error("companyId", "company_snapshot", "UUID parsing failed: ")},
      {"company_snapshot", R"({"companyId":42})",
       arg_error("companyId", "company_snapshot", "invalid type: integer `42`, expected a formatted UUID string")},
      {"company_refresh", "{}", missing_arg("companyId", "company_refresh")},
      {"company_docs", R"({"companyId":""})", arg_error("companyId", "company_docs", "UUID parsing failed: ")},
      {"company_usage", R"({"companyId":null})",
       arg_error("companyId", "company_usage", "invalid type: null, expected a formatted UUID string")},
      {"company_thread", s("{", kId, "}"), missing_arg("number", "company_thread")},
      {"company_thread", s("{", kId, R"(,"number":-1})"), arg_error("number", "company_thread", "invalid value: integer `-1`, expected u64")},
      {"company_thread", s("{", kId, R"(,"number":1.5})"), arg_error("number", "company_thread", "invalid type: floating point `1.5`, expected u64")},
      {"company_thread", s("{", kId, R"(,"number":18446744073709551616})"), arg_error("number", "company_thread", "invalid type: ")},
      {"company_comment", s("{", kId, R"(,"number":1,"body":"b"})"), missing_arg("requestId", "company_comment")},
      {"company_comment", s("{", kId, R"(,"number":1,"requestId":"r"})"), missing_arg("body", "company_comment")},
      {"company_create_ceo_thread", s("{", kId, R"(,"body":"b","requestId":"r"})"), missing_arg("title", "company_create_ceo_thread")},
      {"company_resolve", s("{", kId, R"(,"number":1,"close":true,"requestId":"r"})"), missing_arg("decision", "company_resolve")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":"Approve","close":true,"requestId":"r"})"),
       arg_error("decision", "company_resolve", "unknown variant `Approve`, expected one of `approve`, `reject`, `reply`")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":null,"close":true,"requestId":"r"})"),
       arg_error("decision", "company_resolve", "invalid type: null, expected string or map")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":{"approve":null,"reject":null},"close":true,"requestId":"r"})"),
       arg_error("decision", "company_resolve", "invalid value: map, expected map with a single key")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":"reply","requestId":"r"})"), missing_arg("close", "company_resolve")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":"reply","close":"true","requestId":"r"})"),
       arg_error("close", "company_resolve", "invalid type: string \"true\", expected a boolean")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":"reply","close":true,"note":5,"requestId":"r"})"),
       arg_error("note", "company_resolve", "invalid type: integer `5`, expected a string")},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":"reply","close":true})"), missing_arg("requestId", "company_resolve")},
      {"company_owner_action", s("{", kId, R"(,"requestId":"r"})"), missing_arg("action", "company_owner_action")},
      {"company_owner_action", s("{", kId, R"(,"action":"set_paused","requestId":"r"})"),
       arg_error("action", "company_owner_action",
                 "invalid type: string \"set_paused\", expected internally tagged enum CompanyOwnerAction")},
      {"company_owner_action", s("{", kId, R"(,"action":{"kind":"set_paused","paused":1},"requestId":"r"})"),
       arg_error("action", "company_owner_action", "invalid type: integer `1`, expected a boolean")},
      {"company_owner_action", s("{", kId, R"(,"action":{"kind":"set_paused"},"requestId":"r"})"),
       arg_error("action", "company_owner_action", "missing field `paused`")},
      {"company_owner_action", s("{", kId, R"(,"action":{"kind":"Assign_Role","number":1,"role":"r"},"requestId":"r"})"),
       arg_error("action", "company_owner_action", "unknown variant `Assign_Role`, expected `assign_role` or `set_paused`")},
      {"company_owner_action", s("{", kId, R"(,"action":{"kind":1},"requestId":"r"})"),
       arg_error("action", "company_owner_action", "invalid type: integer `1`, expected variant identifier")},
      {"company_owner_action", s("{", kId, R"(,"action":["set_paused",true,1],"requestId":"r"})"),
       arg_error("action", "company_owner_action", "invalid length 2, expected 1 element in sequence")},
      {"company_owner_action", s("{", kId, R"(,"action":{"kind":"set_paused","paused":true}})"), missing_arg("requestId", "company_owner_action")},
      // The first bad argument in reading order is the one named.
      {"company_owner_action", R"({"companyId":"bad","action":null})", arg_error("companyId", "company_owner_action", "UUID parsing failed: ")},
  };
  expect_refusals_linked_or_not<Linked>(cases);
}

TEST(CompanyHeadless, WithoutALinkEveryCommandSaysSo) {
  const std::vector<RefusalCase> cases = {
      {"company_list", "{}", "not connected to daemon"},
      {"company_save", s(R"({"company":{"id":")", kA, R"(","name":"n","repo":"r","host_node_id":")", kB, R"(","owner_login":"me"}})"),
       "not connected to daemon"},
      {"company_delete", s(R"({"id":")", kA, R"("})"), "not connected to daemon"},
      {"company_set_token", s("{", kId, R"(,"token":"t"})"), "not connected to daemon"},
      {"company_snapshot", s("{", kId, "}"), "not connected to daemon"},
      {"company_refresh", s("{", kId, "}"), "not connected to daemon"},
      {"company_thread", s("{", kId, R"(,"number":1})"), "not connected to daemon"},
      {"company_comment", s("{", kId, R"(,"number":1,"body":"","requestId":""})"), "not connected to daemon"},
      {"company_create_ceo_thread", s("{", kId, R"(,"title":"","body":"","requestId":""})"), "not connected to daemon"},
      {"company_resolve", s("{", kId, R"(,"number":1,"decision":"approve","close":false,"requestId":""})"), "not connected to daemon"},
      {"company_docs", s("{", kId, "}"), "not connected to daemon"},
      {"company_usage", s("{", kId, "}"), "not connected to daemon"},
      {"company_owner_action", s("{", kId, R"(,"action":{"kind":"set_paused","paused":true},"requestId":""})"), "not connected to daemon"},
  };
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, cases);
}

// ---- answers as events ---------------------------------------------------------------------------------

TEST(CompanyHeadless, EachAnswerBecomesItsEventWithSortedKeys) {
  const std::string item_in =
      R"({"number":7,"kind":"pull","title":"t","state":"open","labels":[],"author":"a","author_kind":"bot","in_progress":false,)"
      R"("blocked":true,"changes_requested":false,"comments":2,"created_at":"2024-05-01T12:00:00+02:00","updated_at":"2024-05-01T10:00:00Z",)"
      R"("html_url":"u","node_id":"dropped"})";
  const std::string item_out =
      R"({"author":"a","author_kind":"bot","blocked":true,"changes_requested":false,"comments":2,"created_at":"2024-05-01T10:00:00Z",)"
      R"("html_url":"u","in_progress":false,"kind":"pull","labels":[],"last_comment_at":null,"last_comment_kind":null,"number":7,"pr":null,)"
      R"("role":null,"state":"open","title":"t","updated_at":"2024-05-01T10:00:00Z"})";
  std::vector<marnox::testsupport::EventCase> cases = {
      {s(R"({"type":"companies","companies":[{"id":")", kA, R"(","name":"Acme","repo":"acme/hq","host_node_id":")", kB,
         R"(","owner_login":"me","camelCase":1}]})"),
       "kolm:company-list",
       s(R"({"companies":[{"agents_workflow":"agents.yml","bot_logins":[],"data_node_id":null,"host_node_id":")", kB, R"(","id":")", kA,
         R"(","labels":{"blocked":"blocked","ceo_role":"ceo","changes_requested":"changes-requested","in_progress":"in-progress",)",
         R"("inbox":"needs-owner","pipeline_prefixes":["app:","saas:"],"pipeline_stages":["app:idea","app:validated","app:building",)",
         R"("app:review","app:submitted","app:live","app:killed","saas:validate","saas:mvp","saas:beta","saas:paid"],"reject":"owner-rejected",)",
         R"("role_prefix":"role:"},"merge_method":"squash","name":"Acme","owner_login":"me","paths":{"ledger":"ledger","okrs":"okrs","roles":"roles"},)",
         R"("pause_variable":"AGENTS_PAUSED","poll_interval_secs":60,"repo":"acme/hq","spend_json":null,"status_json":null,"usage_jsonl":null}]})")},
      {R"({"type":"companies","companies":[]})", "kolm:company-list", R"({"companies":[]})"},
      {s(R"({"type":"company_token_saved","token":"ghp_leak","company_id":")", kA, R"(","auth":{"token_set":true}})"),
       "kolm:company-token-saved", s(R"({"auth":{"login":null,"token_set":true},"company_id":")", kA, R"("})")},
      {s(R"({"type":"company_snapshot","snapshot":{"company_id":")", kA, R"(","inbox":[)", item_in,
         R"(],"ceo_threads":[],"pipeline":[],"runs":[],"auth":{"token_set":false,"login":"x"},"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":"brand_new"}}}})"),
       "kolm:company-snapshot",
       s(R"({"snapshot":{"auth":{"login":"x","token_set":false},"ceo_threads":[],"company_id":")", kA,
         R"(","dispatcher":{"error":null,"status":{"detail":null,"outcome":"other","picked":null,"queue":[],"runs_cap":null,"runs_used":null,)",
         R"("tick_at":"2024-05-01T10:00:00Z"}},"fast":false,"fetched_at":null,"inbox":[)", item_out,
         R"(],"last_error":null,"paused":null,"pipeline":[],"rate":null,"runs":[]}})")},
      {s(R"(["company_thread",[")", kA, R"(",)", item_in, R"(,"b",[],[],true]])"), "kolm:company-thread",
       s(R"({"thread":{"body":"b","comments":[],"company_id":")", kA, R"(","files":[],"files_truncated":true,"item":)", item_out, "}}")},
      {s(R"({"type":"company_action_result","request_id":"r","company_id":")", kA, R"(","ok":false,"message":"no"})"),
       "kolm:company-action-result", s(R"({"company_id":")", kA, R"(","message":"no","number":null,"ok":false,"request_id":"r"})")},
      {s(R"({"type":"company_action_result","request_id":"r","company_id":")", kA, R"(","number":0,"ok":true,"message":""})"),
       "kolm:company-action-result", s(R"({"company_id":")", kA, R"(","message":"","number":0,"ok":true,"request_id":"r"})")},
      {s(R"({"type":"company_docs","docs":{"company_id":")", kA, R"(","ledger_data":{"week":"w","lines":[{"line":"l","revenue_usd":12}]}}})"),
       "kolm:company-docs",
       s(R"({"docs":{"company_id":")", kA, R"(","ledger":null,"ledger_data":{"lines":[{"gateway_usd":0.0,"line":"l","notional_usd":0.0,)",
         R"("owner_decisions":0,"revenue_usd":12.0,"subscription_runs":0}],"updated":null,"week":"w"},"ledger_error":null,"plan":null,"roles":[]}})")},
      {s(R"({"type":"company_usage","usage":{"company_id":")", kA, R"(","roles":[],"recent":[{"ts":"2024-05-01T12:00:00+02:00","role":"dev"}],)",
         R"("total":{"role":"all","day":[1,0,null,0,0],"week":[1,0,null,0,0],"month":{"runs":1,"metered_runs":1,"cost_usd":3,"failed_runs":0,"fallback_runs":0}}}})"),
       "kolm:company-usage",
       s(R"({"usage":{"company_id":")", kA, R"(","recent":[{"cache_read_tokens":null,"cost_usd":null,"duration_s":null,"exit":null,"fallback":false,)",
         R"("input_tokens":null,"issue":null,"model":null,"output_tokens":null,"resolved_model":null,"role":"dev","run":null,"tier":null,)",
         R"("ts":"2024-05-01T10:00:00Z","turns":null}],"roles":[],"spend":null,"total":{"day":{"cost_usd":null,"failed_runs":0,"fallback_runs":0,)",
         R"("metered_runs":0,"runs":1},"last_exit":null,"last_run_at":null,"month":{"cost_usd":3.0,"failed_runs":0,"fallback_runs":0,"metered_runs":1,)",
         R"("runs":1},"role":"all","week":{"cost_usd":null,"failed_runs":0,"fallback_runs":0,"metered_runs":0,"runs":1}},"warnings":[]}})")},
      {R"({"type":"company_error","message":"m"})", "kolm:company-error", R"({"company_id":null,"message":"m","request_id":null})"},
      {s(R"({"type":"company_error","company_id":")", kA, R"(","request_id":"r","message":"m"})"), "kolm:company-error",
       s(R"({"company_id":")", kA, R"(","message":"m","request_id":"r"})")},
  };
  // The host reads the payload as the page does; the expected text goes through the same
  // parse, so numbers compare as numbers while the key order still counts.
  for (auto& c : cases) c.payload = json::serialize(json::parse(c.payload));
  Linked l;
  l.expect_events(cases);
}

TEST(CompanyHeadless, AFrameThatDoesNotDecodeIsDroppedAndTheNextStillArrives) {
  const std::string snap_head = s(R"({"type":"company_snapshot","snapshot":{"company_id":")", kA, R"(","ceo_threads":[],"pipeline":[],"runs":[],)");
  const std::string item =
      R"({"number":7,"kind":"pull","title":"t","state":"open","labels":[],"author":"a","author_kind":"bot","in_progress":false,)"
      R"("blocked":true,"changes_requested":false,"comments":2,"created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z","html_url":"u"})";
  std::string epic = item;
  epic.replace(epic.find(R"("pull")"), 6, R"("epic")");
  const std::vector<marnox::testsupport::DroppedCase> bad = {
      {s(R"({"type":"company_action_result","request_id":"r","company_id":")", kA, R"(","number":-1,"ok":true,"message":"m"})"),
       "kolm:company-action-result"},
      {s(R"({"type":"company_action_result","request_id":"r","company_id":")", kA, R"(","number":7.0,"ok":true,"message":"m"})"),
       "kolm:company-action-result"},
      {s(R"({"type":"company_action_result","request_id":"r","company_id":")", kA, R"(","number":18446744073709551616,"ok":true,"message":"m"})"),
       "kolm:company-action-result"},
      {s(R"({"type":"company_action_result","request_id":"r","company_id":")", kA, R"(","ok":"true","message":"m"})"),
       "kolm:company-action-result"},
      {s(R"({"type":"company_error","company_id":")", kA, R"("})"), "kolm:company-error"},
      {R"({"type":"company_error","message":"m","message":"n"})", "kolm:company-error"},
      {R"({"type":"company_token_saved","company_id":"c1","auth":{"token_set":true}})", "kolm:company-token-saved"},
      {R"({"type":"companies","companies":null})", "kolm:company-list"},
      {s(snap_head, R"("inbox":[)", item, ",", epic, R"(],"auth":{"token_set":true}}})"),
       "kolm:company-snapshot"},
      {s(snap_head, R"("inbox":[],"auth":{"token_set":true},"fast":null}})"), "kolm:company-snapshot"},
      {s(R"({"type":"company_thread","thread":{"company_id":")", kA, R"(","item":)", item, R"(,"body":"","comments":[],"files":null,"files_truncated":false}})"),
       "kolm:company-thread"},
      {s(R"({"type":"company_docs","docs":{"company_id":")", kA, R"(","roles":[{"path":"p","body":"b"}]}})"), "kolm:company-docs"},
      {s(R"({"type":"company_usage","usage":{"company_id":")", kA, R"(","roles":[],"total":{"role":"r","day":[1,0],"week":[1,0,null,0,0],)",
         R"("month":[1,0,null,0,0]},"recent":[]}})"),
       "kolm:company-usage"},
      {s(R"({"type":"company_usage","usage":{"company_id":")", kA, R"(","warnings":null,"roles":[],"total":{"role":"r","day":[1,0,null,0,0],)",
         R"("week":[1,0,null,0,0],"month":[1,0,null,0,0]},"recent":[]}})"),
       "kolm:company-usage"},
      {s(R"(["company_action_result","r",")", kA, R"(",null,true])"), "kolm:company-action-result"},
  };
  Linked l;
  l.expect_dropped(bad, R"({"type":"company_error","message":"after $N"})", "kolm:company-error",
                   R"({"company_id":null,"message":"after $N","request_id":null})");
  l.call("company_list", "{}");
}

// ---- the node's own answers ---------------------------------------------------------------------------

TEST(CompanyHeadless, AWorkspaceDrivenThroughTheNode) {
  for (const bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "array form" : "object form");
    Linked l;
    l.node.company().set_array_form(arrays);
    const std::string id = s(R"("companyId":")", kC, R"(")");
    l.call("company_list", "{}");
    auto list = json::parse(l.last_payload("kolm:company-list", 1));
    ASSERT_EQ(list.at("companies").as_array().size(), 1u);
    EXPECT_EQ(list.at("companies").as_array()[0].at("id"), kC);
    EXPECT_EQ(json::serialize(list.at("companies").as_array()[0].at("bot_logins")), R"(["acme-bot"])");

    // Saving a new company lists both; deleting it lists one again.
    l.call("company_save", s(R"({"company":{"id":")", kA, R"(","name":"New","repo":"n/r","host_node_id":")", kB, R"(","owner_login":"me"}})"));
    EXPECT_EQ(json::parse(l.last_payload("kolm:company-list", 2)).at("companies").as_array().size(), 2u);
    ASSERT_EQ(l.node.company().companies().size(), 2u);
    EXPECT_EQ(l.node.company().companies()[1].pause_variable, "AGENTS_PAUSED");
    l.call("company_delete", s(R"({"id":")", kA, R"("})"));
    EXPECT_EQ(json::parse(l.last_payload("kolm:company-list", 3)).at("companies").as_array().size(), 1u);

    l.call("company_snapshot", s("{", id, "}"));
    auto snap = json::parse(l.last_payload("kolm:company-snapshot", 1)).at("snapshot");
    EXPECT_EQ(snap.at("company_id"), kC);
    EXPECT_EQ(json::serialize(snap.at("auth")), R"({"login":null,"token_set":false})");
    EXPECT_TRUE(snap.at("paused").is_null());
    EXPECT_EQ(snap.at("dispatcher").at("status").at("outcome"), "ran");
    EXPECT_EQ(snap.at("pipeline").as_array()[0].at("pr").at("checks"), "success");
    EXPECT_EQ(snap.at("fetched_at"), "2025-12-16T10:00:00.250Z");

    l.call("company_set_token", s("{", id, R"(,"token":"ghp_tok"})"));
    EXPECT_EQ(l.last_payload("kolm:company-token-saved", 1), s(R"({"auth":{"login":"acme-bot","token_set":true},"company_id":")", kC, R"("})"));
    EXPECT_EQ(l.node.company().tokens_set(protocol::Uuid::parse(kC).value()), 1);

    l.call("company_owner_action", s("{", id, R"(,"action":{"kind":"set_paused","paused":true},"requestId":"p1"})"));
    EXPECT_EQ(l.last_payload("kolm:company-action-result", 1),
              s(R"({"company_id":")", kC, R"(","message":"agents paused","number":null,"ok":true,"request_id":"p1"})"));
    l.call("company_refresh", s("{", id, "}"));
    auto fresh = json::parse(l.last_payload("kolm:company-snapshot", 2)).at("snapshot");
    EXPECT_EQ(fresh.at("paused"), true);
    EXPECT_EQ(fresh.at("auth").at("token_set"), true);

    l.call("company_thread", s("{", id, R"(,"number":21})"));
    auto thread = json::parse(l.last_payload("kolm:company-thread", 1)).at("thread");
    EXPECT_EQ(thread.at("item").at("number"), 21);
    EXPECT_EQ(thread.at("files").as_array().size(), 1u);
    EXPECT_EQ(thread.at("comments").as_array()[0].at("author_kind"), "owner");

    l.call("company_comment", s("{", id, R"(,"number":12,"body":"ok","requestId":"c1"})"));
    EXPECT_EQ(l.last_payload("kolm:company-action-result", 2),
              s(R"({"company_id":")", kC, R"(","message":"comment posted","number":12,"ok":true,"request_id":"c1"})"));
    l.call("company_create_ceo_thread", s("{", id, R"(,"title":"Q1","body":"plan","requestId":"c2"})"));
    EXPECT_EQ(json::parse(l.last_payload("kolm:company-action-result", 3)).at("number"), 100);
    l.call("company_resolve", s("{", id, R"(,"number":12,"decision":"approve","close":true,"requestId":"c3"})"));
    EXPECT_EQ(json::parse(l.last_payload("kolm:company-action-result", 4)).at("message"), "decision recorded: approve");
    l.call("company_owner_action", s("{", id, R"(,"action":["assign_role",12,"cto"],"requestId":"c4"})"));
    EXPECT_EQ(json::parse(l.last_payload("kolm:company-action-result", 5)).at("message"), "role assigned: cto");

    l.call("company_docs", s("{", id, "}"));
    auto docs = json::parse(l.last_payload("kolm:company-docs", 1)).at("docs");
    EXPECT_EQ(json::serialize(docs.at("ledger_data").at("lines").as_array()[0]),
              json::serialize(json::parse(
                  R"({"gateway_usd":3.5,"line":"app","notional_usd":0.25,"owner_decisions":2,"revenue_usd":120.0,"subscription_runs":14})")));
    l.call("company_usage", s("{", id, "}"));
    auto usage = json::parse(l.last_payload("kolm:company-usage", 1)).at("usage");
    EXPECT_EQ(usage.at("roles").as_array()[0].at("last_exit"), -1);
    EXPECT_EQ(usage.at("spend").at("keys").as_array()[0].at("spend"), 12.0);
    EXPECT_EQ(usage.at("recent").as_array()[0].at("run"), 9001);

    // Failures carry the ids the request had.
    l.call("company_snapshot", s(R"({"companyId":")", kB, R"("})"));
    EXPECT_EQ(l.last_payload("kolm:company-error", 1), s(R"({"company_id":")", kB, R"(","message":"no such company","request_id":null})"));
    l.node.company().set_error("repository unreachable");
    l.call("company_comment", s("{", id, R"(,"number":12,"body":"x","requestId":"c5"})"));
    EXPECT_EQ(l.last_payload("kolm:company-error", 2),
              s(R"({"company_id":")", kC, R"(","message":"repository unreachable","request_id":"c5"})"));
  }
}

// An unasked snapshot reaches the page like an answered one.
TEST(CompanyHeadless, UnaskedAnswersArriveAsEvents) {
  Linked l;
  auto& company = l.node.company();
  const auto id = protocol::Uuid::parse(kC).value();
  l.node.push_text(company.text_of(company.snapshot_message(id)));
  EXPECT_EQ(json::parse(l.last_payload("kolm:company-snapshot", 1)).at("snapshot").at("company_id"), kC);
  company.set_array_form(true);
  const std::string arrays = company.text_of(company.usage_message(id));
  ASSERT_EQ(arrays.rfind(R"(["company_usage",[)", 0), 0u) << arrays;
  l.node.push_text(arrays);
  EXPECT_EQ(json::serialize(json::parse(l.last_payload("kolm:company-usage", 1)).at("usage").at("warnings")), R"(["spend report is a day old"])");
}

// The repository token reaches the node, and no log line, event, answer or error text.
TEST(CompanyHeadless, TheTokenAppearsInNoLogEventOrError) {
  const std::string token = "ghp_S3cr3tT0kenValue42";
  auto l = std::make_unique<Linked>(marnox::testsupport::traced_host());
  std::vector<std::string> texts;
  auto ok = l->host.call("company_set_token", args_of(s(R"({"companyId":")", kC, R"(","token":")", token, R"("})")));
  ASSERT_TRUE(ok.ok) << ok.error;
  texts.push_back(json::serialize(ok.value));
  ASSERT_TRUE(l->host.wait_event("kolm:company-token-saved", 1));
  // Refused after the token was read, or before: the error names only the bad argument.
  for (const std::string& args : {s(R"({"companyId":"bad","token":")", token, R"("})"), s(R"({"token":")", token, R"("})"),
                                  s(R"({"companyId":")", kC, R"(","token":[")", token, R"("]})")}) {
    auto r = l->host.call("company_set_token", args_of(args));
    ASSERT_FALSE(r.ok) << args;
    texts.push_back(r.error);
  }
  // The token went to the node, once, as given.
  bool seen = false;
  for (const auto& frame : l->node.received())
    if (frame.find("set_company_token") != std::string::npos) seen = frame.find(token) != std::string::npos;
  EXPECT_TRUE(seen);
  for (auto& t : marnox::testsupport::texts_after_exit(l->host)) texts.push_back(std::move(t));
  for (const auto& t : texts) EXPECT_EQ(t.find(token), std::string::npos) << t;
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kCompanySpecialRoutes{
    // Raised under another name, or with another payload.
    {"companies", marnox::tables::Kind::Rule, "kolm:company-list"},
};
}  // namespace
}  // namespace company_headless_test
