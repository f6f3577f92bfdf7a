// The notes and knowledge commands and answers through the whole back end (marnox-headless)
// against the simulated node on loopback: each command's exact frame, the order of its
// refusals, each answer's event with its payload as the page reads it, frames that do not
// decode, the node's own answers (echoed request ids, stale writes, unasked changes), a
// snapshot exported and restored, and the bucket's keys kept out of every text.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "../route_expectations.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/notes.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/traced_host.hpp"

using namespace marnox::testsupport::e2e;

namespace notes_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;

// The requests of this area, by tag.
const std::set<std::string> kTags = {
    "list_notes",         "read_note",          "read_note_binary",          "write_note",
    "create_note",        "upload_note",        "delete_note",               "rename_note",
    "copy_note",          "create_folder",      "search_notes",              "get_notes_settings",
    "set_notes_settings", "sync_notes",         "test_notes_s3",             "list_knowledge",
    "save_knowledge",     "get_ai_setup",       "fix_ai_setup",              "save_backup_settings",
    "run_backup",         "list_backup_versions", "restore_backup_version",  "export_knowledge_snapshot",
    "restore_knowledge_snapshot", "propose_lesson", "get_lessons"};

using Linked = ConnectedHost<&kTags>;

// ---- frames ---------------------------------------------------------------------------------

const std::string kEntryArg = s(R"({"junk":1,"id":")", kAUpper, R"(","kind":"lesson","status":"approved","name":"","body":"",)",
                                R"("created_at":"2026-01-02T05:04:05+02:00","updated_at":"2026-01-02T03:04:05.5Z"})");
const std::string kEntryWire = s(R"({"id":")", kA, R"(","kind":"lesson","status":"approved","repo":null,"name":"","body":"",)",
                                 R"("source":null,"deleted":false,"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05.500Z"})");
const std::string kEmptySnapshotWire =
    R"({"version":0,"created_at":"2026-01-02T03:04:05Z","agent_docs":[],"agent_assets":[],"agent_vars":null,"knowledge":[],"notes":[]})";
const std::string kBackupDefaults = R"({"target":"cloud","git_dir":null,"git_remote":null,"s3_prefix":null,"keep_versions":30})";

TEST(NotesHeadless, EachCommandSendsItsExactFrame) {
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"list_notes", "{}", R"({"type":"list_notes","node_id":null})"},
      {"list_notes", R"({"nodeId":null})", R"({"type":"list_notes","node_id":null})"},
      {"list_notes", R"({"nodeId":""})", R"({"type":"list_notes","node_id":""})"},
      {"list_notes", R"({"nodeId":" not a uuid "})", R"({"type":"list_notes","node_id":" not a uuid "})"},
      {"read_note", R"({"path":"a/b.md","nodeId":"n1"})", R"({"type":"read_note","path":"a/b.md","node_id":"n1"})"},
      {"read_note_binary", R"({"path":""})", R"({"type":"read_note_binary","path":"","node_id":null})"},
      {"write_note", R"({"path":"p","content":"c"})", R"({"type":"write_note","path":"p","content":"c","node_id":null})"},
      {"write_note", R"({"path":"p","content":"c","baseSha256":null,"nodeId":null})",
       R"({"type":"write_note","path":"p","content":"c","node_id":null})"},
      {"write_note", R"({"nodeId":"","baseSha256":"","content":"line\n\"q\"","path":"p"})",
       R"({"type":"write_note","path":"p","content":"line\n\"q\"","base_sha256":"","node_id":""})"},
      {"create_note", R"({"path":"n.md","requestId":"r1"})", R"({"type":"create_note","path":"n.md","request_id":"r1","node_id":null})"},
      {"upload_note", R"({"path":"f.bin","dataBase64":"","requestId":""})",
       R"({"type":"upload_note","path":"f.bin","data":"","request_id":"","node_id":null})"},
      {"upload_note", R"({"path":"f.bin","dataBase64":"QQ==","requestId":"r","nodeId":"n"})",
       R"({"type":"upload_note","path":"f.bin","data":"QQ==","request_id":"r","node_id":"n"})"},
      {"upload_note", R"({"path":"f","dataBase64":"AAEC/w+/","requestId":"r"})",
       R"({"type":"upload_note","path":"f","data":"AAEC/w+/","request_id":"r","node_id":null})"},
      {"delete_note", R"({"path":"p","requestId":"r"})", R"({"type":"delete_note","path":"p","request_id":"r","node_id":null})"},
      {"rename_note", R"({"from":"a","to":"b","requestId":"r","nodeId":"n"})",
       R"({"type":"rename_note","from":"a","to":"b","request_id":"r","node_id":"n"})"},
      {"copy_note", R"({"to":"b","from":"a","requestId":"r"})", R"({"type":"copy_note","from":"a","to":"b","request_id":"r","node_id":null})"},
      {"create_folder", R"({"path":"d/","requestId":"r"})", R"({"type":"create_folder","path":"d/","request_id":"r","node_id":null})"},
      {"search_notes", R"({"query":"   ","requestId":"r"})", R"({"type":"search_notes","query":"   ","request_id":"r","node_id":null})"},
      {"get_notes_settings", "{}", R"({"type":"get_notes_settings","node_id":null})"},
      {"get_notes_settings", R"({"nodeId":""})", R"({"type":"get_notes_settings","node_id":""})"},
      {"set_notes_settings",
       R"({"enabled":true,"localDir":"","user":"","bucket":"","endpoint":"","region":"","syncIntervalSecs":0})",
       R"({"type":"set_notes_settings","enabled":true,"local_dir":"","user":"","bucket":"","endpoint":"","region":"",)"
       R"("access_key":null,"secret_key":null,"sync_interval_secs":0,"node_id":null})"},
      {"set_notes_settings",
       R"({"enabled":false,"localDir":" /l ","user":"u","bucket":"b","endpoint":"e","region":"r","accessKey":"","secretKey":"",)"
       R"("syncIntervalSecs":18446744073709551615,"nodeId":"n"})",
       R"({"type":"set_notes_settings","enabled":false,"local_dir":" /l ","user":"u","bucket":"b","endpoint":"e","region":"r",)"
       R"("access_key":"","secret_key":"","sync_interval_secs":18446744073709551615,"node_id":"n"})"},
      {"sync_notes", R"({"direction":"both"})", R"({"type":"sync_notes","direction":"both","node_id":null})"},
      {"sync_notes", R"({"direction":"pull","nodeId":""})", R"({"type":"sync_notes","direction":"pull","node_id":""})"},
      {"sync_notes", R"({"direction":"push"})", R"({"type":"sync_notes","direction":"push","node_id":null})"},
      {"test_notes_s3", R"({"nodeId":"n"})", R"({"type":"test_notes_s3","node_id":"n"})"},
      {"knowledge_list", "{}", R"({"type":"list_knowledge"})"},
      {"knowledge_save", s(R"({"entry":)", kEntryArg, "}"), s(R"({"type":"save_knowledge","entry":)", kEntryWire, "}")},
      {"knowledge_save",
       s(R"({"entry":[")", kA, R"(","lesson","approved",null,"","",null,false,"2026-01-02T03:04:05Z","2026-01-02T03:04:05.500Z"]})"),
       s(R"({"type":"save_knowledge","entry":)", kEntryWire, "}")},
      {"ai_setup_get", "{}", R"({"type":"get_ai_setup"})"},
      {"ai_setup_fix", "{}", R"({"type":"fix_ai_setup","enabled":null})"},
      {"ai_setup_fix", R"({"enabled":null})", R"({"type":"fix_ai_setup","enabled":null})"},
      {"ai_setup_fix", R"({"enabled":false})", R"({"type":"fix_ai_setup","enabled":false})"},
      {"backup_settings_save", R"({"settings":{}})", s(R"({"type":"save_backup_settings","settings":)", kBackupDefaults, "}")},
      {"backup_settings_save", R"({"settings":["off"]})",
       R"({"type":"save_backup_settings","settings":{"target":"off","git_dir":null,"git_remote":null,"s3_prefix":null,"keep_versions":30}})"},
      {"backup_settings_save", R"({"settings":{"target":"git","git_dir":"","keep_versions":10,"extra":1}})",
       R"({"type":"save_backup_settings","settings":{"target":"git","git_dir":"","git_remote":null,"s3_prefix":null,"keep_versions":10}})"},
      {"backup_settings_save", R"({"settings":{"keep_versions":4294967295}})",
       R"({"type":"save_backup_settings","settings":{"target":"cloud","git_dir":null,"git_remote":null,"s3_prefix":null,"keep_versions":4294967295}})"},
      {"backup_run", "{}", R"({"type":"run_backup"})"},
      {"backup_versions_list", "{}", R"({"type":"list_backup_versions"})"},
      {"backup_version_restore", R"({"id":" v1 "})", R"({"type":"restore_backup_version","id":" v1 "})"},
      {"backup_version_restore", R"({"id":""})", R"({"type":"restore_backup_version","id":""})"},
      {"knowledge_snapshot_export", "{}", R"({"type":"export_knowledge_snapshot"})"},
      {"knowledge_snapshot_restore", R"({"snapshot":{"version":0,"created_at":"2026-01-02T05:04:05+02:00","x":1}})",
       s(R"({"type":"restore_knowledge_snapshot","snapshot":)", kEmptySnapshotWire, "}")},
      {"knowledge_snapshot_restore", R"({"snapshot":[0,"2026-01-02T03:04:05Z"]})",
       s(R"({"type":"restore_knowledge_snapshot","snapshot":)", kEmptySnapshotWire, "}")},
      {"knowledge_snapshot_restore",
       R"({"snapshot":{"version":3,"created_at":"2026-01-02T03:04:05Z","agent_vars":null,"notes":[{"path":"","content":"","k":0}]}})",
       R"({"type":"restore_knowledge_snapshot","snapshot":{"version":3,"created_at":"2026-01-02T03:04:05Z","agent_docs":[],)"
       R"("agent_assets":[],"agent_vars":null,"knowledge":[],"notes":[{"path":"","content":""}]}})"},
  };
  Linked l;
  l.node.notes().set_silent(true);
  l.expect_requests(cases);
  EXPECT_EQ(marnox::testsupport::commands_of(cases).size(), 25u);
}

