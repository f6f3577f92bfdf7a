// The agent commands and answers through the whole back end (marnox-headless) against the
// simulated node on loopback: each command's exact frame, the order of its refusals, each
// answer's event with its payload as the user interface reads it, frames that do not decode,
// and the node's own answers to a library round trip.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

#include "marnox/protocol/codec_types.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox::testsupport::e2e;

namespace agents_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;

// A document as the page might give it: an upper-case id, a time with an offset, keys the
// record does not name, defaults left out; and as it must reach the node.
const std::string kDocArg = s(R"({"junk":true,"id":")", kAUpper, R"(","scope":{"kind":"project","project_id":")", kB,
                              R"("},"targets":[{"key":"claude","mode":"overlay","enabled":true,"extra":1}],)"
                              R"("created_at":"2026-01-02T05:04:05+02:00","updated_at":"2026-01-02T03:04:05.5Z"})");
const std::string kDocWire = s(R"({"id":")", kA, R"(","scope":{"kind":"project","project_id":")", kB,
                               R"("},"shared":"","targets":[{"key":"claude","mode":"overlay","content":"","enabled":true,)"
                               R"("applies_to":{}}],"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05.500Z"})");
const std::string kAssetArg =
    s(R"({"id":")", kASimple, R"(","scope":{"kind":"user"},"kind":"skill","name":"review",)"
      R"("files":[{"path":"SKILL.md","content":"# Review\n\"quoted\"\tdone"}],"providers":["claude","codex"],)"
      R"("applies_to":{"os":["linux"],"users":[]},"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})");
const std::string kAssetWire =
    s(R"({"id":")", kA, R"(","scope":{"kind":"user"},"kind":"skill","name":"review",)"
      R"("files":[{"path":"SKILL.md","content":"# Review\n\"quoted\"\tdone","executable":false}],"providers":["claude","codex"],)"
      R"("applies_to":{"os":["linux"]},"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})");

// The agent requests are those whose type names an agent (keep-alives left out).
bool is_agent_type(const std::string& type) { return type.find("agent") != std::string::npos; }

using Linked = ConnectedHost<is_agent_type>;

// ---- frames ---------------------------------------------------------------------------------

