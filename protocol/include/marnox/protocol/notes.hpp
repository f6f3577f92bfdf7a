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
#include "marnox/protocol/notes_settings.hpp"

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
              field<&NoteSearchSpan::start>(),
              field<&NoteSearchSpan::end>());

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
              field<&NoteSearchHit::path>(),
              field<&NoteSearchHit::line>(),
              field<&NoteSearchHit::column>(),
              field<&NoteSearchHit::line_text>(),
              field<&NoteSearchHit::matches>(),
              field<&NoteSearchHit::before>(),
              field<&NoteSearchHit::after>());

// ---------------------------------------------------------------------------------------
// Knowledge entries

enum class KnowledgeKind : std::uint8_t { Lesson, Memory };
MARNOX_UNIT_ENUM(KnowledgeKind, "KnowledgeKind",
                 unit<KnowledgeKind::Lesson>(),
                 unit<KnowledgeKind::Memory>());

enum class KnowledgeStatus : std::uint8_t { Proposed, Approved };
MARNOX_UNIT_ENUM(KnowledgeStatus, "KnowledgeStatus",
                 unit<KnowledgeStatus::Proposed>(),
                 unit<KnowledgeStatus::Approved>());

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
              field<&KnowledgeEntry::id>(),
              field<&KnowledgeEntry::kind>(),
              field<&KnowledgeEntry::status>(),
              field<&KnowledgeEntry::repo>(),
              field<&KnowledgeEntry::name>(),
              field<&KnowledgeEntry::body>(),
              field<&KnowledgeEntry::source>(),
              field<&KnowledgeEntry::deleted>(DefaultWhenMissing),
              field<&KnowledgeEntry::created_at>(),
              field<&KnowledgeEntry::updated_at>());

// ---------------------------------------------------------------------------------------
// Backup settings and versions

enum class BackupTarget : std::uint8_t { Cloud, Git, S3, Off };
MARNOX_UNIT_ENUM(BackupTarget, "BackupTarget",
                 unit<BackupTarget::Cloud>(),
                 unit<BackupTarget::Git>(),
                 unit<BackupTarget::S3>(),
                 unit<BackupTarget::Off>());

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
              field<&BackupSettings::target>(DefaultWhenMissing),
              field<&BackupSettings::git_dir>(ArrayDefault),
              field<&BackupSettings::git_remote>(ArrayDefault),
              field<&BackupSettings::s3_prefix>(ArrayDefault),
              field<&BackupSettings::keep_versions>(DefaultWhenMissing));

// One stored backup; its id is the node's and opaque here.
struct BackupVersion {
  std::string id{};
  UtcTime created_at{};
  std::uint64_t size{};
  bool operator==(const BackupVersion&) const = default;
};
MARNOX_RECORD(BackupVersion, "BackupVersion",
              field<&BackupVersion::id>(),
              field<&BackupVersion::created_at>(),
              field<&BackupVersion::size>());

// ---------------------------------------------------------------------------------------
// AI set-up status

enum class AiSetupState : std::uint8_t { Ok, Missing, NotApplicable, Disabled, Error };
MARNOX_UNIT_ENUM(AiSetupState, "AiSetupState",
                 unit<AiSetupState::Ok>(),
                 unit<AiSetupState::Missing>(),
                 unit<AiSetupState::NotApplicable>(),
                 unit<AiSetupState::Disabled>(),
                 unit<AiSetupState::Error>());

struct AiSetupCheck {
  std::string key{};
  std::string label{};
  AiSetupState state{};
  std::optional<std::string> detail{};
  bool operator==(const AiSetupCheck&) const = default;
};
MARNOX_RECORD(AiSetupCheck, "AiSetupCheck",
              field<&AiSetupCheck::key>(),
              field<&AiSetupCheck::label>(),
              field<&AiSetupCheck::state>(),
              field<&AiSetupCheck::detail>());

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
              field<&AiSetupStatus::node_name>(),
              field<&AiSetupStatus::user>(),
              field<&AiSetupStatus::enabled>(),
              field<&AiSetupStatus::checks>(),
              field<&AiSetupStatus::backup>(),
              field<&AiSetupStatus::last_backup_at>(),
              field<&AiSetupStatus::last_backup_error>());

// ---------------------------------------------------------------------------------------
// Knowledge snapshots