// ---- refusals -------------------------------------------------------------------------------------


const std::string kSettingsArgs = R"("enabled":true,"localDir":"","user":"","bucket":"","endpoint":"","region":"")";

TEST(NotesHeadless, RefusalsComeInArgumentOrderAndSendNothing) {
  const std::vector<RefusalCase> cases = {
      {"read_note", "{}", missing_arg("path", "read_note")},
      {"read_note", R"({"path":null})", arg_error("path", "read_note", "invalid type: null, expected a string")},
      {"read_note", R"({"path":"p","nodeId":5})", arg_error("nodeId", "read_note", "invalid type: integer `5`, expected a string")},
      {"list_notes", R"({"nodeId":{}})", arg_error("nodeId", "list_notes", "invalid type: map, expected a string")},
      {"write_note", R"({"path":"p"})", missing_arg("content", "write_note")},
      {"write_note", R"({"path":"p","content":"c","baseSha256":1})",
       arg_error("baseSha256", "write_note", "invalid type: integer `1`, expected a string")},
      {"create_note", R"({"path":"p"})", missing_arg("requestId", "create_note")},
      {"create_note", R"({"path":"p","requestId":null})", arg_error("requestId", "create_note", "invalid type: null, expected a string")},
      {"delete_note", R"({"requestId":"r"})", missing_arg("path", "delete_note")},
      {"rename_note", R"({"from":"a","requestId":"r"})", missing_arg("to", "rename_note")},
      {"copy_note", R"({"to":"b","requestId":"r"})", missing_arg("from", "copy_note")},
      {"create_folder", R"({"path":"d"})", missing_arg("requestId", "create_folder")},
      {"search_notes", R"({"requestId":"r"})", missing_arg("query", "search_notes")},
      // The Base64 is judged once every argument has been read.
      {"upload_note", R"({"path":"p","dataBase64":"QQ"})", missing_arg("requestId", "upload_note")},
      {"upload_note", R"({"path":"p","dataBase64":"QQ","requestId":"r","nodeId":7})",
       arg_error("nodeId", "upload_note", "invalid type: integer `7`, expected a string")},
      {"upload_note", R"({"path":"p","dataBase64":null,"requestId":"r"})",
       arg_error("dataBase64", "upload_note", "invalid type: null, expected a string")},
      {"upload_note", R"({"path":"p","dataBase64":"QQ","requestId":"r"})", "invalid base64 payload: Invalid padding"},
      {"upload_note", R"({"path":"p","dataBase64":"QQ===","requestId":"r"})", "invalid base64 payload: "},
      {"upload_note", R"({"path":"p","dataBase64":"QUJD\n","requestId":"r"})",
       "invalid base64 payload: Invalid symbol 10, offset 4."},
      {"upload_note", R"({"path":"p","dataBase64":"QUJD\r\nQUJD","requestId":"r"})",
       "invalid base64 payload: Invalid symbol 13, offset 4."},
      {"upload_note", R"({"path":"p","dataBase64":" QUJD","requestId":"r"})",
       "invalid base64 payload: Invalid symbol 32, offset 0."},
      {"upload_note", R"({"path":"p","dataBase64":"ab-_","requestId":"r"})",
       "invalid base64 payload: Invalid symbol 45, offset 2."},
      {"upload_note", R"({"path":"p","dataBase64":"Q=Q=","requestId":"r"})", "invalid base64 payload: Invalid symbol 61, offset 1."},
      {"upload_note", R"({"path":"p","dataBase64":"QUJDR","requestId":"r"})", "invalid base64 payload: Invalid input length: 5"},
      {"upload_note", R"({"path":"p","dataBase64":"QR==","requestId":"r"})",
       "invalid base64 payload: Invalid last symbol 82, offset 1."},
      {"upload_note", R"({"path":"p","dataBase64":"QUI=QUI=","requestId":"r"})", "invalid base64 payload: "},
      {"set_notes_settings", R"({"enabled":"true"})", arg_error("enabled", "set_notes_settings", "invalid type: string \"true\", expected a boolean")},
      {"set_notes_settings", R"({"enabled":true,"localDir":null})",
       arg_error("localDir", "set_notes_settings", "invalid type: null, expected a string")},
      {"set_notes_settings", s("{", kSettingsArgs, "}"), missing_arg("syncIntervalSecs", "set_notes_settings")},
      {"set_notes_settings", s("{", kSettingsArgs, R"(,"syncIntervalSecs":-1})"),
       arg_error("syncIntervalSecs", "set_notes_settings", "invalid value: integer `-1`, expected u64")},
      {"set_notes_settings", s("{", kSettingsArgs, R"(,"syncIntervalSecs":1.5})"),
       arg_error("syncIntervalSecs", "set_notes_settings", "invalid type: floating point `1.5`, expected u64")},
      {"set_notes_settings", s("{", kSettingsArgs, R"(,"syncIntervalSecs":"5"})"),
       arg_error("syncIntervalSecs", "set_notes_settings", "invalid type: string \"5\", expected u64")},
      {"set_notes_settings", s("{", kSettingsArgs, R"(,"syncIntervalSecs":18446744073709551616})"),
       arg_error("syncIntervalSecs", "set_notes_settings", "invalid type: floating point `18446744073709551616.0`, expected u64")},
      {"set_notes_settings", s("{", kSettingsArgs, R"(,"syncIntervalSecs":1,"nodeId":false})"),
       arg_error("nodeId", "set_notes_settings", "invalid type: boolean `false`, expected a string")},
      {"sync_notes", "{}", missing_arg("direction", "sync_notes")},
      {"sync_notes", R"({"direction":"Pull"})", "invalid sync direction: Pull"},
      {"sync_notes", R"({"direction":"PUSH"})", "invalid sync direction: PUSH"},
      {"sync_notes", R"({"direction":" both"})", "invalid sync direction:  both"},
      {"sync_notes", R"({"direction":"both "})", "invalid sync direction: both "},
      {"sync_notes", R"({"direction":""})", "invalid sync direction: "},
      {"sync_notes", R"({"direction":"pul"})", "invalid sync direction: pul"},
      {"sync_notes", R"({"direction":"pull","nodeId":1})", arg_error("nodeId", "sync_notes", "invalid type: integer `1`, expected a string")},
      // Every argument is read before the direction is judged.
      {"sync_notes", R"({"direction":"x","nodeId":1})", arg_error("nodeId", "sync_notes", "invalid type: integer `1`, expected a string")},
      {"sync_notes", R"({"direction":5})", arg_error("direction", "sync_notes", "invalid type: integer `5`, expected a string")},
      {"test_notes_s3", R"({"nodeId":[]})", arg_error("nodeId", "test_notes_s3", "invalid type: sequence, expected a string")},
      {"knowledge_save", "{}", missing_arg("entry", "knowledge_save")},
      {"knowledge_save", R"({"entry":null})", arg_error("entry", "knowledge_save", "invalid type: null, expected struct KnowledgeEntry")},
      {"knowledge_save", s(R"({"entry":{"id":")", kA, R"(","kind":"Lesson"}})"),
       arg_error("entry", "knowledge_save", "unknown variant `Lesson`, expected `lesson` or `memory`")},
      {"knowledge_save", s(R"({"entry":{"id":")", kA, R"(","kind":"lesson","status":"pending"}})"),
       arg_error("entry", "knowledge_save", "unknown variant `pending`, expected `proposed` or `approved`")},
      {"knowledge_save", s(R"({"entry":[")", kA, R"(","lesson","approved",null,"","",null,false,"2026-01-02T03:04:05Z"]})"),
       arg_error("entry", "knowledge_save", "invalid length 9, expected struct KnowledgeEntry with 10 elements")},
      {"ai_setup_fix", R"({"enabled":"true"})", arg_error("enabled", "ai_setup_fix", "invalid type: string \"true\", expected a boolean")},
      {"backup_settings_save", "{}", missing_arg("settings", "backup_settings_save")},
      {"backup_settings_save", R"({"settings":"cloud"})",
       arg_error("settings", "backup_settings_save", "invalid type: string \"cloud\", expected struct BackupSettings")},
      {"backup_settings_save", R"({"settings":{"target":"Cloud"}})",
       arg_error("settings", "backup_settings_save", "unknown variant `Cloud`, expected one of `cloud`, `git`, `s3`, `off`")},
      {"backup_settings_save", R"({"settings":{"keep_versions":null}})",
       arg_error("settings", "backup_settings_save", "invalid type: null, expected u32")},
      {"backup_settings_save", R"({"settings":{"keep_versions":4294967296}})",
       arg_error("settings", "backup_settings_save", "invalid value: integer `4294967296`, expected u32")},
      {"backup_version_restore", "{}", missing_arg("id", "backup_version_restore")},
      {"backup_version_restore", R"({"id":5})", arg_error("id", "backup_version_restore", "invalid type: integer `5`, expected a string")},
      {"backup_version_restore", R"({"id":null})", arg_error("id", "backup_version_restore", "invalid type: null, expected a string")},
      {"knowledge_snapshot_restore", "{}", missing_arg("snapshot", "knowledge_snapshot_restore")},
      {"knowledge_snapshot_restore", R"({"snapshot":null})",
       arg_error("snapshot", "knowledge_snapshot_restore", "invalid type: null, expected struct KnowledgeSnapshot")},
      {"knowledge_snapshot_restore", R"({"snapshot":[0]})",
       arg_error("snapshot", "knowledge_snapshot_restore", "invalid length 1, expected struct KnowledgeSnapshot with 7 elements")},
      {"knowledge_snapshot_restore", R"({"snapshot":{"version":4294967296,"created_at":"2026-01-02T03:04:05Z"}})",
       arg_error("snapshot", "knowledge_snapshot_restore", "invalid value: integer `4294967296`, expected u32")},
      {"knowledge_snapshot_restore", R"({"snapshot":{"version":-1,"created_at":"2026-01-02T03:04:05Z"}})",
       arg_error("snapshot", "knowledge_snapshot_restore", "invalid value: integer `-1`, expected u32")},
      {"knowledge_snapshot_restore", R"({"snapshot":{"version":1,"created_at":"2026-01-02T03:04:05Z","notes":null}})",
       arg_error("snapshot", "knowledge_snapshot_restore", "invalid type: null, expected a sequence")},
      {"knowledge_snapshot_restore", R"({"snapshot":{"version":1,"created_at":"2026-01-02T03:04:05Z","notes":[{"path":"p"}]}})",
       arg_error("snapshot", "knowledge_snapshot_restore", "missing field `content`")},
      {"knowledge_snapshot_restore", R"({"snapshot":{"created_at":"2026-01-02T03:04:05Z"}})",
       arg_error("snapshot", "knowledge_snapshot_restore", "missing field `version`")},
  };
  expect_refusals_linked_or_not<Linked>(cases);
}