TEST(AgentsHeadless, EachCommandSendsItsExactFrame) {
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"agent_docs_list", "{}", R"({"type":"list_agent_docs"})"},
      {"agent_docs_save", s(R"({"doc":)", kDocArg, "}"), s(R"({"type":"save_agent_doc","doc":)", kDocWire, "}")},
      {"agent_docs_delete", s(R"({"id":")", kAUpper, R"("})"), s(R"({"type":"delete_agent_doc","id":")", kA, R"("})")},
      {"agent_docs_delete", s(R"({"id":")", kASimple, R"("})"), s(R"({"type":"delete_agent_doc","id":")", kA, R"("})")},
      {"agent_docs_discover", R"({"scope":{"kind":"user"},"nodeId":"","user":""})",
       R"({"type":"discover_agent_docs","scope":{"kind":"user"},"node_id":null})"},
      {"agent_docs_discover", s(R"({"scope":{"project_id":")", kBUpper, R"(","kind":"project"},"nodeId":")", kBUpper,
                                R"(","user":" "})"),
       s(R"({"type":"discover_agent_docs","scope":{"kind":"project","project_id":")", kB, R"("},"node_id":")", kB,
         R"(","user":" "})")},
      {"agent_docs_status", s(R"({"docId":")", kA, R"(","user":"ann"})"),
       s(R"({"type":"get_agent_doc_status","doc_id":")", kA, R"(","node_id":null,"user":"ann"})")},
      {"agent_docs_preview", s(R"({"doc":)", kDocArg, R"(,"nodeId":")", kBUpper, R"(","user":null})"),
       s(R"({"type":"preview_agent_doc","doc":)", kDocWire, R"(,"node_id":")", kB, R"("})")},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"("})"),
       s(R"({"type":"apply_agent_doc","doc_id":")", kA, R"(","node_id":null,"overwrite":false})")},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"(","targets":null,"overwrite":null,"nodeId":null})"),
       s(R"({"type":"apply_agent_doc","doc_id":")", kA, R"(","node_id":null,"overwrite":false})")},
      {"agent_docs_apply", s(R"({"overwrite":true,"user":"u","nodeId":")", kB, R"(","targets":[],"docId":")", kA, R"("})"),
       s(R"({"type":"apply_agent_doc","doc_id":")", kA, R"(","targets":[],"node_id":")", kB,
         R"(","user":"u","overwrite":true})")},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"(","targets":["zz","claude","zz"]})"),
       s(R"({"type":"apply_agent_doc","doc_id":")", kA, R"(","targets":["zz","claude","zz"],"node_id":null,"overwrite":false})")},
      {"agent_assets_list", "{}", R"({"type":"list_agent_assets"})"},
      {"agent_assets_save", s(R"({"asset":)", kAssetArg, "}"), s(R"({"type":"save_agent_asset","asset":)", kAssetWire, "}")},
      {"agent_assets_delete", s(R"({"id":")", kAUpper, R"("})"), s(R"({"type":"delete_agent_asset","id":")", kA, R"("})")},
      {"agent_assets_discover", s(R"({"scope":["project",")", kB, R"("]})"),
       s(R"({"type":"discover_agent_assets","scope":{"kind":"project","project_id":")", kB, R"("},"node_id":null})")},
      {"agent_assets_status", s(R"({"scope":{"kind":"user"},"nodeId":")", kB, R"(","user":"root"})"),
       s(R"({"type":"get_agent_asset_status","scope":{"kind":"user"},"node_id":")", kB, R"(","user":"root"})")},
      {"agent_assets_preview", s(R"({"asset":)", kAssetArg, R"(,"user":""})"),
       s(R"({"type":"preview_agent_asset","asset":)", kAssetWire, R"(,"node_id":null})")},
      {"agent_assets_apply", s(R"({"ids":[")", kAUpper, R"(",")", kASimple, R"(",")", kB, R"("],"overwrite":null})"),
       s(R"({"type":"apply_agent_assets","ids":[")", kA, R"(",")", kA, R"(",")", kB, R"("],"node_id":null,"overwrite":false})")},
      {"agent_assets_apply", R"({"ids":[],"user":"dev","overwrite":true})",
       R"({"type":"apply_agent_assets","ids":[],"node_id":null,"user":"dev","overwrite":true})"},
      {"agent_vars_get", "{}", R"({"type":"get_agent_vars"})"},
      {"agent_vars_save",
       s(R"({"vars":{"x":1,"defaults":{"b":"1","a":"2","B":"3"},"nodes":{")", kAUpper,
         R"(":{"k":"v"}},"updated_at":"2026-01-02T05:04:05+02:00"}})"),
       s(R"({"type":"save_agent_vars","vars":{"defaults":{"B":"3","a":"2","b":"1"},"nodes":{")", kA,
         R"(":{"k":"v"}},"updated_at":"2026-01-02T03:04:05Z"}})")},
      {"agent_vars_save", R"({"vars":{"updated_at":"2026-01-02T03:04:05Z"}})",
       R"({"type":"save_agent_vars","vars":{"defaults":{},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"}})"},
      {"agent_vars_save", R"({"vars":[{},{},"2026-01-02T03:04:05Z"]})",
       R"({"type":"save_agent_vars","vars":{"defaults":{},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"}})"},
      {"agent_users_list", "{}", R"({"type":"list_agent_users","node_id":null})"},
      {"agent_users_list", R"({"nodeId":null})", R"({"type":"list_agent_users","node_id":null})"},
      {"agent_users_list", R"({"nodeId":""})", R"({"type":"list_agent_users","node_id":null})"},
      {"agent_users_list", s(R"({"nodeId":")", kAUpper, R"("})"), s(R"({"type":"list_agent_users","node_id":")", kA, R"("})")},
      {"agent_providers_list", "{}", R"({"type":"list_agent_providers"})"},
      {"agent_prune", R"({"scope":{"kind":"user"},"user":"","apply":false})",
       R"({"type":"prune_agent_files","scope":{"kind":"user"},"node_id":null,"apply":false})"},
      {"agent_prune", s(R"({"apply":true,"user":" ","nodeId":")", kB, R"(","scope":{"kind":"user"}})"),
       s(R"({"type":"prune_agent_files","scope":{"kind":"user"},"node_id":")", kB, R"(","user":" ","apply":true})")},
  };
  Linked l;
  l.expect_requests(cases);
}

