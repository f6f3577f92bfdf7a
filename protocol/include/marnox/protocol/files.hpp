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
              field<&Project::id>(),
              field<&Project::name>(),
              field<&Project::description>(),
              field<&Project::working_dir>(),
              field<&Project::created_at>(),
              field<&Project::last_active>(ArrayDefault),
              field<&Project::updated_at>(DefaultWhenMissing),
              field<&Project::node_id>(ArrayDefault),
              field<&Project::run_as_users>(DefaultWhenMissing | OmitWhenEmpty),
              field<&Project::default_shell>(OmitWhenAbsent));

// Only the three names: a kind given as a variant number is refused.
enum class FsEntryKind : std::uint8_t { Dir, File, Symlink };
MARNOX_UNIT_ENUM(FsEntryKind, "FsEntryKind",
                 unit<FsEntryKind::Dir>(),
                 unit<FsEntryKind::File>(),
                 unit<FsEntryKind::Symlink>());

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
              field<&FsEntry::name>(),
              field<&FsEntry::path>(),
              field<&FsEntry::kind>(),
              field<&FsEntry::size>(),
              field<&FsEntry::modified>(OmitWhenAbsent),
              field<&FsEntry::is_symlink_dir>(DefaultWhenMissing | OmitWhenEmpty));

// One file of a recursive tree listing.
struct FsTreeFile {
  std::string path{};
  std::uint64_t size{};
  bool operator==(const FsTreeFile&) const = default;
};
MARNOX_RECORD(FsTreeFile, "FsTreeFile",
              field<&FsTreeFile::path>(),
              field<&FsTreeFile::size>());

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
MARNOX_RECORD(CreateDirectory, "CreateDirectory", field<&CreateDirectory::path>());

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
              // The page gives the folder before the description.
              field<&CreateProject::name>().on_page(PageReadFirst),
              field<&CreateProject::description>(),
              field<&CreateProject::working_dir>().on_page(PageReadFirst),
              field<&CreateProject::node_id>(),
              field<&CreateProject::run_as_users>().on_page(PageDefaultWhenMissing),
              field<&CreateProject::default_shell>());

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
              // The page gives the folder before the description.
              field<&UpdateProject::project_id>().on_page(PageIdText | PageReadFirst),
              field<&UpdateProject::name>().on_page(PageReadFirst),
              field<&UpdateProject::description>(),
              field<&UpdateProject::working_dir>().on_page(PageReadFirst),
              field<&UpdateProject::node_id>(),
              field<&UpdateProject::run_as_users>(),
              field<&UpdateProject::default_shell>());

struct DeleteProject {
  Uuid project_id{};
  bool operator==(const DeleteProject&) const = default;
};
MARNOX_RECORD(DeleteProject, "DeleteProject", field<&DeleteProject::project_id>().on_page(PageIdText));

struct ListProjectFiles {
  Uuid project_id{};
  std::optional<std::string> path{};
  bool operator==(const ListProjectFiles&) const = default;
};
MARNOX_RECORD(ListProjectFiles, "ListProjectFiles",
              field<&ListProjectFiles::project_id>().on_page(PageIdText),
              field<&ListProjectFiles::path>());

struct ReadProjectFile {
  Uuid project_id{};
  std::string path{};
  bool operator==(const ReadProjectFile&) const = default;
};
MARNOX_RECORD(ReadProjectFile, "ReadProjectFile",
              field<&ReadProjectFile::project_id>().on_page(PageIdText),
              field<&ReadProjectFile::path>());

struct ReadProjectFileBinary {
  Uuid project_id{};
  std::string path{};
  bool operator==(const ReadProjectFileBinary&) const = default;
};
MARNOX_RECORD(ReadProjectFileBinary, "ReadProjectFileBinary",
              field<&ReadProjectFileBinary::project_id>().on_page(PageIdText),
              field<&ReadProjectFileBinary::path>());

struct ReadProjectFileChunk {
  std::string request_id{};
  Uuid project_id{};
  std::string path{};
  std::uint64_t offset{};
  std::uint32_t len{};
  bool operator==(const ReadProjectFileChunk&) const = default;
};
MARNOX_RECORD(ReadProjectFileChunk, "ReadProjectFileChunk",
              field<&ReadProjectFileChunk::request_id>(),
              field<&ReadProjectFileChunk::project_id>(),
              field<&ReadProjectFileChunk::path>(),
              field<&ReadProjectFileChunk::offset>(),
              field<&ReadProjectFileChunk::len>());

