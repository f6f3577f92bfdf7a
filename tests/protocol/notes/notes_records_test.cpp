// The notes records and the vault's answers as a node sends them: what each reads, what it
// refuses and with which text, what it writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/json/serialize.hpp>

#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"
#include "../record_cases.hpp"

namespace marnox::protocol {
namespace {

using record_cases::check_cases;
using record_cases::check_messages;
using record_cases::RecordCase;

const std::string kHit = R"({"path":"a.md","line":3,"column":4,"line_text":"x y","matches":[{"start":0,"end":1}],"before":["b"],"after":[]})";

TEST(NoteSearchHit, ReadsBothFormsWithThirtyTwoBitNumbers) {
  check_cases<NoteSearchSpan>({
      {R"({"end":2,"start":1})", R"({"start":1,"end":2})"},
      {R"({"start":0,"end":4294967295,"extra":[1]})", R"({"start":0,"end":4294967295})"},
      {"[5,6]", R"({"start":5,"end":6})"},
      {"[5]", "!invalid length 1, expected struct NoteSearchSpan with 2 elements"},
      {"[5,6,7]", "!invalid length 3, expected 2 elements in sequence"},
      {R"({"start":1})", "!missing field `end`"},
      {R"({"start":1,"end":2,"start":3})", "!duplicate field `start`"},
      {R"({"start":4294967296,"end":0})", "!invalid value: integer `4294967296`, expected u32"},
      {R"({"start":-1,"end":0})", "!invalid value: integer `-1`, expected u32"},
      {R"({"start":1.5,"end":0})", "!invalid type: floating point `1.5`, expected u32"},
      {R"({"start":1e2,"end":0})", "!invalid type: floating point `100.0`, expected u32"},
      {R"("x")", "!invalid type: string \"x\", expected struct NoteSearchSpan"},
  });
  check_cases<NoteSearchHit>({
      {kHit, kHit},
      {R"({"after":[],"before":[],"matches":[],"line_text":"","column":0,"line":4294967295,"path":"p","x":1})",
       R"({"path":"p","line":4294967295,"column":0,"line_text":"","matches":[],"before":[],"after":[]})"},
      {R"(["p",1,2,"t",[[0,1]],[],["n"]])",
       R"({"path":"p","line":1,"column":2,"line_text":"t","matches":[{"start":0,"end":1}],"before":[],"after":["n"]})"},
      {R"(["p",1,2,"t",[],[]])", "!invalid length 6, expected struct NoteSearchHit with 7 elements"},
      {R"(["p",1,2,"t",[],[],[],null])", "!invalid length 8, expected 7 elements in sequence"},
      {R"({"path":"p","line":1,"column":2,"line_text":"t","matches":[],"before":[]})", "!missing field `after`"},
      {R"({"path":"p","line":1,"line":1,"column":2,"line_text":"t","matches":[],"before":[],"after":[]})",
       "!duplicate field `line`"},
      {R"({"path":"p","line":4294967296,"column":2,"line_text":"t","matches":[],"before":[],"after":[]})",
       "!invalid value: integer `4294967296`, expected u32"},
      {R"({"path":"p","line":1,"column":2,"line_text":"t","matches":[],"before":[null],"after":[]})",
       "!invalid type: null, expected a string"},
      {"7", "!invalid type: integer `7`, expected struct NoteSearchHit"},
  });
}

TEST(NoteSearchHit, ValueFormSortsItsKeys) {
  auto hit = from_json<NoteSearchHit>(kHit);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(boost::json::serialize(to_json_value(*hit)),
            R"({"after":[],"before":["b"],"column":4,"line":3,"line_text":"x y","matches":[{"end":1,"start":0}],"path":"a.md"})");
}

// The nine answers of the vault: which keys each needs, where an array may end, and that a
// reader names its variant.
TEST(VaultAnswers, ReadWithTheirShapes) {
  const std::string entry = R"({"name":"a.md","path":"/v/a.md","kind":"file","size":3,"modified":-5,"junk":1})";
  check_messages({
      {R"({"type":"note_list","vault_dir":"/v","entries":[]})",
       R"({"type":"note_list","node_id":null,"vault_dir":"/v","entries":[],"last_sync_unix":null})"},
      {"{\"entries\":[" + entry + R"(],"type":"note_list","node_id":"","vault_dir":"/v","last_sync_unix":-9223372036854775808})",
       R"({"type":"note_list","node_id":"","vault_dir":"/v","entries":[{"name":"a.md","path":"/v/a.md","kind":"file","size":3,"modified":-5}],"last_sync_unix":-9223372036854775808})"},
      {R"(["note_list",null,"/v",[]])",
       R"({"type":"note_list","node_id":null,"vault_dir":"/v","entries":[],"last_sync_unix":null})"},
      {R"(["note_list",null,"/v",[],9223372036854775807])",
       R"({"type":"note_list","node_id":null,"vault_dir":"/v","entries":[],"last_sync_unix":9223372036854775807})"},
      {R"(["note_list",null,"/v"])", "!invalid length 2, expected struct variant ServerMessage::NoteList with 4 elements"},
      {R"(["note_list",null,"/v",[],1,2])", "!invalid length 5, expected 4 elements in sequence"},
      {R"({"type":"note_list","vault_dir":"/v"})", "!missing field `entries`"},
      {R"({"type":"note_list","vault_dir":"/v","entries":null})", "!invalid type: null, expected a sequence"},
      {R"({"type":"note_list","vault_dir":"/v","entries":[{"name":"a","path":"p","kind":"pipe","size":0}]})",
       "!unknown variant `pipe`, expected one of `dir`, `file`, `symlink`"},
      {R"({"type":"note_list","vault_dir":"/v","entries":[],"last_sync_unix":1.5})",
       "!invalid type: floating point `1.5`, expected i64"},
      {R"({"type":"note_list","vault_dir":"/v","entries":[],"last_sync_unix":1e3})",
       "!invalid type: floating point `1000.0`, expected i64"},
      {R"({"type":"note_list","vault_dir":"/v","entries":[],"last_sync_unix":"5"})",
       "!invalid type: string \"5\", expected i64"},
      {R"({"type":"note_list","vault_dir":"/v","entries":[],"last_sync_unix":9223372036854775808})",
       "!invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"type":"note_content","path":"p","content":"c","sha256":"h"})",
       R"({"type":"note_content","node_id":null,"path":"p","content":"c","sha256":"h"})"},
      {R"(["note_content","n","p","c"])",
       "!invalid length 3, expected struct variant ServerMessage::NoteContent with 4 elements"},
      {R"({"type":"note_binary","path":"p","data":"AAEC/w==","mime":"m","sha256":"h"})",
       R"({"type":"note_binary","node_id":null,"path":"p","data":"AAEC/w==","mime":"m","sha256":"h"})"},
      {R"({"type":"note_binary","path":"p","data":"","mime":"m","sha256":"h"})",
       R"({"type":"note_binary","node_id":null,"path":"p","data":"","mime":"m","sha256":"h"})"},
      {R"({"type":"note_binary","path":"p","data":"QQ","mime":"m","sha256":"h"})", "!Invalid padding"},
      {R"({"type":"note_binary","path":"p","data":"QUJD\n","mime":"m","sha256":"h"})", "!Invalid symbol 10, offset 4."},
      {R"({"type":"note_binary","path":"p","data":"QU JD","mime":"m","sha256":"h"})", "!Invalid symbol 32, offset 2."},
      {R"({"type":"note_binary","path":"p","data":"-_==","mime":"m","sha256":"h"})", "!Invalid symbol 45, offset 0."},
      {R"({"type":"note_binary","path":"p","data":"QR==","mime":"m","sha256":"h"})", "!Invalid last symbol 82, offset 1."},
      {R"({"type":"note_binary","path":"p","data":"QUJDR","mime":"m","sha256":"h"})", "!Invalid input length: 5"},
      {R"({"type":"note_binary","path":"p","data":null,"mime":"m","sha256":"h"})", "!invalid type: null, expected a string"},
      {R"(["note_binary",null,"p","AA==","m"])",
       "!invalid length 4, expected struct variant ServerMessage::NoteBinary with 5 elements"},
      {R"({"type":"note_saved","path":"p","sha256":"h","extra":true})",
       R"({"type":"note_saved","node_id":null,"path":"p","sha256":"h"})"},
      {R"({"type":"note_saved","path":"p","path":"q","sha256":"h"})", "!duplicate field `path`"},
      {R"(["note_saved",null,"p"])", "!invalid length 2, expected struct variant ServerMessage::NoteSaved with 3 elements"},
      {R"({"type":"note_write_conflict","node_id":"n","path":"p","current_sha256":"h"})",
       R"({"type":"note_write_conflict","node_id":"n","path":"p","current_sha256":"h"})"},
      {R"({"type":"note_write_conflict","path":"p"})", "!missing field `current_sha256`"},
      {R"(["note_action_result",null,"r","p"])",
       R"({"type":"note_action_result","node_id":null,"request_id":"r","path":"p"})"},
      {R"({"type":"note_action_result","path":"p"})", "!missing field `request_id`"},
      {"{\"type\":\"note_search_results\",\"request_id\":\"r\",\"hits\":[" + kHit + "]}",
       "{\"type\":\"note_search_results\",\"node_id\":null,\"request_id\":\"r\",\"hits\":[" + kHit + "]}"},
      {R"({"type":"note_search_results","request_id":"r","hits":[{"path":"p","line":1,"column":2,"line_text":"t","matches":[],"before":[]}]})",
       "!missing field `after`"},
      {R"(["note_search_results",null,"r"])",
       "!invalid length 2, expected struct variant ServerMessage::NoteSearchResults with 3 elements"},
      {R"({"type":"note_error","message":"m"})",
       R"({"type":"note_error","node_id":null,"path":null,"request_id":null,"message":"m"})"},
      {R"(["note_error","n","p","r","m"])", R"({"type":"note_error","node_id":"n","path":"p","request_id":"r","message":"m"})"},
      {R"(["note_error",null,null,null])",
       "!invalid length 3, expected struct variant ServerMessage::NoteError with 4 elements"},
      {R"({"type":"note_error","path":"p"})", "!missing field `message`"},
      {R"({"type":"notes_changed","stale":true,"path":"x"})", R"({"type":"notes_changed"})"},
      {R"(["notes_changed"])", R"({"type":"notes_changed"})"},
      {R"(["notes_changed",null])", "!invalid length 1, expected 0 elements in sequence"},
      {R"({"type":"note_content","path":5,"content":"c","sha256":"h"})", "!invalid type: integer `5`, expected a string"},
      {R"({"type":"note_content","path":"p","content":null,"sha256":"h"})", "!invalid type: null, expected a string"},
  });
}

const std::string kSettings =
    R"({"configured":true,"enabled":false,"local_dir":"/l","user":"u","resolved_dir":"/r","bucket":"b","endpoint":"e",)"
    R"("region":"r","access_key_set":true,"secret_key_set":false,"sync_interval_secs":18446744073709551615,"sync_enabled":true})";

TEST(NotesSettings, ReadsTwelveFieldsAndWritesThemAll) {
  check_cases<NotesSettings>({
      {kSettings, kSettings},
      {R"({"sync_enabled":false,"sync_interval_secs":0,"secret_key_set":false,"access_key_set":false,"resolved_dir":"/r",)"
       R"("enabled":true,"configured":false,"bucket":null,"other":"x"})",
       R"({"configured":false,"enabled":true,"local_dir":null,"user":null,"resolved_dir":"/r","bucket":null,"endpoint":null,)"
       R"("region":null,"access_key_set":false,"secret_key_set":false,"sync_interval_secs":0,"sync_enabled":false})"},
      {R"([true,true,null,null,"/r",null,null,null,false,false,5,false])",
       R"({"configured":true,"enabled":true,"local_dir":null,"user":null,"resolved_dir":"/r","bucket":null,"endpoint":null,)"
       R"("region":null,"access_key_set":false,"secret_key_set":false,"sync_interval_secs":5,"sync_enabled":false})"},
      {R"([true,true,null,null,"/r",null,null,null,false,false,5])",
       "!invalid length 11, expected struct NotesSettings with 12 elements"},
      {R"([true,true,null,null,"/r",null,null,null,false,false,5,false,1])",
       "!invalid length 13, expected 12 elements in sequence"},
      {R"({"configured":true,"enabled":true,"access_key_set":false,"secret_key_set":false,"sync_interval_secs":5,"sync_enabled":false})",
       "!missing field `resolved_dir`"},
      {R"({"enabled":true})", "!missing field `configured`"},
      {R"({"configured":true,"configured":true})", "!duplicate field `configured`"},
      {R"({"configured":true,"enabled":true,"resolved_dir":"/r","access_key_set":false,"secret_key_set":false,"sync_interval_secs":-1,"sync_enabled":false})",
       "!invalid value: integer `-1`, expected u64"},
      {R"({"configured":true,"enabled":true,"resolved_dir":"/r","access_key_set":false,"secret_key_set":false,"sync_interval_secs":18446744073709551616,"sync_enabled":false})",
       "!invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"configured":true,"enabled":true,"resolved_dir":"/r","access_key_set":false,"secret_key_set":false,"sync_interval_secs":2.0,"sync_enabled":false})",
       "!invalid type: floating point `2.0`, expected u64"},
      {R"("s")", "!invalid type: string \"s\", expected struct NotesSettings"},
      {"3", "!invalid type: integer `3`, expected struct NotesSettings"},
  });
}

TEST(NotesSettingsAnswers, ReadWithTheirShapes) {
  check_messages({
      {R"({"type":"notes_settings","settings":)" + kSettings + "}",
       R"({"type":"notes_settings","node_id":null,"settings":)" + kSettings + "}"},
      {R"(["notes_settings","n",)" + kSettings + "]", R"({"type":"notes_settings","node_id":"n","settings":)" + kSettings + "}"},
      {R"({"type":"notes_settings","node_id":"n"})", "!missing field `settings`"},
      {R"(["notes_settings","n"])", "!invalid length 1, expected struct variant ServerMessage::NotesSettings with 2 elements"},
      {R"({"type":"notes_settings","settings":{"configured":true,"enabled":true}})", "!missing field `resolved_dir`"},
      {R"({"type":"notes_settings_error","message":"m"})", R"({"type":"notes_settings_error","node_id":null,"message":"m"})"},
      {R"(["notes_settings_error",null])",
       "!invalid length 1, expected struct variant ServerMessage::NotesSettingsError with 2 elements"},
      {R"({"type":"notes_sync_result","direction":"both","pulled":4294967295,"pushed":0})",
       R"({"type":"notes_sync_result","node_id":null,"direction":"both","pulled":4294967295,"pushed":0,"last_sync_unix":null,"error":null})"},
      {R"({"type":"notes_sync_result","direction":{"pull":null},"pulled":1,"pushed":2,"last_sync_unix":-7,"error":"e"})",
       R"({"type":"notes_sync_result","node_id":null,"direction":"pull","pulled":1,"pushed":2,"last_sync_unix":-7,"error":"e"})"},
      // The one-key object form also takes an empty object as the value.
      {R"({"type":"notes_sync_result","direction":{"push":{}},"pulled":1,"pushed":2})",
       R"({"type":"notes_sync_result","node_id":null,"direction":"push","pulled":1,"pushed":2,"last_sync_unix":null,"error":null})"},
      {R"({"type":"notes_sync_result","direction":{"push":{"a":1}},"pulled":1,"pushed":2})", "!invalid type: map, expected unit"},
      {R"({"type":"notes_sync_result","direction":{"push":null,"pull":null},"pulled":1,"pushed":2})",
       "!invalid value: map, expected map with a single key"},
      {R"({"type":"notes_sync_result","direction":"Both","pulled":1,"pushed":2})",
       "!unknown variant `Both`, expected one of `pull`, `push`, `both`"},
      {R"({"type":"notes_sync_result","direction":5,"pulled":1,"pushed":2})",
       "!invalid type: integer `5`, expected string or map"},
      {R"({"type":"notes_sync_result","direction":"pull","pulled":4294967296,"pushed":2})",
       "!invalid value: integer `4294967296`, expected u32"},
      {R"(["notes_sync_result",null,"pull",1,2,null])",
       "!invalid length 5, expected struct variant ServerMessage::NotesSyncResult with 6 elements"},
      {R"(["notes_s3_test_result",null,true,"ok"])", R"({"type":"notes_s3_test_result","node_id":null,"ok":true,"message":"ok"})"},
      {R"({"type":"notes_s3_test_result","message":"m"})", "!missing field `ok`"},
      {R"(["notes_s3_test_result",null,true])",
       "!invalid length 2, expected struct variant ServerMessage::NotesS3TestResult with 3 elements"},
  });
}

TEST(NotesRequests, WriteTheirFieldsInOrder) {
  namespace client = protocol::client;
  const std::vector<std::pair<ClientMessage, std::string>> cases = {
      {client::WriteNote{"p", "c", std::nullopt, std::nullopt}, R"({"type":"write_note","path":"p","content":"c","node_id":null})"},
      {client::WriteNote{"p", "c", std::string(""), std::string("")},
       R"({"type":"write_note","path":"p","content":"c","base_sha256":"","node_id":""})"},
      {client::UploadNote{"p", Base64Bytes{}, "r", std::nullopt},
       R"({"type":"upload_note","path":"p","data":"","request_id":"r","node_id":null})"},
      {client::SetNotesSettings{true, "", "u", "", "e", "r", std::nullopt, std::string(""), 0, std::nullopt},
       R"({"type":"set_notes_settings","enabled":true,"local_dir":"","user":"u","bucket":"","endpoint":"e","region":"r",)"
       R"("access_key":null,"secret_key":"","sync_interval_secs":0,"node_id":null})"},
      {client::SyncNotes{NotesSyncDirection::Both, std::nullopt}, R"({"type":"sync_notes","direction":"both","node_id":null})"},
      {client::ProposeLesson{"t", "b", std::nullopt, std::nullopt},
       R"({"type":"propose_lesson","title":"t","body":"b","repo_path":null,"source":null})"},
      {client::GetLessons{std::string("/r")}, R"({"type":"get_lessons","repo_path":"/r"})"},
      {client::GetLessons{}, R"({"type":"get_lessons","repo_path":null})"},
  };
  for (const auto& [msg, want] : cases) {
    auto text = encode_client_message(msg);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, want);
  }
  // The bucket's keys never reach a diagnostic text.
  const std::string dbg =
      debug_text(ClientMessage{
          client::SetNotesSettings{true, "", "", "", "", "", std::string("AKIA-id"), std::string("s3cr3t"), 1, {}}});
  EXPECT_EQ(dbg.find("AKIA-id"), std::string::npos) << dbg;
  EXPECT_EQ(dbg.find("s3cr3t"), std::string::npos) << dbg;
}

}  // namespace
}  // namespace marnox::protocol
