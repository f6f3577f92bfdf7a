#pragma once
// The notes and knowledge records: the vault's requests and answers, search hits, a node's
// notes settings, knowledge entries, the AI set-up status, backup settings and versions, and
// whole-knowledge snapshots. The client never judges them: it reads them from command
// arguments and node messages and writes them out again.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Search hits

// One matching stretch of a line; what the numbers count is the node's choice.
struct NoteSearchSpan {
  std::uint32_t start{};
  std::uint32_t end{};
  bool operator==(const NoteSearchSpan&) const = default;
};
MARNOX_RECORD(NoteSearchSpan, "NoteSearchSpan",
              field("start", &NoteSearchSpan::start),
              field("end", &NoteSearchSpan::end));

// One line of one note that matches a search, with its context lines.
struct NoteSearchHit {
  std::string path{};
  std::uint32_t line{};
  std::uint32_t column{};
  std::string line_text{};
  std::vector<NoteSearchSpan> matches{};
  std::vector<std::string> before{};
  std::vector<std::string> after{};
  bool operator==(const NoteSearchHit&) const = default;
};
MARNOX_RECORD(NoteSearchHit, "NoteSearchHit",
              field("path", &NoteSearchHit::path),
              field("line", &NoteSearchHit::line),
              field("column", &NoteSearchHit::column),
              field("line_text", &NoteSearchHit::line_text),
              field("matches", &NoteSearchHit::matches),
              field("before", &NoteSearchHit::before),
              field("after", &NoteSearchHit::after));

// ---------------------------------------------------------------------------------------
// Notes settings

// A node's notes settings as it reports them: the bucket's keys never come back, only
// whether the node holds them.
struct NotesSettings {
  bool configured{};
  bool enabled{};
  std::optional<std::string> local_dir{};
  std::optional<std::string> user{};
  std::string resolved_dir{};
  std::optional<std::string> bucket{};
  std::optional<std::string> endpoint{};
  std::optional<std::string> region{};
  bool access_key_set{};
  bool secret_key_set{};
  std::uint64_t sync_interval_secs{};
  bool sync_enabled{};
  bool operator==(const NotesSettings&) const = default;
};
MARNOX_RECORD(NotesSettings, "NotesSettings",
              field("configured", &NotesSettings::configured),
              field("enabled", &NotesSettings::enabled),
              field("local_dir", &NotesSettings::local_dir),
              field("user", &NotesSettings::user),
              field("resolved_dir", &NotesSettings::resolved_dir),
              field("bucket", &NotesSettings::bucket),
              field("endpoint", &NotesSettings::endpoint),
              field("region", &NotesSettings::region),
              field("access_key_set", &NotesSettings::access_key_set),
              field("secret_key_set", &NotesSettings::secret_key_set),
              field("sync_interval_secs", &NotesSettings::sync_interval_secs),
              field("sync_enabled", &NotesSettings::sync_enabled));

// ---------------------------------------------------------------------------------------
// Knowledge entries

enum class KnowledgeKind : std::uint8_t { Lesson, Memory };
MARNOX_UNIT_ENUM(KnowledgeKind, "KnowledgeKind",
                 unit(KnowledgeKind::Lesson, "lesson", "Lesson"),
                 unit(KnowledgeKind::Memory, "memory", "Memory"));

enum class KnowledgeStatus : std::uint8_t { Proposed, Approved };
MARNOX_UNIT_ENUM(KnowledgeStatus, "KnowledgeStatus",
                 unit(KnowledgeStatus::Proposed, "proposed", "Proposed"),
                 unit(KnowledgeStatus::Approved, "approved", "Approved"));

// One named text of a node's knowledge store.
struct KnowledgeEntry {
  Uuid id{};
  KnowledgeKind kind{};
  KnowledgeStatus status{};
  std::optional<std::string> repo{};
  std::string name{};
  std::string body{};
  std::optional<std::string> source{};
  bool deleted{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const KnowledgeEntry&) const = default;
};
MARNOX_RECORD(KnowledgeEntry, "KnowledgeEntry",
              field("id", &KnowledgeEntry::id),
              field("kind", &KnowledgeEntry::kind),
              field("status", &KnowledgeEntry::status),
              field("repo", &KnowledgeEntry::repo),
              field("name", &KnowledgeEntry::name),
              field("body", &KnowledgeEntry::body),
              field("source", &KnowledgeEntry::source),
              field("deleted", &KnowledgeEntry::deleted, DefaultWhenMissing),
              field("created_at", &KnowledgeEntry::created_at),
              field("updated_at", &KnowledgeEntry::updated_at));

