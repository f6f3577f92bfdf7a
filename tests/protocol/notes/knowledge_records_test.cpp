// The knowledge records as a node sends them and as command arguments bring them: entries,
// the AI set-up status, backup settings and versions, snapshots; what each reads, refuses
// and writes back, and the answers that carry them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/json/serialize.hpp>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace knowledge_records_test {
namespace {

using record_cases::check_cases;
using record_cases::check_messages;
using record_cases::RecordCase;
using namespace fixed_ids;

const std::string kEntry = s(R"({"id":")", kA, R"(","kind":"lesson","status":"approved","repo":"r","name":"n","body":"b",)",
                             R"("source":"s","deleted":true,"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05.500Z"})");
const std::string kEntryMinimal =
    s(R"({"id":")", kA, R"(","kind":"memory","status":"proposed","repo":null,"name":"","body":"","source":null,"deleted":false,)",
      R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05.000001Z"})");

TEST(KnowledgeEntry, ReadsTenFieldsWithDefaults) {
  const std::string times = R"("created_at":"2026-01-02T05:04:05+02:00","updated_at":"2026-01-02T03:04:05.000001Z")";
  const std::vector<RecordCase> cases = {
      {kEntry, kEntry},
      {s(R"({"x":1,"id":")", marnox::testsupport::node_ids::kAUpper, R"(","kind":"memory","status":"proposed","name":"","body":"",)",
         times, "}"),
       kEntryMinimal},
      {s(R"([")", kA, R"(","memory","proposed",null,"","",null,false,"2026-01-02T03:04:05Z","2026-01-02T03:04:05.000001Z"])"),
       kEntryMinimal},
      {s(R"([")", kA, R"(","memory","proposed",null,"","",null,false,"2026-01-02T03:04:05Z"])"),
       "!invalid length 9, expected struct KnowledgeEntry with 10 elements"},
      {s(R"({"id":")", kA, R"(","kind":"Lesson","status":"proposed","name":"","body":"",)", times, "}"),
       "!unknown variant `Lesson`, expected `lesson` or `memory`"},
      {s(R"({"id":")", kA, R"(","kind":"lesson","status":"pending","name":"","body":"",)", times, "}"),
       "!unknown variant `pending`, expected `proposed` or `approved`"},
      {s(R"({"id":")", kA, R"(","kind":"lesson","status":"proposed","body":"",)", times, "}"), "!missing field `name`"},
      {s(R"({"kind":"lesson","status":"proposed","name":"","body":""})"), "!missing field `id`"},
      {s(R"({"id":")", kA, R"(","kind":"lesson","status":"proposed","name":"","body":"","created_at":"2026-01-02T03:04:05Z"})"),
       "!missing field `updated_at`"},
      {s(R"({"id":")", kA, R"(","kind":"lesson","status":"proposed","name":"","body":"","deleted":null,)", times, "}"),
       "!invalid type: null, expected a boolean"},
      {s(R"({"id":")", kA, R"(","kind":"lesson","status":"proposed","name":null,"body":"",)", times, "}"),
       "!invalid type: null, expected a string"},
      {s(R"({"id":"nope","kind":"lesson","status":"proposed","name":"","body":"",)", times, "}"), "!UUID parsing failed: "},
      {s(R"({"id":")", kA, R"(","kind":"lesson","status":"proposed","name":"","body":"","created_at":"yesterday","updated_at":"2026-01-02T03:04:05Z"})"),
       "!invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string"},
      {"true", "!invalid type: boolean `true`, expected struct KnowledgeEntry"},
  };
  check_cases<KnowledgeEntry>(cases);
  check_cases<KnowledgeEntry>(cases, true);
}

TEST(KnowledgeEnums, ReadTheirExactNames) {
  check_cases<KnowledgeKind>({
      {R"("lesson")", R"("lesson")"},
      {R"({"memory":null})", R"("memory")"},
      {R"("LESSON")", "!unknown variant `LESSON`, expected `lesson` or `memory`"},
      {"1", "!invalid type: integer `1`, expected string or map"},
  });
  check_cases<KnowledgeStatus>({{R"("approved")", R"("approved")"}, {R"("Approved")", "!unknown variant `Approved`, expected `proposed` or `approved`"}});
  check_cases<AiSetupState>({
      {R"("not_applicable")", R"("not_applicable")"},
      {R"({"error":null})", R"("error")"},
      {R"("Ok")", "!unknown variant `Ok`, expected one of `ok`, `missing`, `not_applicable`, `disabled`, `error`"},
  });
  check_cases<BackupTarget>({
      {R"("s3")", R"("s3")"},
      {R"({"off":null})", R"("off")"},
      {R"("Git")", "!unknown variant `Git`, expected one of `cloud`, `git`, `s3`, `off`"},
      {"null", "!invalid type: null, expected string or map"},
  });
  EXPECT_EQ(debug_text(AiSetupState::NotApplicable), "NotApplicable");
  EXPECT_EQ(debug_text(BackupTarget::S3), "S3");
  EXPECT_EQ(debug_text(KnowledgeKind::Memory), "Memory");
}

constexpr const char* kBackupDefaults = R"({"target":"cloud","git_dir":null,"git_remote":null,"s3_prefix":null,"keep_versions":30})";

TEST(BackupSettings, EveryFieldHasItsDefault) {
  const std::vector<RecordCase> cases = {
      {"{}", kBackupDefaults},
      {"[]", kBackupDefaults},
      {R"(["off"])", R"({"target":"off","git_dir":null,"git_remote":null,"s3_prefix":null,"keep_versions":30})"},
      {R"(["git","/d"])", R"({"target":"git","git_dir":"/d","git_remote":null,"s3_prefix":null,"keep_versions":30})"},
      {R"(["git","/d","o"])", R"({"target":"git","git_dir":"/d","git_remote":"o","s3_prefix":null,"keep_versions":30})"},
      {R"(["s3",null,null,"p/"])", R"({"target":"s3","git_dir":null,"git_remote":null,"s3_prefix":"p/","keep_versions":30})"},
      {R"(["s3","","","",0])", R"({"target":"s3","git_dir":"","git_remote":"","s3_prefix":"","keep_versions":0})"},
      {R"({"keep_versions":4294967295,"extra":"x","git_dir":"/g"})",
       R"({"target":"cloud","git_dir":"/g","git_remote":null,"s3_prefix":null,"keep_versions":4294967295})"},
      {R"({"keep_versions":4294967296})", "!invalid value: integer `4294967296`, expected u32"},
      {R"({"keep_versions":-1})", "!invalid value: integer `-1`, expected u32"},
      {R"({"keep_versions":null})", "!invalid type: null, expected u32"},
      {R"({"keep_versions":1.0})", "!invalid type: floating point `1.0`, expected u32"},
      {R"({"keep_versions":3e1})", "!invalid type: floating point `30.0`, expected u32"},
      {R"({"target":null})", "!invalid type: null, expected string or map"},
      {R"({"target":"CLOUD"})", "!unknown variant `CLOUD`, expected one of `cloud`, `git`, `s3`, `off`"},
      {R"({"git_dir":5})", "!invalid type: integer `5`, expected a string"},
      {R"("cloud")", "!invalid type: string \"cloud\", expected struct BackupSettings"},
  };
  check_cases<BackupSettings>(cases);
  check_cases<BackupSettings>(cases, true);
  // A surplus is counted as a node message or as a command argument counts it.
  check_cases<BackupSettings>({{R"(["s3",null,null,null,1,2])", "!invalid length 6, expected 5 elements in sequence"}});
  check_cases<BackupSettings>({{R"(["s3",null,null,null,1,2])", "!invalid length 6, expected fewer elements in array"}}, true);
}

const std::string kStatus =
    s(R"({"node_name":"n","user":"u","enabled":true,"checks":[{"key":"k","label":"l","state":"missing","detail":null}],)",
      R"("backup":)", kBackupDefaults, R"(,"last_backup_at":null,"last_backup_error":null})");

TEST(AiSetupStatus, ReadsItsChecksAndBackup) {
  check_cases<AiSetupCheck>({
      {R"({"key":"k","label":"l","state":"ok"})", R"({"key":"k","label":"l","state":"ok","detail":null})"},
      {R"(["k","l",{"disabled":null},"d"])", R"({"key":"k","label":"l","state":"disabled","detail":"d"})"},
      {R"(["k","l","ok"])", "!invalid length 3, expected struct AiSetupCheck with 4 elements"},
      {R"({"key":"k","label":"l","state":"OK"})", "!unknown variant `OK`, expected one of `ok`, `missing`, `not_applicable`, `disabled`, `error`"},
      {R"({"key":"k","state":"ok"})", "!missing field `label`"},
      {"[]", "!invalid length 0, expected struct AiSetupCheck with 4 elements"},
  });
  check_cases<AiSetupStatus>({
      {s(R"({"node_name":"n","user":"u","enabled":true,"checks":[{"key":"k","label":"l","state":"missing","x":1}],"backup":{}})"),
       kStatus},
      {s(R"({"node_name":"n","user":"u","enabled":false,"checks":[],"backup":{"target":"off"},)",
         R"("last_backup_at":"2026-01-02T05:04:05.120+02:00","last_backup_error":"e"})"),
       R"({"node_name":"n","user":"u","enabled":false,"checks":[],"backup":{"target":"off","git_dir":null,"git_remote":null,)"
       R"("s3_prefix":null,"keep_versions":30},"last_backup_at":"2026-01-02T03:04:05.120Z","last_backup_error":"e"})"},
      {R"({"node_name":"n","user":"u","enabled":false,"checks":[]})", "!missing field `backup`"},
      {R"({"node_name":"n","enabled":false,"checks":[],"backup":{}})", "!missing field `user`"},
      {R"({"node_name":"n","user":"u","enabled":false,"checks":null,"backup":{}})", "!invalid type: null, expected a sequence"},
      {R"(["n","u",true,[],{},null])", "!invalid length 6, expected struct AiSetupStatus with 7 elements"},
      {R"(["n","u",true,[],{},null,null])",
       R"({"node_name":"n","user":"u","enabled":true,"checks":[],"backup":{"target":"cloud","git_dir":null,"git_remote":null,)"
       R"("s3_prefix":null,"keep_versions":30},"last_backup_at":null,"last_backup_error":null})"},
      {R"({"node_name":"n","user":"u","enabled":false,"checks":[],"backup":{},"last_backup_at":"soon"})",
       "!invalid value: string \"soon\", expected an RFC 3339 formatted date and time string"},
      {"[1]", "!invalid type: integer `1`, expected a string"},
  });
}

TEST(BackupVersion, ReadsThreeRequiredFields) {
  check_cases<BackupVersion>({
      {R"({"size":18446744073709551615,"id":" v1 ","created_at":"2026-01-02T05:04:05+02:00","x":null})",
       R"({"id":" v1 ","created_at":"2026-01-02T03:04:05Z","size":18446744073709551615})"},
      {R"(["",  "2026-01-02T03:04:05.5Z", 0])", R"({"id":"","created_at":"2026-01-02T03:04:05.500Z","size":0})"},
      {R"(["v","2026-01-02T03:04:05Z"])", "!invalid length 2, expected struct BackupVersion with 3 elements"},
      {R"(["v","2026-01-02T03:04:05Z",1,2])", "!invalid length 4, expected 3 elements in sequence"},
      {R"({"id":"v","created_at":"2026-01-02T03:04:05Z"})", "!missing field `size`"},
      {R"({"id":"v","created_at":"2026-01-02T03:04:05Z","size":-1})", "!invalid value: integer `-1`, expected u64"},
      {R"({"id":"v","created_at":"2026-01-02T03:04:05Z","size":1.5})", "!invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"v","created_at":"2026-01-02T03:04:05Z","size":null})", "!invalid type: null, expected u64"},
      {R"({"id":"v","id":"w","created_at":"2026-01-02T03:04:05Z","size":1})", "!duplicate field `id`"},
      {"null", "!invalid type: null, expected struct BackupVersion"},
  });
}

const std::string kVars = s(R"({"defaults":{"a":"1"},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"})");
const std::string kEmptySnapshot =
    R"({"version":0,"created_at":"2026-01-02T03:04:05Z","agent_docs":[],"agent_assets":[],"agent_vars":null,"knowledge":[],"notes":[]})";

