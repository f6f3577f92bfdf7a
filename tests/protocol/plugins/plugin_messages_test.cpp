// The nine plugin answers of a node and the three plugin requests that carry records: how
// each answer reads (object and array form, number tags, unknown keys, the first fault
// failing the whole message) and the text it is written back as, which is the payload the
// user interface receives; and the requests' exact wire text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/plugins.hpp"

namespace marnox::protocol {
namespace plugin_messages_test {
namespace {

using record_cases::check_messages;
using namespace fixed_ids;

const std::string kManifest = R"({"id":"p","name":"P","version":"1"})";
const std::string kTimes = R"("created_at":"2026-03-04T05:06:07Z","updated_at":"2026-03-04T05:06:07Z")";
const std::string kRecordIn = s(R"({"updated_at":"2026-03-04T05:06:07Z","enabled":true,"manifest_hash":"h","manifest":)", kManifest,
                                R"(,"source":{"url":"u","kind":"git"},"id":"p","created_at":"2026-03-04T05:06:07Z"})");
const std::string kRecordOut = s(R"({"id":"p","source":{"kind":"git","url":"u"},"manifest":)", kManifest,
                                 R"(,"manifest_hash":"h","enabled":true,"applies_to":{},"removed":false,)", kTimes, "}");

TEST(PluginMessages, ListsSavesAndRemovals) {
  check_messages({
      {R"({"type":"plugins","plugins":[]})", R"({"type":"plugins","plugins":[]})"},
      {s(R"({"plugins":[)", kRecordIn, R"(],"type":"plugins","newer":1})"), s(R"({"type":"plugins","plugins":[)", kRecordOut, "]}")},
      {s(R"(["plugins",[)", kRecordIn, "]]"), s(R"({"type":"plugins","plugins":[)", kRecordOut, "]}")},
      {R"({"type":"plugins"})", "!missing field `plugins`"},
      {R"({"type":"plugins","plugins":null})", "!invalid type: null, expected a sequence"},
      // One faulty record, deep inside, loses the whole list.
      {s(R"({"type":"plugins","plugins":[)", kRecordOut, R"(,{"id":"q","source":{"kind":"git","url":"u"},"manifest":)", kManifest,
         R"(,"enabled":true,)", kTimes, "}]}"),
       "!missing field `manifest_hash`"},
      {s(R"({"type":"plugins","plugins":[{"id":"q","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1","extra":0},)"
         R"("manifest_hash":"h","enabled":true,)", kTimes, "}]}"),
       "!unknown field `extra`, expected one of `id`, `name`, `version`, `description`, `min_marnox`, `views`, `hooks`, `mcp`, `commands`"},
      // A number tag for the source inside a node message.
      {s(R"({"type":"plugin_saved","plugin":{"id":"p","source":{"kind":1,"path":"/p","node_id":")", kA, R"("},"manifest":)", kManifest,
         R"(,"manifest_hash":"h","enabled":true,)", kTimes, "}}"),
       s(R"({"type":"plugin_saved","plugin":{"id":"p","source":{"kind":"local","path":"/p","node_id":")", kA, R"("},"manifest":)",
         kManifest, R"(,"manifest_hash":"h","enabled":true,"applies_to":{},"removed":false,)", kTimes, "}}")},
      {R"({"type":"plugin_saved"})", "!missing field `plugin`"},
      {R"({"type":"plugin_removed","id":"my.plugin"})", R"({"type":"plugin_removed","id":"my.plugin"})"},
      {R"(["plugin_removed","a","b"])", "!invalid length 2, expected 1 element in sequence"},
      {R"({"type":"plugin_removed","id":5})", "!invalid type: integer `5`, expected a string"},
  });
}

TEST(PluginMessages, Inspection) {
  const std::string out = s(R"({"type":"plugin_inspected","node_id":"not-a-uuid","source":{"kind":"git","url":"u"},"manifest":)",
                            kManifest, R"(,"manifest_hash":"h"})");
  check_messages({
      {s(R"({"type":"plugin_inspected","node_id":"not-a-uuid","source":{"kind":"git","url":"u"},"manifest":)", kManifest,
         R"(,"manifest_hash":"h"})"),
       out},
      {s(R"({"manifest_hash":"h","commit":null,"manifest":)", kManifest,
         R"(,"source":{"url":"u","kind":0},"node_id":"not-a-uuid","type":"plugin_inspected"})"),
       out},
      {s(R"({"type":"plugin_inspected","node_id":"","source":{"kind":"local","path":"/p","node_id":")", kA,
         R"("},"commit":"abc","manifest":)", kManifest, R"(,"manifest_hash":"h"})"),
       s(R"({"type":"plugin_inspected","node_id":"","source":{"kind":"local","path":"/p","node_id":")", kA, R"("},"commit":"abc","manifest":)",
         kManifest, R"(,"manifest_hash":"h"})")},
      {s(R"(["plugin_inspected","n",["git","u"],null,)", kManifest, R"(,"h"])"),
       s(R"({"type":"plugin_inspected","node_id":"n","source":{"kind":"git","url":"u"},"manifest":)", kManifest, R"(,"manifest_hash":"h"})")},
      {R"(["plugin_inspected","n",["git","u"]])", "!invalid length 3, expected struct variant ServerMessage::PluginInspected with 5 elements"},
      {s(R"({"type":"plugin_inspected","node_id":"n","source":{"kind":"git","url":"u"},"manifest":)", kManifest, "}"),
       "!missing field `manifest_hash`"},
      {s(R"({"type":"plugin_inspected","node_id":5,"source":{"kind":"git","url":"u"},"manifest":)", kManifest, R"(,"manifest_hash":"h"})"),
       "!invalid type: integer `5`, expected a string"},
      {s(R"({"type":"plugin_inspected","node_id":"n","source":{"kind":"git","url":"u"},"manifest":{"id":"p","name":"P","version":"1",)"
         R"("hooks":[{"event":"Agent.Idle","run":[]}]},"manifest_hash":"h"})"),
       "!unknown variant `Agent.Idle`, expected one of `session.started`, `session.exited`, `agent.idle`, `agent.working`, `chat.turn_completed`, `task.run_finished`"},
  });
}