// ---------------------------------------------------------------------------------------
// Backup settings and versions

enum class BackupTarget : std::uint8_t { Cloud, Git, S3, Off };
MARNOX_UNIT_ENUM(BackupTarget, "BackupTarget",
                 unit(BackupTarget::Cloud, "cloud", "Cloud"),
                 unit(BackupTarget::Git, "git", "Git"),
                 unit(BackupTarget::S3, "s3", "S3"),
                 unit(BackupTarget::Off, "off", "Off"));

// Where a node backs its knowledge up and how many versions it keeps; every field has a
// default, and the texts need not fit the target.
struct BackupSettings {
  BackupTarget target = BackupTarget::Cloud;
  std::optional<std::string> git_dir{};
  std::optional<std::string> git_remote{};
  std::optional<std::string> s3_prefix{};
  std::uint32_t keep_versions = 30;
  bool operator==(const BackupSettings&) const = default;
};
MARNOX_RECORD(BackupSettings, "BackupSettings",
              field("target", &BackupSettings::target, DefaultWhenMissing),
              field("git_dir", &BackupSettings::git_dir, ArrayDefault),
              field("git_remote", &BackupSettings::git_remote, ArrayDefault),
              field("s3_prefix", &BackupSettings::s3_prefix, ArrayDefault),
              field("keep_versions", &BackupSettings::keep_versions, DefaultWhenMissing));

// One stored backup; its id is the node's and opaque here.
struct BackupVersion {
  std::string id{};
  UtcTime created_at{};
  std::uint64_t size{};
  bool operator==(const BackupVersion&) const = default;
};
MARNOX_RECORD(BackupVersion, "BackupVersion",
              field("id", &BackupVersion::id),
              field("created_at", &BackupVersion::created_at),
              field("size", &BackupVersion::size));

// ---------------------------------------------------------------------------------------
// AI set-up status

enum class AiSetupState : std::uint8_t { Ok, Missing, NotApplicable, Disabled, Error };
MARNOX_UNIT_ENUM(AiSetupState, "AiSetupState",
                 unit(AiSetupState::Ok, "ok", "Ok"),
                 unit(AiSetupState::Missing, "missing", "Missing"),
                 unit(AiSetupState::NotApplicable, "not_applicable", "NotApplicable"),
                 unit(AiSetupState::Disabled, "disabled", "Disabled"),
                 unit(AiSetupState::Error, "error", "Error"));

struct AiSetupCheck {
  std::string key{};
  std::string label{};
  AiSetupState state{};
  std::optional<std::string> detail{};
  bool operator==(const AiSetupCheck&) const = default;
};
MARNOX_RECORD(AiSetupCheck, "AiSetupCheck",
              field("key", &AiSetupCheck::key),
              field("label", &AiSetupCheck::label),
              field("state", &AiSetupCheck::state),
              field("detail", &AiSetupCheck::detail));

struct AiSetupStatus {
  std::string node_name{};
  std::string user{};
  bool enabled{};
  std::vector<AiSetupCheck> checks{};
  BackupSettings backup{};
  std::optional<UtcTime> last_backup_at{};
  std::optional<std::string> last_backup_error{};
  bool operator==(const AiSetupStatus&) const = default;
};
MARNOX_RECORD(AiSetupStatus, "AiSetupStatus",
              field("node_name", &AiSetupStatus::node_name),
              field("user", &AiSetupStatus::user),
              field("enabled", &AiSetupStatus::enabled),
              field("checks", &AiSetupStatus::checks),
              field("backup", &AiSetupStatus::backup),
              field("last_backup_at", &AiSetupStatus::last_backup_at),
              field("last_backup_error", &AiSetupStatus::last_backup_error));

// ---------------------------------------------------------------------------------------
// Knowledge snapshots

struct SnapshotNote {
  std::string path{};
  std::string content{};
  bool operator==(const SnapshotNote&) const = default;
};
MARNOX_RECORD(SnapshotNote, "SnapshotNote",
              field("path", &SnapshotNote::path),
              field("content", &SnapshotNote::content));

