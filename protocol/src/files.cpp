// The files records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/files.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool Project::operator==(const Project&) const = default;
bool FsEntry::operator==(const FsEntry&) const = default;
bool FsTreeFile::operator==(const FsTreeFile&) const = default;
bool client::CreateDirectory::operator==(const CreateDirectory&) const = default;
bool client::CreateProject::operator==(const CreateProject&) const = default;
bool client::UpdateProject::operator==(const UpdateProject&) const = default;
bool client::DeleteProject::operator==(const DeleteProject&) const = default;
bool client::ListProjectFiles::operator==(const ListProjectFiles&) const = default;
bool client::ReadProjectFile::operator==(const ReadProjectFile&) const = default;
bool client::ReadProjectFileBinary::operator==(const ReadProjectFileBinary&) const = default;
bool client::ReadProjectFileChunk::operator==(const ReadProjectFileChunk&) const = default;
bool client::WriteProjectFile::operator==(const WriteProjectFile&) const = default;
bool client::CreateProjectFile::operator==(const CreateProjectFile&) const = default;
bool client::CreateProjectDirectory::operator==(const CreateProjectDirectory&) const = default;
bool client::MoveProjectEntry::operator==(const MoveProjectEntry&) const = default;
bool client::CopyProjectEntry::operator==(const CopyProjectEntry&) const = default;
bool client::DeleteProjectEntry::operator==(const DeleteProjectEntry&) const = default;
bool client::UploadProjectFile::operator==(const UploadProjectFile&) const = default;
bool client::WatchProjectFiles::operator==(const WatchProjectFiles&) const = default;
bool client::UnwatchProjectFiles::operator==(const UnwatchProjectFiles&) const = default;
bool client::FsList::operator==(const FsList&) const = default;
bool client::FsTree::operator==(const FsTree&) const = default;
bool client::FsReadText::operator==(const FsReadText&) const = default;
bool client::FsReadBinary::operator==(const FsReadBinary&) const = default;
bool client::FsReadChunk::operator==(const FsReadChunk&) const = default;
bool client::FsWriteText::operator==(const FsWriteText&) const = default;
bool client::FsCreateFile::operator==(const FsCreateFile&) const = default;
bool client::FsCreateDir::operator==(const FsCreateDir&) const = default;
bool client::FsMove::operator==(const FsMove&) const = default;
bool client::FsCopy::operator==(const FsCopy&) const = default;
bool client::FsDelete::operator==(const FsDelete&) const = default;
bool client::FsUpload::operator==(const FsUpload&) const = default;
bool server::DirectoryListing::operator==(const DirectoryListing&) const = default;
bool server::DirectoryCreated::operator==(const DirectoryCreated&) const = default;
bool server::ProjectDeleted::operator==(const ProjectDeleted&) const = default;
bool server::ProjectFileContent::operator==(const ProjectFileContent&) const = default;
bool server::ProjectFileBinary::operator==(const ProjectFileBinary&) const = default;
bool server::ProjectFileChunk::operator==(const ProjectFileChunk&) const = default;
bool server::ProjectFileChunkError::operator==(const ProjectFileChunkError&) const = default;
bool server::ProjectFileError::operator==(const ProjectFileError&) const = default;
bool server::ProjectFileSaved::operator==(const ProjectFileSaved&) const = default;
bool server::ProjectFileWriteConflict::operator==(const ProjectFileWriteConflict&) const = default;
bool server::ProjectFsActionResult::operator==(const ProjectFsActionResult&) const = default;
bool server::ProjectFsActionError::operator==(const ProjectFsActionError&) const = default;
bool server::FsTextContent::operator==(const FsTextContent&) const = default;
bool server::FsBinaryContent::operator==(const FsBinaryContent&) const = default;
bool server::FsChunk::operator==(const FsChunk&) const = default;
bool server::FsChunkError::operator==(const FsChunkError&) const = default;
bool server::FsError::operator==(const FsError&) const = default;
bool server::FsSaved::operator==(const FsSaved&) const = default;
bool server::FsWriteConflict::operator==(const FsWriteConflict&) const = default;
bool server::FsActionResult::operator==(const FsActionResult&) const = default;
bool server::FsActionError::operator==(const FsActionError&) const = default;
bool server::ProjectCreated::operator==(const ProjectCreated&) const = default;
bool server::ProjectList::operator==(const ProjectList&) const = default;
bool server::ProjectUpdated::operator==(const ProjectUpdated&) const = default;
bool server::ProjectFileList::operator==(const ProjectFileList&) const = default;
bool server::FsListResult::operator==(const FsListResult&) const = default;
bool server::FsTreeResult::operator==(const FsTreeResult&) const = default;
bool server::ProjectFilesChanged::operator==(const ProjectFilesChanged&) const = default;

