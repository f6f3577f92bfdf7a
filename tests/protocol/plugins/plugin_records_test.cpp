// The plugin records as a node sends them and as command arguments bring them: what each
// reads, what it refuses and with which text, and the one canonical form it writes back
// (declaration order, the omissions of each record, unknown keys gone).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/plugins.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol::plugin_records {
namespace {

using record_cases::check_cases;
using record_cases::RecordCase;
using namespace fixed_ids;

constexpr const char* kAUpper = marnox::testsupport::node_ids::kAUpper;

const char* const kManifestKeys =
    "expected one of `id`, `name`, `version`, `description`, `min_marnox`, `views`, `hooks`, `mcp`, `commands`";

TEST(PluginRecords, Manifest) {
  check_cases<PluginManifest>({
      {R"({"id":"p","name":"P","version":"1"})", R"({"id":"p","name":"P","version":"1"})"},
      {R"({"version":"1","name":"P","id":"p","description":"","views":[],"hooks":[],"commands":[],"mcp":null,"min_marnox":null})",
       R"({"id":"p","name":"P","version":"1"})"},
      {R"({"id":"","name":"","version":"","min_marnox":""})", R"({"id":"","name":"","version":"","min_marnox":""})"},
      {R"({"id":"p","name":"P","version":"1","description":"d","min_marnox":"1.15","mcp":{"run":["srv"]}})",
       R"({"id":"p","name":"P","version":"1","description":"d","min_marnox":"1.15","mcp":{"run":["srv"]}})"},
      // Repeated view ids are the node's concern.
      {R"({"id":"p","name":"P","version":"1","views":[{"id":"v","title":"V","run":[]},{"id":"v","title":"W","icon":"i","run":["a","b"]}]})",
       R"({"id":"p","name":"P","version":"1","views":[{"id":"v","title":"V","run":[]},{"id":"v","title":"W","icon":"i","run":["a","b"]}]})"},
      {R"({"id":"p","name":"P","version":"1","commands":[{"id":"c","title":"C","context":"node","run":[]}]})",
       R"({"id":"p","name":"P","version":"1","commands":[{"id":"c","title":"C","context":"node","run":[],"mode":"background"}]})"},
      {R"(["p","P","1"])", R"({"id":"p","name":"P","version":"1"})"},
      {R"(["p","P","1","d",null,[],[["agent.idle",["x"]]],[["m"],{"b":"2","a":"1"}],[["c","C","global",[]]]])",
       R"({"id":"p","name":"P","version":"1","description":"d","hooks":[{"event":"agent.idle","run":["x"]}],)"
       R"("mcp":{"run":["m"],"env":{"a":"1","b":"2"}},"commands":[{"id":"c","title":"C","context":"global","run":[],"mode":"background"}]})"},
      {R"(["p","P"])", "!invalid length 2, expected struct PluginManifest with 9 elements"},
      {R"(["p","P","1","","",[],[],null,[],1])", "!invalid length 10, expected 9 elements in sequence"},
      // A key of a newer manifest format is refused, and names the nine it takes.
      {R"({"id":"p","name":"P","version":"1","author":"x"})", s("!unknown field `author`, ", kManifestKeys)},
      {R"({"ID":"p","name":"P","version":"1"})", s("!unknown field `ID`, ", kManifestKeys)},
      {R"({"id":"p","version":"1"})", "!missing field `name`"},
      {R"({"id":"p"})", "!missing field `name`"},
      {R"({"id":"p","id":"q","name":"P","version":"1"})", "!duplicate field `id`"},
      {R"({"id":"p","name":"P","version":"1","views":null})", "!invalid type: null, expected a sequence"},
      {R"({"id":"p","name":"P","version":"1","description":null})", "!invalid type: null, expected a string"},
      {R"({"id":"p","name":"P","version":"1","hooks":null})", "!invalid type: null, expected a sequence"},
      {R"("p")", "!invalid type: string \"p\", expected struct PluginManifest"},
  });
}

TEST(PluginRecords, ViewsHooksAndMcp) {
  check_cases<PluginViewDef>({
      {R"({"id":"v","title":"V","run":["a"],"extra":1})", R"({"id":"v","title":"V","run":["a"]})"},
      {R"({"id":"v","title":"V","icon":null,"run":[]})", R"({"id":"v","title":"V","run":[]})"},
      {R"(["v","V",null,["a"]])", R"({"id":"v","title":"V","run":["a"]})"},
      {R"(["v","V","i"])", "!invalid length 3, expected struct PluginViewDef with 4 elements"},
      {R"({"id":"v","title":"V"})", "!missing field `run`"},
      {R"({"title":"V"})", "!missing field `id`"},
      {R"({"id":"v","title":"V","run":"a"})", "!invalid type: string \"a\", expected a sequence"},
  });
  check_cases<PluginHookDef>({
      {R"({"run":[],"event":"session.started"})", R"({"event":"session.started","run":[]})"},
      {R"({"event":"session.exited","run":["x"],"more":true})", R"({"event":"session.exited","run":["x"]})"},
      {R"({"event":{"task.run_finished":null},"run":[]})", R"({"event":"task.run_finished","run":[]})"},
      {R"(["agent.working",[]])", R"({"event":"agent.working","run":[]})"},
      {R"(["agent.working"])", "!invalid length 1, expected struct PluginHookDef with 2 elements"},
      {R"({"event":"chat.turn-completed","run":[]})",
       "!unknown variant `chat.turn-completed`, expected one of `session.started`, `session.exited`, `agent.idle`, "
       "`agent.working`, `chat.turn_completed`, `task.run_finished`"},
      {R"({"event":"Session.Started","run":[]})", "!unknown variant `Session.Started`, expected one of `session.started`, `session.exited`, `agent.idle`, `agent.working`, `chat.turn_completed`, `task.run_finished`"},
      {R"({"event":"session_started","run":[]})", "!unknown variant `session_started`, expected one of `session.started`, `session.exited`, `agent.idle`, `agent.working`, `chat.turn_completed`, `task.run_finished`"},
      {R"({"event":"agent.idle"})", "!missing field `run`"},
  });
  check_cases<PluginMcpDef>({
      {R"({"run":["m"],"env":{"Z":"1","B":"2","a":"3"}})", R"({"run":["m"],"env":{"B":"2","Z":"1","a":"3"}})"},
      {R"({"run":[],"env":{}})", R"({"run":[]})"},
      {R"({"run":["m"],"x":1})", R"({"run":["m"]})"},
      {R"({"env":{}})", "!missing field `run`"},
      {R"({"run":[],"env":null})", "!invalid type: null, expected a map"},
      {R"({"run":[],"env":{"a":1}})", "!invalid type: integer `1`, expected a string"},
  });
}

TEST(PluginRecords, CommandDefinitionsTargetsAndLaunches) {
  check_cases<PluginCommandDef>({
      {R"({"id":"c","title":"C","context":"session","run":["x"]})",
       R"({"id":"c","title":"C","context":"session","run":["x"],"mode":"background"})"},
      {R"({"mode":"session","run":[],"context":"project","title":"","id":"","other":1})",
       R"({"id":"","title":"","context":"project","run":[],"mode":"session"})"},
      {R"(["c","C","node",[]])", R"({"id":"c","title":"C","context":"node","run":[],"mode":"background"})"},
      {R"(["c","C","node"])", "!invalid length 3, expected struct PluginCommandDef with 5 elements"},
      {R"({"id":"c","title":"C","run":[]})", "!missing field `context`"},
      {R"({"id":"c","title":"C","context":"workspace","run":[]})",
       "!unknown variant `workspace`, expected one of `global`, `session`, `project`, `node`"},
      {R"({"id":"c","title":"C","context":"node","run":[],"mode":null})", "!invalid type: null, expected string or map"},
      {R"({"id":"c","title":"C","context":"node","run":[],"mode":"foreground"})",
       "!unknown variant `foreground`, expected `background` or `session`"},
  });
  check_cases<PluginCommandTarget>({
      {"{}", "{}"},
      {R"({"session_id":null,"project_id":null,"dir":null})", "{}"},
      {R"({"dir":"/srv"})", R"({"dir":"/srv"})"},
      {s(R"({"dir":"d","project_id":")", kAUpper, R"(","session_id":")", kA, R"("})"),
       s(R"({"session_id":")", kA, R"(","project_id":")", kA, R"(","dir":"d"})")},
      {R"({"sessionId":"x"})", "{}"},
      {"[]", "{}"},
      {s(R"([")", kA, R"("])"), s(R"({"session_id":")", kA, R"("})")},
      {R"({"session_id":"abc"})", "!UUID parsing failed: "},
      {R"("x")", "!invalid type: string \"x\", expected struct PluginCommandTarget"},
  });
  check_cases<PluginSessionLaunch>({
      {R"({"command":"bash","arguments":[],"working_dir":"/","name":"n"})",
       R"({"command":"bash","arguments":[],"working_dir":"/","name":"n"})"},
      {R"({"name":"n","run_as_user":"dev","working_dir":"/w","arguments":["-l"],"command":"sh","x":0})",
       R"({"command":"sh","arguments":["-l"],"working_dir":"/w","run_as_user":"dev","name":"n"})"},
      {R"({"command":"sh","arguments":[],"working_dir":"/","run_as_user":null,"name":"n"})",
       R"({"command":"sh","arguments":[],"working_dir":"/","name":"n"})"},
      {R"({"command":"sh","working_dir":"/","name":"n"})", "!missing field `arguments`"},
      {R"({"arguments":[]})", "!missing field `command`"},
      {R"(["sh",[],"/",null])", "!invalid length 4, expected struct PluginSessionLaunch with 5 elements"},
  });
}

TEST(PluginRecords, Sources) {
  const std::string local = s(R"({"kind":"local","path":"/p","node_id":")", kA, R"("})");
  check_cases<PluginSource>({
      {R"({"kind":"git","url":"https://example.invalid/p.git"})", R"({"kind":"git","url":"https://example.invalid/p.git"})"},
      {s(R"({"url":"u","kind":"git","path":"/p","node_id":")", kA, R"("})"), R"({"kind":"git","url":"u"})"},
      {s(R"({"node_id":")", kAUpper, R"(","path":"/p","kind":"local"})"), local},
      {s(R"(["local","/p",")", kA, R"("])"), local},
      {s(R"({"kind":1,"path":"/p","node_id":")", kA, R"("})"), local},
      {R"({"kind":2,"url":"u"})", "!invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"kind":"Git","url":"u"})", "!unknown variant `Git`, expected `git` or `local`"},
      {R"({"kind":true,"url":"u"})", "!invalid type: boolean `true`, expected variant identifier"},
      {R"({"kind":"local","path":"/p"})", "!missing field `node_id`"},
      {R"({"kind":"git"})", "!missing field `url`"},
      {R"({"url":"u"})", "!missing field `kind`"},
      {R"({"kind":"git","kind":"git","url":"u"})", "!duplicate field `kind`"},
      {R"({"kind":"git","url":"u","url":"v"})", "!duplicate field `url`"},
      {R"({"kind":"local","path":"/p","node_id":"n1"})", "!UUID parsing failed: "},
      {R"({"kind":"local","path":"/p","node_id":5})", "!invalid type: integer `5`, expected a formatted UUID string"},
      {"[]", "!missing field `kind`"},
      {R"(["git"])", "!invalid length 0, expected struct variant PluginSource::Git with 1 element"},
      {R"(["local","/p"])", "!invalid length 1, expected struct variant PluginSource::Local with 2 elements"},
      {R"(["git","u","v"])", "!invalid length 2, expected 1 element in sequence"},
      {s(R"(["local","/p",")", kA, R"(",1])"), "!invalid length 3, expected 2 elements in sequence"},
      {R"("git")", "!invalid type: string \"git\", expected internally tagged enum PluginSource"},
  });
  // A command argument names its variant, and counts a surplus the same way.
  check_cases<PluginSource>(
      {
          {R"({"kind":0,"url":"u"})", "!invalid type: integer `0`, expected variant identifier"},
          {R"(["git","u","v"])", "!invalid length 2, expected 1 element in sequence"},
          {s(R"(["local","/p",")", kA, R"("])"), local},
      },
      true);
}

const std::string kManifest = R"({"id":"p","name":"P","version":"1"})";
const std::string kGit = R"({"kind":"git","url":"u"})";

TEST(PluginRecords, Record) {
  const std::string tail = R"("created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z")";
  const std::string min = s(R"({"id":"p","source":)", kGit, R"(,"manifest":)", kManifest, R"(,"manifest_hash":"h","enabled":true,)", tail, "}");
  const std::string min_out = s(R"({"id":"p","source":)", kGit, R"(,"manifest":)", kManifest,
                                R"(,"manifest_hash":"h","enabled":true,"applies_to":{},"removed":false,)", tail, "}");
  check_cases<PluginRecord>({
      {min, min_out},
      {s(R"({"note":"x","commit":null,)", min.substr(1)), min_out},
      {s(R"({"commit":"abc","run_as_users":{"b":"x","a":"y","*":"z"},"removed":true,"applies_to":{"os":["linux"],"nodes":[")",
         kAUpper, R"("],"x":1},)", min.substr(1)),
       s(R"({"id":"p","source":)", kGit, R"(,"commit":"abc","manifest":)", kManifest,
         R"(,"manifest_hash":"h","enabled":true,"applies_to":{"os":["linux"],"nodes":[")", kA,
         R"("]},"run_as_users":{"*":"z","a":"y","b":"x"},"removed":true,)", tail, "}")},
      // Times are held in UTC: an offset moves the instant, fractions keep 3, 6 or 9 digits.
      {s(R"({"id":"p","source":)", kGit, R"(,"manifest":)", kManifest,
         R"(,"manifest_hash":"h","enabled":false,"created_at":"2026-03-04T07:06:07.25+02:00","updated_at":"2026-03-04T05:06:07.000001Z"})"),
       s(R"({"id":"p","source":)", kGit, R"(,"manifest":)", kManifest,
         R"(,"manifest_hash":"h","enabled":false,"applies_to":{},"removed":false,"created_at":"2026-03-04T05:06:07.250Z",)"
         R"("updated_at":"2026-03-04T05:06:07.000001Z"})")},
      {s(R"(["p",)", kGit, R"(,null,)", kManifest, R"(,"h",true,{},{},false,"2026-03-04T05:06:07Z","2026-03-04T05:06:07Z"])"),
       min_out},
      {s(R"(["p",)", kGit, R"(,null,)", kManifest, R"(,"h",true,{},{},false,"2026-03-04T05:06:07Z"])"),
       "!invalid length 10, expected struct PluginRecord with 11 elements"},
      {s(R"({"id":"p","source":)", kGit, R"(,"manifest":)", kManifest, R"(,"manifest_hash":"h",)", tail, "}"),
       "!missing field `enabled`"},
      {s(R"({"applies_to":null,)", min.substr(1)), "!invalid type: null, expected struct AgentApplicability"},
      {s(R"({"run_as_users":null,)", min.substr(1)), "!invalid type: null, expected a map"},
      {s(R"({"removed":null,)", min.substr(1)), "!invalid type: null, expected a boolean"},
      {s(R"({"id":"p","source":{"kind":"local","path":"/p"},"manifest":)", kManifest,
         R"(,"manifest_hash":"h","enabled":true,)", tail, "}"),
       "!missing field `node_id`"},
      {s(R"({"id":"p","source":)", kGit, R"(,"manifest":{"id":"p","name":"P","version":"1","x":1},"manifest_hash":"h","enabled":true,)",
         tail, "}"),
       "!unknown field `x`, expected one of `id`, `name`, `version`, `description`, `min_marnox`, `views`, `hooks`, `mcp`, `commands`"},
      {s(R"({"id":"p","source":)", kGit, R"(,"manifest":)", kManifest,
         R"(,"manifest_hash":"h","enabled":true,"created_at":"yesterday","updated_at":"2026-03-04T05:06:07Z"})"),
       "!invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string"},
      {R"("p")", "!invalid type: string \"p\", expected struct PluginRecord"},
  });
}

