// The plugin commands and answers through the whole back end (marnox-headless) against the
// simulated node on loopback: each command's exact frame, the order of its refusals, each
// answer's event with its payload byte for byte (the whole message, "type" first, keys in
// declaration order), answers in array form with number tags, and frames that do not decode.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

#include "../route_expectations.hpp"
#include "marnox/protocol/plugins.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox::testsupport::e2e;

namespace plugins_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;

// A record as the page might give it: keys out of order, a key the record does not name,
// an offset time, a map out of order; and as it must reach the node.
const std::string kRecordArg =
    s(R"({"updated_at":"2026-03-04T07:06:07+02:00","note":"x","run_as_users":{"b":"u2","*":"u1"},"enabled":true,)"
      R"("manifest_hash":"h1","manifest":{"version":"1","name":"Deploy","id":"deploy","commands":[{"id":"c","title":"C",)"
      R"("context":"project","run":["make"]}]},"source":{"url":"https://git.invalid/deploy.git","kind":"git"},"id":"deploy",)"
      R"("commit":null,"created_at":"2026-03-04T05:06:07Z"})");
const std::string kRecordWire =
    R"({"id":"deploy","source":{"kind":"git","url":"https://git.invalid/deploy.git"},"manifest":{"id":"deploy","name":"Deploy",)"
    R"("version":"1","commands":[{"id":"c","title":"C","context":"project","run":["make"],"mode":"background"}]},)"
    R"("manifest_hash":"h1","enabled":true,"applies_to":{},"run_as_users":{"*":"u1","b":"u2"},"removed":false,)"
    R"("created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z"})";


bool is_plugin_type(const std::string& type) { return type.find("plugin") != std::string::npos; }

using Linked = ConnectedHost<is_plugin_type>;

// ---- frames ---------------------------------------------------------------------------------