TEST(PluginMessages, StatusAndLog) {
  check_messages({
      {R"({"type":"plugin_status","node_id":"n","items":[]})", R"({"type":"plugin_status","node_id":"n","items":[]})"},
      {R"({"type":"plugin_status","node_id":"n","items":[{"plugin_id":"p","state":3,"error":null}]})", "!invalid type: integer `3`, expected string or map"},
      {R"(["plugin_status","n",[["p","ready"]]])",
       R"({"type":"plugin_status","node_id":"n","items":[{"plugin_id":"p","state":"ready","hook_runs":0,"hook_failures":0,"hook_dropped":0}]})"},
      {R"({"type":"plugin_status","node_id":"n","items":[{"plugin_id":"p","state":"removed"}]})", "!unknown variant `removed`, expected one of `ready`, `disabled`, `failed`, `not_targeted`"},
      {R"({"type":"plugin_status","items":[]})", "!missing field `node_id`"},
      {R"({"extra":[1],"text":"t","plugin_id":"p","node_id":"n","type":"plugin_log"})",
       R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t"})"},
      {R"(["plugin_log","n","p","line 1\nline 2"])", R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"line 1\nline 2"})"},
      {R"(["plugin_log","n","p"])", "!invalid length 2, expected struct variant ServerMessage::PluginLog with 3 elements"},
      {R"({"type":"plugin_log","node_id":"n"})", "!missing field `plugin_id`"},
      {R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"a","text":"a"})", "!duplicate field `text`"},
  });
}