TEST(PluginRecords, NodeStatus) {
  check_cases<PluginNodeStatus>({
      {R"({"plugin_id":"p","state":"ready"})",
       R"({"plugin_id":"p","state":"ready","hook_runs":0,"hook_failures":0,"hook_dropped":0})"},
      {R"({"plugin_id":"p","state":"failed","error":null,"commit":"c","dir":"/d","pid":1,"hook_runs":18446744073709551615,"hook_failures":2,"hook_dropped":3})",
       R"({"plugin_id":"p","state":"failed","commit":"c","dir":"/d","hook_runs":18446744073709551615,"hook_failures":2,"hook_dropped":3})"},
      {R"({"plugin_id":"p","state":{"not_targeted":null},"error":"e"})",
       R"({"plugin_id":"p","state":"not_targeted","error":"e","hook_runs":0,"hook_failures":0,"hook_dropped":0})"},
      {R"(["p","disabled"])", R"({"plugin_id":"p","state":"disabled","hook_runs":0,"hook_failures":0,"hook_dropped":0})"},
      {R"(["p"])", "!invalid length 1, expected struct PluginNodeStatus with 8 elements"},
      {R"({"plugin_id":"p","state":"Ready"})",
       "!unknown variant `Ready`, expected one of `ready`, `disabled`, `failed`, `not_targeted`"},
      {R"({"plugin_id":"p","state":"removed"})", "!unknown variant `removed`, expected one of `ready`, `disabled`, `failed`, `not_targeted`"},
      {R"({"state":"ready"})", "!missing field `plugin_id`"},
      {R"({"plugin_id":"p","state":"ready","hook_runs":-1})", "!invalid value: integer `-1`, expected u64"},
      {R"({"plugin_id":"p","state":"ready","hook_runs":1.5})", "!invalid type: floating point `1.5`, expected u64"},
      {R"({"plugin_id":"p","state":"ready","hook_runs":18446744073709551616})", "!invalid type: "},
      {"5", "!invalid type: integer `5`, expected struct PluginNodeStatus"},
  });
}

