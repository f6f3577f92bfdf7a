// The chat records: a chat, its settings and attachments, attachment statuses, context
// listings, transcript lines and design screens, read in every form a node or the user
// interface sends them, written back whole, refused as a whole.
#include <string>
#include <vector>

#include "../uuid_time_cases.hpp"
#include "marnox/protocol/chats.hpp"

namespace marnox::protocol::chat_records {
namespace {

using namespace uuid_time_cases;

const std::string kMinimalChat =
    R"({"id":"$A","title":"t","provider":"claude","workspace_kind":"dedicated","workspace_dir":"/w",)"
    R"("is_working":false,"created_at":"$T","updated_at":"$T"})";

// kMinimalChat written back: 19 keys, no `project_id`, no `owner`, the other nones as null.
const std::string kMinimalWritten =
    R"({"pinned_node_id":null,"runtime_node_id":null,"id":"$A","title":"t","provider":"claude","model":null,)"
    R"("permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null,"workspace_kind":"dedicated",)"
    R"("workspace_dir":"/w","session_id":null,"attachments":[],"is_working":false,"last_answer_at":null,)"
    R"("report_tags":[],"created_at":"$T","updated_at":"$T"})";

std::string chat_with(const std::string& members) {
  return kMinimalChat.substr(0, kMinimalChat.size() - 1) + "," + members + "}";
}
// kMinimalChat with the member `from` replaced by `to`.
std::string chat_replacing(const std::string& from, const std::string& to) {
  std::string c = kMinimalChat;
  c.replace(c.find(from), from.size(), to);
  return c;
}
std::string written_with(const std::string& from, const std::string& to) {
  std::string w = kMinimalWritten;
  w.replace(w.find(from), from.size(), to);
  return w;
}

const std::string kAttachment =
    R"({"id":"$B","node_id":null,"node_label":"n","path":"/p","kind":"file","added_at":"$T"})";

TEST(ChatInfoRecord, AbsentKeysTakeTheirDefaultsAndOnlyProjectAndOwnerAreLeftOut) {
  expect_round_trips<ChatInfo>({
      {kMinimalChat, kMinimalWritten},
      // Null project and owner read as none and disappear; null model stays a null key.
      {chat_with(R"("project_id":null,"owner":null,"model":null)"), kMinimalWritten},
      // Keys it does not have, in any case and of any type, are skipped.
      {chat_with(R"("Title":"other","future":{"x":[1,null]},"isWorking":true)"), kMinimalWritten},
      // An empty list of servers is a value, distinct from none.
      {chat_with(R"("mcp_servers":[])"), written_with(R"("mcp_servers":null)", R"("mcp_servers":[])")},
      {chat_with(R"("workspace_kind_x":1,"owner":{})"),
       written_with(R"("report_tags":[])", R"("owner":{"team_shared":false},"report_tags":[])")},
  });
}

TEST(ChatInfoRecord, EveryKeySetIsWrittenInTableOrderWithTimesInUtc) {
  const std::string full =
      R"({"updated_at":"2026-03-04T07:06:07+02:00","created_at":"$T","report_tags":["a","a",""],)"
      R"("owner":{"device":"d","team_shared":true},"last_answer_at":"2026-03-04T05:06:07.5Z","is_working":true,)"
      R"("attachments":[)" + kAttachment + R"(],"session_id":"$C","workspace_dir":"","workspace_kind":{"notes":null},)"
      R"("run_as_user":"u","mcp_servers":["m"],"effort":"high","permission_mode":"plan","model":"o3",)"
      R"("provider":"openrouter","title":"","project_id":"$C","id":"{11111111-1111-4111-8111-111111111111}",)"
      R"("runtime_node_id":"22222222222242228222222222222222","pinned_node_id":"urn:uuid:33333333-3333-4333-8333-33333333333C"})";
  const std::string written =
      R"({"pinned_node_id":"33333333-3333-4333-8333-33333333333c","runtime_node_id":"$B","id":"$A",)"
      R"("project_id":"$C","title":"","provider":"openrouter","model":"o3","permission_mode":"plan","effort":"high",)"
      R"("mcp_servers":["m"],"run_as_user":"u","workspace_kind":"notes","workspace_dir":"","session_id":"$C",)"
      R"("attachments":[)" + kAttachment + R"(],"is_working":true,"last_answer_at":"2026-03-04T05:06:07.500Z",)"
      R"("owner":{"device":"d","team_shared":true},"report_tags":["a","a",""],"created_at":"$T","updated_at":"$T"})";
  expect_round_trips<ChatInfo>({{full, written}});
}

TEST(ChatInfoRecord, RefusalsNameTheFirstFault) {
  expect_refused<ChatInfo>({
      {"{}", "missing field `id`"},
      {R"({"id":"$A","provider":"claude","workspace_kind":"common","workspace_dir":"/w","is_working":false})",
       "missing field `title`"},
      {R"({"id":"$A","title":"t","provider":"claude","workspace_kind":"common","workspace_dir":"/w",)"
       R"("created_at":"$T","updated_at":"$T"})",
       "missing field `is_working`"},
      {chat_with(R"("attachments":null)"), "invalid type: null, expected a sequence"},
      {chat_with(R"("report_tags":null)"), "invalid type: null, expected a sequence"},
      {chat_replacing(R"("is_working":false)", R"("is_working":1)"), "invalid type: integer `1`, expected a boolean"},
      {chat_with(R"("id":"$A")"), "duplicate field `id`"},
      {chat_replacing(R"("workspace_kind":"dedicated")", R"("workspace_kind":"Notes")"),
       "unknown variant `Notes`, expected one of `dedicated`, `common`, `notes`, `design`, `assistant`"},
      {chat_replacing(R"("workspace_kind":"dedicated")", R"("workspace_kind":{"notes":1})"), "invalid type: integer `1`, expected unit"},
      {chat_replacing(R"("workspace_kind":"dedicated")", R"("workspace_kind":{"notes":null,"common":null})"),
       "invalid value: map, expected map with a single key"},
      {chat_replacing(R"("workspace_kind":"dedicated")", R"("workspace_kind":3)"), "invalid type: integer `3`, expected string or map"},
      {chat_replacing(R"("provider":"claude")", R"("provider":"Claude")"),
       "unknown variant `Claude`, expected one of `claude`, `codex`, `opencode`, `openrouter`"},
      // One bad attachment fails the chat.
      {chat_with(R"("attachments":[{"id":"$B","node_label":"n","path":"/p","kind":"folder","added_at":"$T"}])"),
       "unknown variant `folder`, expected `file` or `dir`"},
      {"[]", "invalid length 2, expected struct ChatInfo with 21 elements"},
      {R"("chat")", "invalid type: string \"chat\", expected struct ChatInfo"},
  });
}

TEST(ChatInfoRecord, TheArrayFormHoldsExactlyTwentyOneValues) {
  const std::string values =
      R"(null,null,"$A",null,"t","claude",null,null,null,null,null,"dedicated","/w",null,[],false,null,null,[],"$T","$T")";
  expect_round_trips<ChatInfo>({{"[" + values + "]", kMinimalWritten}});
  expect_refused<ChatInfo>({
      {"[" + values.substr(0, values.rfind(',')) + "]", "invalid length 20, expected struct ChatInfo with 21 elements"},
      {"[" + values + ",null]", "invalid length 22, expected 21 elements in sequence"},
      // The model is required in this form, though it may be null.
      {R"([null,null,"$A",null,"t","claude"])", "invalid length 6, expected struct ChatInfo with 21 elements"},
  });
}

TEST(ChatSettingsRecord, AnySubsetReadsAndAllSixAreWritten) {
  const std::string none =
      R"({"pinned_node_id":null,"model":null,"permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null})";
  expect_round_trips<ChatSettings>({
      {"{}", none, Path::Argument},
      // The camelCase spellings are no keys of this record.
      {R"({"pinnedNodeId":"$A","permissionMode":"plan","runAsUser":"u","mcpServers":[]})", none, Path::Argument},
      {"[]", none, Path::Argument},
      {R"(["$A","m"])",
       R"({"pinned_node_id":"$A","model":"m","permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null})",
       Path::Argument},
      {R"({"run_as_user":"u","mcp_servers":["a","b"],"effort":"e","permission_mode":"p","model":"m","pinned_node_id":"$A"})",
       R"({"pinned_node_id":"$A","model":"m","permission_mode":"p","effort":"e","mcp_servers":["a","b"],"run_as_user":"u"})",
       Path::Argument},
  });
  expect_refused<ChatSettings>({
      {"null", "invalid type: null, expected struct ChatSettings", Path::Argument},
      {R"("x")", "invalid type: string \"x\", expected struct ChatSettings", Path::Argument},
      {R"({"pinned_node_id":5})", "invalid type: integer `5`, expected a formatted UUID string", Path::Argument},
      {R"({"model":5})", "invalid type: integer `5`, expected a string", Path::Argument},
      {R"({"mcp_servers":[1]})", "invalid type: integer `1`, expected a string", Path::Argument},
      {R"({"model":"a","model":"a"})", "duplicate field `model`", Path::Argument},
      {R"([null,null,null,null,null,null,null])", "invalid length 7, expected fewer elements in array", Path::Argument},
  });
}