struct WriteProjectFile {
  Uuid project_id{};
  std::string path{};
  std::string content{};
  std::optional<std::string> base_sha256{};
  bool operator==(const WriteProjectFile&) const = default;
};
MARNOX_RECORD(WriteProjectFile, "WriteProjectFile",
              field<&WriteProjectFile::project_id>().on_page(PageIdText),
              field<&WriteProjectFile::path>(),
              field<&WriteProjectFile::content>(),
              field<&WriteProjectFile::base_sha256>(OmitWhenAbsent));

struct CreateProjectFile {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const CreateProjectFile&) const = default;
};
MARNOX_RECORD(CreateProjectFile, "CreateProjectFile",
              field<&CreateProjectFile::project_id>().on_page(PageIdText),
              field<&CreateProjectFile::path>(),
              field<&CreateProjectFile::request_id>());

struct CreateProjectDirectory {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const CreateProjectDirectory&) const = default;
};
MARNOX_RECORD(CreateProjectDirectory, "CreateProjectDirectory",
              field<&CreateProjectDirectory::project_id>().on_page(PageIdText),
              field<&CreateProjectDirectory::path>(),
              field<&CreateProjectDirectory::request_id>());

struct MoveProjectEntry {
  Uuid project_id{};
  std::string from{};
  std::string to{};
  std::string request_id{};
  bool operator==(const MoveProjectEntry&) const = default;
};
MARNOX_RECORD(MoveProjectEntry, "MoveProjectEntry",
              field<&MoveProjectEntry::project_id>().on_page(PageIdText),
              field<&MoveProjectEntry::from>(),
              field<&MoveProjectEntry::to>(),
              field<&MoveProjectEntry::request_id>());

struct CopyProjectEntry {
  Uuid project_id{};
  std::string from{};
  std::string to{};
  std::string request_id{};
  bool operator==(const CopyProjectEntry&) const = default;
};
MARNOX_RECORD(CopyProjectEntry, "CopyProjectEntry",
              field<&CopyProjectEntry::project_id>().on_page(PageIdText),
              field<&CopyProjectEntry::from>(),
              field<&CopyProjectEntry::to>(),
              field<&CopyProjectEntry::request_id>());

struct DeleteProjectEntry {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const DeleteProjectEntry&) const = default;
};
MARNOX_RECORD(DeleteProjectEntry, "DeleteProjectEntry",
              field<&DeleteProjectEntry::project_id>().on_page(PageIdText),
              field<&DeleteProjectEntry::path>(),
              field<&DeleteProjectEntry::request_id>());

struct UploadProjectFile {
  Uuid project_id{};
  std::string path{};
  Base64Bytes data{};
  std::string request_id{};
  bool operator==(const UploadProjectFile&) const = default;
};
MARNOX_RECORD(UploadProjectFile, "UploadProjectFile",
              field<&UploadProjectFile::project_id>(),
              field<&UploadProjectFile::path>(),
              field<&UploadProjectFile::data>(),
              field<&UploadProjectFile::request_id>());

struct WatchProjectFiles {
  Uuid project_id{};
  bool operator==(const WatchProjectFiles&) const = default;
};
MARNOX_RECORD(WatchProjectFiles, "WatchProjectFiles",
              field<&WatchProjectFiles::project_id>().on_page(PageIdText));

struct UnwatchProjectFiles {
  Uuid project_id{};
  bool operator==(const UnwatchProjectFiles&) const = default;
};
MARNOX_RECORD(UnwatchProjectFiles, "UnwatchProjectFiles",
              field<&UnwatchProjectFiles::project_id>().on_page(PageIdText));

struct FsList {
  std::optional<std::string> path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsList&) const = default;
};
MARNOX_RECORD(FsList, "FsList", field<&FsList::path>(), field<&FsList::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsTree {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsTree&) const = default;
};
MARNOX_RECORD(FsTree, "FsTree", field<&FsTree::path>(), field<&FsTree::node_id>());

