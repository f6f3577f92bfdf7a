#pragma once
// The files records: projects as a node's cluster keeps them, entries of a node's file
// system as listings carry them, the requests this client sends and what nodes answer.
// Paths, sizes, digests and times are the node's; the client passes them on to the user
// interface without interpreting them.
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

namespace marnox::protocol {

// A project on a node. The client never builds one: it reads them from the node and hands
// them on to the user interface unchanged.
struct Project {
  Uuid id{};
  std::string name{};
  std::optional<std::string> description{};
  std::string working_dir{};  // the project's directory on its node
  UtcTime created_at{};
  std::optional<UtcTime> last_active{};
  UtcTime updated_at{};  // the Unix epoch when a node leaves it out
  std::optional<Uuid> node_id{};
  // Which operating-system user the project's work runs as, keyed by node id text or "*"
  // for every node. Passed through without interpretation; the order means nothing.
  std::map<std::string, std::string> run_as_users{};
  std::optional<std::string> default_shell{};
  bool operator==(const Project&) const = default;
};
MARNOX_RECORD(Project, "Project",
              field("id", &Project::id),
              field("name", &Project::name),
              field("description", &Project::description),
              field("working_dir", &Project::working_dir),
              field("created_at", &Project::created_at),
              field("last_active", &Project::last_active, ArrayDefault),
              field("updated_at", &Project::updated_at, DefaultWhenMissing),
              field("node_id", &Project::node_id, ArrayDefault),
              field("run_as_users", &Project::run_as_users, DefaultWhenMissing | OmitWhenEmpty),
              field("default_shell", &Project::default_shell, OmitWhenAbsent));

// Only the three names: a kind given as a variant number is refused.
enum class FsEntryKind : std::uint8_t { Dir, File, Symlink };
MARNOX_UNIT_ENUM(FsEntryKind, "FsEntryKind",
                 unit(FsEntryKind::Dir, "dir", "Dir"),
                 unit(FsEntryKind::File, "file", "File"),
                 unit(FsEntryKind::Symlink, "symlink", "Symlink"));

// One entry of a directory listing.
struct FsEntry {
  std::string name{};  // the entry's own name
  std::string path{};  // its full path on the node
  FsEntryKind kind{};
  std::uint64_t size{};                    // bytes
  std::optional<std::int64_t> modified{};  // seconds since the Unix epoch, passed on as given
  bool is_symlink_dir{};                   // a symbolic link that leads to a directory
  bool operator==(const FsEntry&) const = default;
};
MARNOX_RECORD(FsEntry, "FsEntry",
              field("name", &FsEntry::name),
              field("path", &FsEntry::path),
              field("kind", &FsEntry::kind),
              field("size", &FsEntry::size),
              field("modified", &FsEntry::modified, OmitWhenAbsent),
              field("is_symlink_dir", &FsEntry::is_symlink_dir, DefaultWhenMissing | OmitWhenEmpty));

// One file of a recursive tree listing.
struct FsTreeFile {
  std::string path{};
  std::uint64_t size{};
  bool operator==(const FsTreeFile&) const = default;
};
MARNOX_RECORD(FsTreeFile, "FsTreeFile",
              field("path", &FsTreeFile::path),
              field("size", &FsTreeFile::size));

MARNOX_CODEC_EXTERN(Project)
MARNOX_CODEC_EXTERN(FsEntryKind)
MARNOX_CODEC_EXTERN(FsEntry)
MARNOX_CODEC_EXTERN(FsTreeFile)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Projects and remote files

struct CreateDirectory {
  std::string path{};
  bool operator==(const CreateDirectory&) const = default;
};
MARNOX_RECORD(CreateDirectory, "CreateDirectory", field("path", &CreateDirectory::path));

struct CreateProject {
  std::string name{};
  std::optional<std::string> description{};
  std::string working_dir{};
  std::optional<std::string> node_id{};
  std::unordered_map<std::string, std::string> run_as_users{};
  std::optional<std::string> default_shell{};
  bool operator==(const CreateProject&) const = default;
};
MARNOX_RECORD(CreateProject, "CreateProject",
              field("name", &CreateProject::name),
              field("description", &CreateProject::description),
              field("working_dir", &CreateProject::working_dir),
              field("node_id", &CreateProject::node_id),
              field("run_as_users", &CreateProject::run_as_users),
              field("default_shell", &CreateProject::default_shell));

struct ListProjects {
  bool operator==(const ListProjects&) const = default;
};
MARNOX_RECORD(ListProjects, "ListProjects");

struct UpdateProject {
  Uuid project_id{};
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::string> working_dir{};
  std::optional<std::string> node_id{};
  std::optional<std::unordered_map<std::string, std::string>> run_as_users{};
  std::optional<std::string> default_shell{};
  bool operator==(const UpdateProject&) const = default;
};
MARNOX_RECORD(UpdateProject, "UpdateProject",
              field("project_id", &UpdateProject::project_id),
              field("name", &UpdateProject::name),
              field("description", &UpdateProject::description),
              field("working_dir", &UpdateProject::working_dir),
              field("node_id", &UpdateProject::node_id),
              field("run_as_users", &UpdateProject::run_as_users),
              field("default_shell", &UpdateProject::default_shell));

struct DeleteProject {
  Uuid project_id{};
  bool operator==(const DeleteProject&) const = default;
};
MARNOX_RECORD(DeleteProject, "DeleteProject", field("project_id", &DeleteProject::project_id));

struct ListProjectFiles {
  Uuid project_id{};
  std::optional<std::string> path{};
  bool operator==(const ListProjectFiles&) const = default;
};
MARNOX_RECORD(ListProjectFiles, "ListProjectFiles",
              field("project_id", &ListProjectFiles::project_id).on_page(PageIdText),
              field("path", &ListProjectFiles::path));

struct ReadProjectFile {
  Uuid project_id{};
  std::string path{};
  bool operator==(const ReadProjectFile&) const = default;
};
MARNOX_RECORD(ReadProjectFile, "ReadProjectFile",
              field("project_id", &ReadProjectFile::project_id).on_page(PageIdText),
              field("path", &ReadProjectFile::path));

struct ReadProjectFileBinary {
  Uuid project_id{};
  std::string path{};
  bool operator==(const ReadProjectFileBinary&) const = default;
};
MARNOX_RECORD(ReadProjectFileBinary, "ReadProjectFileBinary",
              field("project_id", &ReadProjectFileBinary::project_id).on_page(PageIdText),
              field("path", &ReadProjectFileBinary::path));

struct ReadProjectFileChunk {
  std::string request_id{};
  Uuid project_id{};
  std::string path{};
  std::uint64_t offset{};
  std::uint32_t len{};
  bool operator==(const ReadProjectFileChunk&) const = default;
};
MARNOX_RECORD(ReadProjectFileChunk, "ReadProjectFileChunk",
              field("request_id", &ReadProjectFileChunk::request_id),
              field("project_id", &ReadProjectFileChunk::project_id),
              field("path", &ReadProjectFileChunk::path),
              field("offset", &ReadProjectFileChunk::offset),
              field("len", &ReadProjectFileChunk::len));

struct WriteProjectFile {
  Uuid project_id{};
  std::string path{};
  std::string content{};
  std::optional<std::string> base_sha256{};
  bool operator==(const WriteProjectFile&) const = default;
};
MARNOX_RECORD(WriteProjectFile, "WriteProjectFile",
              field("project_id", &WriteProjectFile::project_id).on_page(PageIdText),
              field("path", &WriteProjectFile::path),
              field("content", &WriteProjectFile::content),
              field("base_sha256", &WriteProjectFile::base_sha256, OmitWhenAbsent));

struct CreateProjectFile {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const CreateProjectFile&) const = default;
};
MARNOX_RECORD(CreateProjectFile, "CreateProjectFile",
              field("project_id", &CreateProjectFile::project_id).on_page(PageIdText),
              field("path", &CreateProjectFile::path),
              field("request_id", &CreateProjectFile::request_id));