TEST(PluginsHeadless, EachCommandSendsItsExactFrame) {
  const std::string git = R"({"kind":"git","url":"u"})";
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"plugins_list", "{}", R"({"type":"list_plugins"})"},
      {"plugins_list", R"({"extra":1})", R"({"type":"list_plugins"})"},
      {"plugin_inspect", s(R"({"source":)", git, "}"), s(R"({"type":"inspect_plugin","source":)", git, R"(,"node_id":null})")},
      // A reference of white space alone names none; any other is sent untrimmed.
      {"plugin_inspect", s(R"({"source":)", git, R"(,"gitRef":" \t\n\r "})"),
       s(R"({"type":"inspect_plugin","source":)", git, R"(,"node_id":null})")},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"gitRef":"","nodeId":""})"),
       s(R"({"type":"inspect_plugin","source":)", git, R"(,"node_id":null})")},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"gitRef":"\u3000\u00a0"})"),
       s(R"({"type":"inspect_plugin","source":)", git, R"(,"node_id":null})")},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"gitRef":null})"),
       s(R"({"type":"inspect_plugin","source":)", git, R"(,"node_id":null})")},
      {"plugin_inspect", s(R"({"nodeId":")", kAUpper, R"(","gitRef":" main ","source":{"url":"u","kind":"git"}})"),
       s(R"({"type":"inspect_plugin","source":)", git, R"(,"git_ref":" main ","node_id":")", kA, R"("})")},
      {"plugin_inspect", s(R"({"source":["local","/srv/p",")", kAUpper, R"("]})"),
       s(R"({"type":"inspect_plugin","source":{"kind":"local","path":"/srv/p","node_id":")", kA, R"("},"node_id":null})")},
      {"plugin_save", s(R"({"plugin":)", kRecordArg, "}"), s(R"({"type":"save_plugin","plugin":)", kRecordWire, "}")},
      {"plugin_remove", R"({"id":""})", R"({"type":"remove_plugin","id":""})"},
      {"plugin_remove", R"({"id":"deploy"})", R"({"type":"remove_plugin","id":"deploy"})"},
      {"plugin_status", "{}", R"({"type":"get_plugin_status","node_id":null})"},
      {"plugin_status", R"({"nodeId":""})", R"({"type":"get_plugin_status","node_id":null})"},
      {"plugin_status", s(R"({"nodeId":")", kAUpper, R"("})"), s(R"({"type":"get_plugin_status","node_id":")", kA, R"("})")},
      {"plugin_log", R"({"pluginId":"p"})", R"({"type":"get_plugin_log","plugin_id":"p","node_id":null})"},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v"})",
       R"({"type":"render_plugin_view","plugin_id":"p","view_id":"v","node_id":null})"},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v","params":{}})",
       R"({"type":"render_plugin_view","plugin_id":"p","view_id":"v","node_id":null})"},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v","params":null})",
       R"({"type":"render_plugin_view","plugin_id":"p","view_id":"v","node_id":null})"},
      {"plugin_render_view", s(R"({"params":{"z":"1","b":"2","a":"3"},"nodeId":")", kA, R"(","viewId":"v","pluginId":"p"})"),
       s(R"({"type":"render_plugin_view","plugin_id":"p","view_id":"v","node_id":")", kA,
         R"(","params":{"a":"3","b":"2","z":"1"}})")},
      {"plugin_view_action", R"({"pluginId":"p","viewId":"v","action":"go"})",
       R"({"type":"plugin_view_action","plugin_id":"p","view_id":"v","node_id":null,"action":"go"})"},
      {"plugin_view_action", R"({"pluginId":"p","viewId":"v","action":"","values":{"y":"","x":"1"}})",
       R"({"type":"plugin_view_action","plugin_id":"p","view_id":"v","node_id":null,"action":"","values":{"x":"1","y":""}})"},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c"})",
       R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{}})"},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","target":null})",
       R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{}})"},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","target":{}})",
       R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{}})"},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","target":{"sessionId":"x","session_id":null}})",
       R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{}})"},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","target":{"dir":"/w"}})",
       R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{"dir":"/w"}})"},
      {"plugin_run_command", s(R"({"pluginId":"p","commandId":"c","nodeId":")", kA, R"(","target":{"dir":"/w","project_id":")",
                               kAUpper, R"(","session_id":")", kA, R"("}})"),
       s(R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":")", kA, R"(","target":{"session_id":")", kA,
         R"(","project_id":")", kA, R"(","dir":"/w"}})")},
      {"plugin_run_command", s(R"({"pluginId":"p","commandId":"c","target":[")", kA, R"("]})"),
       s(R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{"session_id":")", kA, R"("}})")},
  };
  Linked l;
  l.expect_requests(cases);
}

// The page's arguments are its own parse of them: a key repeated inside a record argument
// keeps its later value, and the record is read from that value.
TEST(PluginsHeadless, ARepeatedKeyInsideARecordArgumentKeepsTheLaterValue) {
  Linked l;
  const std::size_t before = l.sent();
  l.host.send_line(R"({"id":9001,"cmd":"plugin_run_command","args":{"pluginId":"a","pluginId":"p","commandId":"c",)"
                   R"("target":{"dir":"/first","dir":"/second"}}})");
  auto r = l.host.wait_answer(9001);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(l.node.wait_for([&](const std::vector<std::string>& v) { return !l.requests_of(v, before).empty(); }));
  EXPECT_EQ(l.requests_of(l.node.received(), before).at(0),
            R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{"dir":"/second"}})");
}

// ---- refusals -----------------------------------------------------------------------------------


