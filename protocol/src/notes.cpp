// The notes and knowledge records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/notes.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool NoteSearchSpan::operator==(const NoteSearchSpan&) const = default;
bool NoteSearchHit::operator==(const NoteSearchHit&) const = default;
bool NotesSettings::operator==(const NotesSettings&) const = default;
bool KnowledgeEntry::operator==(const KnowledgeEntry&) const = default;
bool BackupSettings::operator==(const BackupSettings&) const = default;
bool BackupVersion::operator==(const BackupVersion&) const = default;
bool AiSetupCheck::operator==(const AiSetupCheck&) const = default;
bool AiSetupStatus::operator==(const AiSetupStatus&) const = default;
bool SnapshotNote::operator==(const SnapshotNote&) const = default;
bool KnowledgeSnapshot::operator==(const KnowledgeSnapshot&) const = default;
bool client::ListNotes::operator==(const ListNotes&) const = default;
bool client::ReadNote::operator==(const ReadNote&) const = default;
bool client::ReadNoteBinary::operator==(const ReadNoteBinary&) const = default;
bool client::WriteNote::operator==(const WriteNote&) const = default;
bool client::CreateNote::operator==(const CreateNote&) const = default;
bool client::UploadNote::operator==(const UploadNote&) const = default;
bool client::DeleteNote::operator==(const DeleteNote&) const = default;
bool client::RenameNote::operator==(const RenameNote&) const = default;
bool client::CopyNote::operator==(const CopyNote&) const = default;
bool client::CreateFolder::operator==(const CreateFolder&) const = default;
bool client::SearchNotes::operator==(const SearchNotes&) const = default;
bool client::GetNotesSettings::operator==(const GetNotesSettings&) const = default;
bool client::SetNotesSettings::operator==(const SetNotesSettings&) const = default;
bool client::SyncNotes::operator==(const SyncNotes&) const = default;
bool client::TestNotesS3::operator==(const TestNotesS3&) const = default;
bool client::ProposeLesson::operator==(const ProposeLesson&) const = default;
bool client::GetLessons::operator==(const GetLessons&) const = default;
bool client::FixAiSetup::operator==(const FixAiSetup&) const = default;
bool client::RestoreBackupVersion::operator==(const RestoreBackupVersion&) const = default;
bool client::SaveKnowledge::operator==(const SaveKnowledge&) const = default;
bool client::SaveBackupSettings::operator==(const SaveBackupSettings&) const = default;
bool client::RestoreKnowledgeSnapshot::operator==(const RestoreKnowledgeSnapshot&) const = default;
bool server::NoteContent::operator==(const NoteContent&) const = default;
bool server::NoteBinary::operator==(const NoteBinary&) const = default;
bool server::NoteSaved::operator==(const NoteSaved&) const = default;
bool server::NoteWriteConflict::operator==(const NoteWriteConflict&) const = default;
bool server::NoteActionResult::operator==(const NoteActionResult&) const = default;
bool server::NoteError::operator==(const NoteError&) const = default;
bool server::NotesSettingsError::operator==(const NotesSettingsError&) const = default;
bool server::NotesSyncResult::operator==(const NotesSyncResult&) const = default;
bool server::NotesS3TestResult::operator==(const NotesS3TestResult&) const = default;
bool server::KnowledgeError::operator==(const KnowledgeError&) const = default;
bool server::KnowledgeRestored::operator==(const KnowledgeRestored&) const = default;
bool server::NoteList::operator==(const NoteList&) const = default;
bool server::NoteSearchResults::operator==(const NoteSearchResults&) const = default;
bool server::NotesSettings::operator==(const NotesSettings&) const = default;
bool server::KnowledgeEntries::operator==(const KnowledgeEntries&) const = default;
bool server::KnowledgeSaved::operator==(const KnowledgeSaved&) const = default;
bool server::AiSetup::operator==(const AiSetup&) const = default;
bool server::KnowledgeSnapshotData::operator==(const KnowledgeSnapshotData&) const = default;
bool server::BackupVersions::operator==(const BackupVersions&) const = default;