// ---- refusals -----------------------------------------------------------------------------------


TEST(AgentsHeadless, RefusalsComeInArgumentThenIdThenNodeOrder) {
  const std::string bad1 = "invalid id: " + marnox::protocol::Uuid::parse("bad1").error();
  const std::string seven = s(R"([")", kA, R"(",{"kind":"user"},"",[],"2026-01-02T03:04:05Z","2026-01-02T03:04:05Z",1])");
  const std::vector<RefusalCase> cases = {
      {"agent_docs_save", "{}", missing_arg("doc", "agent_docs_save")},
      {"agent_docs_save", R"({"doc":"x"})",
       arg_error("doc", "agent_docs_save", "invalid type: string \"x\", expected struct AgentDocRecord")},
      {"agent_docs_save", R"({"doc":null})", arg_error("doc", "agent_docs_save", "invalid type: null, expected struct AgentDocRecord")},
      {"agent_docs_preview", s(R"({"doc":)", seven, R"(,"nodeId":"bad"})"),
       arg_error("doc", "agent_docs_preview", "invalid length 7, expected fewer elements in array")},
      {"agent_docs_delete", "{}", missing_arg("id", "agent_docs_delete")},
      {"agent_docs_delete", R"({"id":null})", arg_error("id", "agent_docs_delete", "invalid type: null, expected a string")},
      {"agent_docs_delete", R"({"id":"abc"})", "invalid id: "},
      {"agent_docs_delete", s(R"({"id":" )", kA, R"("})"), "invalid id: "},
      // A bad scope is reported before a bad node id.
      {"agent_docs_discover", R"({"scope":"user","nodeId":" "})",
       arg_error("scope", "agent_docs_discover", "invalid type: string \"user\", expected internally tagged enum AgentDocScope")},
      {"agent_docs_discover", R"({"scope":{"kind":1}})",
       arg_error("scope", "agent_docs_discover", "invalid type: integer `1`, expected variant identifier")},
      {"agent_docs_discover", R"({"nodeId":""})", missing_arg("scope", "agent_docs_discover")},
      {"agent_docs_discover", R"({"scope":{"kind":"user"},"nodeId":5})",
       arg_error("nodeId", "agent_docs_discover", "invalid type: integer `5`, expected a string")},
      {"agent_docs_discover", R"({"scope":{"kind":"user"},"nodeId":" "})", "invalid node_id: "},
      {"agent_docs_discover", R"({"scope":{"kind":"user"},"user":7})",
       arg_error("user", "agent_docs_discover", "invalid type: integer `7`, expected a string")},
      {"agent_docs_status", R"({"docId":"x","nodeId":"y"})", "invalid doc_id: "},
      {"agent_docs_status", R"({"nodeId":"y"})", missing_arg("docId", "agent_docs_status")},
      {"agent_docs_apply", R"({"docId":"x","nodeId":"y"})", "invalid doc_id: "},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"(","nodeId":"y"})"), "invalid node_id: "},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"(","overwrite":"true"})"),
       arg_error("overwrite", "agent_docs_apply", "invalid type: string \"true\", expected a boolean")},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"(","targets":"claude"})"),
       arg_error("targets", "agent_docs_apply", "invalid type: string \"claude\", expected a sequence")},
      {"agent_assets_save", R"({"asset":5})",
       arg_error("asset", "agent_assets_save", "invalid type: integer `5`, expected struct AgentAssetRecord")},
      {"agent_assets_save", s(R"({"asset":{"id":")", kA, R"(","kind":"Skill"}})"),
       arg_error("asset", "agent_assets_save", "unknown variant `Skill`, expected one of `skill`, `agent`, `command`")},
      {"agent_assets_delete", R"({"id":""})", "invalid id: "},
      {"agent_assets_discover", R"({"scope":{},"nodeId":"bad"})",
       arg_error("scope", "agent_assets_discover", "missing field `kind`")},
      {"agent_assets_status", R"({"scope":["user",1],"nodeId":"bad"})",
       arg_error("scope", "agent_assets_status", "invalid length 1, expected 0 elements in sequence")},
      {"agent_assets_preview", s(R"({"asset":)", kAssetArg, R"(,"nodeId":" "})"), "invalid node_id: "},
      // Each id in order, all before the node id; none of the good ones goes out.
      {"agent_assets_apply", s(R"({"ids":[")", kA, R"(","bad1","bad2"],"nodeId":"bad"})"), bad1},
      {"agent_assets_apply", s(R"({"ids":[")", kA, R"("],"nodeId":"bad"})"), "invalid node_id: "},
      {"agent_assets_apply", R"({"ids":"x"})", arg_error("ids", "agent_assets_apply", "invalid type: string \"x\", expected a sequence")},
      {"agent_assets_apply", R"({"ids":[1]})", arg_error("ids", "agent_assets_apply", "invalid type: integer `1`, expected a string")},
      {"agent_assets_apply", "{}", missing_arg("ids", "agent_assets_apply")},
      {"agent_vars_save", R"({"vars":{"defaults":{}}})", arg_error("vars", "agent_vars_save", "missing field `updated_at`")},
      {"agent_vars_save", R"({"vars":[{},{}]})",
       arg_error("vars", "agent_vars_save", "invalid length 2, expected struct AgentVarsRecord with 3 elements")},
      {"agent_vars_save", R"({"vars":{"nodes":{"node-1":{}},"updated_at":"2026-01-02T03:04:05Z"}})",
       arg_error("vars", "agent_vars_save", "UUID parsing failed: ")},
      {"agent_vars_save", R"({"vars":{"defaults":{"a":1},"updated_at":"2026-01-02T03:04:05Z"}})",
       arg_error("vars", "agent_vars_save", "invalid type: integer `1`, expected a string")},
      {"agent_users_list", R"({"nodeId":" "})", "invalid node_id: "},
      {"agent_users_list", s(R"({"nodeId":" )", kA, R"( "})"), "invalid node_id: "},
      {"agent_users_list", R"({"nodeId":true})", arg_error("nodeId", "agent_users_list", "invalid type: boolean `true`, expected a string")},
      {"agent_prune", R"({"scope":"x"})",
       arg_error("scope", "agent_prune", "invalid type: string \"x\", expected internally tagged enum AgentDocScope")},
      {"agent_prune", R"({"scope":{"kind":"user"},"nodeId":"bad"})", missing_arg("apply", "agent_prune")},
      {"agent_prune", R"({"scope":{"kind":"user"},"apply":"true"})",
       arg_error("apply", "agent_prune", "invalid type: string \"true\", expected a boolean")},
      {"agent_prune", R"({"scope":{"kind":"user"},"apply":null})",
       arg_error("apply", "agent_prune", "invalid type: null, expected a boolean")},
      {"agent_prune", R"({"scope":{"kind":"user"},"nodeId":"x","apply":true})", "invalid node_id: "},
  };
  expect_refusals_linked_or_not<Linked>(cases);
}