TEST(PluginsHeadless, RefusalsComeInArgumentThenNodeOrderAndSendNothing) {
  const std::string git = R"({"kind":"git","url":"u"})";
  const std::string no_enabled = R"({"id":"p","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1"},)"
                                 R"("manifest_hash":"h","created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z"})";
  const std::vector<RefusalCase> cases = {
      {"plugin_inspect", "{}", missing_arg("source", "plugin_inspect")},
      {"plugin_inspect", R"({"source":null})",
       arg_error("source", "plugin_inspect", "invalid type: null, expected internally tagged enum PluginSource")},
      {"plugin_inspect", R"({"source":"git"})",
       arg_error("source", "plugin_inspect", "invalid type: string \"git\", expected internally tagged enum PluginSource")},
      {"plugin_inspect", R"({"source":{"kind":"Git","url":"u"}})",
       arg_error("source", "plugin_inspect", "unknown variant `Git`, expected `git` or `local`")},
      // Only a node may name the variant by its number.
      {"plugin_inspect", R"({"source":{"kind":0,"url":"u"}})",
       arg_error("source", "plugin_inspect", "invalid type: integer `0`, expected variant identifier")},
      {"plugin_inspect", R"({"source":{"kind":"local","path":"/p"}})",
       arg_error("source", "plugin_inspect", "missing field `node_id`")},
      {"plugin_inspect", R"({"source":{"kind":"local","path":"/p","node_id":"n1"}})",
       arg_error("source", "plugin_inspect", "UUID parsing failed: ")},
      {"plugin_inspect", R"({"source":{"url":"u"}})", arg_error("source", "plugin_inspect", "missing field `kind`")},
      {"plugin_inspect", R"({"source":["git","u","v"]})",
       arg_error("source", "plugin_inspect", "invalid length 2, expected 1 element in sequence")},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"gitRef":5})"),
       arg_error("gitRef", "plugin_inspect", "invalid type: integer `5`, expected a string")},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"gitRef":" ","nodeId":"bad"})"), "invalid node_id: "},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"nodeId":" "})"), "invalid node_id: "},
      {"plugin_inspect", s(R"({"source":)", git, R"(,"nodeId":" )", kA, R"("})"), "invalid node_id: "},
      {"plugin_save", "{}", missing_arg("plugin", "plugin_save")},
      {"plugin_save", R"({"plugin":"x"})", arg_error("plugin", "plugin_save", "invalid type: string \"x\", expected struct PluginRecord")},
      {"plugin_save", s(R"({"plugin":)", no_enabled, "}"), arg_error("plugin", "plugin_save", "missing field `enabled`")},
      {"plugin_save",
       R"({"plugin":{"id":"p","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1","license":"MIT"},)"
       R"("manifest_hash":"h","enabled":true,"created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z"}})",
       arg_error("plugin", "plugin_save",
                 "unknown field `license`, expected one of `id`, `name`, `version`, `description`, `min_marnox`, `views`, "
                 "`hooks`, `mcp`, `commands`")},
      {"plugin_save", R"({"plugin":["p"]})",
       arg_error("plugin", "plugin_save", "invalid length 1, expected struct PluginRecord with 11 elements")},
      {"plugin_remove", "{}", missing_arg("id", "plugin_remove")},
      {"plugin_remove", R"({"id":null})", arg_error("id", "plugin_remove", "invalid type: null, expected a string")},
      {"plugin_status", R"({"nodeId":" "})", "invalid node_id: "},
      {"plugin_status", R"({"nodeId":7})", arg_error("nodeId", "plugin_status", "invalid type: integer `7`, expected a string")},
      // The arguments are read before the node id is converted.
      {"plugin_log", R"({"nodeId":"bad"})", missing_arg("pluginId", "plugin_log")},
      {"plugin_log", R"({"pluginId":"p","nodeId":"bad"})", "invalid node_id: "},
      {"plugin_render_view", R"({"pluginId":"p"})", missing_arg("viewId", "plugin_render_view")},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v","params":{"a":1}})",
       arg_error("params", "plugin_render_view", "invalid type: integer `1`, expected a string")},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v","params":"a=1"})",
       arg_error("params", "plugin_render_view", "invalid type: string \"a=1\", expected a map")},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v","nodeId":"x","params":{"a":1}})",
       arg_error("params", "plugin_render_view", "invalid type: integer `1`, expected a string")},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v","nodeId":"x"})", "invalid node_id: "},
      {"plugin_view_action", R"({"pluginId":"p","viewId":"v"})", missing_arg("action", "plugin_view_action")},
      {"plugin_view_action", R"({"pluginId":"p","viewId":"v","action":"go","values":[]})",
       arg_error("values", "plugin_view_action", "invalid type: sequence, expected a map")},
      {"plugin_run_command", R"({"pluginId":"p"})", missing_arg("commandId", "plugin_run_command")},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","target":"x"})",
       arg_error("target", "plugin_run_command", "invalid type: string \"x\", expected struct PluginCommandTarget")},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","target":{"session_id":"abc"}})",
       arg_error("target", "plugin_run_command", "UUID parsing failed: ")},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c","nodeId":"x","target":{}})", "invalid node_id: "},
  };
  expect_refusals_linked_or_not<Linked>(cases);
}