TEST(PluginRecords, ButtonsTonesAndToasts) {
  check_cases<PluginToast>({
      {R"({"message":"m"})", R"({"message":"m","tone":"neutral"})"},
      {R"({"tone":"danger","message":"","x":1})", R"({"message":"","tone":"danger"})"},
      {R"(["m"])", R"({"message":"m","tone":"neutral"})"},
      {"[]", "!invalid length 0, expected struct PluginToast with 2 elements"},
      {R"({"message":"m","tone":"Info"})",
       "!unknown variant `Info`, expected one of `neutral`, `info`, `success`, `warning`, `danger`"},
      {R"({"message":"m","tone":"INFO"})", "!unknown variant `INFO`, expected one of `neutral`, `info`, `success`, `warning`, `danger`"},
      {R"({"message":"m","tone":"error"})", "!unknown variant `error`, expected one of `neutral`, `info`, `success`, `warning`, `danger`"},
      {R"({"message":"m","tone":2})", "!invalid type: integer `2`, expected string or map"},
      {R"({"message":"m","tone":null})", "!invalid type: null, expected string or map"},
  });
  check_cases<PluginButton>({
      {R"({"label":"L","action":"a"})", R"({"label":"L","action":"a","tone":"neutral"})"},
      {R"({"label":"L","action":"a","values":{},"confirm":null})", R"({"label":"L","action":"a","tone":"neutral"})"},
      {R"({"values":{"b":"2","a":"1"},"confirm":"","tone":"warning","action":"a","label":"L"})",
       R"({"label":"L","action":"a","tone":"warning","confirm":"","values":{"a":"1","b":"2"}})"},
      {R"(["L","a"])", R"({"label":"L","action":"a","tone":"neutral"})"},
      {R"(["L","a","info","Sure?",{"k":"v"}])", R"({"label":"L","action":"a","tone":"info","confirm":"Sure?","values":{"k":"v"}})"},
      {R"(["L"])", "!invalid length 1, expected struct PluginButton with 5 elements"},
      {R"({"label":"L"})", "!missing field `action`"},
      {"{}", "!missing field `label`"},
      {R"({"label":"L","action":"a","values":{"k":1}})", "!invalid type: integer `1`, expected a string"},
      {R"({"label":"L","action":"a","values":null})", "!invalid type: null, expected a map"},
  });
}