TEST(NotesHeadless, WithoutALinkEveryCommandSaysSo) {
  const std::vector<RefusalCase> cases = {
      {"list_notes", "{}", "not connected to daemon"},
      {"read_note", R"({"path":"p"})", "not connected to daemon"},
      {"read_note_binary", R"({"path":"p"})", "not connected to daemon"},
      {"write_note", R"({"path":"p","content":""})", "not connected to daemon"},
      {"create_note", R"({"path":"p","requestId":"r"})", "not connected to daemon"},
      {"upload_note", R"({"path":"p","dataBase64":"","requestId":"r"})", "not connected to daemon"},
      {"delete_note", R"({"path":"p","requestId":"r"})", "not connected to daemon"},
      {"rename_note", R"({"from":"a","to":"b","requestId":"r"})", "not connected to daemon"},
      {"copy_note", R"({"from":"a","to":"b","requestId":"r"})", "not connected to daemon"},
      {"create_folder", R"({"path":"p","requestId":"r"})", "not connected to daemon"},
      {"search_notes", R"({"query":"q","requestId":"r"})", "not connected to daemon"},
      {"get_notes_settings", "{}", "not connected to daemon"},
      {"set_notes_settings", s("{", kSettingsArgs, R"(,"syncIntervalSecs":0})"), "not connected to daemon"},
      {"sync_notes", R"({"direction":"both"})", "not connected to daemon"},
      {"test_notes_s3", "{}", "not connected to daemon"},
      {"knowledge_list", "{}", "not connected to daemon"},
      {"knowledge_save", s(R"({"entry":)", kEntryArg, "}"), "not connected to daemon"},
      {"ai_setup_get", "{}", "not connected to daemon"},
      {"ai_setup_fix", R"({"enabled":true})", "not connected to daemon"},
      {"backup_settings_save", R"({"settings":{}})", "not connected to daemon"},
      {"backup_run", "{}", "not connected to daemon"},
      {"backup_versions_list", "{}", "not connected to daemon"},
      {"backup_version_restore", R"({"id":"v"})", "not connected to daemon"},
      {"knowledge_snapshot_export", "{}", "not connected to daemon"},
      {"knowledge_snapshot_restore", R"({"snapshot":[0,"2026-01-02T03:04:05Z"]})", "not connected to daemon"},
  };
  HeadlessHost alone;
  marnox::testsupport::expect_refusals(alone, cases);
}