struct SnapshotNote {
  std::string path{};
  std::string content{};
  bool operator==(const SnapshotNote&) const = default;
};
MARNOX_RECORD(SnapshotNote, "SnapshotNote",
              field<&SnapshotNote::path>(),
              field<&SnapshotNote::content>());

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
              field<&KnowledgeSnapshot::version>(),
              field<&KnowledgeSnapshot::created_at>(),
              field<&KnowledgeSnapshot::agent_docs>(DefaultWhenMissing),
              field<&KnowledgeSnapshot::agent_assets>(DefaultWhenMissing),
              field<&KnowledgeSnapshot::agent_vars>(ArrayDefault),
              field<&KnowledgeSnapshot::knowledge>(DefaultWhenMissing),
              field<&KnowledgeSnapshot::notes>(DefaultWhenMissing));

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
MARNOX_RECORD(ListNotes, "ListNotes", field<&ListNotes::node_id>());

struct ReadNote {
  std::string path{};
  std::optional<std::string> node_id{};
  bool operator==(const ReadNote&) const = default;
};
MARNOX_RECORD(ReadNote, "ReadNote",
              field<&ReadNote::path>(),
              field<&ReadNote::node_id>());

struct ReadNoteBinary {
  std::string path{};
  std::optional<std::string> node_id{};
  bool operator==(const ReadNoteBinary&) const = default;
};
MARNOX_RECORD(ReadNoteBinary, "ReadNoteBinary",
              field<&ReadNoteBinary::path>(),
              field<&ReadNoteBinary::node_id>());

struct WriteNote {
  std::string path{};
  std::string content{};
  std::optional<std::string> base_sha256{};
  std::optional<std::string> node_id{};
  bool operator==(const WriteNote&) const = default;
};
MARNOX_RECORD(WriteNote, "WriteNote",
              field<&WriteNote::path>(),
              field<&WriteNote::content>(),
              field<&WriteNote::base_sha256>(OmitWhenAbsent),
              field<&WriteNote::node_id>());

struct CreateNote {
  std::string path{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CreateNote&) const = default;
};
MARNOX_RECORD(CreateNote, "CreateNote",
              field<&CreateNote::path>(),
              field<&CreateNote::request_id>(),
              field<&CreateNote::node_id>());

struct UploadNote {
  std::string path{};
  Base64Bytes data{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const UploadNote&) const = default;
};
MARNOX_RECORD(UploadNote, "UploadNote",
              field<&UploadNote::path>(),
              field<&UploadNote::data>(),
              field<&UploadNote::request_id>(),
              field<&UploadNote::node_id>());

struct DeleteNote {
  std::string path{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const DeleteNote&) const = default;
};
MARNOX_RECORD(DeleteNote, "DeleteNote",
              field<&DeleteNote::path>(),
              field<&DeleteNote::request_id>(),
              field<&DeleteNote::node_id>());

struct RenameNote {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const RenameNote&) const = default;
};
MARNOX_RECORD(RenameNote, "RenameNote",
              field<&RenameNote::from>(),
              field<&RenameNote::to>(),
              field<&RenameNote::request_id>(),
              field<&RenameNote::node_id>());

struct CopyNote {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CopyNote&) const = default;
};
MARNOX_RECORD(CopyNote, "CopyNote",
              field<&CopyNote::from>(),
              field<&CopyNote::to>(),
              field<&CopyNote::request_id>(),
              field<&CopyNote::node_id>());

struct CreateFolder {
  std::string path{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CreateFolder&) const = default;
};
MARNOX_RECORD(CreateFolder, "CreateFolder",
              field<&CreateFolder::path>(),
              field<&CreateFolder::request_id>(),
              field<&CreateFolder::node_id>());

struct SearchNotes {
  std::string query{};
  std::string request_id{};
  std::optional<std::string> node_id{};
  bool operator==(const SearchNotes&) const = default;
};
MARNOX_RECORD(SearchNotes, "SearchNotes",
              field<&SearchNotes::query>(),
              field<&SearchNotes::request_id>(),
              field<&SearchNotes::node_id>());

struct GetNotesSettings {
  std::optional<std::string> node_id{};
  bool operator==(const GetNotesSettings&) const = default;
};
MARNOX_RECORD(GetNotesSettings, "GetNotesSettings", field<&GetNotesSettings::node_id>());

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
              field<&SetNotesSettings::enabled>(),
              field<&SetNotesSettings::local_dir>(),
              field<&SetNotesSettings::user>(),
              field<&SetNotesSettings::bucket>(),
              field<&SetNotesSettings::endpoint>(),
              field<&SetNotesSettings::region>(),
              field<&SetNotesSettings::access_key>(Masked),
              field<&SetNotesSettings::secret_key>(Masked),
              field<&SetNotesSettings::sync_interval_secs>(),
              field<&SetNotesSettings::node_id>());