struct CreateProjectDirectory {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const CreateProjectDirectory&) const = default;
};
MARNOX_RECORD(CreateProjectDirectory, "CreateProjectDirectory",
              field("project_id", &CreateProjectDirectory::project_id).on_page(PageIdText),
              field("path", &CreateProjectDirectory::path),
              field("request_id", &CreateProjectDirectory::request_id));

struct MoveProjectEntry {
  Uuid project_id{};
  std::string from{};
  std::string to{};
  std::string request_id{};
  bool operator==(const MoveProjectEntry&) const = default;
};
MARNOX_RECORD(MoveProjectEntry, "MoveProjectEntry",
              field("project_id", &MoveProjectEntry::project_id).on_page(PageIdText),
              field("from", &MoveProjectEntry::from),
              field("to", &MoveProjectEntry::to),
              field("request_id", &MoveProjectEntry::request_id));

struct CopyProjectEntry {
  Uuid project_id{};
  std::string from{};
  std::string to{};
  std::string request_id{};
  bool operator==(const CopyProjectEntry&) const = default;
};
MARNOX_RECORD(CopyProjectEntry, "CopyProjectEntry",
              field("project_id", &CopyProjectEntry::project_id).on_page(PageIdText),
              field("from", &CopyProjectEntry::from),
              field("to", &CopyProjectEntry::to),
              field("request_id", &CopyProjectEntry::request_id));

