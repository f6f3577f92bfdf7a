#pragma once
// The notes records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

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

}  // namespace marnox::protocol::server