TEST(AgentsHeadless, WithoutALinkEveryCommandSaysSo) {
  const std::vector<RefusalCase> cases = {
      {"agent_docs_list", "{}", "not connected to daemon"},
      {"agent_docs_save", s(R"({"doc":)", kDocArg, "}"), "not connected to daemon"},
      {"agent_docs_delete", s(R"({"id":")", kA, R"("})"), "not connected to daemon"},
      {"agent_docs_discover", R"({"scope":{"kind":"user"}})", "not connected to daemon"},
      {"agent_docs_status", s(R"({"docId":")", kA, R"("})"), "not connected to daemon"},
      {"agent_docs_preview", s(R"({"doc":)", kDocArg, "}"), "not connected to daemon"},
      {"agent_docs_apply", s(R"({"docId":")", kA, R"(","nodeId":")", kB, R"("})"), "not connected to daemon"},
      {"agent_assets_list", "{}", "not connected to daemon"},
      {"agent_assets_save", s(R"({"asset":)", kAssetArg, "}"), "not connected to daemon"},
      {"agent_assets_delete", s(R"({"id":")", kA, R"("})"), "not connected to daemon"},
      {"agent_assets_discover", R"({"scope":{"kind":"user"}})", "not connected to daemon"},
      {"agent_assets_status", R"({"scope":{"kind":"user"}})", "not connected to daemon"},
      {"agent_assets_preview", s(R"({"asset":)", kAssetArg, "}"), "not connected to daemon"},
      {"agent_assets_apply", R"({"ids":[]})", "not connected to daemon"},
      {"agent_vars_get", "{}", "not connected to daemon"},
      {"agent_vars_save", R"({"vars":{"updated_at":"2026-01-02T03:04:05Z"}})", "not connected to daemon"},
      {"agent_users_list", s(R"({"nodeId":")", kA, R"("})"), "not connected to daemon"},
      {"agent_providers_list", "{}", "not connected to daemon"},
      {"agent_prune", R"({"scope":{"kind":"user"},"apply":true})", "not connected to daemon"},
  };
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, cases);
}