TEST(PluginsHeadless, WithoutALinkEveryCommandSaysSo) {
  const std::vector<RefusalCase> cases = {
      {"plugins_list", "{}", "not connected to daemon"},
      {"plugin_inspect", R"({"source":{"kind":"git","url":"u"}})", "not connected to daemon"},
      {"plugin_save", s(R"({"plugin":)", kRecordArg, "}"), "not connected to daemon"},
      {"plugin_remove", R"({"id":"p"})", "not connected to daemon"},
      {"plugin_status", "{}", "not connected to daemon"},
      {"plugin_log", R"({"pluginId":"p"})", "not connected to daemon"},
      {"plugin_render_view", R"({"pluginId":"p","viewId":"v"})", "not connected to daemon"},
      {"plugin_view_action", R"({"pluginId":"p","viewId":"v","action":"a"})", "not connected to daemon"},
      {"plugin_run_command", R"({"pluginId":"p","commandId":"c"})", "not connected to daemon"},
  };
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, cases);
}

// ---- answers ---------------------------------------------------------------------------------------

struct AnswerCase {
  const char* cmd;
  std::string args;
  const char* event;
  std::string payload;
};

// The node's answer to each request in turn, as the user interface receives it.
std::vector<AnswerCase> round_trip() {
  return {
      {"plugin_inspect", R"({"source":{"url":"https://git.invalid/deploy.git","kind":"git"},"gitRef":"v2"})",
       "kolm:plugin-inspected",
       R"({"type":"plugin_inspected","node_id":"sim-node","source":{"kind":"git","url":"https://git.invalid/deploy.git"},)"
       R"("commit":"sim-v2","manifest":{"id":"deploy","name":"deploy","version":"0.1.0"},"manifest_hash":"sim-manifest-hash"})"},
      {"plugin_inspect", s(R"({"source":{"kind":"local","path":"/srv/tool","node_id":")", kAUpper, R"("},"nodeId":")", kA, R"("})"),
       "kolm:plugin-inspected",
       s(R"({"type":"plugin_inspected","node_id":")", kA, R"(","source":{"kind":"local","path":"/srv/tool","node_id":")", kA,
         R"("},"manifest":{"id":"tool","name":"tool","version":"0.1.0"},"manifest_hash":"sim-manifest-hash"})")},
      {"plugin_save", s(R"({"plugin":)", kRecordArg, "}"), "kolm:plugin-saved",
       s(R"({"type":"plugin_saved","plugin":)", kRecordWire, "}")},
      {"plugins_list", "{}", "kolm:plugins", s(R"({"type":"plugins","plugins":[)", kRecordWire, "]}")},
      {"plugin_status", "{}", "kolm:plugin-status",
       R"({"type":"plugin_status","node_id":"sim-node","items":[{"plugin_id":"deploy","state":"ready","dir":"/var/lib/plugins/deploy",)"
       R"("hook_runs":0,"hook_failures":0,"hook_dropped":0}]})"},
      {"plugin_log", R"({"pluginId":"deploy"})", "kolm:plugin-log",
       R"({"type":"plugin_log","node_id":"sim-node","plugin_id":"deploy","text":"line 1\nline \"2\""})"},
      {"plugin_render_view", R"({"pluginId":"deploy","viewId":"status","params":{"b":"2","a":"1"}})", "kolm:plugin-view",
       R"({"type":"plugin_view_rendered","node_id":"sim-node","plugin_id":"deploy","view_id":"status","reply":{"view":{"title":"status",)"
       R"("blocks":[{"type":"heading","text":"status"},{"type":"kv","items":[{"label":"a","value":"1"},{"label":"b","value":"2"}]}]}}})"},
      {"plugin_view_action", R"({"pluginId":"deploy","viewId":"status","action":"restart","values":{"x":"y"}})",
       "kolm:plugin-view",
       R"({"type":"plugin_view_rendered","node_id":"sim-node","plugin_id":"deploy","view_id":"status","reply":{"view":{"title":"status",)"
       R"("blocks":[{"type":"heading","text":"status"},{"type":"kv","items":[{"label":"x","value":"y"}]}]},)"
       R"("toast":{"message":"restart","tone":"success"}}})"},
      {"plugin_render_view", R"({"pluginId":"deploy","viewId":"board"})", "kolm:plugin-view",
       R"({"type":"plugin_view_rendered","node_id":"sim-node","plugin_id":"deploy","view_id":"board","reply":{"view":{"blocks":[)"
       R"({"type":"table","columns":["a"],"rows":[{"cells":["1","2"],"actions":[{"label":"Go","action":"go","tone":"neutral"}]}]},)"
       R"({"type":"form","fields":[{"name":"n","label":"N","kind":"select","options":[{"value":"v","label":"V"}],"required":true}],)"
       R"("submit":{"label":"Send","action":"send","tone":"info","confirm":"Sure?","values":{"k":"v"}}},)"
       R"({"type":"stats","items":[{"label":"l","value":"9","tone":"neutral"}]},{"type":"badges","items":[]},)"
       R"({"type":"buttons","items":[]},{"type":"markdown","text":""},{"type":"error","message":"late"}],"refresh_secs":10}}})"},
      {"plugin_run_command", R"({"pluginId":"deploy","commandId":"c"})", "kolm:plugin-command-finished",
       R"({"type":"plugin_command_finished","node_id":"sim-node","plugin_id":"deploy","command_id":"c","exit_code":null,"output":"",)"
       R"("launch":{"command":"bash","arguments":["-l"],"working_dir":"/w","name":"deploy shell"}})"},
      {"plugin_remove", R"({"id":"deploy"})", "kolm:plugin-removed", R"({"type":"plugin_removed","id":"deploy"})"},
      {"plugin_remove", R"({"id":"deploy"})", "kolm:plugin-error",
       R"({"type":"plugin_error","plugin_id":"deploy","message":"no such plugin deploy"})"},
  };
}