// ---- answers -------------------------------------------------------------------------------------

const std::string kSettingsWire =
    R"({"configured":true,"enabled":false,"local_dir":null,"user":"u","resolved_dir":"/r","bucket":"b","endpoint":null,)"
    R"("region":"r","access_key_set":true,"secret_key_set":false,"sync_interval_secs":60,"sync_enabled":true,"more":1})";
const std::string kSettingsPayload =
    R"({"access_key_set":true,"bucket":"b","configured":true,"enabled":false,"endpoint":null,"local_dir":null,"node_id":"n",)"
    R"("region":"r","resolved_dir":"/r","secret_key_set":false,"sync_enabled":true,"sync_interval_secs":60,"user":"u"})";
const std::string kEntryPayload =
    s(R"({"body":"","created_at":"2026-01-02T03:04:05Z","deleted":false,"id":")", kA,
      R"(","kind":"lesson","name":"","repo":null,"source":null,"status":"approved","updated_at":"2026-01-02T03:04:05.500Z"})");
const std::string kBackupPayload = R"({"git_dir":null,"git_remote":null,"keep_versions":30,"s3_prefix":null,"target":"cloud"})";

TEST(NotesHeadless, EachAnswerBecomesItsEventWithSortedKeys) {
  const std::vector<marnox::testsupport::EventCase> cases = {
      {R"({"type":"note_list","vault_dir":"/v","entries":[]})", "kolm:note-list",
       R"({"entries":[],"last_sync_unix":null,"node_id":null,"vault_dir":"/v"})"},
      {R"(["note_list","n","/v",[{"size":3,"kind":"file","path":"/v/a","name":"a","modified":7},{"name":"d","path":"/v/d","kind":"dir","size":0,"is_symlink_dir":true}],-5])",
       "kolm:note-list",
       R"({"entries":[{"kind":"file","modified":7,"name":"a","path":"/v/a","size":3},{"is_symlink_dir":true,"kind":"dir","name":"d","path":"/v/d","size":0}],)"
       R"("last_sync_unix":-5,"node_id":"n","vault_dir":"/v"})"},
      {R"({"type":"note_content","node_id":"","path":"p","content":"c\n","sha256":"not-the-digest"})", "kolm:note-content",
       R"({"content":"c\n","node_id":"","path":"p","sha256":"not-the-digest"})"},
      {R"({"type":"note_binary","path":"p","data":"AAEC/w==","mime":"image/png","sha256":"h"})", "kolm:note-binary",
       R"({"data_base64":"AAEC/w==","mime":"image/png","node_id":null,"path":"p","sha256":"h"})"},
      {R"({"type":"note_binary","path":"p","data":"","mime":"m","sha256":"h"})", "kolm:note-binary",
       R"({"data_base64":"","mime":"m","node_id":null,"path":"p","sha256":"h"})"},
      {R"({"type":"note_saved","path":"p","sha256":"h","extra":true})", "kolm:note-saved", R"({"node_id":null,"path":"p","sha256":"h"})"},
      {R"({"type":"note_write_conflict","node_id":"n","path":"p","current_sha256":"h"})", "kolm:note-write-conflict",
       R"({"current_sha256":"h","node_id":"n","path":"p"})"},
      {R"({"type":"note_action_result","request_id":"r","path":"p"})", "kolm:note-action-result",
       R"({"node_id":null,"path":"p","request_id":"r"})"},
      {R"({"type":"note_search_results","request_id":"r","hits":[{"path":"p","line":1,"column":2,"line_text":"t","matches":[{"start":0,"end":1}],"before":[],"after":["a"]}]})",
       "kolm:note-search-results",
       R"({"hits":[{"after":["a"],"before":[],"column":2,"line":1,"line_text":"t","matches":[{"end":1,"start":0}],"path":"p"}],"node_id":null,"request_id":"r"})"},
      {R"({"type":"note_error","message":"m"})", "kolm:note-error", R"({"message":"m","node_id":null,"path":null,"request_id":null})"},
      {R"(["note_error","n","p","r","m"])", "kolm:note-error", R"({"message":"m","node_id":"n","path":"p","request_id":"r"})"},
      {R"({"type":"notes_changed","path":"ignored"})", "kolm:notes-changed", "{}"},
      {R"(["notes_changed"])", "kolm:notes-changed", "{}"},
      {s(R"({"type":"notes_settings","node_id":"n","settings":)", kSettingsWire, "}"), "kolm:notes-settings", kSettingsPayload},
      {R"({"type":"notes_settings","settings":{"configured":false,"enabled":false,"resolved_dir":"/r","access_key_set":false,"secret_key_set":false,"sync_interval_secs":0,"sync_enabled":false}})",
       "kolm:notes-settings",
       R"({"access_key_set":false,"bucket":null,"configured":false,"enabled":false,"endpoint":null,"local_dir":null,"node_id":null,)"
       R"("region":null,"resolved_dir":"/r","secret_key_set":false,"sync_enabled":false,"sync_interval_secs":0,"user":null})"},
      {R"({"type":"notes_settings_error","message":"denied"})", "kolm:notes-settings-error", R"({"message":"denied","node_id":null})"},
      {R"({"type":"notes_sync_result","node_id":"n","direction":"both","pulled":1,"pushed":4294967295,"last_sync_unix":-1})",
       "kolm:notes-sync-result",
       R"({"direction":"both","error":null,"last_sync_unix":-1,"node_id":"n","pulled":1,"pushed":4294967295})"},
      {R"({"type":"notes_sync_result","direction":{"pull":{}},"pulled":0,"pushed":0,"error":"e"})", "kolm:notes-sync-result",
       R"({"direction":"pull","error":"e","last_sync_unix":null,"node_id":null,"pulled":0,"pushed":0})"},
      {R"({"type":"notes_s3_test_result","ok":false,"message":"no bucket"})", "kolm:notes-s3-test-result",
       R"({"message":"no bucket","node_id":null,"ok":false})"},
      {R"({"type":"knowledge_entries","entries":[]})", "kolm:knowledge-entries", R"({"entries":[]})"},
      {s(R"({"type":"knowledge_entries","entries":[)", kEntryArg, ",", kEntryArg, "]}"), "kolm:knowledge-entries",
       s(R"({"entries":[)", kEntryPayload, ",", kEntryPayload, "]}")},
      {s(R"({"type":"knowledge_saved","entry":)", kEntryArg, "}"), "kolm:knowledge-saved", s(R"({"entry":)", kEntryPayload, "}")},
      {R"({"type":"knowledge_error","message":" as the node said "})", "kolm:knowledge-error", R"({"message":" as the node said "})"},
      {R"({"type":"ai_setup","status":{"node_name":"n","user":"u","enabled":true,"checks":[],"backup":{}}})", "kolm:ai-setup",
       s(R"({"status":{"backup":)", kBackupPayload,
         R"(,"checks":[],"enabled":true,"last_backup_at":null,"last_backup_error":null,"node_name":"n","user":"u"}})")},
      {R"({"type":"ai_setup","status":{"node_name":"n","user":"u","enabled":false,"checks":[{"key":"k","label":"l","state":"not_applicable"}],)"
       R"("backup":{"target":"s3","s3_prefix":"p","x":1},"last_backup_at":"2026-01-02T05:04:05+02:00","last_backup_error":"e","y":2}})",
       "kolm:ai-setup",
       R"({"status":{"backup":{"git_dir":null,"git_remote":null,"keep_versions":30,"s3_prefix":"p","target":"s3"},)"
       R"("checks":[{"detail":null,"key":"k","label":"l","state":"not_applicable"}],"enabled":false,)"
       R"("last_backup_at":"2026-01-02T03:04:05Z","last_backup_error":"e","node_name":"n","user":"u"}})"},
      {R"({"type":"backup_versions","versions":[]})", "kolm:backup-versions", R"({"versions":[]})"},
      {R"({"type":"backup_versions","versions":[{"id":"v1","created_at":"2026-01-02T05:04:05+02:00","size":18446744073709551615,"x":1},["v2","2026-01-02T03:04:05.000001Z",0]]})",
       "kolm:backup-versions",
       R"({"versions":[{"created_at":"2026-01-02T03:04:05Z","id":"v1","size":18446744073709551615},{"created_at":"2026-01-02T03:04:05.000001Z","id":"v2","size":0}]})"},
      {R"({"type":"knowledge_snapshot_data","snapshot":{"version":1,"created_at":"2026-01-02T03:04:05Z","notes":[{"path":"p","content":"c"}]}})",
       "kolm:knowledge-snapshot",
       R"({"snapshot":{"agent_assets":[],"agent_docs":[],"agent_vars":null,"created_at":"2026-01-02T03:04:05Z","knowledge":[],)"
       R"("notes":[{"content":"c","path":"p"}],"version":1}})"},
      {R"({"type":"knowledge_restored","records":12,"notes":0})", "kolm:knowledge-restored", R"({"notes":0,"records":12})"},
  };
  Linked l;
  l.expect_events(cases);
  // No event under the name the snapshot's tag would give.
  EXPECT_EQ(l.host.count_events("kolm:knowledge-snapshot-data"), 0u);
}