TEST(PluginRecords, FormFields) {
  check_cases<PluginField>({
      {R"({"name":"n","label":"N","kind":"text"})", R"({"name":"n","label":"N","kind":"text","required":false})"},
      {R"({"name":"n","label":"N","kind":"select","value":"","placeholder":null,"options":[],"required":true,"x":1})",
       R"({"name":"n","label":"N","kind":"select","value":"","required":true})"},
      {R"({"name":"n","label":"N","kind":"checkbox","value":"true","options":[{"value":"v","label":"V","x":0}]})",
       R"({"name":"n","label":"N","kind":"checkbox","value":"true","options":[{"value":"v","label":"V"}],"required":false})"},
      {R"(["n","N","number"])", R"({"name":"n","label":"N","kind":"number","required":false})"},
      {R"(["n","N"])", "!invalid length 2, expected struct PluginField with 7 elements"},
      {R"({"name":"n","label":"N","kind":"radio"})",
       "!unknown variant `radio`, expected one of `text`, `textarea`, `number`, `select`, `checkbox`"},
      {R"({"name":"n","label":"N"})", "!missing field `kind`"},
      {R"({"name":"n","label":"N","kind":"text","required":"true"})", "!invalid type: string \"true\", expected a boolean"},
      {R"({"name":"n","label":"N","kind":"number","value":3})", "!invalid type: integer `3`, expected a string"},
      {R"({"name":"n","label":"N","kind":"text","options":[{"value":"v"}]})", "!missing field `label`"},
  });
  check_cases<PluginFieldOption>({
      {R"(["v","V"])", R"({"value":"v","label":"V"})"},
      {R"(["v"])", "!invalid length 1, expected struct PluginFieldOption with 2 elements"},
  });
}