void prepare(SimNode& node) {
  auto& p = node.plugins();
  p.set_log("deploy", "line 1\nline \"2\"");
  protocol::PluginViewDoc doc;
  protocol::PluginButton go{"Go", "go"};
  doc.blocks.emplace_back(protocol::PluginBlockTable{{"a"}, {{{"1", "2"}, {go}}}});
  protocol::PluginField f{"n", "N", protocol::PluginFieldKind::Select, std::nullopt, std::nullopt, {{"v", "V"}}, true};
  protocol::PluginButton send{"Send", "send", protocol::PluginTone::Info, "Sure?", {{"k", "v"}}};
  doc.blocks.emplace_back(protocol::PluginBlockForm{{f}, send});
  doc.blocks.emplace_back(protocol::PluginBlockStats{{{"l", "9"}}});
  doc.blocks.emplace_back(protocol::PluginBlockBadges{});
  doc.blocks.emplace_back(protocol::PluginBlockButtons{});
  doc.blocks.emplace_back(protocol::PluginBlockMarkdown{});
  doc.blocks.emplace_back(protocol::PluginBlockError{"late"});
  doc.refresh_secs = 10;
  p.set_view_reply("deploy", "board", protocol::PluginViewReply{doc, std::nullopt});
  p.set_command_result(std::nullopt, "", std::nullopt,
                       protocol::PluginSessionLaunch{"bash", {"-l"}, "/w", std::nullopt, "deploy shell"});
}

void run_round_trip(Linked& l) {
  for (const auto& c : round_trip()) {
    const std::size_t seen = l.host.count_events(c.event);
    auto r = l.host.call(c.cmd, args_of(c.args));
    ASSERT_TRUE(r.ok) << c.cmd << " -> " << r.error;
    EXPECT_EQ(l.nth_payload(c.event, seen + 1), c.payload) << c.cmd << " " << c.args;
  }
  EXPECT_EQ(l.host.count_events("kolm:plugin-view-rendered"), 0u);
}

TEST(PluginsHeadless, EachAnswerBecomesItsEventWithTheWholeMessage) {
  Linked l;
  prepare(l.node);
  run_round_trip(l);
}