TEST(NotesHeadless, AFrameThatDoesNotDecodeIsDroppedAndTheNextStillArrives) {
  const std::vector<marnox::testsupport::DroppedCase> bad = {
      {R"({"type":"note_list","vault_dir":"/v"})", "kolm:note-list"},
      {R"({"type":"note_list","vault_dir":"/v","entries":null})", "kolm:note-list"},
      {R"(["note_list",null,"/v"])", "kolm:note-list"},
      {R"({"type":"note_list","vault_dir":"/v","entries":[],"last_sync_unix":1.5})", "kolm:note-list"},
      {R"({"type":"note_binary","path":"p","data":"QQ","mime":"m","sha256":"h"})", "kolm:note-binary"},
      {R"({"type":"note_binary","path":"p","data":"QU JD","mime":"m","sha256":"h"})", "kolm:note-binary"},
      {R"({"type":"note_binary","path":"p","data":"QUJD\n","mime":"m","sha256":"h"})", "kolm:note-binary"},
      {R"({"type":"note_binary","path":"p","data":"-_8=","mime":"m","sha256":"h"})", "kolm:note-binary"},
      {R"({"type":"note_saved","path":"p","path":"q","sha256":"h"})", "kolm:note-saved"},
      {R"(["note_error",null,null,null])", "kolm:note-error"},
      {R"(["notes_changed",1])", "kolm:notes-changed"},
      {R"({"type":"note_search_results","request_id":"r","hits":[{"path":"p","line":-1,"column":2,"line_text":"t","matches":[],"before":[],"after":[]}]})",
       "kolm:note-search-results"},
      {R"({"type":"notes_settings","node_id":"n"})", "kolm:notes-settings"},
      {R"({"type":"notes_settings","settings":{"configured":true,"enabled":true,"access_key_set":false,"secret_key_set":false,"sync_interval_secs":1,"sync_enabled":false}})",
       "kolm:notes-settings"},
      {R"({"type":"notes_sync_result","direction":"both","pulled":4294967296,"pushed":0})", "kolm:notes-sync-result"},
      {R"({"type":"notes_sync_result","direction":"Both","pulled":1,"pushed":0})", "kolm:notes-sync-result"},
      {R"({"type":"notes_s3_test_result","message":"m"})", "kolm:notes-s3-test-result"},
      {s(R"({"type":"knowledge_entries","entries":[)", kEntryArg, R"(,{"id":")", kA,
         R"(","kind":"lesson","status":"approved","name":"","body":"","created_at":"2026-01-02T03:04:05Z"}]})"),
       "kolm:knowledge-entries"},
      {R"({"type":"ai_setup","status":{"node_name":"n","user":"u","enabled":true,"checks":[{"key":"k","label":"l","state":"OK"}],"backup":{}}})",
       "kolm:ai-setup"},
      {R"({"type":"ai_setup","status":{"node_name":"n","enabled":true,"checks":[],"backup":{}}})", "kolm:ai-setup"},
      {R"({"type":"backup_versions","versions":[{"id":"v","created_at":"2026-01-02T03:04:05Z","size":-1}]})", "kolm:backup-versions"},
      {R"({"type":"knowledge_restored","records":-1,"notes":0})", "kolm:knowledge-restored"},
      {R"({"type":"knowledge_snapshot_data","snapshot":{"version":1}})", "kolm:knowledge-snapshot"},
  };
  Linked l;
  l.expect_dropped(bad, R"({"type":"knowledge_error","message":"after $N"})", "kolm:knowledge-error", R"({"message":"after $N"})");
  l.call_ok("knowledge_list");
}