TEST(KnowledgeSnapshot, OnlyVersionAndTimeAreRequired) {
  const std::vector<RecordCase> cases = {
      {R"({"version":0,"created_at":"2026-01-02T05:04:05+02:00"})", kEmptySnapshot},
      {R"([0,"2026-01-02T03:04:05Z"])", kEmptySnapshot},
      {R"([0,"2026-01-02T03:04:05Z",[],[],null,[],[]])", kEmptySnapshot},
      {s(R"([4294967295,"2026-01-02T03:04:05Z",[],[],)", kVars, R"(,[)", kEntry, R"(],[["p",""],{"content":"c","path":"","x":1}]])"),
       s(R"({"version":4294967295,"created_at":"2026-01-02T03:04:05Z","agent_docs":[],"agent_assets":[],"agent_vars":)", kVars,
         R"(,"knowledge":[)", kEntry, R"(],"notes":[{"path":"p","content":""},{"path":"","content":"c"}]})")},
      {R"({"version":0,"created_at":"2026-01-02T03:04:05Z","agent_vars":null,"junk":[1]})", kEmptySnapshot},
      {R"([0])", "!invalid length 1, expected struct KnowledgeSnapshot with 7 elements"},
      {R"([])", "!invalid length 0, expected struct KnowledgeSnapshot with 7 elements"},
      {R"({"created_at":"2026-01-02T03:04:05Z"})", "!missing field `version`"},
      {R"({})", "!missing field `version`"},
      {R"({"version":1})", "!missing field `created_at`"},
      {R"({"version":4294967296,"created_at":"2026-01-02T03:04:05Z"})", "!invalid value: integer `4294967296`, expected u32"},
      {R"({"version":-1,"created_at":"2026-01-02T03:04:05Z"})", "!invalid value: integer `-1`, expected u32"},
      {R"({"version":null,"created_at":"2026-01-02T03:04:05Z"})", "!invalid type: null, expected u32"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","notes":null})", "!invalid type: null, expected a sequence"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","knowledge":null})", "!invalid type: null, expected a sequence"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","agent_docs":null})", "!invalid type: null, expected a sequence"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","notes":[{"path":"p"}]})", "!missing field `content`"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","notes":[["p"]]})",
       "!invalid length 1, expected struct SnapshotNote with 2 elements"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","notes":["p"]})",
       "!invalid type: string \"p\", expected struct SnapshotNote"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","notes":[{"path":null,"content":""}]})",
       "!invalid type: null, expected a string"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","agent_vars":5})", "!invalid type: integer `5`, expected struct AgentVarsRecord"},
      {R"({"version":1,"created_at":"2026-01-02T03:04:05Z","agent_vars":{}})", "!missing field `updated_at`"},
      {"null", "!invalid type: null, expected struct KnowledgeSnapshot"},
  };
  check_cases<KnowledgeSnapshot>(cases);
  check_cases<KnowledgeSnapshot>(cases, true);
  const std::string eight = R"([0,"2026-01-02T03:04:05Z",[],[],null,[],[],[]])";
  check_cases<KnowledgeSnapshot>({{eight, "!invalid length 8, expected 7 elements in sequence"}});
  check_cases<KnowledgeSnapshot>({{eight, "!invalid length 8, expected fewer elements in array"}}, true);
}