// ---- answers ---------------------------------------------------------------------------------------

const std::string kContextWire = s(R"({"node_id":")", kAUpper,
                                   R"(","node":"n","os":"linux","arch":"x86_64","user":"u","home":"/h","shell":"sh",)"
                                   R"("vars":{"b":"2","a":"1"},"ignored":0})");
const std::string kContextPayload = s(R"({"arch":"x86_64","home":"/h","node":"n","node_id":")", kA,
                                      R"(","os":"linux","shell":"sh","user":"u","vars":{"a":"1","b":"2"}})");
const std::string kDocPayload = s(R"({"created_at":"2026-01-02T03:04:05Z","id":")", kA,
                                  R"(","scope":{"kind":"project","project_id":")", kB,
                                  R"("},"shared":"","targets":[{"applies_to":{},"content":"","enabled":true,"key":"claude",)"
                                  R"("mode":"overlay"}],"updated_at":"2026-01-02T03:04:05.500Z"})");
const std::string kAssetPayload = s(R"({"applies_to":{"os":["linux"]},"created_at":"2026-01-02T03:04:05Z",)"
                                    R"("files":[{"content":"# Review\n\"quoted\"\tdone","executable":false,"path":"SKILL.md"}],)"
                                    R"("id":")",
                                    kA, R"(","kind":"skill","name":"review","providers":["claude","codex"],)"
                                    R"("scope":{"kind":"user"},"updated_at":"2026-01-02T03:04:05Z"})");