// A node's whole knowledge in one record. Only an absent list takes its default: a list
// given as null is refused, while `agent_vars` null is none.
struct KnowledgeSnapshot {
  std::uint32_t version{};
  UtcTime created_at{};
  std::vector<AgentDocRecord> agent_docs{};
  std::vector<AgentAssetRecord> agent_assets{};
  std::optional<AgentVarsRecord> agent_vars{};
  std::vector<KnowledgeEntry> knowledge{};
  std::vector<SnapshotNote> notes{};
  bool operator==(const KnowledgeSnapshot&) const = default;
};
MARNOX_RECORD(KnowledgeSnapshot, "KnowledgeSnapshot",
              field("version", &KnowledgeSnapshot::version),
              field("created_at", &KnowledgeSnapshot::created_at),
              field("agent_docs", &KnowledgeSnapshot::agent_docs, DefaultWhenMissing),
              field("agent_assets", &KnowledgeSnapshot::agent_assets, DefaultWhenMissing),
              field("agent_vars", &KnowledgeSnapshot::agent_vars, ArrayDefault),
              field("knowledge", &KnowledgeSnapshot::knowledge, DefaultWhenMissing),
              field("notes", &KnowledgeSnapshot::notes, DefaultWhenMissing));

MARNOX_CODEC_EXTERN(NoteSearchSpan)
MARNOX_CODEC_EXTERN(NoteSearchHit)
MARNOX_CODEC_EXTERN(NotesSettings)
MARNOX_CODEC_EXTERN(KnowledgeKind)
MARNOX_CODEC_EXTERN(KnowledgeStatus)
MARNOX_CODEC_EXTERN(KnowledgeEntry)
MARNOX_CODEC_EXTERN(BackupTarget)
MARNOX_CODEC_EXTERN(BackupSettings)
MARNOX_CODEC_EXTERN(BackupVersion)
MARNOX_CODEC_EXTERN(AiSetupState)
MARNOX_CODEC_EXTERN(AiSetupCheck)
MARNOX_CODEC_EXTERN(AiSetupStatus)
MARNOX_CODEC_EXTERN(SnapshotNote)
MARNOX_CODEC_EXTERN(KnowledgeSnapshot)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Notes and knowledge

struct ListNotes {
  std::optional<std::string> node_id{};
  bool operator==(const ListNotes&) const = default;
};
MARNOX_RECORD(ListNotes, "ListNotes", field("node_id", &ListNotes::node_id));

struct ReadNote {
  std::string path{};
  std::optional<std::string> node_id{};
  bool operator==(const ReadNote&) const = default;
};
MARNOX_RECORD(ReadNote, "ReadNote",
              field("path", &ReadNote::path),
              field("node_id", &ReadNote::node_id));

struct ReadNoteBinary {
  std::string path{};
  std::optional<std::string> node_id{};
  bool operator==(const ReadNoteBinary&) const = default;
};
MARNOX_RECORD(ReadNoteBinary, "ReadNoteBinary",
              field("path", &ReadNoteBinary::path),
              field("node_id", &ReadNoteBinary::node_id));

struct WriteNote {
  std::string path{};
  std::string content{};
  std::optional<std::string> base_sha256{};
  std::optional<std::string> node_id{};
  bool operator==(const WriteNote&) const = default;
};
MARNOX_RECORD(WriteNote, "WriteNote",
              field("path", &WriteNote::path),
              field("content", &WriteNote::content),
              field("base_sha256", &WriteNote::base_sha256, OmitWhenAbsent),
              field("node_id", &WriteNote::node_id));

struct CreateNote {
  std::string path{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CreateNote&) const = default;
};
MARNOX_RECORD(CreateNote, "CreateNote",
              field("path", &CreateNote::path),
              field("request_id", &CreateNote::request_id),
              field("node_id", &CreateNote::node_id));

struct UploadNote {
  std::string path{};
  Base64Bytes data{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const UploadNote&) const = default;
};
MARNOX_RECORD(UploadNote, "UploadNote",
              field("path", &UploadNote::path),
              field("data", &UploadNote::data),
              field("request_id", &UploadNote::request_id),
              field("node_id", &UploadNote::node_id));

struct DeleteNote {
  std::string path{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const DeleteNote&) const = default;
};
MARNOX_RECORD(DeleteNote, "DeleteNote",
              field("path", &DeleteNote::path),
              field("request_id", &DeleteNote::request_id),
              field("node_id", &DeleteNote::node_id));

struct RenameNote {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const RenameNote&) const = default;
};
MARNOX_RECORD(RenameNote, "RenameNote",
              field("from", &RenameNote::from),
              field("to", &RenameNote::to),
              field("request_id", &RenameNote::request_id),
              field("node_id", &RenameNote::node_id));