MARNOX_NOTES_CODECS(MARNOX_CODEC_INSTANTIATE)

auto client::sync_direction_on_page(const std::string& text) -> Expected<NotesSyncDirection> {
  using D = NotesSyncDirection;
  if (text == "pull") return D::Pull;
  if (text == "push") return D::Push;
  if (text == "both") return D::Both;
  return unexpected("invalid sync direction: " + text);
}

MARNOX_CLIENT_MESSAGE(client::ListNotes)
MARNOX_CLIENT_MESSAGE(client::ReadNote)
MARNOX_CLIENT_MESSAGE(client::ReadNoteBinary)
MARNOX_CLIENT_MESSAGE(client::WriteNote)
MARNOX_CLIENT_MESSAGE(client::CreateNote)
MARNOX_CLIENT_MESSAGE(client::UploadNote)
MARNOX_CLIENT_MESSAGE(client::DeleteNote)
MARNOX_CLIENT_MESSAGE(client::RenameNote)
MARNOX_CLIENT_MESSAGE(client::CopyNote)
MARNOX_CLIENT_MESSAGE(client::CreateFolder)
MARNOX_CLIENT_MESSAGE(client::SearchNotes)
MARNOX_CLIENT_MESSAGE(client::GetNotesSettings)
MARNOX_CLIENT_MESSAGE(client::SetNotesSettings)
MARNOX_CLIENT_MESSAGE(client::SyncNotes)
MARNOX_CLIENT_MESSAGE(client::TestNotesS3)
MARNOX_CLIENT_MESSAGE(client::ListKnowledge)
MARNOX_CLIENT_MESSAGE(client::ProposeLesson)
MARNOX_CLIENT_MESSAGE(client::GetLessons)
MARNOX_CLIENT_MESSAGE(client::GetAiSetup)
MARNOX_CLIENT_MESSAGE(client::FixAiSetup)
MARNOX_CLIENT_MESSAGE(client::RunBackup)
MARNOX_CLIENT_MESSAGE(client::ExportKnowledgeSnapshot)
MARNOX_CLIENT_MESSAGE(client::ListBackupVersions)
MARNOX_CLIENT_MESSAGE(client::RestoreBackupVersion)
MARNOX_CLIENT_MESSAGE(client::SaveKnowledge)
MARNOX_CLIENT_MESSAGE(client::SaveBackupSettings)
MARNOX_CLIENT_MESSAGE(client::RestoreKnowledgeSnapshot)

MARNOX_SERVER_MESSAGE(server::NoteContent)
MARNOX_SERVER_MESSAGE(server::NoteBinary)
MARNOX_SERVER_MESSAGE(server::NoteSaved)
MARNOX_SERVER_MESSAGE(server::NoteWriteConflict)
MARNOX_SERVER_MESSAGE(server::NoteActionResult)
MARNOX_SERVER_MESSAGE(server::NoteError)
MARNOX_SERVER_MESSAGE(server::NotesChanged)
MARNOX_SERVER_MESSAGE(server::NotesSettingsError)
MARNOX_SERVER_MESSAGE(server::NotesSyncResult)
MARNOX_SERVER_MESSAGE(server::NotesS3TestResult)
MARNOX_SERVER_MESSAGE(server::KnowledgeError)
MARNOX_SERVER_MESSAGE(server::KnowledgeRestored)
MARNOX_SERVER_MESSAGE(server::NoteList)
MARNOX_SERVER_MESSAGE(server::NoteSearchResults)
MARNOX_SERVER_MESSAGE(server::NotesSettings)
MARNOX_SERVER_MESSAGE(server::KnowledgeEntries)
MARNOX_SERVER_MESSAGE(server::KnowledgeSaved)
MARNOX_SERVER_MESSAGE(server::AiSetup)
MARNOX_SERVER_MESSAGE(server::KnowledgeSnapshotData)
MARNOX_SERVER_MESSAGE(server::BackupVersions)

}  // namespace marnox::protocol