// ---- the node's own answers ---------------------------------------------------------------------------

TEST(NotesHeadless, VaultRoundTripThroughTheNode) {
  Linked l;
  l.call_ok("write_note", R"({"path":"a.md","content":"alpha\nbeta gamma beta\n","nodeId":"n1"})");
  auto saved = json::parse(l.last_payload("kolm:note-saved", 1)).as_object();
  EXPECT_EQ(saved.at("node_id"), "n1");
  const std::string sha(saved.at("sha256").as_string());
  // The node follows a change with notes_changed, unasked, after its answer.
  EXPECT_EQ(l.last_payload("kolm:notes-changed", 1), "{}");

  l.call_ok("read_note", R"({"path":"a.md"})");
  auto content = json::parse(l.last_payload("kolm:note-content", 1)).as_object();
  EXPECT_EQ(content.at("content"), "alpha\nbeta gamma beta\n");
  EXPECT_EQ(std::string(content.at("sha256").as_string()), sha);

  // A write based on an older digest is refused with the note's current one.
  l.call_ok("write_note", R"({"path":"a.md","content":"lost","baseSha256":"0000"})");
  EXPECT_EQ(l.last_payload("kolm:note-write-conflict", 1), s(R"({"current_sha256":")", sha, R"(","node_id":null,"path":"a.md"})"));
  l.call_ok("write_note", s(R"({"path":"a.md","content":"beta\n","baseSha256":")", sha, R"("})"));
  EXPECT_NE(std::string(json::parse(l.last_payload("kolm:note-saved", 2)).at("sha256").as_string()), sha);
  EXPECT_EQ(l.node.notes().files().at("a.md"), "beta\n");

  // Request ids come back, in failures too.
  l.call_ok("create_note", R"({"path":"b.md","requestId":"req-1"})");
  EXPECT_EQ(l.last_payload("kolm:note-action-result", 1), R"({"node_id":null,"path":"b.md","request_id":"req-1"})");
  l.call_ok("create_note", R"({"path":"b.md","requestId":"req-2","nodeId":"n2"})");
  EXPECT_EQ(l.last_payload("kolm:note-error", 1), R"({"message":"note exists: b.md","node_id":"n2","path":"b.md","request_id":"req-2"})");
  l.call_ok("rename_note", R"({"from":"b.md","to":"c.md","requestId":"req-3"})");
  EXPECT_EQ(l.last_payload("kolm:note-action-result", 2), R"({"node_id":null,"path":"c.md","request_id":"req-3"})");
  l.call_ok("copy_note", R"({"from":"missing.md","to":"d.md","requestId":"req-4"})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:note-error", 2)).at("request_id"), "req-4");
  l.call_ok("upload_note", R"({"path":"img.png","dataBase64":"AAEC/w==","requestId":"req-5"})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:note-action-result", 3)).at("request_id"), "req-5");
  l.call_ok("read_note_binary", R"({"path":"img.png"})");
  auto binary = json::parse(l.last_payload("kolm:note-binary", 1)).as_object();
  EXPECT_EQ(binary.at("data_base64"), "AAEC/w==");
  EXPECT_EQ(binary.at("mime"), "image/png");
  l.call_ok("create_folder", R"({"path":"dir","requestId":"req-6"})");
  l.call_ok("delete_note", R"({"path":"c.md","requestId":"req-7"})");
  EXPECT_EQ(json::parse(l.last_payload("kolm:note-action-result", 5)).at("request_id"), "req-7");

  l.call_ok("list_notes", "{}");
  auto list = json::parse(l.last_payload("kolm:note-list", 1)).as_object();
  EXPECT_EQ(list.at("vault_dir"), marnox::testsupport::SimNotes::kVaultDir);
  std::vector<std::string> names;
  for (const auto& e : list.at("entries").as_array()) names.emplace_back(e.at("name").as_string());
  EXPECT_EQ(names, (std::vector<std::string>{"dir", "a.md", "img.png", "welcome.md"}));

  l.call_ok("search_notes", R"({"query":"words","requestId":"find-1"})");
  auto hits = json::parse(l.last_payload("kolm:note-search-results", 1)).as_object();
  EXPECT_EQ(hits.at("request_id"), "find-1");
  ASSERT_EQ(hits.at("hits").as_array().size(), 1u);
  EXPECT_EQ(json::serialize(hits.at("hits").as_array()[0]),
            R"({"after":[],"before":["This vault holds notes."],"column":13,"line":3,"line_text":"Search finds words in notes.",)"
            R"("matches":[{"end":18,"start":13}],"path":"welcome.md"})");

  // Every change above was followed by one notes_changed: two saves, five actions.
  EXPECT_TRUE(l.host.wait_event("kolm:notes-changed", 7));
}