struct FsReadText {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadText&) const = default;
};
MARNOX_RECORD(FsReadText, "FsReadText",
              field<&FsReadText::path>(),
              field<&FsReadText::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsReadBinary {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadBinary&) const = default;
};
MARNOX_RECORD(FsReadBinary, "FsReadBinary",
              field<&FsReadBinary::path>(),
              field<&FsReadBinary::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsReadChunk {
  std::string request_id{};
  std::string path{};
  std::uint64_t offset{};
  std::uint32_t len{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadChunk&) const = default;
};
MARNOX_RECORD(FsReadChunk, "FsReadChunk",
              field<&FsReadChunk::request_id>(),
              field<&FsReadChunk::path>(),
              field<&FsReadChunk::offset>(),
              field<&FsReadChunk::len>(),
              field<&FsReadChunk::node_id>());

struct FsWriteText {
  std::string path{};
  std::string content{};
  std::optional<std::string> base_sha256{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsWriteText&) const = default;
};
MARNOX_RECORD(FsWriteText, "FsWriteText",
              field<&FsWriteText::path>(),
              field<&FsWriteText::content>(),
              field<&FsWriteText::base_sha256>(OmitWhenAbsent),
              field<&FsWriteText::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsCreateFile {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCreateFile&) const = default;
};
MARNOX_RECORD(FsCreateFile, "FsCreateFile",
              field<&FsCreateFile::path>(),
              field<&FsCreateFile::request_id>(),
              field<&FsCreateFile::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsCreateDir {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCreateDir&) const = default;
};
MARNOX_RECORD(FsCreateDir, "FsCreateDir",
              field<&FsCreateDir::path>(),
              field<&FsCreateDir::request_id>(),
              field<&FsCreateDir::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsMove {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsMove&) const = default;
};
MARNOX_RECORD(FsMove, "FsMove",
              field<&FsMove::from>(),
              field<&FsMove::to>(),
              field<&FsMove::request_id>(),
              field<&FsMove::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsCopy {
  std::string from{};
  std::string to{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCopy&) const = default;
};
MARNOX_RECORD(FsCopy, "FsCopy",
              field<&FsCopy::from>(),
              field<&FsCopy::to>(),
              field<&FsCopy::request_id>(),
              field<&FsCopy::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsDelete {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsDelete&) const = default;
};
MARNOX_RECORD(FsDelete, "FsDelete",
              field<&FsDelete::path>(),
              field<&FsDelete::request_id>(),
              field<&FsDelete::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsUpload {
  std::string path{};
  Base64Bytes data{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsUpload&) const = default;
};
MARNOX_RECORD(FsUpload, "FsUpload",
              field<&FsUpload::path>(),
              field<&FsUpload::data>(),
              field<&FsUpload::request_id>(),
              field<&FsUpload::node_id>());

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
              field<&DirectoryListing::path>(),
              field<&DirectoryListing::parent>(),
              field<&DirectoryListing::entries>());

struct DirectoryCreated {
  std::string path{};
  bool operator==(const DirectoryCreated&) const = default;
};
MARNOX_RECORD(DirectoryCreated, "DirectoryCreated", field<&DirectoryCreated::path>());

struct ProjectDeleted {
  Uuid project_id{};
  bool operator==(const ProjectDeleted&) const = default;
};
MARNOX_RECORD(ProjectDeleted, "ProjectDeleted", field<&ProjectDeleted::project_id>());

struct ProjectFileContent {
  Uuid project_id{};
  std::string path{};
  std::string content{};
  std::string sha256{};
  bool operator==(const ProjectFileContent&) const = default;
};
MARNOX_RECORD(ProjectFileContent, "ProjectFileContent",
              field<&ProjectFileContent::project_id>(),
              field<&ProjectFileContent::path>(),
              field<&ProjectFileContent::content>(),
              field<&ProjectFileContent::sha256>());

struct ProjectFileBinary {
  Uuid project_id{};
  std::string path{};
  Base64Bytes data{};
  std::string mime{};
  std::string sha256{};
  bool operator==(const ProjectFileBinary&) const = default;
};
MARNOX_RECORD(ProjectFileBinary, "ProjectFileBinary",
              field<&ProjectFileBinary::project_id>(),
              field<&ProjectFileBinary::path>(),
              field<&ProjectFileBinary::data>(),
              field<&ProjectFileBinary::mime>(),
              field<&ProjectFileBinary::sha256>());

struct ProjectFileChunk {
  std::string request_id{};
  Base64Bytes data{};
  std::uint64_t offset{};
  std::uint64_t total_size{};
  bool eof{};
  bool operator==(const ProjectFileChunk&) const = default;
};
MARNOX_RECORD(ProjectFileChunk, "ProjectFileChunk",
              field<&ProjectFileChunk::request_id>(),
              field<&ProjectFileChunk::data>(),
              field<&ProjectFileChunk::offset>(),
              field<&ProjectFileChunk::total_size>(),
              field<&ProjectFileChunk::eof>());

struct ProjectFileChunkError {
  std::string request_id{};
  std::string message{};
  bool operator==(const ProjectFileChunkError&) const = default;
};
MARNOX_RECORD(ProjectFileChunkError, "ProjectFileChunkError",
              field<&ProjectFileChunkError::request_id>(),
              field<&ProjectFileChunkError::message>());

struct ProjectFileError {
  Uuid project_id{};
  std::string path{};
  std::string message{};
  bool operator==(const ProjectFileError&) const = default;
};
MARNOX_RECORD(ProjectFileError, "ProjectFileError",
              field<&ProjectFileError::project_id>(),
              field<&ProjectFileError::path>(),
              field<&ProjectFileError::message>());

struct ProjectFileSaved {
  Uuid project_id{};
  std::string path{};
  std::string sha256{};
  bool operator==(const ProjectFileSaved&) const = default;
};
MARNOX_RECORD(ProjectFileSaved, "ProjectFileSaved",
              field<&ProjectFileSaved::project_id>(),
              field<&ProjectFileSaved::path>(),
              field<&ProjectFileSaved::sha256>());

struct ProjectFileWriteConflict {
  Uuid project_id{};
  std::string path{};
  std::string current_sha256{};
  bool operator==(const ProjectFileWriteConflict&) const = default;
};
MARNOX_RECORD(ProjectFileWriteConflict, "ProjectFileWriteConflict",
              field<&ProjectFileWriteConflict::project_id>(),
              field<&ProjectFileWriteConflict::path>(),
              field<&ProjectFileWriteConflict::current_sha256>());

struct ProjectFsActionResult {
  Uuid project_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const ProjectFsActionResult&) const = default;
};
MARNOX_RECORD(ProjectFsActionResult, "ProjectFsActionResult",
              field<&ProjectFsActionResult::project_id>(),
              field<&ProjectFsActionResult::request_id>(),
              field<&ProjectFsActionResult::path>());

struct ProjectFsActionError {
  Uuid project_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const ProjectFsActionError&) const = default;
};
MARNOX_RECORD(ProjectFsActionError, "ProjectFsActionError",
              field<&ProjectFsActionError::project_id>(),
              field<&ProjectFsActionError::request_id>(),
              field<&ProjectFsActionError::message>());