// A node that writes its answers as arrays, with the source and block tags as numbers,
// gives the user interface the same payloads.
TEST(PluginsHeadless, AnswersInArrayFormWithNumberTagsGiveTheSamePayloads) {
  Linked l;
  prepare(l.node);
  l.node.plugins().set_array_form(true);
  l.node.plugins().set_number_tags(true);
  EXPECT_NE(l.node.plugins().text_of(protocol::ServerMessage(protocol::server::PluginInspected{
                "n", protocol::PluginSourceGit{"u"}, std::nullopt, {}, "h"})).find(R"(["plugin_inspected","n",{"kind":0,)"),
            std::string::npos);
  run_round_trip(l);
}

// ---- messages the node sends unasked --------------------------------------------------------------

TEST(PluginsHeadless, UnaskedMessagesAreEmittedWholeInDeclarationOrder) {
  const std::vector<marnox::testsupport::EventCase> cases = {
      {R"({"message":"boom","plugin_id":"p","type":"plugin_error"})", "kolm:plugin-error",
       R"({"type":"plugin_error","plugin_id":"p","message":"boom"})"},
      {R"({"type":"plugin_error","message":"boom","plugin_id":null})", "kolm:plugin-error",
       R"({"type":"plugin_error","message":"boom"})"},
      {R"({"type":"plugin_log","text":"t","plugin_id":"p","node_id":"n","newer":{"a":[1]}})", "kolm:plugin-log",
       R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t"})"},
      {R"(["plugin_log","n","p","t"])", "kolm:plugin-log", R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t"})"},
      {R"({"type":"plugin_command_finished","output":"o","command_id":"c","plugin_id":"p","node_id":"n","toast":null})",
       "kolm:plugin-command-finished",
       R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":null,"output":"o"})"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":-1,"output":"o","toast":{"message":"failed"}})",
       "kolm:plugin-command-finished",
       R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":-1,"output":"o",)"
       R"("toast":{"message":"failed","tone":"neutral"}})"},
      {R"({"type":"plugin_view_rendered","reply":{"toast":{"message":"hi","tone":"warning"}},"view_id":"v","plugin_id":"p","node_id":"n"})",
       "kolm:plugin-view",
       R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"toast":{"message":"hi","tone":"warning"}}})"},
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"blocks":[{"text":"T","type":0}]}}})",
       "kolm:plugin-view",
       R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"blocks":[{"type":"heading","text":"T"}]}}})"},
      {R"({"type":"plugin_status","node_id":"","items":[]})", "kolm:plugin-status", R"({"type":"plugin_status","node_id":"","items":[]})"},
      {R"({"type":"plugins","plugins":[]})", "kolm:plugins", R"({"type":"plugins","plugins":[]})"},
      {R"({"type":"plugin_inspected","node_id":"n","source":{"url":"u","kind":0},"commit":null,"manifest":{"id":"p","name":"P","version":"1",)"
       R"("description":"","views":[{"id":"v","title":"V","run":["r"],"x":1}],"hooks":[{"event":{"agent.idle":null},"run":[]}],)"
       R"("mcp":{"env":{"b":"2","a":"1"},"run":["m"]}},"manifest_hash":"h"})",
       "kolm:plugin-inspected",
       R"({"type":"plugin_inspected","node_id":"n","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1",)"
       R"("views":[{"id":"v","title":"V","run":["r"]}],"hooks":[{"event":"agent.idle","run":[]}],"mcp":{"run":["m"],"env":{"a":"1","b":"2"}}},)"
       R"("manifest_hash":"h"})"},
  };
  Linked l;
  l.expect_events(cases);
  // The node's own unasked list and status, in array form with number tags.
  Linked m;
  protocol::PluginRecord r;
  r.id = "x";
  r.source = protocol::PluginSourceLocal{"/x", protocol::Uuid::parse(kA).value()};
  r.manifest = {"x", "X", "1"};
  r.manifest_hash = "h";
  r.enabled = false;
  m.node.plugins().add(r);
  m.node.plugins().set_array_form(true);
  m.node.plugins().set_number_tags(true);
  m.node.push_text(m.node.plugins().plugins_text());
  EXPECT_EQ(m.nth_payload("kolm:plugins", 1),
            s(R"({"type":"plugins","plugins":[{"id":"x","source":{"kind":"local","path":"/x","node_id":")", kA,
              R"("},"manifest":{"id":"x","name":"X","version":"1"},"manifest_hash":"h","enabled":false,"applies_to":{},"removed":false,)"
              R"("created_at":"1970-01-01T00:00:00Z","updated_at":"1970-01-01T00:00:00Z"}]})"));
  m.node.push_text(m.node.plugins().status_text("node-2"));
  EXPECT_EQ(m.nth_payload("kolm:plugin-status", 1),
            R"({"type":"plugin_status","node_id":"node-2","items":[{"plugin_id":"x","state":"disabled","dir":"/var/lib/plugins/x",)"
            R"("hook_runs":0,"hook_failures":0,"hook_dropped":0}]})");
}