struct CopyNote {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CopyNote&) const = default;
};
MARNOX_RECORD(CopyNote, "CopyNote",
              field("from", &CopyNote::from),
              field("to", &CopyNote::to),
              field("request_id", &CopyNote::request_id),
              field("node_id", &CopyNote::node_id));

struct CreateFolder {
  std::string path{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CreateFolder&) const = default;
};
MARNOX_RECORD(CreateFolder, "CreateFolder",
              field("path", &CreateFolder::path),
              field("request_id", &CreateFolder::request_id),
              field("node_id", &CreateFolder::node_id));

struct SearchNotes {
  std::string query{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const SearchNotes&) const = default;
};
MARNOX_RECORD(SearchNotes, "SearchNotes",
              field("query", &SearchNotes::query),
              field("request_id", &SearchNotes::request_id),
              field("node_id", &SearchNotes::node_id));

struct GetNotesSettings {
  std::optional<std::string> node_id{};
  bool operator==(const GetNotesSettings&) const = default;
};
MARNOX_RECORD(GetNotesSettings, "GetNotesSettings", field("node_id", &GetNotesSettings::node_id));

struct SetNotesSettings {
  bool enabled{};
  std::string local_dir{};
  std::string user{};
  std::string bucket{};
  std::string endpoint{};
  std::string region{};
  std::optional<std::string> access_key{};
  std::optional<std::string> secret_key{};
  std::uint64_t sync_interval_secs{};
  std::optional<std::string> node_id{};
  bool operator==(const SetNotesSettings&) const = default;
};
MARNOX_RECORD(SetNotesSettings, "SetNotesSettings",
              field("enabled", &SetNotesSettings::enabled),
              field("local_dir", &SetNotesSettings::local_dir),
              field("user", &SetNotesSettings::user),
              field("bucket", &SetNotesSettings::bucket),
              field("endpoint", &SetNotesSettings::endpoint),
              field("region", &SetNotesSettings::region),
              field("access_key", &SetNotesSettings::access_key, Masked),
              field("secret_key", &SetNotesSettings::secret_key, Masked),
              field("sync_interval_secs", &SetNotesSettings::sync_interval_secs),
              field("node_id", &SetNotesSettings::node_id));

struct SyncNotes {
  NotesSyncDirection direction{};
  std::optional<std::string> node_id{};
  bool operator==(const SyncNotes&) const = default;
};
MARNOX_RECORD(SyncNotes, "SyncNotes",
              field("direction", &SyncNotes::direction),
              field("node_id", &SyncNotes::node_id));

struct TestNotesS3 {
  std::optional<std::string> node_id{};
  bool operator==(const TestNotesS3&) const = default;
};
MARNOX_RECORD(TestNotesS3, "TestNotesS3", field("node_id", &TestNotesS3::node_id));

struct ListKnowledge {
  bool operator==(const ListKnowledge&) const = default;
};
MARNOX_RECORD(ListKnowledge, "ListKnowledge");

struct ProposeLesson {
  std::string title{};
  std::string body{};
  std::optional<std::string> repo_path{};
  std::optional<std::string> source{};
  bool operator==(const ProposeLesson&) const = default;
};
MARNOX_RECORD(ProposeLesson, "ProposeLesson",
              field("title", &ProposeLesson::title),
              field("body", &ProposeLesson::body),
              field("repo_path", &ProposeLesson::repo_path),
              field("source", &ProposeLesson::source));

struct GetLessons {
  std::optional<std::string> repo_path{};
  bool operator==(const GetLessons&) const = default;
};
MARNOX_RECORD(GetLessons, "GetLessons", field("repo_path", &GetLessons::repo_path));

struct GetAiSetup {
  bool operator==(const GetAiSetup&) const = default;
};
MARNOX_RECORD(GetAiSetup, "GetAiSetup");

struct FixAiSetup {
  std::optional<bool> enabled{};
  bool operator==(const FixAiSetup&) const = default;
};
MARNOX_RECORD(FixAiSetup, "FixAiSetup", field("enabled", &FixAiSetup::enabled));

struct RunBackup {
  bool operator==(const RunBackup&) const = default;
};
MARNOX_RECORD(RunBackup, "RunBackup");