TEST(KnowledgeAnswers, ReadWithTheirShapes) {
  check_messages({
      {R"({"type":"knowledge_entries","entries":[]})", R"({"type":"knowledge_entries","entries":[]})"},
      {s(R"(["knowledge_entries",[)", kEntry, "]]"), s(R"({"type":"knowledge_entries","entries":[)", kEntry, "]}")},
      {R"(["knowledge_entries"])", "!invalid length 0, expected struct variant ServerMessage::KnowledgeEntries with 1 element"},
      {s(R"({"type":"knowledge_entries","entries":[)", kEntry, R"(,{"id":")", kA,
         R"(","kind":"lesson","status":"proposed","name":"","body":"","created_at":"2026-01-02T03:04:05Z"}]})"),
       "!missing field `updated_at`"},
      {s(R"({"type":"knowledge_saved","entry":)", kEntry, R"(,"entry2":1})"), s(R"({"type":"knowledge_saved","entry":)", kEntry, "}")},
      {R"({"type":"knowledge_saved"})", "!missing field `entry`"},
      {R"({"type":"knowledge_error","message":"m","message":"n"})", "!duplicate field `message`"},
      {s(R"({"type":"ai_setup","status":)", kStatus, "}"), s(R"({"type":"ai_setup","status":)", kStatus, "}")},
      {R"({"type":"ai_setup","status":{"node_name":"n","user":"u","enabled":true,"checks":[{"key":"k","label":"l","state":"Missing"}],"backup":{}}})",
       "!unknown variant `Missing`, expected one of `ok`, `missing`, `not_applicable`, `disabled`, `error`"},
      {R"(["ai_setup"])", "!invalid length 0, expected struct variant ServerMessage::AiSetup with 1 element"},
      {R"({"type":"knowledge_snapshot_data","snapshot":{"version":2,"created_at":"2026-01-02T03:04:05Z"}})",
       R"({"type":"knowledge_snapshot_data","snapshot":{"version":2,"created_at":"2026-01-02T03:04:05Z","agent_docs":[],"agent_assets":[],"agent_vars":null,"knowledge":[],"notes":[]}})"},
      {R"(["knowledge_snapshot_data"])",
       "!invalid length 0, expected struct variant ServerMessage::KnowledgeSnapshotData with 1 element"},
      {R"({"type":"knowledge_restored","records":18446744073709551615,"notes":0})",
       R"({"type":"knowledge_restored","records":18446744073709551615,"notes":0})"},
      {R"(["knowledge_restored",1])", "!invalid length 1, expected struct variant ServerMessage::KnowledgeRestored with 2 elements"},
      {R"({"type":"knowledge_restored","records":-1,"notes":0})", "!invalid value: integer `-1`, expected u64"},
      {R"({"type":"knowledge_restored","records":1,"notes":0.5})", "!invalid type: floating point `0.5`, expected u64"},
      {R"({"type":"knowledge_restored","records":1,"notes":1E0})", "!invalid type: floating point `1.0`, expected u64"},
      {R"({"type":"backup_versions","versions":[["v","2026-01-02T03:04:05Z",1]]})",
       R"({"type":"backup_versions","versions":[{"id":"v","created_at":"2026-01-02T03:04:05Z","size":1}]})"},
      {R"({"type":"backup_versions","versions":[["v","2026-01-02T03:04:05Z"]]})",
       "!invalid length 2, expected struct BackupVersion with 3 elements"},
      {R"({"type":"backup_versions"})", "!missing field `versions`"},
      {R"(["backup_versions"])", "!invalid length 0, expected struct variant ServerMessage::BackupVersions with 1 element"},
  });
}