// ---- frames that do not decode ------------------------------------------------------------------------

TEST(PluginsHeadless, AFrameThatDoesNotDecodeGivesNoEventAndTheNextStillArrives) {
  const std::string record = R"({"id":"p","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1"},)"
                             R"("manifest_hash":"h","enabled":true,"created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z"})";
  const std::vector<marnox::testsupport::DroppedCase> bad = {
      // One manifest of the list carries a key of a newer format.
      {s(R"({"type":"plugins","plugins":[)", record,
         R"(,{"id":"q","source":{"kind":"git","url":"u"},"manifest":{"id":"q","name":"Q","version":"1","permissions":[]},)"
         R"("manifest_hash":"h","enabled":true,"created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z"}]})"),
       "kolm:plugins"},
      {R"({"type":"plugins","plugins":null})", "kolm:plugins"},
      {R"({"type":"plugins"})", "kolm:plugins"},
      {R"({"type":"plugin_saved","plugin":{"id":"p"}})", "kolm:plugin-saved"},
      {R"({"type":"plugin_inspected","node_id":"n","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1"}})",
       "kolm:plugin-inspected"},
      {R"({"type":"plugin_status","node_id":"n","items":[{"plugin_id":"p","state":"Ready"}]})", "kolm:plugin-status"},
      {R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"a","text":"a"})", "kolm:plugin-log"},
      {R"(["plugin_log","n","p"])", "kolm:plugin-log"},
      {R"(["plugin_removed","a","b"])", "kolm:plugin-removed"},
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"blocks":[{"type":"heading","text":"ok"},{"type":"chart"}]}}})",
       "kolm:plugin-view"},
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"refresh_secs":4294967296}}})",
       "kolm:plugin-view"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":2147483648,"output":""})",
       "kolm:plugin-command-finished"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","output":"","launch":{"command":"sh"}})",
       "kolm:plugin-command-finished"},
      {R"({"type":"plugin_error","plugin_id":"p"})", "kolm:plugin-error"},
  };
  Linked l;
  l.expect_dropped(bad, R"({"type":"plugin_removed","id":"after $N"})", "kolm:plugin-removed",
                   R"({"type":"plugin_removed","id":"after $N"})");
  // The link stayed up throughout.
  auto r = l.host.call("plugins_list");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(l.host.wait_event("kolm:plugins", 1));
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kPluginsSpecialRoutes{
    // Whole messages.
    {"plugins", marnox::tables::Kind::Whole, "kolm:plugins"},
    {"plugin_inspected", marnox::tables::Kind::Whole, "kolm:plugin-inspected"},
    {"plugin_saved", marnox::tables::Kind::Whole, "kolm:plugin-saved"},
    {"plugin_removed", marnox::tables::Kind::Whole, "kolm:plugin-removed"},
    {"plugin_status", marnox::tables::Kind::Whole, "kolm:plugin-status"},
    {"plugin_log", marnox::tables::Kind::Whole, "kolm:plugin-log"},
    {"plugin_view_rendered", marnox::tables::Kind::Whole, "kolm:plugin-view"},
    {"plugin_command_finished", marnox::tables::Kind::Whole, "kolm:plugin-command-finished"},
    {"plugin_error", marnox::tables::Kind::Whole, "kolm:plugin-error"},
};
}  // namespace
}  // namespace plugins_headless_test