// The direction as the page gives it: one of the three names byte for byte (no case
// folding, no trimming); any other fails with "invalid sync direction: {text}".
Expected<NotesSyncDirection> sync_direction_on_page(const std::string& text);

struct SyncNotes {
  NotesSyncDirection direction{};
  std::optional<std::string> node_id{};
  bool operator==(const SyncNotes&) const = default;
};
MARNOX_RECORD(SyncNotes, "SyncNotes",
              field<&SyncNotes::direction>().on_page_as<std::string, &sync_direction_on_page>(),
              field<&SyncNotes::node_id>());

struct TestNotesS3 {
  std::optional<std::string> node_id{};
  bool operator==(const TestNotesS3&) const = default;
};
MARNOX_RECORD(TestNotesS3, "TestNotesS3", field<&TestNotesS3::node_id>());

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
              field<&ProposeLesson::title>(),
              field<&ProposeLesson::body>(),
              field<&ProposeLesson::repo_path>(),
              field<&ProposeLesson::source>());

struct GetLessons {
  std::optional<std::string> repo_path{};
  bool operator==(const GetLessons&) const = default;
};
MARNOX_RECORD(GetLessons, "GetLessons", field<&GetLessons::repo_path>());

struct GetAiSetup {
  bool operator==(const GetAiSetup&) const = default;
};
MARNOX_RECORD(GetAiSetup, "GetAiSetup");

struct FixAiSetup {
  std::optional<bool> enabled{};
  bool operator==(const FixAiSetup&) const = default;
};
MARNOX_RECORD(FixAiSetup, "FixAiSetup", field<&FixAiSetup::enabled>());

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
MARNOX_RECORD(RestoreBackupVersion, "RestoreBackupVersion", field<&RestoreBackupVersion::id>());

struct SaveKnowledge {
  KnowledgeEntry entry{};
  bool operator==(const SaveKnowledge&) const = default;
};
MARNOX_RECORD(SaveKnowledge, "SaveKnowledge", field<&SaveKnowledge::entry>());

struct SaveBackupSettings {
  BackupSettings settings{};
  bool operator==(const SaveBackupSettings&) const = default;
};
MARNOX_RECORD(SaveBackupSettings, "SaveBackupSettings", field<&SaveBackupSettings::settings>());

struct RestoreKnowledgeSnapshot {
  KnowledgeSnapshot snapshot{};
  bool operator==(const RestoreKnowledgeSnapshot&) const = default;
};
MARNOX_RECORD(RestoreKnowledgeSnapshot, "RestoreKnowledgeSnapshot",
              field<&RestoreKnowledgeSnapshot::snapshot>());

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
              field<&NoteContent::node_id>(),
              field<&NoteContent::path>(),
              field<&NoteContent::content>(),
              field<&NoteContent::sha256>());

struct NoteBinary {
  std::optional<std::string> node_id{};
  std::string path{};
  Base64Bytes data{};
  std::string mime{};
  std::string sha256{};
  bool operator==(const NoteBinary&) const = default;
};
MARNOX_RECORD(NoteBinary, "NoteBinary",
              field<&NoteBinary::node_id>(),
              field<&NoteBinary::path>(),
              field<&NoteBinary::data>(),
              field<&NoteBinary::mime>(),
              field<&NoteBinary::sha256>());

struct NoteSaved {
  std::optional<std::string> node_id{};
  std::string path{};
  std::string sha256{};
  bool operator==(const NoteSaved&) const = default;
};
MARNOX_RECORD(NoteSaved, "NoteSaved",
              field<&NoteSaved::node_id>(),
              field<&NoteSaved::path>(),
              field<&NoteSaved::sha256>());

struct NoteWriteConflict {
  std::optional<std::string> node_id{};
  std::string path{};
  std::string current_sha256{};
  bool operator==(const NoteWriteConflict&) const = default;
};
MARNOX_RECORD(NoteWriteConflict, "NoteWriteConflict",
              field<&NoteWriteConflict::node_id>(),
              field<&NoteWriteConflict::path>(),
              field<&NoteWriteConflict::current_sha256>());

struct NoteActionResult {
  std::optional<std::string> node_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const NoteActionResult&) const = default;
};
MARNOX_RECORD(NoteActionResult, "NoteActionResult",
              field<&NoteActionResult::node_id>(),
              field<&NoteActionResult::request_id>(),
              field<&NoteActionResult::path>());

