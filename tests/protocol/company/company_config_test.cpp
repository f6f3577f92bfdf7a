// The company configuration as the page hands it to company_save and as nodes list it:
// required keys, the defaults of every other key, both forms, and the owner's decisions and
// actions that travel as command arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixed_ids.hpp"
#include "marnox/protocol/company.hpp"
#include "../record_cases.hpp"

namespace marnox::protocol {
namespace company_config_test {
namespace {

using record_cases::check_cases;
using record_cases::RecordCase;
using namespace fixed_ids;

constexpr const char* kB = "0a1b2c3d-4e5f-4a6b-8c7d-9e8f7a6b5c4d";

const std::string kLabels =
    R"({"inbox":"needs-owner","role_prefix":"role:","ceo_role":"ceo","in_progress":"in-progress","blocked":"blocked",)"
    R"("changes_requested":"changes-requested","pipeline_prefixes":["app:","saas:"],"reject":"owner-rejected",)"
    R"("pipeline_stages":["app:idea","app:validated","app:building","app:review","app:submitted","app:live","app:killed",)"
    R"("saas:validate","saas:mvp","saas:beta","saas:paid"]})";
const std::string kPaths = R"({"ledger":"ledger","okrs":"okrs","roles":"roles"})";
const std::string kRequired = s(R"("id":")", kA, R"(","name":"Acme","repo":"acme/hq","host_node_id":")", kB, R"(")");
const std::string kHead = s(R"({"id":")", kA, R"(","name":"Acme","repo":"acme/hq","host_node_id":")", kB, R"(","data_node_id":null,"owner_login":"me")");
// Every key written, the absent ones at their defaults.
std::string config_out(const std::string& head = kHead,
                       const std::string& labels = kLabels, const std::string& paths = kPaths,
                       const std::string& tail = R"("usage_jsonl":null,"spend_json":null,"status_json":null,"poll_interval_secs":60,"merge_method":"squash","pause_variable":"AGENTS_PAUSED"})") {
  return s(head, R"(,"bot_logins":[],"labels":)", labels, R"(,"agents_workflow":"agents.yml","paths":)", paths, ",", tail);
}

TEST(CompanyConfig, DefaultsFillEveryAbsentKey) {
  const std::string minimal = s("{", kRequired, R"(,"owner_login":"me"})");
  const std::string all = s(R"({"id":")", kA, R"(","name":"","repo":"","host_node_id":")", kB, R"(","data_node_id":")", kA,
                            R"(","owner_login":"","bot_logins":["b"],"labels":{"inbox":"i","role_prefix":"","ceo_role":"c",)"
                            R"("in_progress":"p","blocked":"x","changes_requested":"y","pipeline_prefixes":[],"reject":"r",)"
                            R"("pipeline_stages":[]},"agents_workflow":"","paths":{"ledger":"l","okrs":"o","roles":"r"},)"
                            R"("usage_jsonl":"/u","spend_json":"/s","status_json":"/t","poll_interval_secs":4294967295,)"
                            R"("merge_method":"rebase","pause_variable":"P"})");
  const std::vector<RecordCase> cases = {
      {minimal, config_out()},
      {all, all},
      // Labels and paths default field by field; an empty text or list is kept as given.
      {s("{", kRequired, R"(,"owner_login":"me","labels":{},"paths":["L"]})"),
       config_out(kHead, kLabels, R"({"ledger":"L","okrs":"okrs","roles":"roles"})")},
      {s("{", kRequired, R"(,"owner_login":"me","labels":{"inbox":"triage","pipeline_stages":[]}})"),
       config_out(kHead,
                  R"({"inbox":"triage","role_prefix":"role:","ceo_role":"ceo","in_progress":"in-progress","blocked":"blocked",)"
                  R"("changes_requested":"changes-requested","pipeline_prefixes":["app:","saas:"],"reject":"owner-rejected","pipeline_stages":[]})")},
      // Unknown keys at any level are dropped; ids in any standard form are written hyphenated in lower case.
      {s(R"({"notes":{"x":1},"id":"{6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB}","name":"Acme","repo":"acme/hq","hostNodeId":"x",)",
         R"("host_node_id":"urn:uuid:)", kB, R"(","owner_login":"me","data_node_id":null,"paths":{"okrs":"o","more":[]}})"),
       config_out(kHead,
                  kLabels, R"({"ledger":"ledger","okrs":"o","roles":"roles"})")},
      {s(R"([")", kA, R"(","Acme","acme/hq",")", kB, R"(",null,"me"])"), config_out()},
      {s(R"([")", kA, R"(","Acme","acme/hq",")", kB, R"(",null])"), "!invalid length 5, expected struct CompanyConfig with 16 elements"},
      {s(R"([")", kA, R"(","Acme","acme/hq",")", kB, R"("])"), "!invalid length 5, expected struct CompanyConfig with 16 elements"},
      {s(R"({"id":")", kA, R"(","repo":"r","owner_login":"me"})"), "!missing field `name`"},
      {s("{", kRequired, "}"), "!missing field `owner_login`"},
      {s(R"({"id":")", kA, R"(","name":"n","repo":"r","hostNodeId":")", kB, R"(","ownerLogin":"me"})"), "!missing field `host_node_id`"},
      {s("{", kRequired, R"(,"owner_login":"me","name":"again"})"), "!duplicate field `name`"},
      {s("{", kRequired, R"(,"owner_login":"me","labels":null})"), "!invalid type: null, expected struct CompanyLabels"},
      {s("{", kRequired, R"(,"owner_login":"me","bot_logins":null})"), "!invalid type: null, expected a sequence"},
      {s("{", kRequired, R"(,"owner_login":"me","labels":{"pipeline_stages":null}})"), "!invalid type: null, expected a sequence"},
      {s("{", kRequired, R"(,"owner_login":"me","poll_interval_secs":null})"), "!invalid type: null, expected u32"},
      {s("{", kRequired, R"(,"owner_login":"me","poll_interval_secs":4294967296})"), "!invalid value: integer `4294967296`, expected u32"},
      {s("{", kRequired, R"(,"owner_login":"me","poll_interval_secs":-1})"), "!invalid value: integer `-1`, expected u32"},
      {s("{", kRequired, R"(,"owner_login":"me","poll_interval_secs":1.5})"), "!invalid type: floating point `1.5`, expected u32"},
      {s("{", kRequired, R"(,"owner_login":"me","merge_method":"Squash"})"),
       "!unknown variant `Squash`, expected one of `merge`, `squash`, `rebase`"},
      {s("{", kRequired, R"(,"owner_login":"me","data_node_id":""})"), "!UUID parsing failed: "},
      {s(R"({"id":"42","name":"n","repo":"r","host_node_id":")", kB, R"(","owner_login":"me"})"), "!UUID parsing failed: "},
      {s(R"({"id":42,"name":"n","repo":"r","host_node_id":")", kB, R"(","owner_login":"me"})"),
       "!invalid type: integer `42`, expected a formatted UUID string"},
      {R"("acme")", "!invalid type: string \"acme\", expected struct CompanyConfig"},
      {"[]", "!invalid length 0, expected struct CompanyConfig with 16 elements"},
  };
  check_cases<CompanyConfig>(cases);
  check_cases<CompanyConfig>(cases, true);
  const std::string seventeen = s(R"([")", kA, R"(","n","r",")", kB, R"(",null,"me",[],{},"a",{},null,null,null,60,"merge","P",1])");
  check_cases<CompanyConfig>({{seventeen, "!invalid length 17, expected 16 elements in sequence"}});
  check_cases<CompanyConfig>({{seventeen, "!invalid length 17, expected fewer elements in array"}}, true);
}

TEST(CompanyConfig, DefaultsComeFromTheirFunctions) {
  const CompanyLabels labels;
  EXPECT_EQ(labels.pipeline_stages, default_pipeline_stages());
  ASSERT_EQ(default_pipeline_stages().size(), 11u);
  EXPECT_EQ(default_pipeline_stages().front(), "app:idea");
  EXPECT_EQ(default_pipeline_stages()[6], "app:killed");
  EXPECT_EQ(default_pipeline_stages()[7], "saas:validate");
  EXPECT_EQ(default_pipeline_prefixes(), (std::vector<std::string>{"app:", "saas:"}));
  const CompanyConfig c;
  EXPECT_EQ(c.poll_interval_secs, 60u);
  EXPECT_EQ(c.merge_method, GithubMergeMethod::Squash);
  EXPECT_EQ(c.agents_workflow, "agents.yml");
  EXPECT_EQ(c.pause_variable, "AGENTS_PAUSED");
  EXPECT_EQ(c.paths, (CompanyPaths{"ledger", "okrs", "roles"}));
  // Written and read back, a configuration is the same one.
  CompanyConfig full;
  full.data_node_id = Uuid::parse(kA).value();
  full.bot_logins = {"bot"};
  full.usage_jsonl = "/u";
  full.merge_method = GithubMergeMethod::Merge;
  EXPECT_EQ(from_json<CompanyConfig>(to_json(full)).value(), full);
}

TEST(CompanyDecision, ReadsAsAnArgument) {
  const std::vector<RecordCase> cases = {
      {R"("approve")", R"("approve")"},
      {R"("reply")", R"("reply")"},
      {R"({"reject":null})", R"("reject")"},
      {R"("Approve")", "!unknown variant `Approve`, expected one of `approve`, `reject`, `reply`"},
      {"null", "!invalid type: null, expected string or map"},
      {"[]", "!invalid type: sequence, expected string or map"},
      {R"({"approve":null,"reject":null})", "!invalid value: map, expected map with a single key"},
      {R"({"approve":1})", "!invalid type: integer `1`, expected unit"},
  };
  check_cases<CompanyDecision>(cases, true);
  // Only a node message may carry the empty-object form.
  check_cases<CompanyDecision>({{R"({"approve":{}})", "!invalid type: map, expected unit"}}, true);
}

TEST(CompanyOwnerAction, ReadsEitherFormAndWritesKindFirst) {
  const std::vector<RecordCase> cases = {
      {R"({"kind":"assign_role","number":12,"role":"ceo"})", R"({"kind":"assign_role","number":12,"role":"ceo"})"},
      {R"({"role":"ceo","kind":"assign_role","number":12,"note":"x"})", R"({"kind":"assign_role","number":12,"role":"ceo"})"},
      {R"({"kind":"assign_role","number":0,"role":""})", R"({"kind":"assign_role","number":0,"role":""})"},
      {R"({"kind":"assign_role","number":18446744073709551615,"role":"r"})",
       R"({"kind":"assign_role","number":18446744073709551615,"role":"r"})"},
      {R"({"kind":"set_paused","paused":false,"number":3})", R"({"kind":"set_paused","paused":false})"},
      {R"(["assign_role",7,"cto"])", R"({"kind":"assign_role","number":7,"role":"cto"})"},
      {R"(["set_paused",true])", R"({"kind":"set_paused","paused":true})"},
      {R"(["assign_role",7])", "!invalid length 1, expected struct variant CompanyOwnerAction::AssignRole with 2 elements"},
      {R"(["set_paused"])", "!invalid length 0, expected struct variant CompanyOwnerAction::SetPaused with 1 element"},
      {R"(["set_paused",true,1])", "!invalid length 2, expected 1 element in sequence"},
      {"[]", "!missing field `kind`"},
      {R"({"kind":"assign_role","number":1})", "!missing field `role`"},
      {R"({"kind":"assign_role"})", "!missing field `number`"},
      {R"({"kind":"set_paused"})", "!missing field `paused`"},
      {R"({"kind":"set_paused","paused":1})", "!invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"set_paused","paused":"true"})", "!invalid type: string \"true\", expected a boolean"},
      {R"({"kind":"assign_role","number":-1,"role":"r"})", "!invalid value: integer `-1`, expected u64"},
      {R"({"kind":"assign_role","number":1.5,"role":"r"})", "!invalid type: floating point `1.5`, expected u64"},
      {R"({"kind":"assign_role","number":"12","role":"r"})", "!invalid type: string \"12\", expected u64"},
      {R"({"kind":"pause","paused":true})", "!unknown variant `pause`, expected `assign_role` or `set_paused`"},
      {R"({"kind":"SET_PAUSED","paused":true})", "!unknown variant `SET_PAUSED`, expected `assign_role` or `set_paused`"},
      {R"({"type":"set_paused","paused":true})", "!missing field `kind`"},
      {R"({"kind":"set_paused","kind":"set_paused","paused":true})", "!duplicate field `kind`"},
      {R"({"kind":1,"paused":true})", "!invalid type: integer `1`, expected variant identifier"},
      {R"("set_paused")", "!invalid type: string \"set_paused\", expected internally tagged enum CompanyOwnerAction"},
      {"null", "!invalid type: null, expected internally tagged enum CompanyOwnerAction"},
  };
  check_cases<CompanyOwnerAction>(cases, true);
  EXPECT_EQ(debug_text(CompanyOwnerAction{CompanyOwnerActionSetPaused{true}}), "SetPaused { paused: true }");
}

}  // namespace
}  // namespace company_config_test
}  // namespace marnox::protocol