struct ExportKnowledgeSnapshot {
  bool operator==(const ExportKnowledgeSnapshot&) const = default;
};
MARNOX_RECORD(ExportKnowledgeSnapshot, "ExportKnowledgeSnapshot");

struct ListBackupVersions {
  bool operator==(const ListBackupVersions&) const = default;
};
MARNOX_RECORD(ListBackupVersions, "ListBackupVersions");

struct RestoreBackupVersion {
  std::string id{};
  bool operator==(const RestoreBackupVersion&) const = default;
};
MARNOX_RECORD(RestoreBackupVersion, "RestoreBackupVersion", field("id", &RestoreBackupVersion::id));

struct SaveKnowledge {
  KnowledgeEntry entry{};
  bool operator==(const SaveKnowledge&) const = default;
};
MARNOX_RECORD(SaveKnowledge, "SaveKnowledge", field("entry", &SaveKnowledge::entry));

struct SaveBackupSettings {
  BackupSettings settings{};
  bool operator==(const SaveBackupSettings&) const = default;
};
MARNOX_RECORD(SaveBackupSettings, "SaveBackupSettings", field("settings", &SaveBackupSettings::settings));

struct RestoreKnowledgeSnapshot {
  KnowledgeSnapshot snapshot{};
  bool operator==(const RestoreKnowledgeSnapshot&) const = default;
};
MARNOX_RECORD(RestoreKnowledgeSnapshot, "RestoreKnowledgeSnapshot",
              field("snapshot", &RestoreKnowledgeSnapshot::snapshot));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Notes and knowledge

struct NoteContent {
  std::optional<std::string> node_id{};
  std::string path{};
  std::string content{};
  std::string sha256{};
  bool operator==(const NoteContent&) const = default;
};
MARNOX_RECORD(NoteContent, "NoteContent",
              field("node_id", &NoteContent::node_id),
              field("path", &NoteContent::path),
              field("content", &NoteContent::content),
              field("sha256", &NoteContent::sha256));

struct NoteBinary {
  std::optional<std::string> node_id{};
  std::string path{};
  Base64Bytes data{};
  std::string mime{};
  std::string sha256{};
  bool operator==(const NoteBinary&) const = default;
};
MARNOX_RECORD(NoteBinary, "NoteBinary",
              field("node_id", &NoteBinary::node_id),
              field("path", &NoteBinary::path),
              field("data", &NoteBinary::data),
              field("mime", &NoteBinary::mime),
              field("sha256", &NoteBinary::sha256));

struct NoteSaved {
  std::optional<std::string> node_id{};
  std::string path{};
  std::string sha256{};
  bool operator==(const NoteSaved&) const = default;
};
MARNOX_RECORD(NoteSaved, "NoteSaved",
              field("node_id", &NoteSaved::node_id),
              field("path", &NoteSaved::path),
              field("sha256", &NoteSaved::sha256));

struct NoteWriteConflict {
  std::optional<std::string> node_id{};
  std::string path{};
  std::string current_sha256{};
  bool operator==(const NoteWriteConflict&) const = default;
};
MARNOX_RECORD(NoteWriteConflict, "NoteWriteConflict",
              field("node_id", &NoteWriteConflict::node_id),
              field("path", &NoteWriteConflict::path),
              field("current_sha256", &NoteWriteConflict::current_sha256));

struct NoteActionResult {
  std::optional<std::string> node_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const NoteActionResult&) const = default;
};
MARNOX_RECORD(NoteActionResult, "NoteActionResult",
              field("node_id", &NoteActionResult::node_id),
              field("request_id", &NoteActionResult::request_id),
              field("path", &NoteActionResult::path));

struct NoteError {
  std::optional<std::string> node_id{};
  std::optional<std::string> path{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const NoteError&) const = default;
};
MARNOX_RECORD(NoteError, "NoteError",
              field("node_id", &NoteError::node_id),
              field("path", &NoteError::path, ValueOmitWhenAbsent),
              field("request_id", &NoteError::request_id, ValueOmitWhenAbsent),
              field("message", &NoteError::message));

struct NotesChanged {
  bool operator==(const NotesChanged&) const = default;
};
MARNOX_RECORD(NotesChanged, "NotesChanged");

struct NotesSettingsError {
  std::optional<std::string> node_id{};
  std::string message{};
  bool operator==(const NotesSettingsError&) const = default;
};
MARNOX_RECORD(NotesSettingsError, "NotesSettingsError",
              field("node_id", &NotesSettingsError::node_id),
              field("message", &NotesSettingsError::message));