TEST(NotesHeadless, SettingsAndSyncThroughTheNode) {
  Linked l;
  l.call_ok("get_notes_settings", R"({"nodeId":"n1"})");
  auto first = json::parse(l.last_payload("kolm:notes-settings", 1)).as_object();
  EXPECT_EQ(first.size(), 13u);
  EXPECT_EQ(first.at("node_id"), "n1");
  EXPECT_EQ(first.at("configured"), false);
  l.call_ok("sync_notes", R"({"direction":"push"})");
  EXPECT_EQ(l.last_payload("kolm:notes-sync-result", 1),
            R"({"direction":"push","error":"no bucket configured","last_sync_unix":null,"node_id":null,"pulled":0,"pushed":0})");
  l.call_ok("set_notes_settings", s("{", R"("enabled":true,"localDir":"","user":"dev","bucket":"vault","endpoint":"","region":"eu",)",
                                    R"("accessKey":"k","secretKey":"s","syncIntervalSecs":60})"));
  auto now = json::parse(l.last_payload("kolm:notes-settings", 2)).as_object();
  EXPECT_EQ(now.size(), 13u);
  EXPECT_EQ(now.at("bucket"), "vault");
  EXPECT_EQ(now.at("access_key_set"), true);
  EXPECT_TRUE(now.at("node_id").is_null());
  l.call_ok("sync_notes", R"({"direction":"both"})");
  auto sync = json::parse(l.last_payload("kolm:notes-sync-result", 2)).as_object();
  EXPECT_TRUE(sync.at("error").is_null());
  EXPECT_EQ(sync.at("direction"), "both");
  l.call_ok("test_notes_s3", "{}");
  EXPECT_EQ(l.last_payload("kolm:notes-s3-test-result", 1), R"({"message":"bucket vault reachable","node_id":null,"ok":true})");
  l.node.notes().set_error("settings locked");
  l.call_ok("get_notes_settings", R"({"nodeId":""})");
  EXPECT_EQ(l.last_payload("kolm:notes-settings-error", 1), R"({"message":"settings locked","node_id":""})");
}

// The bucket's keys reach the node, and no log line, event, answer or error text.
TEST(NotesHeadless, TheBucketKeysAppearInNoLogEventOrError) {
  const std::string access = "AKIAACCESSKEY7Q2";
  const std::string secret = "wJalrXUtnFEMIsecretKEY9";
  auto l = std::make_unique<Linked>(marnox::testsupport::traced_host());
  const std::string args = s("{", kSettingsArgs, R"(,"accessKey":")", access, R"(","secretKey":")", secret, R"(")");
  std::vector<std::string> texts;
  auto ok = l->host.call("set_notes_settings", args_of(args + R"(,"syncIntervalSecs":30})"));
  ASSERT_TRUE(ok.ok) << ok.error;
  texts.push_back(json::serialize(ok.value));
  ASSERT_TRUE(l->host.wait_event("kolm:notes-settings", 1));
  // Refused after the keys were read: the error names only the bad argument.
  for (const char* tail : {R"(,"syncIntervalSecs":-1})", R"(,"syncIntervalSecs":1,"nodeId":3})", "}"}) {
    auto r = l->host.call("set_notes_settings", args_of(args + tail));
    ASSERT_FALSE(r.ok) << tail;
    texts.push_back(r.error);
  }
  // The node holds them as sent.
  bool seen = false;
  for (const auto& req : l->node.notes().requests())
    if (req.at("type") == "set_notes_settings")
      seen = json::value_to<std::string>(req.at("access_key")) == access &&
             json::value_to<std::string>(req.at("secret_key")) == secret;
  EXPECT_TRUE(seen);
  for (auto& t : marnox::testsupport::texts_after_exit(l->host)) texts.push_back(std::move(t));
  for (const auto& t : texts) {
    EXPECT_EQ(t.find(access), std::string::npos) << t;
    EXPECT_EQ(t.find(secret), std::string::npos) << t;
  }
}