TEST(ChatAttachmentRecords, InputsKeepEmptyLabelsAndWriteEveryKey) {
  expect_round_trips<ChatAttachmentInput>({
      {R"({"path":"/p","kind":"dir"})", R"({"node_id":null,"node_label":null,"path":"/p","kind":"dir"})", Path::Argument},
      {R"({"nodeId":"$A","node_label":"","path":"/p","kind":{"file":null}})",
       R"({"node_id":null,"node_label":"","path":"/p","kind":"file"})", Path::Argument},
      {R"(["$A",null,"/p","file"])", R"({"node_id":"$A","node_label":null,"path":"/p","kind":"file"})", Path::Argument},
  });
  expect_refused<ChatAttachmentInput>({
      {R"({"path":"/p"})", "missing field `kind`", Path::Argument},
      {R"({"kind":"file"})", "missing field `path`", Path::Argument},
      {R"({"path":"/p","kind":"directory"})", "unknown variant `directory`, expected `file` or `dir`", Path::Argument},
      {R"({"path":"/p","kind":"File"})", "unknown variant `File`, expected `file` or `dir`", Path::Argument},
      {R"({"path":"/p","kind":{"file":{}}})", "invalid type: map, expected unit", Path::Argument},
      {R"({"node_id":"","path":"/p","kind":"file"})", "UUID parsing failed: " + Uuid::parse("").error(), Path::Argument},
      {R"({"path":"/p","path":"/p","kind":"file"})", "duplicate field `path`", Path::Argument},
      {R"([null,"/p","file"])", "invalid length 3, expected struct ChatAttachmentInput with 4 elements", Path::Argument},
      {"7", "invalid type: integer `7`, expected struct ChatAttachmentInput", Path::Argument},
  });
  expect_round_trips<ChatAttachment>({
      {R"({"id":"$B","node_label":"n","path":"/p","kind":{"file":{}},"added_at":"$T","extra":[]})", kAttachment},
      {R"(["$B",null,"n","/p","file","$T"])", kAttachment},
  });
  expect_refused<ChatAttachment>({
      {R"({"id":"$B","path":"/p","kind":"file","added_at":"$T"})", "missing field `node_label`"},
      {R"({"id":"$B","node_id":"","node_label":"n","path":"/p","kind":"file","added_at":"$T"})", "UUID parsing failed: " + Uuid::parse("").error()},
      {R"(["$B",null,"n","/p","file"])", "invalid length 5, expected struct ChatAttachment with 6 elements"},
      {R"({"id":"$B","node_label":"n","path":"/p","kind":"file","added_at":5})",
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
  });
}

TEST(ChatAttachmentRecords, StatusesAndContextEntriesTakeTheirDefaults) {
  const std::string status_written =
      R"({"attachment":)" + kAttachment + R"(,"availability":"fresh","cached_at":null,"file_count":0,"message":null})";
  expect_round_trips<ChatAttachmentStatus>({
      {R"({"attachment":)" + kAttachment + R"(,"availability":"fresh"})", status_written},
      {"[" + kAttachment + R"(,"fresh"])", status_written},
      {R"({"attachment":)" + kAttachment +
           R"(,"availability":"cached","cached_at":"$T","file_count":4294967295,"message":"m"})",
       R"({"attachment":)" + kAttachment +
           R"(,"availability":"cached","cached_at":"$T","file_count":4294967295,"message":"m"})"},
  });
  const std::string a = R"({"attachment":)" + kAttachment + R"(,"availability":"local")";
  expect_refused<ChatAttachmentStatus>({
      {a + R"(,"file_count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {a + R"(,"file_count":-1})", "invalid value: integer `-1`, expected u32"},
      {a + R"(,"file_count":2.5})", "invalid type: floating point `2.5`, expected u32"},
      {a + R"(,"file_count":null})", "invalid type: null, expected u32"},
      {R"({"attachment":)" + kAttachment + R"(,"availability":"gone"})",
       "unknown variant `gone`, expected one of `local`, `fresh`, `cached`, `unavailable`"},
      {"[" + kAttachment + R"(,"fresh",null,0,null,null])", "invalid length 6, expected 5 elements in sequence"},
      {"[" + kAttachment + "]", "invalid length 1, expected struct ChatAttachmentStatus with 5 elements"},
  });
  expect_round_trips<ChatContextEntry>({
      {R"({"status":)" + status_written + R"(,"files":[{"path":"a","size":5000000000}]})",
       R"({"status":)" + status_written + R"(,"files":[{"path":"a","size":5000000000,"cached":false}],"truncated":false})"},
      {"[" + status_written + R"(,[["b",18446744073709551615,true]],true])",
       R"({"status":)" + status_written + R"(,"files":[{"path":"b","size":18446744073709551615,"cached":true}],"truncated":true})"},
  });
  expect_refused<ChatContextEntry>({
      {R"({"status":)" + status_written + "}", "missing field `files`"},
      {"[" + status_written + "]", "invalid length 1, expected struct ChatContextEntry with 3 elements"},
      {R"({"status":)" + status_written + R"(,"files":[{"path":"a"}]})", "missing field `size`"},
      {R"({"status":)" + status_written + R"(,"files":[["a"]]})",
       "invalid length 1, expected struct ChatContextFileEntry with 3 elements"},
  });
}

TEST(ChatTranscriptRecords, LinesAndScreensAreRequiredWhole) {
  expect_round_trips<ChatTranscriptEntry>({
      {R"({"line":"{\"type\":\"marnox_action\"}","recorded_at":"2026-03-04T07:06:07+02:00","id":"11111111-1111-4111-8111-11111111111F"})",
       R"({"id":"11111111-1111-4111-8111-11111111111f","recorded_at":"$T","line":"{\"type\":\"marnox_action\"}"})"},
      {R"(["$A","$T",""])", R"({"id":"$A","recorded_at":"$T","line":""})"},
  });
  expect_refused<ChatTranscriptEntry>({
      {R"({"id":"$A","recorded_at":"$T"})", "missing field `line`"},
      {R"(["$A","$T"])", "invalid length 2, expected struct ChatTranscriptEntry with 3 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct ChatTranscriptEntry"},
  });
  expect_round_trips<ChatDesignScreen>({
      {R"({"html":"<p/>","name":"n","x":1})", R"({"name":"n","html":"<p/>"})"},
      {R"(["n","<p/>"])", R"({"name":"n","html":"<p/>"})"},
  });
  expect_refused<ChatDesignScreen>({
      {R"(["n"])", "invalid length 1, expected struct ChatDesignScreen with 2 elements"},
      {R"(["n","h","x"])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"name":"n"})", "missing field `html`"},
      {"null", "invalid type: null, expected struct ChatDesignScreen"},
  });
}

}  // namespace
}  // namespace marnox::protocol::chat_records
