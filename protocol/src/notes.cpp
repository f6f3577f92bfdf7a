// The notes and knowledge records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/notes.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