struct FsTextContent {
  std::string node_id{};
  std::string path{};
  std::string content{};
  std::string sha256{};
  bool operator==(const FsTextContent&) const = default;
};
MARNOX_RECORD(FsTextContent, "FsTextContent",
              field<&FsTextContent::node_id>(),
              field<&FsTextContent::path>(),
              field<&FsTextContent::content>(),
              field<&FsTextContent::sha256>());

struct FsBinaryContent {
  std::string node_id{};
  std::string path{};
  Base64Bytes data{};
  std::string mime{};
  std::string sha256{};
  bool operator==(const FsBinaryContent&) const = default;
};
MARNOX_RECORD(FsBinaryContent, "FsBinaryContent",
              field<&FsBinaryContent::node_id>(),
              field<&FsBinaryContent::path>(),
              field<&FsBinaryContent::data>(),
              field<&FsBinaryContent::mime>(),
              field<&FsBinaryContent::sha256>());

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
              field<&FsChunk::request_id>(),
              field<&FsChunk::node_id>(),
              field<&FsChunk::data>(),
              field<&FsChunk::offset>(),
              field<&FsChunk::total_size>(),
              field<&FsChunk::eof>());

struct FsChunkError {
  std::string request_id{};
  std::string node_id{};
  std::string message{};
  bool operator==(const FsChunkError&) const = default;
};
MARNOX_RECORD(FsChunkError, "FsChunkError",
              field<&FsChunkError::request_id>(),
              field<&FsChunkError::node_id>(),
              field<&FsChunkError::message>());