TEST(AgentsHeadless, EachAnswerBecomesItsEventWithSortedKeys) {
  const std::vector<marnox::testsupport::EventCase> cases = {
      {R"({"type":"agent_docs","docs":[]})", "kolm:agent-docs", R"({"docs":[]})"},
      {R"(["agent_docs",[]])", "kolm:agent-docs", R"({"docs":[]})"},
      {s(R"({"doc":)", kDocArg, R"(,"type":"agent_doc_saved"})"), "kolm:agent-doc-saved", s(R"({"doc":)", kDocPayload, "}")},
      {s(R"({"type":"agent_docs","docs":[)", kDocArg, "]}"), "kolm:agent-docs", s(R"({"docs":[)", kDocPayload, "]}")},
      {s(R"({"type":"agent_doc_deleted","id":")", kAUpper, R"("})"), "kolm:agent-doc-deleted", s(R"({"id":")", kA, R"("})")},
      {R"({"type":"agent_doc_error","message":"no such document","extra":1})", "kolm:agent-doc-error",
       R"({"message":"no such document"})"},
      {s(R"({"type":"agent_doc_discovered","node_id":"n1","user":"u","scope":{"kind":"user"},"context":)", kContextWire,
         R"(,"files":[]})"),
       "kolm:agent-doc-discovered",
       s(R"({"context":)", kContextPayload, R"(,"files":[],"node_id":"n1","scope":{"kind":"user"},"user":"u"})")},
      // `preview` left out is false; the node's texts pass unparsed.
      {s(R"({"type":"agent_doc_status","node_id":"not-a-uuid","user":" ","doc_id":")", kA, R"(","context":)", kContextWire,
         R"(,"targets":[{"key":"k","label":"l","abs_path":"/a","enabled":true,"state":"in_sync","detail":null}]})"),
       "kolm:agent-doc-status",
       s(R"({"context":)", kContextPayload, R"(,"doc_id":")", kA,
         R"(","node_id":"not-a-uuid","preview":false,"targets":[{"abs_path":"/a","enabled":true,"key":"k","label":"l",)"
         R"("state":"in_sync"}],"user":" "})")},
      {s(R"(["agent_doc_status","n","u",")", kA, R"(",true,)", kContextWire, R"(,[]])"), "kolm:agent-doc-status",
       s(R"({"context":)", kContextPayload, R"(,"doc_id":")", kA, R"(","node_id":"n","preview":true,"targets":[],"user":"u"})")},
      {s(R"({"type":"agent_doc_applied","node_id":"n","user":"u","doc_id":")", kA,
         R"(","results":[{"item":"i","provider":"p","abs_path":"/a","written":false,"error":"denied"}]})"),
       "kolm:agent-doc-applied",
       s(R"({"doc_id":")", kA,
         R"(","node_id":"n","results":[{"abs_path":"/a","error":"denied","item":"i","provider":"p","written":false}],"user":"u"})")},
      {s(R"({"type":"agent_vars","vars":{"nodes":{")", kAUpper, R"(":{}},"updated_at":"2026-01-02T03:04:05Z"},"x":1})"),
       "kolm:agent-vars", s(R"({"vars":{"defaults":{},"nodes":{")", kA, R"(":{}},"updated_at":"2026-01-02T03:04:05Z"}})")},
      {R"({"type":"agent_users","node_id":"x","users":[{"user":"a","home":"/h","is_default":true}]})", "kolm:agent-users",
       R"({"node_id":"x","users":[{"home":"/h","is_default":true,"user":"a"}]})"},
      {R"({"type":"agent_users","node_id":"x","users":[]})", "kolm:agent-users", R"({"node_id":"x","users":[]})"},
      {R"({"type":"agent_providers","providers":[{"key":"k","label":"L","user_instructions":null,"user_kinds":["skill"],)"
       R"("project_kinds":[],"more":true}]})",
       "kolm:agent-providers", R"({"providers":[{"key":"k","label":"L","project_kinds":[],"user_kinds":["skill"]}]})"},
      {s(R"({"type":"agent_pruned","node_id":"n","user":"u","scope":{"kind":"project","project_id":")", kB,
         R"("},"applied":true,"files":["/a"]})"),
       "kolm:agent-pruned",
       s(R"({"applied":true,"files":["/a"],"node_id":"n","scope":{"kind":"project","project_id":")", kB, R"("},"user":"u"})")},
      {R"({"type":"agent_pruned","node_id":"n","user":"u","scope":{"kind":"user"},"applied":false,"files":[]})",
       "kolm:agent-pruned", R"({"applied":false,"files":[],"node_id":"n","scope":{"kind":"user"},"user":"u"})"},
      {R"(["agent_assets",[]])", "kolm:agent-assets", R"({"assets":[]})"},
      {s(R"({"type":"agent_asset_saved","asset":)", kAssetArg, R"(,"extra":1})"), "kolm:agent-asset-saved",
       s(R"({"asset":)", kAssetPayload, "}")},
      {s(R"({"type":"agent_asset_deleted","id":")", kASimple, R"("})"), "kolm:agent-asset-deleted", s(R"({"id":")", kA, R"("})")},
      {R"({"type":"agent_assets_discovered","node_id":"n","user":"u","scope":{"kind":"user"},)"
       R"("assets":[{"kind":"agent","name":"a","provider":"p","provider_label":"P","abs_path":"/a","files":[{"path":"f","content":null}]}]})",
       "kolm:agent-assets-discovered",
       R"({"assets":[{"abs_path":"/a","files":[{"binary":false,"executable":false,"path":"f","too_large":false}],)"
       R"("kind":"agent","legacy":false,"name":"a","provider":"p","provider_label":"P"}],"node_id":"n","scope":{"kind":"user"},"user":"u"})"},
      {s(R"({"type":"agent_asset_status","node_id":"n","user":"u","scope":{"kind":"user"},"context":)", kContextWire,
         R"(,"items":[{"id":")", kA, R"(","kind":"skill","name":"s","provider":"p","abs_path":"/a","state":"missing","files":[]}]})"),
       "kolm:agent-asset-status",
       s(R"({"context":)", kContextPayload, R"(,"items":[{"abs_path":"/a","files":[],"id":")", kA,
         R"(","kind":"skill","name":"s","provider":"p","state":"missing"}],"node_id":"n","preview":false,"scope":{"kind":"user"},"user":"u"})")},
      {R"({"type":"agent_assets_applied","node_id":"n","user":"u","results":[]})", "kolm:agent-assets-applied",
       R"({"node_id":"n","results":[],"user":"u"})"},
      {R"({"type":"agent_asset_error","message":"quota"})", "kolm:agent-asset-error", R"({"message":"quota"})"},
  };
  Linked l;
  l.expect_events(cases);
}