struct NotesSyncResult {
  std::optional<std::string> node_id{};
  NotesSyncDirection direction{};
  std::uint32_t pulled{};
  std::uint32_t pushed{};
  std::optional<std::int64_t> last_sync_unix{};
  std::optional<std::string> error{};
  bool operator==(const NotesSyncResult&) const = default;
};
MARNOX_RECORD(NotesSyncResult, "NotesSyncResult",
              field("node_id", &NotesSyncResult::node_id),
              field("direction", &NotesSyncResult::direction),
              field("pulled", &NotesSyncResult::pulled),
              field("pushed", &NotesSyncResult::pushed),
              field("last_sync_unix", &NotesSyncResult::last_sync_unix, ValueOmitWhenAbsent),
              field("error", &NotesSyncResult::error, ValueOmitWhenAbsent));

struct NotesS3TestResult {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const NotesS3TestResult&) const = default;
};
MARNOX_RECORD(NotesS3TestResult, "NotesS3TestResult",
              field("node_id", &NotesS3TestResult::node_id),
              field("ok", &NotesS3TestResult::ok),
              field("message", &NotesS3TestResult::message));

struct KnowledgeError {
  std::string message{};
  bool operator==(const KnowledgeError&) const = default;
};
MARNOX_RECORD(KnowledgeError, "KnowledgeError", field("message", &KnowledgeError::message));

struct KnowledgeRestored {
  std::uint64_t records{};
  std::uint64_t notes{};
  bool operator==(const KnowledgeRestored&) const = default;
};
MARNOX_RECORD(KnowledgeRestored, "KnowledgeRestored",
              field("records", &KnowledgeRestored::records),
              field("notes", &KnowledgeRestored::notes));

struct NoteList {
  std::optional<std::string> node_id{};
  std::string vault_dir{};
  std::vector<FsEntry> entries{};
  std::optional<std::int64_t> last_sync_unix{};
  bool operator==(const NoteList&) const = default;
};
MARNOX_RECORD(NoteList, "NoteList",
              field("node_id", &NoteList::node_id),
              field("vault_dir", &NoteList::vault_dir),
              field("entries", &NoteList::entries),
              field("last_sync_unix", &NoteList::last_sync_unix, ArrayDefault | ValueOmitWhenAbsent));

struct NoteSearchResults {
  std::optional<std::string> node_id{};
  std::string request_id{};
  std::vector<NoteSearchHit> hits{};
  bool operator==(const NoteSearchResults&) const = default;
};
MARNOX_RECORD(NoteSearchResults, "NoteSearchResults",
              field("node_id", &NoteSearchResults::node_id),
              field("request_id", &NoteSearchResults::request_id),
              field("hits", &NoteSearchResults::hits));

struct NotesSettings {
  std::optional<std::string> node_id{};
  protocol::NotesSettings settings{};
  bool operator==(const NotesSettings&) const = default;
};
MARNOX_RECORD(NotesSettings, "NotesSettings",
              field("node_id", &NotesSettings::node_id),
              field("settings", &NotesSettings::settings));

struct KnowledgeEntries {
  std::vector<KnowledgeEntry> entries{};
  bool operator==(const KnowledgeEntries&) const = default;
};
MARNOX_RECORD(KnowledgeEntries, "KnowledgeEntries", field("entries", &KnowledgeEntries::entries));

struct KnowledgeSaved {
  KnowledgeEntry entry{};
  bool operator==(const KnowledgeSaved&) const = default;
};
MARNOX_RECORD(KnowledgeSaved, "KnowledgeSaved", field("entry", &KnowledgeSaved::entry));

struct AiSetup {
  AiSetupStatus status{};
  bool operator==(const AiSetup&) const = default;
};
MARNOX_RECORD(AiSetup, "AiSetup", field("status", &AiSetup::status));

struct KnowledgeSnapshotData {
  KnowledgeSnapshot snapshot{};
  bool operator==(const KnowledgeSnapshotData&) const = default;
};
MARNOX_RECORD(KnowledgeSnapshotData, "KnowledgeSnapshotData", field("snapshot", &KnowledgeSnapshotData::snapshot));

struct BackupVersions {
  std::vector<BackupVersion> versions{};
  bool operator==(const BackupVersions&) const = default;
};
MARNOX_RECORD(BackupVersions, "BackupVersions", field("versions", &BackupVersions::versions));

}  // namespace marnox::protocol::server