struct DeleteProjectEntry {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const DeleteProjectEntry&) const = default;
};
MARNOX_RECORD(DeleteProjectEntry, "DeleteProjectEntry",
              field("project_id", &DeleteProjectEntry::project_id).on_page(PageIdText),
              field("path", &DeleteProjectEntry::path),
              field("request_id", &DeleteProjectEntry::request_id));

struct UploadProjectFile {
  Uuid project_id{};
  std::string path{};
  Base64Bytes data{};
  std::string request_id{};
  bool operator==(const UploadProjectFile&) const = default;
};
MARNOX_RECORD(UploadProjectFile, "UploadProjectFile",
              field("project_id", &UploadProjectFile::project_id),
              field("path", &UploadProjectFile::path),
              field("data", &UploadProjectFile::data),
              field("request_id", &UploadProjectFile::request_id));

struct WatchProjectFiles {
  Uuid project_id{};
  bool operator==(const WatchProjectFiles&) const = default;
};
MARNOX_RECORD(WatchProjectFiles, "WatchProjectFiles",
              field("project_id", &WatchProjectFiles::project_id).on_page(PageIdText));

struct UnwatchProjectFiles {
  Uuid project_id{};
  bool operator==(const UnwatchProjectFiles&) const = default;
};
MARNOX_RECORD(UnwatchProjectFiles, "UnwatchProjectFiles",
              field("project_id", &UnwatchProjectFiles::project_id).on_page(PageIdText));