TEST(PluginRecords, Blocks) {
  check_cases<PluginBlock>({
      {R"({"text":"T","type":"heading"})", R"({"type":"heading","text":"T"})"},
      {R"({"type":"heading","text":"T","items":[]})", R"({"type":"heading","text":"T"})"},
      {R"({"type":"markdown","text":""})", R"({"type":"markdown","text":""})"},
      {R"({"type":"kv","items":[{"label":"a","value":"1"}]})", R"({"type":"kv","items":[{"label":"a","value":"1"}]})"},
      {R"({"type":"stats","items":[{"label":"a","value":"1"},["b","2","success"]]})",
       R"({"type":"stats","items":[{"label":"a","value":"1","tone":"neutral"},{"label":"b","value":"2","tone":"success"}]})"},
      {R"({"type":"badges","items":[]})", R"({"type":"badges","items":[]})"},
      {R"({"type":"badges","items":[{"text":"x"}]})", R"({"type":"badges","items":[{"text":"x","tone":"neutral"}]})"},
      {R"({"type":"table","columns":["a","b"],"rows":[]})", R"({"type":"table","columns":["a","b"],"rows":[]})"},
      {R"({"type":"table","columns":["a"],"rows":[{"cells":["1","2","3"],"actions":[]},{"cells":[],"actions":[{"label":"L","action":"x"}]}]})",
       R"({"type":"table","columns":["a"],"rows":[{"cells":["1","2","3"]},{"cells":[],"actions":[{"label":"L","action":"x","tone":"neutral"}]}]})"},
      {R"({"type":"buttons","items":[{"label":"L","action":"x","tone":"danger"}]})",
       R"({"type":"buttons","items":[{"label":"L","action":"x","tone":"danger"}]})"},
      {R"({"type":"form","fields":[],"submit":{"label":"Go","action":"go"}})",
       R"({"type":"form","fields":[],"submit":{"label":"Go","action":"go","tone":"neutral"}})"},
      {R"({"type":"error","message":"m","detail":"d"})", R"({"type":"error","message":"m"})"},
      {R"({"type":0,"text":"T"})", R"({"type":"heading","text":"T"})"},
      {R"({"type":8,"message":"m"})", R"({"type":"error","message":"m"})"},
      {R"(["heading","T"])", R"({"type":"heading","text":"T"})"},
      {R"([5,["a"],[]])", R"({"type":"table","columns":["a"],"rows":[]})"},
      {R"({"type":9,"text":"T"})", "!invalid value: integer `9`, expected variant index 0 <= i < 9"},
      {R"({"type":"Heading","text":"T"})",
       "!unknown variant `Heading`, expected one of `heading`, `markdown`, `kv`, `stats`, `badges`, `table`, `buttons`, "
       "`form`, `error`"},
      {R"({"type":"chart","data":[]})", "!unknown variant `chart`, expected one of `heading`, `markdown`, `kv`, `stats`, `badges`, `table`, `buttons`, `form`, `error`"},
      {R"({"type":-1,"text":"T"})", "!invalid type: integer `-1`, expected variant identifier"},
      {R"({"text":"T"})", "!missing field `type`"},
      {R"({"type":"heading","type":"heading","text":"T"})", "!duplicate field `type`"},
      {R"({"type":"heading"})", "!missing field `text`"},
      {R"({"type":"heading","text":null})", "!invalid type: null, expected a string"},
      {R"({"type":"heading","text":"a","text":"b"})", "!duplicate field `text`"},
      {R"({"type":"table","columns":[]})", "!missing field `rows`"},
      {R"({"type":"table","rows":[]})", "!missing field `columns`"},
      {R"({"type":"table"})", "!missing field `columns`"},
      {R"({"type":"form","fields":[]})", "!missing field `submit`"},
      {R"({"type":"form","fields":[],"submit":"go"})", "!invalid type: string \"go\", expected struct PluginButton"},
      {R"({"type":"stats","items":[{"label":"a","value":1}]})", "!invalid type: integer `1`, expected a string"},
      {R"({"type":"stats","items":[{"label":"a","value":"1","tone":"loud"}]})", "!unknown variant `loud`, expected one of `neutral`, `info`, `success`, `warning`, `danger`"},
      {R"({"type":"kv","items":null})", "!invalid type: null, expected a sequence"},
      {R"({"type":"table","columns":[],"rows":[{"actions":[]}]})", "!missing field `cells`"},
      {"[]", "!missing field `type`"},
      {R"(["table",["a"]])", "!invalid length 1, expected struct variant PluginBlock::Table with 2 elements"},
      {R"(["heading"])", "!invalid length 0, expected struct variant PluginBlock::Heading with 1 element"},
      {R"(["form",[]])", "!invalid length 1, expected struct variant PluginBlock::Form with 2 elements"},
      {R"(["heading","a","b"])", "!invalid length 2, expected 1 element in sequence"},
      {R"("heading")", "!invalid type: string \"heading\", expected internally tagged enum PluginBlock"},
  });
}