TEST(PluginMessages, ViewsCommandsAndErrors) {
  check_messages({
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{}})",
       R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{}})"},
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"blocks":[[0,"H"],{"text":"*m*","type":1},)"
       R"({"type":"form","fields":[{"name":"q","label":"Q","kind":"text"}],"submit":["Go","go"]}],"refresh_secs":30}}})",
       R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"blocks":[{"type":"heading","text":"H"},)"
       R"({"type":"markdown","text":"*m*"},{"type":"form","fields":[{"name":"q","label":"Q","kind":"text","required":false}],)"
       R"("submit":{"label":"Go","action":"go","tone":"neutral"}}],"refresh_secs":30}}})"},
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v","reply":{"view":{"blocks":[{"type":"heading","text":"ok"},{"type":"chart"}]}}})",
       "!unknown variant `chart`, expected one of `heading`, `markdown`, `kv`, `stats`, `badges`, `table`, `buttons`, `form`, `error`"},
      {R"({"type":"plugin_view_rendered","node_id":"n","plugin_id":"p","view_id":"v"})", "!missing field `reply`"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","output":""})",
       R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":null,"output":""})"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":-2147483648,"output":"o",)"
       R"("toast":null,"launch":null})",
       R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":-2147483648,"output":"o"})"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":2147483647,"output":"o",)"
       R"("toast":{"message":"done"},"launch":{"command":"sh","arguments":[],"working_dir":"/","name":"n"}})",
       R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":2147483647,"output":"o",)"
       R"("toast":{"message":"done","tone":"neutral"},"launch":{"command":"sh","arguments":[],"working_dir":"/","name":"n"}})"},
      {R"(["plugin_command_finished","n","p","c",0,"o"])",
       R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":0,"output":"o"})"},
      {R"(["plugin_command_finished","n","p","c"])",
       "!invalid length 4, expected struct variant ServerMessage::PluginCommandFinished with 7 elements"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":2147483648,"output":""})",
       "!invalid value: integer `2147483648`, expected i32"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":-2147483649,"output":""})",
       "!invalid value: integer `-2147483649`, expected i32"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":1.5,"output":""})",
       "!invalid type: floating point `1.5`, expected i32"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","exit_code":"0","output":""})",
       "!invalid type: string \"0\", expected i32"},
      {R"({"type":"plugin_command_finished","node_id":"n","plugin_id":"p","command_id":"c","output":"","launch":{"command":"sh","working_dir":"/","name":"n"}})",
       "!missing field `arguments`"},
      {R"({"message":"gone","type":"plugin_error"})", R"({"type":"plugin_error","message":"gone"})"},
      {R"({"message":"gone","plugin_id":null,"type":"plugin_error"})", R"({"type":"plugin_error","message":"gone"})"},
      {R"({"message":"gone","plugin_id":"p","type":"plugin_error"})", R"({"type":"plugin_error","plugin_id":"p","message":"gone"})"},
      {R"({"type":"plugin_error"})", "!missing field `message`"},
  });
}

std::string text_of(ClientMessage m) { return to_json(m); }

TEST(PluginMessages, RequestsWithRecords) {
  const Uuid node = Uuid::parse(kA).value();
  EXPECT_EQ(text_of(client::InspectPlugin{PluginSourceGit{"u"}, std::nullopt, std::nullopt}),
            R"({"type":"inspect_plugin","source":{"kind":"git","url":"u"},"node_id":null})");
  EXPECT_EQ(text_of(client::InspectPlugin{PluginSourceLocal{"/p", node}, " main ", node}),
            s(R"({"type":"inspect_plugin","source":{"kind":"local","path":"/p","node_id":")", kA, R"("},"git_ref":" main ","node_id":")", kA,
              R"("})"));
  EXPECT_EQ(text_of(client::RunPluginCommand{"p", "c", std::nullopt, {}}),
            R"({"type":"run_plugin_command","plugin_id":"p","command_id":"c","node_id":null,"target":{}})");
  auto record = from_json<PluginRecord>(kRecordIn);
  ASSERT_TRUE(record.has_value()) << record.error().what();
  EXPECT_EQ(text_of(client::SavePlugin{*record}), s(R"({"type":"save_plugin","plugin":)", kRecordOut, "}"));
  EXPECT_EQ(text_of(client::ListPlugins{}), R"({"type":"list_plugins"})");
}

}  // namespace
}  // namespace plugin_messages_test
}  // namespace marnox::protocol