// ---- knowledge ------------------------------------------------------------------------------------------

TEST(NotesHeadless, KnowledgeBackupsAndTheAiSetupThroughTheNode) {
  Linked l;
  l.call_ok("knowledge_list", "{}");
  EXPECT_EQ(l.last_payload("kolm:knowledge-entries", 1), R"({"entries":[]})");
  l.call_ok("knowledge_save", s(R"({"entry":)", kEntryArg, "}"));
  EXPECT_EQ(l.last_payload("kolm:knowledge-saved", 1), s(R"({"entry":)", kEntryPayload, "}"));
  l.call_ok("knowledge_list", "{}");
  EXPECT_EQ(l.last_payload("kolm:knowledge-entries", 2), s(R"({"entries":[)", kEntryPayload, "]}"));

  l.call_ok("ai_setup_fix", R"({"enabled":true})");
  auto status = json::parse(l.last_payload("kolm:ai-setup", 1)).at("status").as_object();
  EXPECT_EQ(status.at("enabled"), true);
  EXPECT_EQ(status.at("checks").as_array().size(), 2u);
  l.call_ok("backup_settings_save", R"({"settings":{"target":"git","git_dir":"/srv/backup","keep_versions":3}})");
  status = json::parse(l.last_payload("kolm:ai-setup", 2)).at("status").as_object();
  EXPECT_EQ(json::serialize(status.at("backup")),
            R"({"git_dir":"/srv/backup","git_remote":null,"keep_versions":3,"s3_prefix":null,"target":"git"})");
  l.call_ok("backup_run", "{}");
  status = json::parse(l.last_payload("kolm:ai-setup", 3)).at("status").as_object();
  EXPECT_EQ(status.at("last_backup_at"), "2025-12-16T10:00:00.250Z");
  l.call_ok("backup_versions_list", "{}");
  EXPECT_EQ(l.last_payload("kolm:backup-versions", 1), R"({"versions":[{"created_at":"2025-12-16T10:00:00.250Z","id":"v1","size":0}]})");
  l.call_ok("backup_version_restore", R"({"id":"v1"})");
  EXPECT_EQ(l.last_payload("kolm:knowledge-restored", 1), R"({"notes":0,"records":1})");
  l.call_ok("backup_version_restore", R"({"id":" v1"})");
  EXPECT_EQ(l.last_payload("kolm:knowledge-error", 1), R"({"message":"no backup version  v1"})");
}

TEST(NotesHeadless, AnExportedSnapshotRestoresWithTheSameContent) {
  Linked l;
  auto entry = protocol::from_json<protocol::KnowledgeEntry>(kEntryArg);
  ASSERT_TRUE(entry.has_value());
  auto doc = protocol::from_json<protocol::AgentDocRecord>(
      s(R"({"id":")", kB, R"(","scope":{"kind":"user"},"shared":"x","targets":[{"key":"claude","mode":"overlay","enabled":true}],)"
        R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})"));
  ASSERT_TRUE(doc.has_value()) << doc.error().what();
  auto vars = protocol::from_json<protocol::AgentVarsRecord>(
      s(R"({"defaults":{"b":"2","a":"1"},"nodes":{")", kA, R"(":{"k":"v"}},"updated_at":"2026-01-02T03:04:05.5Z"})"));
  ASSERT_TRUE(vars.has_value());
  l.node.notes().set_knowledge({*entry});
  l.node.notes().set_snapshot_extras({*doc}, {}, *vars);
  l.node.notes().put_file("quote.md", "\"quoted\"\ttab\\ and ü\n");

  auto r = l.host.call("knowledge_snapshot_export");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(l.host.wait_event("kolm:knowledge-snapshot", 1));
  json::value exported;
  for (const auto& e : l.host.events())
    if (e.name == "kolm:knowledge-snapshot") exported = e.payload.at("snapshot");
  auto as_sent = protocol::from_json<protocol::KnowledgeSnapshot>(json::serialize(exported));
  ASSERT_TRUE(as_sent.has_value()) << as_sent.error().what();
  EXPECT_EQ(as_sent->notes.size(), 2u);

  // The page hands the payload's snapshot back unchanged.
  l.node.notes().set_knowledge({});
  l.node.notes().set_snapshot_extras({}, {}, std::nullopt);
  const std::size_t before = l.sent();
  r = l.host.call("knowledge_snapshot_restore", json::object{{"snapshot", exported}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:knowledge-restored", 1), R"({"notes":2,"records":3})");
  const auto frames = l.requests(before);
  ASSERT_EQ(frames.size(), 1u);
  auto restored = protocol::from_json<protocol::KnowledgeSnapshot>(json::serialize(json::parse(frames[0]).at("snapshot")));
  ASSERT_TRUE(restored.has_value()) << restored.error().what();
  EXPECT_TRUE(*restored == *as_sent) << frames[0];
  EXPECT_EQ(l.node.notes().knowledge(), std::vector<protocol::KnowledgeEntry>{*entry});
  // The node's copy is the one it exported: the same snapshot again.
  r = l.host.call("knowledge_snapshot_export");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.last_payload("kolm:knowledge-snapshot", 2), json::serialize(json::object{{"snapshot", exported}}));
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kNotesSpecialRoutes{
    // Raised under another name, or with another payload.
    {"note_binary", marnox::tables::Kind::Binary, "kolm:note-binary"},
    {"knowledge_snapshot_data", marnox::tables::Kind::Rule, "kolm:knowledge-snapshot"},
    // State, reply slots, log records.
    {"notes_settings", marnox::tables::Kind::Custom},
};
}  // namespace
}  // namespace notes_headless_test