MARNOX_FILES_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::CreateDirectory)
MARNOX_CLIENT_MESSAGE(client::CreateProject)
MARNOX_CLIENT_MESSAGE(client::ListProjects)
MARNOX_CLIENT_MESSAGE(client::UpdateProject)
MARNOX_CLIENT_MESSAGE(client::DeleteProject)
MARNOX_CLIENT_MESSAGE(client::ListProjectFiles)
MARNOX_CLIENT_MESSAGE(client::ReadProjectFile)
MARNOX_CLIENT_MESSAGE(client::ReadProjectFileBinary)
MARNOX_CLIENT_MESSAGE(client::ReadProjectFileChunk)
MARNOX_CLIENT_MESSAGE(client::WriteProjectFile)
MARNOX_CLIENT_MESSAGE(client::CreateProjectFile)
MARNOX_CLIENT_MESSAGE(client::CreateProjectDirectory)
MARNOX_CLIENT_MESSAGE(client::MoveProjectEntry)
MARNOX_CLIENT_MESSAGE(client::CopyProjectEntry)
MARNOX_CLIENT_MESSAGE(client::DeleteProjectEntry)
MARNOX_CLIENT_MESSAGE(client::UploadProjectFile)
MARNOX_CLIENT_MESSAGE(client::WatchProjectFiles)
MARNOX_CLIENT_MESSAGE(client::UnwatchProjectFiles)
MARNOX_CLIENT_MESSAGE(client::FsList)
MARNOX_CLIENT_MESSAGE(client::FsTree)
MARNOX_CLIENT_MESSAGE(client::FsReadText)
MARNOX_CLIENT_MESSAGE(client::FsReadBinary)
MARNOX_CLIENT_MESSAGE(client::FsReadChunk)
MARNOX_CLIENT_MESSAGE(client::FsWriteText)
MARNOX_CLIENT_MESSAGE(client::FsCreateFile)
MARNOX_CLIENT_MESSAGE(client::FsCreateDir)
MARNOX_CLIENT_MESSAGE(client::FsMove)
MARNOX_CLIENT_MESSAGE(client::FsCopy)
MARNOX_CLIENT_MESSAGE(client::FsDelete)
MARNOX_CLIENT_MESSAGE(client::FsUpload)

MARNOX_SERVER_MESSAGE(server::DirectoryListing)
MARNOX_SERVER_MESSAGE(server::DirectoryCreated)
MARNOX_SERVER_MESSAGE(server::ProjectDeleted)
MARNOX_SERVER_MESSAGE(server::ProjectFileContent)
MARNOX_SERVER_MESSAGE(server::ProjectFileBinary)
MARNOX_SERVER_MESSAGE(server::ProjectFileChunk)
MARNOX_SERVER_MESSAGE(server::ProjectFileChunkError)
MARNOX_SERVER_MESSAGE(server::ProjectFileError)
MARNOX_SERVER_MESSAGE(server::ProjectFileSaved)
MARNOX_SERVER_MESSAGE(server::ProjectFileWriteConflict)
MARNOX_SERVER_MESSAGE(server::ProjectFsActionResult)
MARNOX_SERVER_MESSAGE(server::ProjectFsActionError)
MARNOX_SERVER_MESSAGE(server::FsTextContent)
MARNOX_SERVER_MESSAGE(server::FsBinaryContent)
MARNOX_SERVER_MESSAGE(server::FsChunk)
MARNOX_SERVER_MESSAGE(server::FsChunkError)
MARNOX_SERVER_MESSAGE(server::FsError)
MARNOX_SERVER_MESSAGE(server::FsSaved)
MARNOX_SERVER_MESSAGE(server::FsWriteConflict)
MARNOX_SERVER_MESSAGE(server::FsActionResult)
MARNOX_SERVER_MESSAGE(server::FsActionError)
MARNOX_SERVER_MESSAGE(server::ProjectFilesChanged)
MARNOX_SERVER_MESSAGE(server::ProjectCreated)
MARNOX_SERVER_MESSAGE(server::ProjectList)
MARNOX_SERVER_MESSAGE(server::ProjectUpdated)
MARNOX_SERVER_MESSAGE(server::ProjectFileList)
MARNOX_SERVER_MESSAGE(server::FsListResult)
MARNOX_SERVER_MESSAGE(server::FsTreeResult)

}  // namespace marnox::protocol