TEST(PluginRecords, ViewDocumentsAndReplies) {
  check_cases<PluginViewDoc>({
      {"{}", R"({"blocks":[]})"},
      {R"({"title":null,"refresh_secs":null,"blocks":[]})", R"({"blocks":[]})"},
      {R"({"refresh_secs":0,"title":""})", R"({"title":"","blocks":[],"refresh_secs":0})"},
      {R"({"refresh_secs":4294967295,"blocks":[{"type":"markdown","text":"x"}]})",
       R"({"blocks":[{"type":"markdown","text":"x"}],"refresh_secs":4294967295})"},
      {"[]", R"({"blocks":[]})"},
      {R"(["T",[],5])", R"({"title":"T","blocks":[],"refresh_secs":5})"},
      {R"({"refresh_secs":4294967296})", "!invalid value: integer `4294967296`, expected u32"},
      {R"({"refresh_secs":-1})", "!invalid value: integer `-1`, expected u32"},
      {R"({"refresh_secs":2.0})", "!invalid type: floating point `2.0`, expected u32"},
      {R"({"refresh_secs":1e3})", "!invalid type: "},
      {R"({"blocks":null})", "!invalid type: null, expected a sequence"},
      {R"({"blocks":[{"type":"heading","text":"ok"},{"type":"chart"}]})", "!unknown variant `chart`, expected one of `heading`, `markdown`, `kv`, `stats`, `badges`, `table`, `buttons`, `form`, `error`"},
      {R"(["T",[],5,1])", "!invalid length 4, expected 3 elements in sequence"},
  });
  check_cases<PluginViewReply>({
      {"{}", "{}"},
      {R"({"view":null,"toast":null})", "{}"},
      {R"({"toast":{"message":"saved","tone":"success"}})", R"({"toast":{"message":"saved","tone":"success"}})"},
      {R"({"toast":{"message":"m"},"view":{}})", R"({"view":{"blocks":[]},"toast":{"message":"m","tone":"neutral"}})"},
      {"[]", "{}"},
      {R"({"view":[]})", R"({"view":{"blocks":[]}})"},
      {R"({"view":5})", "!invalid type: integer `5`, expected struct PluginViewDoc"},
      {R"({"toast":{}})", "!missing field `message`"},
  });
}

// The diagnostic text names types and variants, not wire names.
TEST(PluginRecords, DiagnosticText) {
  PluginCommandDef c{"c", "C", PluginCommandScope::Node, {"x"}, PluginCommandMode::Session};
  EXPECT_EQ(debug_text(c), R"(PluginCommandDef { id: "c", title: "C", context: Node, run: ["x"], mode: Session })");
  EXPECT_EQ(debug_text(PluginSource{PluginSourceGit{"u"}}), R"(Git { url: "u" })");
  EXPECT_EQ(debug_text(PluginBlock{PluginBlockHeading{"T"}}), R"(Heading { text: "T" })");
  EXPECT_EQ(debug_text(PluginHookDef{PluginEvent::ChatTurnCompleted, {}}), "PluginHookDef { event: ChatTurnCompleted, run: [] }");
}

}  // namespace
}  // namespace marnox::protocol::plugin_records