TEST(KnowledgeRequests, WriteTheirFieldsInOrder) {
  namespace client = protocol::client;
  auto entry = from_json<KnowledgeEntry>(kEntry);
  ASSERT_TRUE(entry.has_value());
  const std::vector<std::pair<ClientMessage, std::string>> cases = {
      {client::ListKnowledge{}, R"({"type":"list_knowledge"})"},
      {client::SaveKnowledge{*entry}, s(R"({"type":"save_knowledge","entry":)", kEntry, "}")},
      {client::GetAiSetup{}, R"({"type":"get_ai_setup"})"},
      {client::FixAiSetup{}, R"({"type":"fix_ai_setup","enabled":null})"},
      {client::SaveBackupSettings{}, s(R"({"type":"save_backup_settings","settings":)", kBackupDefaults, "}")},
      {client::RunBackup{}, R"({"type":"run_backup"})"},
      {client::ListBackupVersions{}, R"({"type":"list_backup_versions"})"},
      {client::RestoreBackupVersion{" "}, R"({"type":"restore_backup_version","id":" "})"},
      {client::ExportKnowledgeSnapshot{}, R"({"type":"export_knowledge_snapshot"})"},
      {client::RestoreKnowledgeSnapshot{KnowledgeSnapshot{0, UtcTime::from_unix_seconds(1767323045)}},
       s(R"({"type":"restore_knowledge_snapshot","snapshot":)", kEmptySnapshot, "}")},
  };
  for (const auto& [msg, want] : cases) {
    auto text = encode_client_message(msg);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, want);
  }
}

}  // namespace
}  // namespace knowledge_records_test
}  // namespace marnox::protocol