struct FsError {
  std::string node_id{};
  std::string path{};
  std::string message{};
  bool operator==(const FsError&) const = default;
};
MARNOX_RECORD(FsError, "FsError",
              field<&FsError::node_id>(),
              field<&FsError::path>(),
              field<&FsError::message>());

struct FsSaved {
  std::string node_id{};
  std::string path{};
  std::string sha256{};
  bool operator==(const FsSaved&) const = default;
};
MARNOX_RECORD(FsSaved, "FsSaved",
              field<&FsSaved::node_id>(),
              field<&FsSaved::path>(),
              field<&FsSaved::sha256>());

struct FsWriteConflict {
  std::string node_id{};
  std::string path{};
  std::string current_sha256{};
  bool operator==(const FsWriteConflict&) const = default;
};
MARNOX_RECORD(FsWriteConflict, "FsWriteConflict",
              field<&FsWriteConflict::node_id>(),
              field<&FsWriteConflict::path>(),
              field<&FsWriteConflict::current_sha256>());

struct FsActionResult {
  std::string node_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const FsActionResult&) const = default;
};
MARNOX_RECORD(FsActionResult, "FsActionResult",
              field<&FsActionResult::node_id>(),
              field<&FsActionResult::request_id>(),
              field<&FsActionResult::path>());

struct FsActionError {
  std::string node_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const FsActionError&) const = default;
};
MARNOX_RECORD(FsActionError, "FsActionError",
              field<&FsActionError::node_id>(),
              field<&FsActionError::request_id>(),
              field<&FsActionError::message>());

struct ProjectCreated {
  Project project{};
  bool operator==(const ProjectCreated&) const = default;
};
MARNOX_RECORD(ProjectCreated, "ProjectCreated", field<&ProjectCreated::project>());

struct ProjectList {
  std::vector<Project> projects{};
  bool operator==(const ProjectList&) const = default;
};
MARNOX_RECORD(ProjectList, "ProjectList", field<&ProjectList::projects>());

struct ProjectUpdated {
  Project project{};
  bool operator==(const ProjectUpdated&) const = default;
};
MARNOX_RECORD(ProjectUpdated, "ProjectUpdated", field<&ProjectUpdated::project>());

// A directory of a project, listed.
struct ProjectFileList {
  Uuid project_id{};
  std::string path{};
  std::vector<FsEntry> entries{};
  bool operator==(const ProjectFileList&) const = default;
};
MARNOX_RECORD(ProjectFileList, "ProjectFileList",
              field<&ProjectFileList::project_id>(),
              field<&ProjectFileList::path>(),
              field<&ProjectFileList::entries>());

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
              field<&FsListResult::node_id>(),
              field<&FsListResult::path>(),
              field<&FsListResult::parent>(ValueOmitWhenAbsent),
              field<&FsListResult::entries>(),
              field<&FsListResult::truncated>(DefaultWhenMissing | ValueOmitWhenFalse));

// A recursive listing of the files under a node path. No command asks for one.
struct FsTreeResult {
  std::string node_id{};
  std::string path{};
  std::vector<FsTreeFile> files{};
  bool truncated{};
  bool operator==(const FsTreeResult&) const = default;
};
MARNOX_RECORD(FsTreeResult, "FsTreeResult",
              field<&FsTreeResult::node_id>(),
              field<&FsTreeResult::path>(),
              field<&FsTreeResult::files>(),
              field<&FsTreeResult::truncated>(DefaultWhenMissing | ValueOmitWhenFalse));

struct ProjectFilesChanged {
  Uuid project_id{};
  bool operator==(const ProjectFilesChanged&) const = default;
};
MARNOX_RECORD(ProjectFilesChanged, "ProjectFilesChanged",
              field<&ProjectFilesChanged::project_id>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in files.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_FILES_CODECS(X) \
  X(Project)                   \
  X(FsEntryKind)               \
  X(FsEntry)                   \
  X(FsTreeFile)
namespace marnox::protocol {
MARNOX_FILES_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