TEST(AgentsHeadless, AFrameThatDoesNotDecodeIsDroppedAndTheNextStillArrives) {
  const std::string ctx = kContextWire;
  const std::vector<marnox::testsupport::DroppedCase> bad = {
      {R"({"type":"agent_docs"})", "kolm:agent-docs"},
      {R"({"type":"agent_docs","docs":null})", "kolm:agent-docs"},
      {R"(["agent_docs"])", "kolm:agent-docs"},
      {R"({"type":"agent_assets","assets":[],"assets":[]})", "kolm:agent-assets"},
      {R"({"type":"agent_doc_deleted","id":"nope"})", "kolm:agent-doc-deleted"},
      {s(R"({"type":"agent_doc_status","node_id":"n","user":"u","doc_id":")", kA, R"(","preview":null,"context":)", ctx,
         R"(,"targets":[]})"),
       "kolm:agent-doc-status"},
      {s(R"(["agent_doc_status","n","u",")", kA, R"(",)", ctx, R"(,[]])"), "kolm:agent-doc-status"},
      {R"({"type":"agent_doc_applied","node_id":"n","user":"u","doc_id":"x","results":[]})", "kolm:agent-doc-applied"},
      {s(R"(["agent_asset_status","n","u",{"kind":"user"},false,)", ctx, "]"), "kolm:agent-asset-status"},
      {R"({"type":"agent_assets_discovered","node_id":"n","scope":{"kind":"user"},"assets":[]})",
       "kolm:agent-assets-discovered"},
      {R"({"type":"agent_pruned","node_id":"n","user":"u","scope":{"kind":"user"},"applied":"false","files":[]})",
       "kolm:agent-pruned"},
      {R"({"type":"agent_pruned","node_id":"n","scope":{"kind":"user"},"applied":true})", "kolm:agent-pruned"},
      {R"({"type":"agent_providers","providers":[{"key":"k","label":"L","project_kinds":[]}]})", "kolm:agent-providers"},
      {R"({"type":"agent_users","node_id":"n","users":[{"user":"a","home":"/h"}]})", "kolm:agent-users"},
      {R"({"type":"agent_vars","other":{}})", "kolm:agent-vars"},
      {s(R"({"type":"agent_asset_status","node_id":"n","user":"u","scope":{"kind":"user"},"context":)", ctx,
         R"(,"items":[{"id":"not-a-uuid","kind":"skill","name":"s","provider":"p","abs_path":"/a","state":"missing","files":[]}]})"),
       "kolm:agent-asset-status"},
  };
  Linked l;
  l.expect_dropped(bad, R"({"type":"agent_doc_error","message":"after $N"})", "kolm:agent-doc-error", R"({"message":"after $N"})");
  // The link is still up.
  l.call_ok("agent_providers_list");
}

// ---- the node's own answers -----------------------------------------------------------------------