struct NoteError {
  std::optional<std::string> node_id{};
  std::optional<std::string> path{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const NoteError&) const = default;
};
MARNOX_RECORD(NoteError, "NoteError",
              field<&NoteError::node_id>(),
              field<&NoteError::path>(ValueOmitWhenAbsent),
              field<&NoteError::request_id>(ValueOmitWhenAbsent),
              field<&NoteError::message>());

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
              field<&NotesSettingsError::node_id>(),
              field<&NotesSettingsError::message>());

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
              field<&NotesSyncResult::node_id>(),
              field<&NotesSyncResult::direction>(),
              field<&NotesSyncResult::pulled>(),
              field<&NotesSyncResult::pushed>(),
              field<&NotesSyncResult::last_sync_unix>(ValueOmitWhenAbsent),
              field<&NotesSyncResult::error>(ValueOmitWhenAbsent));

struct NotesS3TestResult {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const NotesS3TestResult&) const = default;
};
MARNOX_RECORD(NotesS3TestResult, "NotesS3TestResult",
              field<&NotesS3TestResult::node_id>(),
              field<&NotesS3TestResult::ok>(),
              field<&NotesS3TestResult::message>());

struct KnowledgeError {
  std::string message{};
  bool operator==(const KnowledgeError&) const = default;
};
MARNOX_RECORD(KnowledgeError, "KnowledgeError", field<&KnowledgeError::message>());

struct KnowledgeRestored {
  std::uint64_t records{};
  std::uint64_t notes{};
  bool operator==(const KnowledgeRestored&) const = default;
};
MARNOX_RECORD(KnowledgeRestored, "KnowledgeRestored",
              field<&KnowledgeRestored::records>(),
              field<&KnowledgeRestored::notes>());

struct NoteList {
  std::optional<std::string> node_id{};
  std::string vault_dir{};
  std::vector<FsEntry> entries{};
  std::optional<std::int64_t> last_sync_unix{};
  bool operator==(const NoteList&) const = default;
};
MARNOX_RECORD(NoteList, "NoteList",
              field<&NoteList::node_id>(),
              field<&NoteList::vault_dir>(),
              field<&NoteList::entries>(),
              field<&NoteList::last_sync_unix>(ArrayDefault | ValueOmitWhenAbsent));

struct NoteSearchResults {
  std::optional<std::string> node_id{};
  std::string request_id{};
  std::vector<NoteSearchHit> hits{};
  bool operator==(const NoteSearchResults&) const = default;
};
MARNOX_RECORD(NoteSearchResults, "NoteSearchResults",
              field<&NoteSearchResults::node_id>(),
              field<&NoteSearchResults::request_id>(),
              field<&NoteSearchResults::hits>());

struct KnowledgeEntries {
  std::vector<KnowledgeEntry> entries{};
  bool operator==(const KnowledgeEntries&) const = default;
};
MARNOX_RECORD(KnowledgeEntries, "KnowledgeEntries", field<&KnowledgeEntries::entries>());

struct KnowledgeSaved {
  KnowledgeEntry entry{};
  bool operator==(const KnowledgeSaved&) const = default;
};
MARNOX_RECORD(KnowledgeSaved, "KnowledgeSaved", field<&KnowledgeSaved::entry>());

struct AiSetup {
  AiSetupStatus status{};
  bool operator==(const AiSetup&) const = default;
};
MARNOX_RECORD(AiSetup, "AiSetup", field<&AiSetup::status>());

struct KnowledgeSnapshotData {
  KnowledgeSnapshot snapshot{};
  bool operator==(const KnowledgeSnapshotData&) const = default;
};
MARNOX_RECORD(KnowledgeSnapshotData, "KnowledgeSnapshotData", field<&KnowledgeSnapshotData::snapshot>());

struct BackupVersions {
  std::vector<BackupVersion> versions{};
  bool operator==(const BackupVersions&) const = default;
};
MARNOX_RECORD(BackupVersions, "BackupVersions", field<&BackupVersions::versions>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in notes.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_NOTES_CODECS(X) \
  X(NoteSearchSpan)            \
  X(NoteSearchHit)             \
  X(NotesSettings)             \
  X(KnowledgeKind)             \
  X(KnowledgeStatus)           \
  X(KnowledgeEntry)            \
  X(BackupTarget)              \
  X(BackupSettings)            \
  X(BackupVersion)             \
  X(AiSetupState)              \
  X(AiSetupCheck)              \
  X(AiSetupStatus)             \
  X(SnapshotNote)              \
  X(KnowledgeSnapshot)
namespace marnox::protocol {
MARNOX_NOTES_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