struct FsList {
  std::optional<std::string> path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsList&) const = default;
};
MARNOX_RECORD(FsList, "FsList", field("path", &FsList::path), field("node_id", &FsList::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsTree {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsTree&) const = default;
};
MARNOX_RECORD(FsTree, "FsTree", field("path", &FsTree::path), field("node_id", &FsTree::node_id));

struct FsReadText {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadText&) const = default;
};
MARNOX_RECORD(FsReadText, "FsReadText",
              field("path", &FsReadText::path),
              field("node_id", &FsReadText::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsReadBinary {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadBinary&) const = default;
};
MARNOX_RECORD(FsReadBinary, "FsReadBinary",
              field("path", &FsReadBinary::path),
              field("node_id", &FsReadBinary::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsReadChunk {
  std::string request_id{};
  std::string path{};
  std::uint64_t offset{};
  std::uint32_t len{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadChunk&) const = default;
};
MARNOX_RECORD(FsReadChunk, "FsReadChunk",
              field("request_id", &FsReadChunk::request_id),
              field("path", &FsReadChunk::path),
              field("offset", &FsReadChunk::offset),
              field("len", &FsReadChunk::len),
              field("node_id", &FsReadChunk::node_id));

struct FsWriteText {
  std::string path{};
  std::string content{};
  std::optional<std::string> base_sha256{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsWriteText&) const = default;
};
MARNOX_RECORD(FsWriteText, "FsWriteText",
              field("path", &FsWriteText::path),
              field("content", &FsWriteText::content),
              field("base_sha256", &FsWriteText::base_sha256, OmitWhenAbsent),
              field("node_id", &FsWriteText::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsCreateFile {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCreateFile&) const = default;
};
MARNOX_RECORD(FsCreateFile, "FsCreateFile",
              field("path", &FsCreateFile::path),
              field("request_id", &FsCreateFile::request_id),
              field("node_id", &FsCreateFile::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsCreateDir {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCreateDir&) const = default;
};
MARNOX_RECORD(FsCreateDir, "FsCreateDir",
              field("path", &FsCreateDir::path),
              field("request_id", &FsCreateDir::request_id),
              field("node_id", &FsCreateDir::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsMove {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsMove&) const = default;
};
MARNOX_RECORD(FsMove, "FsMove",
              field("from", &FsMove::from),
              field("to", &FsMove::to),
              field("request_id", &FsMove::request_id),
              field("node_id", &FsMove::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsCopy {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCopy&) const = default;
};
MARNOX_RECORD(FsCopy, "FsCopy",
              field("from", &FsCopy::from),
              field("to", &FsCopy::to),
              field("request_id", &FsCopy::request_id),
              field("node_id", &FsCopy::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsDelete {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsDelete&) const = default;
};
MARNOX_RECORD(FsDelete, "FsDelete",
              field("path", &FsDelete::path),
              field("request_id", &FsDelete::request_id),
              field("node_id", &FsDelete::node_id).on_page(PageIdText | PageEmptyIsNone));

struct FsUpload {
  std::string path{};
  Base64Bytes data{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsUpload&) const = default;
};
MARNOX_RECORD(FsUpload, "FsUpload",
              field("path", &FsUpload::path),
              field("data", &FsUpload::data),
              field("request_id", &FsUpload::request_id),
              field("node_id", &FsUpload::node_id));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Projects and remote files

struct DirectoryListing {
  std::string path{};
  std::optional<std::string> parent{};
  std::vector<std::string> entries{};
  bool operator==(const DirectoryListing&) const = default;
};
MARNOX_RECORD(DirectoryListing, "DirectoryListing",
              field("path", &DirectoryListing::path),
              field("parent", &DirectoryListing::parent),
              field("entries", &DirectoryListing::entries));

struct DirectoryCreated {
  std::string path{};
  bool operator==(const DirectoryCreated&) const = default;
};
MARNOX_RECORD(DirectoryCreated, "DirectoryCreated", field("path", &DirectoryCreated::path));

struct ProjectDeleted {
  Uuid project_id{};
  bool operator==(const ProjectDeleted&) const = default;
};
MARNOX_RECORD(ProjectDeleted, "ProjectDeleted", field("project_id", &ProjectDeleted::project_id));

struct ProjectFileContent {
  Uuid project_id{};
  std::string path{};
  std::string content{};
  std::string sha256{};
  bool operator==(const ProjectFileContent&) const = default;
};
MARNOX_RECORD(ProjectFileContent, "ProjectFileContent",
              field("project_id", &ProjectFileContent::project_id),
              field("path", &ProjectFileContent::path),
              field("content", &ProjectFileContent::content),
              field("sha256", &ProjectFileContent::sha256));

struct ProjectFileBinary {
  Uuid project_id{};
  std::string path{};
  Base64Bytes data{};
  std::string mime{};
  std::string sha256{};
  bool operator==(const ProjectFileBinary&) const = default;
};
MARNOX_RECORD(ProjectFileBinary, "ProjectFileBinary",
              field("project_id", &ProjectFileBinary::project_id),
              field("path", &ProjectFileBinary::path),
              field("data", &ProjectFileBinary::data),
              field("mime", &ProjectFileBinary::mime),
              field("sha256", &ProjectFileBinary::sha256));

struct ProjectFileChunk {
  std::string request_id{};
  Base64Bytes data{};
  std::uint64_t offset{};
  std::uint64_t total_size{};
  bool eof{};
  bool operator==(const ProjectFileChunk&) const = default;
};
MARNOX_RECORD(ProjectFileChunk, "ProjectFileChunk",
              field("request_id", &ProjectFileChunk::request_id),
              field("data", &ProjectFileChunk::data),
              field("offset", &ProjectFileChunk::offset),
              field("total_size", &ProjectFileChunk::total_size),
              field("eof", &ProjectFileChunk::eof));

struct ProjectFileChunkError {
  std::string request_id{};
  std::string message{};
  bool operator==(const ProjectFileChunkError&) const = default;
};
MARNOX_RECORD(ProjectFileChunkError, "ProjectFileChunkError",
              field("request_id", &ProjectFileChunkError::request_id),
              field("message", &ProjectFileChunkError::message));

struct ProjectFileError {
  Uuid project_id{};
  std::string path{};
  std::string message{};
  bool operator==(const ProjectFileError&) const = default;
};
MARNOX_RECORD(ProjectFileError, "ProjectFileError",
              field("project_id", &ProjectFileError::project_id),
              field("path", &ProjectFileError::path),
              field("message", &ProjectFileError::message));

struct ProjectFileSaved {
  Uuid project_id{};
  std::string path{};
  std::string sha256{};
  bool operator==(const ProjectFileSaved&) const = default;
};
MARNOX_RECORD(ProjectFileSaved, "ProjectFileSaved",
              field("project_id", &ProjectFileSaved::project_id),
              field("path", &ProjectFileSaved::path),
              field("sha256", &ProjectFileSaved::sha256));

struct ProjectFileWriteConflict {
  Uuid project_id{};
  std::string path{};
  std::string current_sha256{};
  bool operator==(const ProjectFileWriteConflict&) const = default;
};
MARNOX_RECORD(ProjectFileWriteConflict, "ProjectFileWriteConflict",
              field("project_id", &ProjectFileWriteConflict::project_id),
              field("path", &ProjectFileWriteConflict::path),
              field("current_sha256", &ProjectFileWriteConflict::current_sha256));

struct ProjectFsActionResult {
  Uuid project_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const ProjectFsActionResult&) const = default;
};
MARNOX_RECORD(ProjectFsActionResult, "ProjectFsActionResult",
              field("project_id", &ProjectFsActionResult::project_id),
              field("request_id", &ProjectFsActionResult::request_id),
              field("path", &ProjectFsActionResult::path));

struct ProjectFsActionError {
  Uuid project_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const ProjectFsActionError&) const = default;
};
MARNOX_RECORD(ProjectFsActionError, "ProjectFsActionError",
              field("project_id", &ProjectFsActionError::project_id),
              field("request_id", &ProjectFsActionError::request_id),
              field("message", &ProjectFsActionError::message));

struct FsTextContent {
  std::string node_id{};
  std::string path{};
  std::string content{};
  std::string sha256{};
  bool operator==(const FsTextContent&) const = default;
};
MARNOX_RECORD(FsTextContent, "FsTextContent",
              field("node_id", &FsTextContent::node_id),
              field("path", &FsTextContent::path),
              field("content", &FsTextContent::content),
              field("sha256", &FsTextContent::sha256));

struct FsBinaryContent {
  std::string node_id{};
  std::string path{};
  Base64Bytes data{};
  std::string mime{};
  std::string sha256{};
  bool operator==(const FsBinaryContent&) const = default;
};
MARNOX_RECORD(FsBinaryContent, "FsBinaryContent",
              field("node_id", &FsBinaryContent::node_id),
              field("path", &FsBinaryContent::path),
              field("data", &FsBinaryContent::data),
              field("mime", &FsBinaryContent::mime),
              field("sha256", &FsBinaryContent::sha256));

struct FsChunk {
  std::string request_id{};
  std::string node_id{};
  Base64Bytes data{};
  std::uint64_t offset{};
  std::uint64_t total_size{};
  bool eof{};
  bool operator==(const FsChunk&) const = default;
};
MARNOX_RECORD(FsChunk, "FsChunk",
              field("request_id", &FsChunk::request_id),
              field("node_id", &FsChunk::node_id),
              field("data", &FsChunk::data),
              field("offset", &FsChunk::offset),
              field("total_size", &FsChunk::total_size),
              field("eof", &FsChunk::eof));

struct FsChunkError {
  std::string request_id{};
  std::string node_id{};
  std::string message{};
  bool operator==(const FsChunkError&) const = default;
};
MARNOX_RECORD(FsChunkError, "FsChunkError",
              field("request_id", &FsChunkError::request_id),
              field("node_id", &FsChunkError::node_id),
              field("message", &FsChunkError::message));

struct FsError {
  std::string node_id{};
  std::string path{};
  std::string message{};
  bool operator==(const FsError&) const = default;
};
MARNOX_RECORD(FsError, "FsError",
              field("node_id", &FsError::node_id),
              field("path", &FsError::path),
              field("message", &FsError::message));

struct FsSaved {
  std::string node_id{};
  std::string path{};
  std::string sha256{};
  bool operator==(const FsSaved&) const = default;
};
MARNOX_RECORD(FsSaved, "FsSaved",
              field("node_id", &FsSaved::node_id),
              field("path", &FsSaved::path),
              field("sha256", &FsSaved::sha256));

struct FsWriteConflict {
  std::string node_id{};
  std::string path{};
  std::string current_sha256{};
  bool operator==(const FsWriteConflict&) const = default;
};
MARNOX_RECORD(FsWriteConflict, "FsWriteConflict",
              field("node_id", &FsWriteConflict::node_id),
              field("path", &FsWriteConflict::path),
              field("current_sha256", &FsWriteConflict::current_sha256));

struct FsActionResult {
  std::string node_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const FsActionResult&) const = default;
};
MARNOX_RECORD(FsActionResult, "FsActionResult",
              field("node_id", &FsActionResult::node_id),
              field("request_id", &FsActionResult::request_id),
              field("path", &FsActionResult::path));

struct FsActionError {
  std::string node_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const FsActionError&) const = default;
};
MARNOX_RECORD(FsActionError, "FsActionError",
              field("node_id", &FsActionError::node_id),
              field("request_id", &FsActionError::request_id),
              field("message", &FsActionError::message));

struct ProjectCreated {
  Project project{};
  bool operator==(const ProjectCreated&) const = default;
};
MARNOX_RECORD(ProjectCreated, "ProjectCreated", field("project", &ProjectCreated::project));

struct ProjectList {
  std::vector<Project> projects{};
  bool operator==(const ProjectList&) const = default;
};
MARNOX_RECORD(ProjectList, "ProjectList", field("projects", &ProjectList::projects));

struct ProjectUpdated {
  Project project{};
  bool operator==(const ProjectUpdated&) const = default;
};
MARNOX_RECORD(ProjectUpdated, "ProjectUpdated", field("project", &ProjectUpdated::project));

// A directory of a project, listed.
struct ProjectFileList {
  Uuid project_id{};
  std::string path{};
  std::vector<FsEntry> entries{};
  bool operator==(const ProjectFileList&) const = default;
};
MARNOX_RECORD(ProjectFileList, "ProjectFileList",
              field("project_id", &ProjectFileList::project_id),
              field("path", &ProjectFileList::path),
              field("entries", &ProjectFileList::entries));

// A directory anywhere on a node, listed. `node_id` is the node's own text, not parsed.
// The array form may end after `entries`, but needs an explicit null for no parent. The
// node leaves out `parent` when there is none and `truncated` when it is false, and so
// does the message's value form; the event payload writes both.
struct FsListResult {
  std::string node_id{};
  std::string path{};
  std::optional<std::string> parent{};
  std::vector<FsEntry> entries{};
  bool truncated{};
  bool operator==(const FsListResult&) const = default;
};
MARNOX_RECORD(FsListResult, "FsListResult",
              field("node_id", &FsListResult::node_id),
              field("path", &FsListResult::path),
              field("parent", &FsListResult::parent, ValueOmitWhenAbsent),
              field("entries", &FsListResult::entries),
              field("truncated", &FsListResult::truncated, DefaultWhenMissing | ValueOmitWhenFalse));

// A recursive listing of the files under a node path. No command asks for one.
struct FsTreeResult {
  std::string node_id{};
  std::string path{};
  std::vector<FsTreeFile> files{};
  bool truncated{};
  bool operator==(const FsTreeResult&) const = default;
};
MARNOX_RECORD(FsTreeResult, "FsTreeResult",
              field("node_id", &FsTreeResult::node_id),
              field("path", &FsTreeResult::path),
              field("files", &FsTreeResult::files),
              field("truncated", &FsTreeResult::truncated, DefaultWhenMissing | ValueOmitWhenFalse));

struct ProjectFilesChanged {
  Uuid project_id{};
  bool operator==(const ProjectFilesChanged&) const = default;
};
MARNOX_RECORD(ProjectFilesChanged, "ProjectFilesChanged",
              field("project_id", &ProjectFilesChanged::project_id));

}  // namespace marnox::protocol::server