TEST(AgentsHeadless, LibraryRoundTripThroughTheNode) {
  Linked l;
  auto last = [&](const char* event, std::size_t count) { return l.last_payload(event, count); };

  l.call_ok("agent_docs_save", s(R"({"doc":)", kDocArg, "}"));
  EXPECT_EQ(last("kolm:agent-doc-saved", 1), s(R"({"doc":)", kDocPayload, "}"));
  l.call_ok("agent_docs_list", "{}");
  EXPECT_EQ(last("kolm:agent-docs", 1), s(R"({"docs":[)", kDocPayload, "]}"));
  ASSERT_EQ(l.node.agents().docs().size(), 1u);

  l.call_ok("agent_docs_status", s(R"({"docId":")", kAUpper, R"(","nodeId":")", kB, R"(","user":"ann"})"));
  auto status = json::parse(last("kolm:agent-doc-status", 1)).as_object();
  EXPECT_EQ(status.at("preview"), false);
  EXPECT_EQ(status.at("node_id"), kB);
  EXPECT_EQ(status.at("user"), "ann");
  EXPECT_EQ(status.at("targets").as_array().size(), 1u);
  l.call_ok("agent_docs_preview", s(R"({"doc":)", kDocArg, "}"));
  status = json::parse(last("kolm:agent-doc-status", 2)).as_object();
  EXPECT_EQ(status.at("preview"), true);
  EXPECT_EQ(status.at("user"), marnox::testsupport::SimAgents::kDefaultUser);

  l.call_ok("agent_docs_apply", s(R"({"docId":")", kA, R"(","targets":["claude"],"overwrite":true,"user":"ann"})"));
  auto applied = json::parse(last("kolm:agent-doc-applied", 1)).as_object();
  ASSERT_EQ(applied.at("results").as_array().size(), 1u);
  EXPECT_EQ(applied.at("results").as_array()[0].at("provider"), "claude");
  // The node took the request as sent: user and overwrite as given.
  const auto requests = l.node.agents().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().at("overwrite"), true);
  EXPECT_EQ(requests.back().at("user"), "ann");

  l.call_ok("agent_docs_delete", s(R"({"id":")", kA, R"("})"));
  EXPECT_EQ(last("kolm:agent-doc-deleted", 1), s(R"({"id":")", kA, R"("})"));
  l.call_ok("agent_docs_delete", s(R"({"id":")", kA, R"("})"));
  EXPECT_TRUE(l.host.wait_event("kolm:agent-doc-error", 1));

  l.call_ok("agent_assets_save", s(R"({"asset":)", kAssetArg, "}"));
  EXPECT_EQ(last("kolm:agent-asset-saved", 1), s(R"({"asset":)", kAssetPayload, "}"));
  ASSERT_EQ(l.node.agents().assets().size(), 1u);
  EXPECT_EQ(l.node.agents().assets()[0].files[0].content, "# Review\n\"quoted\"\tdone");
  l.call_ok("agent_assets_status", R"({"scope":{"kind":"user"}})");
  auto items = json::parse(last("kolm:agent-asset-status", 1)).as_object();
  EXPECT_EQ(items.at("preview"), false);
  EXPECT_EQ(items.at("items").as_array().size(), 2u);  // one per provider
  l.call_ok("agent_assets_apply", s(R"({"ids":[")", kA, R"("]})"));
  EXPECT_EQ(json::parse(last("kolm:agent-assets-applied", 1)).at("results").as_array().size(), 2u);
  l.call_ok("agent_assets_apply", s(R"({"ids":[")", kB, R"("]})"));
  EXPECT_TRUE(l.host.wait_event("kolm:agent-asset-error", 1));

  l.call_ok("agent_vars_save", s(R"({"vars":{"defaults":{"b":"1","a":"2"},"updated_at":"2026-01-02T03:04:05Z"}})"));
  EXPECT_EQ(last("kolm:agent-vars", 1),
            R"({"vars":{"defaults":{"a":"2","b":"1"},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"}})");
  l.call_ok("agent_users_list", "{}");
  EXPECT_EQ(json::parse(last("kolm:agent-users", 1)).at("users").as_array().size(), 2u);
  l.call_ok("agent_providers_list", "{}");
  EXPECT_EQ(json::parse(last("kolm:agent-providers", 1)).at("providers").as_array().size(), 2u);
  l.node.agents().set_prunable({"/home/ann/.claude/skills/old"});
  l.call_ok("agent_prune", R"({"scope":{"kind":"user"},"user":"ann","apply":false})");
  EXPECT_EQ(last("kolm:agent-pruned", 1),
            R"({"applied":false,"files":["/home/ann/.claude/skills/old"],"node_id":"node-1","scope":{"kind":"user"},"user":"ann"})");

  // Errors the node reports reach the page whatever request caused them.
  l.node.agents().set_error("node is read-only");
  l.call_ok("agent_assets_list", "{}");
  EXPECT_EQ(last("kolm:agent-asset-error", 2), R"({"message":"node is read-only"})");
  l.call_ok("agent_docs_list", "{}");
  EXPECT_EQ(last("kolm:agent-doc-error", 2), R"({"message":"node is read-only"})");
}

}  // namespace
}  // namespace agents_headless_test
