#pragma once
// Every request the client sends to a node: one JSON object per text frame, the tag under
// "type" first, then the fields in the order declared here. Optional fields are written as
// null when absent unless they are marked OmitWhenAbsent (or OmitWhenEmpty for the two
// plugin maps). The type of a field belongs to its message: `node_id` and `request_id`
// are text in some messages and UUIDs in others, and nothing converts between them.
//
// The alternatives of ClientMessage are listed in the node protocol's order; request types
// whose records live with their own area are added there, in place.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/access.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Application shell and diagnostics

struct ListConnectedClients {
  bool operator==(const ListConnectedClients&) const = default;
};
MARNOX_RECORD(ListConnectedClients, "ListConnectedClients");

struct GetAppLog {
  std::string client_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const GetAppLog&) const = default;
};
MARNOX_RECORD(GetAppLog, "GetAppLog",
              field("client_id", &GetAppLog::client_id),
              field("lines", &GetAppLog::lines));

struct GetFrontendDiagnostics {
  std::string client_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const GetFrontendDiagnostics&) const = default;
};
MARNOX_RECORD(GetFrontendDiagnostics, "GetFrontendDiagnostics",
              field("client_id", &GetFrontendDiagnostics::client_id),
              field("lines", &GetFrontendDiagnostics::lines));

// Answers the node's frontend_diagnostics_request with its request id.
struct FrontendDiagnosticsResponse {
  Uuid request_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const FrontendDiagnosticsResponse&) const = default;
};
MARNOX_RECORD(FrontendDiagnosticsResponse, "FrontendDiagnosticsResponse",
              field("request_id", &FrontendDiagnosticsResponse::request_id),
              field("lines", &FrontendDiagnosticsResponse::lines),
              field("error", &FrontendDiagnosticsResponse::error, OmitWhenAbsent));

// ---------------------------------------------------------------------------------------
// Connection, authentication and pairing

struct Auth {
  std::string token{};
  std::optional<std::string> client_name{};
  bool prefer_leader{};
  std::optional<ClientKind> client_kind{};
  bool operator==(const Auth&) const = default;
};
MARNOX_RECORD(Auth, "Auth",
              field("token", &Auth::token, Masked),
              field("client_name", &Auth::client_name),
              field("prefer_leader", &Auth::prefer_leader),
              field("client_kind", &Auth::client_kind));

struct ProveIdentity {
  std::string nonce{};
  bool operator==(const ProveIdentity&) const = default;
};
MARNOX_RECORD(ProveIdentity, "ProveIdentity", field("nonce", &ProveIdentity::nonce));

struct PairStart {
  std::string client_nonce{};
  std::optional<std::string> client_name{};
  std::optional<ClientKind> client_kind{};
  bool operator==(const PairStart&) const = default;
};
MARNOX_RECORD(PairStart, "PairStart",
              field("client_nonce", &PairStart::client_nonce),
              field("client_name", &PairStart::client_name),
              field("client_kind", &PairStart::client_kind));

struct PairProof {
  std::string client_proof{};
  bool operator==(const PairProof&) const = default;
};
MARNOX_RECORD(PairProof, "PairProof", field("client_proof", &PairProof::client_proof));

struct Keepalive {
  bool operator==(const Keepalive&) const = default;
};
MARNOX_RECORD(Keepalive, "Keepalive");

// ---------------------------------------------------------------------------------------
// Diagnostics requests and notices

// Answers the node's app_log_request with its request id.
struct AppLogResponse {
  Uuid request_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const AppLogResponse&) const = default;
};
MARNOX_RECORD(AppLogResponse, "AppLogResponse",
              field("request_id", &AppLogResponse::request_id),
              field("lines", &AppLogResponse::lines),
              field("error", &AppLogResponse::error, OmitWhenAbsent));

// ---------------------------------------------------------------------------------------
// Cluster, discovery and node administration

struct ClusterStatus {
  bool operator==(const ClusterStatus&) const = default;
};
MARNOX_RECORD(ClusterStatus, "ClusterStatus");

struct TriggerSync {
  bool operator==(const TriggerSync&) const = default;
};
MARNOX_RECORD(TriggerSync, "TriggerSync");

struct GetClusterConfig {
  bool operator==(const GetClusterConfig&) const = default;
};
MARNOX_RECORD(GetClusterConfig, "GetClusterConfig");

struct RenameNode {
  Uuid node_id{};
  std::string name{};
  bool operator==(const RenameNode&) const = default;
};
MARNOX_RECORD(RenameNode, "RenameNode",
              field("node_id", &RenameNode::node_id),
              field("name", &RenameNode::name));

struct UpdateClusterConfig {
  std::optional<std::vector<std::string>> peers{};
  std::optional<std::vector<std::string>> advertise_addresses{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::unordered_map<std::string, std::string>> keyboard_shortcuts{};
  std::optional<bool> tunnel_enabled{};
  bool operator==(const UpdateClusterConfig&) const = default;
};
MARNOX_RECORD(UpdateClusterConfig, "UpdateClusterConfig",
              field("peers", &UpdateClusterConfig::peers),
              field("advertise_addresses", &UpdateClusterConfig::advertise_addresses),
              field("default_pty_shell", &UpdateClusterConfig::default_pty_shell),
              field("default_session_user", &UpdateClusterConfig::default_session_user),
              field("keyboard_shortcuts", &UpdateClusterConfig::keyboard_shortcuts),
              field("tunnel_enabled", &UpdateClusterConfig::tunnel_enabled));

struct RemoveNode {
  std::string node_id{};
  bool operator==(const RemoveNode&) const = default;
};
MARNOX_RECORD(RemoveNode, "RemoveNode", field("node_id", &RemoveNode::node_id));

struct TrustPeerIdentity {
  std::string node_id{};
  std::string identity{};
  bool operator==(const TrustPeerIdentity&) const = default;
};
MARNOX_RECORD(TrustPeerIdentity, "TrustPeerIdentity",
              field("node_id", &TrustPeerIdentity::node_id),
              field("identity", &TrustPeerIdentity::identity));

struct GetClusterPreferences {
  bool operator==(const GetClusterPreferences&) const = default;
};
MARNOX_RECORD(GetClusterPreferences, "GetClusterPreferences");

struct SignNodeClaim {
  std::string account{};
  std::optional<Uuid> node_id{};
  bool operator==(const SignNodeClaim&) const = default;
};
MARNOX_RECORD(SignNodeClaim, "SignNodeClaim",
              field("account", &SignNodeClaim::account),
              field("node_id", &SignNodeClaim::node_id));

struct DiscoverNodes {
  bool operator==(const DiscoverNodes&) const = default;
};
MARNOX_RECORD(DiscoverNodes, "DiscoverNodes");

struct GetLocalAddresses {
  bool operator==(const GetLocalAddresses&) const = default;
};
MARNOX_RECORD(GetLocalAddresses, "GetLocalAddresses");

struct GetNodeMetricsHistory {
  Uuid node_id{};
  bool operator==(const GetNodeMetricsHistory&) const = default;
};
MARNOX_RECORD(GetNodeMetricsHistory, "GetNodeMetricsHistory",
              field("node_id", &GetNodeMetricsHistory::node_id));

struct UpdateNodeDefaults {
  Uuid node_id{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_chat_dir{};
  std::optional<std::string> chat_workspaces_dir{};
  bool operator==(const UpdateNodeDefaults&) const = default;
};
MARNOX_RECORD(UpdateNodeDefaults, "UpdateNodeDefaults",
              field("node_id", &UpdateNodeDefaults::node_id),
              field("default_pty_shell", &UpdateNodeDefaults::default_pty_shell),
              field("default_session_user", &UpdateNodeDefaults::default_session_user),
              field("default_chat_dir", &UpdateNodeDefaults::default_chat_dir),
              field("chat_workspaces_dir", &UpdateNodeDefaults::chat_workspaces_dir));

// ---------------------------------------------------------------------------------------
// Terminal and agent sessions

struct Attach {
  Uuid session_id{};
  bool operator==(const Attach&) const = default;
};
MARNOX_RECORD(Attach, "Attach", field("session_id", &Attach::session_id));

struct Detach {
  Uuid session_id{};
  bool operator==(const Detach&) const = default;
};
MARNOX_RECORD(Detach, "Detach", field("session_id", &Detach::session_id));

struct OpenSession {
  Uuid session_id{};
  bool operator==(const OpenSession&) const = default;
};
MARNOX_RECORD(OpenSession, "OpenSession", field("session_id", &OpenSession::session_id));

struct CloseSession {
  Uuid session_id{};
  bool operator==(const CloseSession&) const = default;
};
MARNOX_RECORD(CloseSession, "CloseSession", field("session_id", &CloseSession::session_id));

struct SendInput {
  Uuid session_id{};
  std::string input{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendInput&) const = default;
};
MARNOX_RECORD(SendInput, "SendInput",
              field("session_id", &SendInput::session_id),
              field("input", &SendInput::input),
              field("connection_id", &SendInput::connection_id, OmitWhenAbsent));

struct ListSessions {
  bool operator==(const ListSessions&) const = default;
};
MARNOX_RECORD(ListSessions, "ListSessions");

struct KillSession {
  Uuid session_id{};
  bool operator==(const KillSession&) const = default;
};
MARNOX_RECORD(KillSession, "KillSession", field("session_id", &KillSession::session_id));

struct AdoptSession {
  std::uint32_t pid{};
  std::optional<std::string> name{};
  std::optional<std::string> working_dir{};
  bool operator==(const AdoptSession&) const = default;
};
MARNOX_RECORD(AdoptSession, "AdoptSession",
              field("pid", &AdoptSession::pid),
              field("name", &AdoptSession::name),
              field("working_dir", &AdoptSession::working_dir));

struct ListDirectory {
  std::string path{};
  bool operator==(const ListDirectory&) const = default;
};
MARNOX_RECORD(ListDirectory, "ListDirectory", field("path", &ListDirectory::path));

struct RenameSession {
  Uuid session_id{};
  std::string name{};
  bool operator==(const RenameSession&) const = default;
};
MARNOX_RECORD(RenameSession, "RenameSession",
              field("session_id", &RenameSession::session_id),
              field("name", &RenameSession::name));

struct TagSession {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const TagSession&) const = default;
};
MARNOX_RECORD(TagSession, "TagSession",
              field("session_id", &TagSession::session_id),
              field("tags", &TagSession::tags));

struct SetSessionAttention {
  Uuid session_id{};
  bool waiting{};
  std::optional<std::string> reason{};
  std::optional<std::string> prompt{};
  bool operator==(const SetSessionAttention&) const = default;
};
MARNOX_RECORD(SetSessionAttention, "SetSessionAttention",
              field("session_id", &SetSessionAttention::session_id),
              field("waiting", &SetSessionAttention::waiting),
              field("reason", &SetSessionAttention::reason),
              field("prompt", &SetSessionAttention::prompt));

// Typed bytes travel as an array of numbers, not Base64; queued on the priority lane.
struct SendPtyInput {
  Uuid session_id{};
  std::vector<std::uint8_t> data{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendPtyInput&) const = default;
};
MARNOX_RECORD(SendPtyInput, "SendPtyInput",
              field("session_id", &SendPtyInput::session_id),
              field("data", &SendPtyInput::data),
              field("connection_id", &SendPtyInput::connection_id, OmitWhenAbsent));

struct ResizePty {
  Uuid session_id{};
  Uuid request_id{};
  std::uint16_t rows{};
  std::uint16_t cols{};
  std::optional<std::string> connection_id{};
  bool operator==(const ResizePty&) const = default;
};
MARNOX_RECORD(ResizePty, "ResizePty",
              field("session_id", &ResizePty::session_id),
              field("request_id", &ResizePty::request_id),
              field("rows", &ResizePty::rows),
              field("cols", &ResizePty::cols),
              field("connection_id", &ResizePty::connection_id, OmitWhenAbsent));

struct SubscribeOutput {
  Uuid session_id{};
  std::optional<std::uint64_t> from_seq{};
  bool operator==(const SubscribeOutput&) const = default;
};
MARNOX_RECORD(SubscribeOutput, "SubscribeOutput",
              field("session_id", &SubscribeOutput::session_id),
              field("from_seq", &SubscribeOutput::from_seq));

struct UnsubscribeOutput {
  Uuid session_id{};
  bool operator==(const UnsubscribeOutput&) const = default;
};
MARNOX_RECORD(UnsubscribeOutput, "UnsubscribeOutput",
              field("session_id", &UnsubscribeOutput::session_id));

struct OpenTerminal {
  std::string working_dir{};
  std::string command{};
  std::optional<std::vector<std::string>> args{};
  std::optional<std::string> name{};
  bool operator==(const OpenTerminal&) const = default;
};
MARNOX_RECORD(OpenTerminal, "OpenTerminal",
              field("working_dir", &OpenTerminal::working_dir),
              field("command", &OpenTerminal::command),
              field("args", &OpenTerminal::args),
              field("name", &OpenTerminal::name));

struct ListProcesses {
  bool operator==(const ListProcesses&) const = default;
};
MARNOX_RECORD(ListProcesses, "ListProcesses");

struct ListOsUsers {
  std::optional<std::string> node_id{};
  bool operator==(const ListOsUsers&) const = default;
};
MARNOX_RECORD(ListOsUsers, "ListOsUsers", field("node_id", &ListOsUsers::node_id));

struct GetSessionHistory {
  Uuid session_id{};
  Uuid request_id{};
  std::optional<std::uint64_t> limit{};
  std::optional<std::uint16_t> client_cols{};
  std::optional<std::uint32_t> tail_rows{};
  bool operator==(const GetSessionHistory&) const = default;
};
MARNOX_RECORD(GetSessionHistory, "GetSessionHistory",
              field("session_id", &GetSessionHistory::session_id),
              field("request_id", &GetSessionHistory::request_id),
              field("limit", &GetSessionHistory::limit),
              field("client_cols", &GetSessionHistory::client_cols),
              field("tail_rows", &GetSessionHistory::tail_rows));

struct GetSessionHistoryPage {
  Uuid session_id{};
  std::optional<std::uint16_t> client_cols{};
  std::uint64_t generation{};
  std::uint64_t before_row{};
  std::uint32_t max_rows{};
  bool operator==(const GetSessionHistoryPage&) const = default;
};
MARNOX_RECORD(GetSessionHistoryPage, "GetSessionHistoryPage",
              field("session_id", &GetSessionHistoryPage::session_id),
              field("client_cols", &GetSessionHistoryPage::client_cols),
              field("generation", &GetSessionHistoryPage::generation),
              field("before_row", &GetSessionHistoryPage::before_row),
              field("max_rows", &GetSessionHistoryPage::max_rows));

struct ExportSession {
  Uuid session_id{};
  bool operator==(const ExportSession&) const = default;
};
MARNOX_RECORD(ExportSession, "ExportSession", field("session_id", &ExportSession::session_id));

struct RunNodeCommand {
  std::string node_id{};
  std::string command_name{};
  bool operator==(const RunNodeCommand&) const = default;
};
MARNOX_RECORD(RunNodeCommand, "RunNodeCommand",
              field("node_id", &RunNodeCommand::node_id),
              field("command_name", &RunNodeCommand::command_name));

struct GetDaemonLog {
  std::optional<std::uint32_t> lines{};
  std::optional<std::string> node_id{};
  bool operator==(const GetDaemonLog&) const = default;
};
MARNOX_RECORD(GetDaemonLog, "GetDaemonLog",
              field("lines", &GetDaemonLog::lines),
              field("node_id", &GetDaemonLog::node_id));

struct SaveSessionFile {
  Uuid session_id{};
  std::string request_id{};
  std::string filename{};
  Base64Bytes data{};
  bool operator==(const SaveSessionFile&) const = default;
};
MARNOX_RECORD(SaveSessionFile, "SaveSessionFile",
              field("session_id", &SaveSessionFile::session_id),
              field("request_id", &SaveSessionFile::request_id),
              field("filename", &SaveSessionFile::filename),
              field("data", &SaveSessionFile::data));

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
              field("project_id", &ListProjectFiles::project_id),
              field("path", &ListProjectFiles::path));

struct ReadProjectFile {
  Uuid project_id{};
  std::string path{};
  bool operator==(const ReadProjectFile&) const = default;
};
MARNOX_RECORD(ReadProjectFile, "ReadProjectFile",
              field("project_id", &ReadProjectFile::project_id),
              field("path", &ReadProjectFile::path));

struct ReadProjectFileBinary {
  Uuid project_id{};
  std::string path{};
  bool operator==(const ReadProjectFileBinary&) const = default;
};
MARNOX_RECORD(ReadProjectFileBinary, "ReadProjectFileBinary",
              field("project_id", &ReadProjectFileBinary::project_id),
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
              field("project_id", &WriteProjectFile::project_id),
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
              field("project_id", &CreateProjectFile::project_id),
              field("path", &CreateProjectFile::path),
              field("request_id", &CreateProjectFile::request_id));

struct CreateProjectDirectory {
  Uuid project_id{};
  std::string path{};
  std::string request_id{};
  bool operator==(const CreateProjectDirectory&) const = default;
};
MARNOX_RECORD(CreateProjectDirectory, "CreateProjectDirectory",
              field("project_id", &CreateProjectDirectory::project_id),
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
              field("project_id", &MoveProjectEntry::project_id),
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
              field("project_id", &CopyProjectEntry::project_id),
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
              field("project_id", &DeleteProjectEntry::project_id),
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
              field("project_id", &WatchProjectFiles::project_id));

struct UnwatchProjectFiles {
  Uuid project_id{};
  bool operator==(const UnwatchProjectFiles&) const = default;
};
MARNOX_RECORD(UnwatchProjectFiles, "UnwatchProjectFiles",
              field("project_id", &UnwatchProjectFiles::project_id));

struct FsList {
  std::optional<std::string> path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsList&) const = default;
};
MARNOX_RECORD(FsList, "FsList", field("path", &FsList::path), field("node_id", &FsList::node_id));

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
              field("node_id", &FsReadText::node_id));

struct FsReadBinary {
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsReadBinary&) const = default;
};
MARNOX_RECORD(FsReadBinary, "FsReadBinary",
              field("path", &FsReadBinary::path),
              field("node_id", &FsReadBinary::node_id));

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
              field("node_id", &FsWriteText::node_id));

struct FsCreateFile {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCreateFile&) const = default;
};
MARNOX_RECORD(FsCreateFile, "FsCreateFile",
              field("path", &FsCreateFile::path),
              field("request_id", &FsCreateFile::request_id),
              field("node_id", &FsCreateFile::node_id));

struct FsCreateDir {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsCreateDir&) const = default;
};
MARNOX_RECORD(FsCreateDir, "FsCreateDir",
              field("path", &FsCreateDir::path),
              field("request_id", &FsCreateDir::request_id),
              field("node_id", &FsCreateDir::node_id));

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
              field("node_id", &FsMove::node_id));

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
              field("node_id", &FsCopy::node_id));

struct FsDelete {
  std::string path{};
  std::string request_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const FsDelete&) const = default;
};
MARNOX_RECORD(FsDelete, "FsDelete",
              field("path", &FsDelete::path),
              field("request_id", &FsDelete::request_id),
              field("node_id", &FsDelete::node_id));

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

// ---------------------------------------------------------------------------------------
// Git and worktrees

struct GitStatus {
  Uuid project_id{};
  bool operator==(const GitStatus&) const = default;
};
MARNOX_RECORD(GitStatus, "GitStatus", field("project_id", &GitStatus::project_id));

struct GitDiff {
  Uuid project_id{};
  std::string path{};
  bool staged{};
  bool operator==(const GitDiff&) const = default;
};
MARNOX_RECORD(GitDiff, "GitDiff",
              field("project_id", &GitDiff::project_id),
              field("path", &GitDiff::path),
              field("staged", &GitDiff::staged));

struct GitCommit {
  Uuid project_id{};
  std::string message{};
  bool operator==(const GitCommit&) const = default;
};
MARNOX_RECORD(GitCommit, "GitCommit",
              field("project_id", &GitCommit::project_id),
              field("message", &GitCommit::message));

struct GitPush {
  Uuid project_id{};
  bool operator==(const GitPush&) const = default;
};
MARNOX_RECORD(GitPush, "GitPush", field("project_id", &GitPush::project_id));

struct GitPull {
  Uuid project_id{};
  bool operator==(const GitPull&) const = default;
};
MARNOX_RECORD(GitPull, "GitPull", field("project_id", &GitPull::project_id));

struct GitStage {
  Uuid project_id{};
  std::vector<std::string> paths{};
  bool operator==(const GitStage&) const = default;
};
MARNOX_RECORD(GitStage, "GitStage",
              field("project_id", &GitStage::project_id),
              field("paths", &GitStage::paths));

struct GitUnstage {
  Uuid project_id{};
  std::vector<std::string> paths{};
  bool operator==(const GitUnstage&) const = default;
};
MARNOX_RECORD(GitUnstage, "GitUnstage",
              field("project_id", &GitUnstage::project_id),
              field("paths", &GitUnstage::paths));

struct CreateWorktree {
  Uuid project_id{};
  std::string short_desc{};
  std::optional<std::string> base_ref{};
  bool operator==(const CreateWorktree&) const = default;
};
MARNOX_RECORD(CreateWorktree, "CreateWorktree",
              field("project_id", &CreateWorktree::project_id),
              field("short_desc", &CreateWorktree::short_desc),
              field("base_ref", &CreateWorktree::base_ref, OmitWhenAbsent));

struct ListWorktrees {
  Uuid project_id{};
  bool operator==(const ListWorktrees&) const = default;
};
MARNOX_RECORD(ListWorktrees, "ListWorktrees", field("project_id", &ListWorktrees::project_id));

struct RemoveWorktree {
  Uuid project_id{};
  std::string path{};
  bool force{};
  bool operator==(const RemoveWorktree&) const = default;
};
MARNOX_RECORD(RemoveWorktree, "RemoveWorktree",
              field("project_id", &RemoveWorktree::project_id),
              field("path", &RemoveWorktree::path),
              field("force", &RemoveWorktree::force));

// ---------------------------------------------------------------------------------------
// Tasks, reports and notifications

struct ListTasks {
  bool operator==(const ListTasks&) const = default;
};
MARNOX_RECORD(ListTasks, "ListTasks");

struct GetNotifications {
  std::int64_t since_ms{};  // ms since the epoch
  bool operator==(const GetNotifications&) const = default;
};
MARNOX_RECORD(GetNotifications, "GetNotifications", field("since_ms", &GetNotifications::since_ms));

struct GetTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const GetTask&) const = default;
};
MARNOX_RECORD(GetTask, "GetTask",
              field("task_id", &GetTask::task_id),
              field("node_id", &GetTask::node_id));

struct ListTaskRuns {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const ListTaskRuns&) const = default;
};
MARNOX_RECORD(ListTaskRuns, "ListTaskRuns",
              field("task_id", &ListTaskRuns::task_id),
              field("node_id", &ListTaskRuns::node_id));

struct AddReportAttachment {
  Uuid report_id{};
  std::string name{};
  std::string mime{};
  Base64Bytes data{};
  std::optional<std::string> node_id{};
  bool operator==(const AddReportAttachment&) const = default;
};
MARNOX_RECORD(AddReportAttachment, "AddReportAttachment",
              field("report_id", &AddReportAttachment::report_id),
              field("name", &AddReportAttachment::name),
              field("mime", &AddReportAttachment::mime),
              field("data", &AddReportAttachment::data),
              field("node_id", &AddReportAttachment::node_id));

struct ReadReportAttachmentChunk {
  std::string request_id{};
  Uuid report_id{};
  Uuid attachment_id{};
  std::uint64_t offset{};
  std::uint32_t len{};
  std::optional<std::string> node_id{};
  bool operator==(const ReadReportAttachmentChunk&) const = default;
};
MARNOX_RECORD(ReadReportAttachmentChunk, "ReadReportAttachmentChunk",
              field("request_id", &ReadReportAttachmentChunk::request_id),
              field("report_id", &ReadReportAttachmentChunk::report_id),
              field("attachment_id", &ReadReportAttachmentChunk::attachment_id),
              field("offset", &ReadReportAttachmentChunk::offset),
              field("len", &ReadReportAttachmentChunk::len),
              field("node_id", &ReadReportAttachmentChunk::node_id));

struct SetReportState {
  Uuid report_id{};
  std::optional<bool> read{};
  std::optional<bool> pinned{};
  std::optional<bool> archived{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> node_id{};
  bool operator==(const SetReportState&) const = default;
};
MARNOX_RECORD(SetReportState, "SetReportState",
              field("report_id", &SetReportState::report_id),
              field("read", &SetReportState::read),
              field("pinned", &SetReportState::pinned),
              field("archived", &SetReportState::archived),
              field("tags", &SetReportState::tags),
              field("chat_id", &SetReportState::chat_id),
              field("node_id", &SetReportState::node_id));

struct ListReportTags {
  bool operator==(const ListReportTags&) const = default;
};
MARNOX_RECORD(ListReportTags, "ListReportTags");

struct DeleteReport {
  Uuid report_id{};
  std::optional<std::string> node_id{};
  bool operator==(const DeleteReport&) const = default;
};
MARNOX_RECORD(DeleteReport, "DeleteReport",
              field("report_id", &DeleteReport::report_id),
              field("node_id", &DeleteReport::node_id));

struct DeleteTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const DeleteTask&) const = default;
};
MARNOX_RECORD(DeleteTask, "DeleteTask",
              field("task_id", &DeleteTask::task_id),
              field("node_id", &DeleteTask::node_id));

struct CancelTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CancelTask&) const = default;
};
MARNOX_RECORD(CancelTask, "CancelTask",
              field("task_id", &CancelTask::task_id),
              field("node_id", &CancelTask::node_id));

struct TriggerTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const TriggerTask&) const = default;
};
MARNOX_RECORD(TriggerTask, "TriggerTask",
              field("task_id", &TriggerTask::task_id),
              field("node_id", &TriggerTask::node_id));

struct ClearTaskRuns {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const ClearTaskRuns&) const = default;
};
MARNOX_RECORD(ClearTaskRuns, "ClearTaskRuns",
              field("task_id", &ClearTaskRuns::task_id),
              field("node_id", &ClearTaskRuns::node_id));

struct MoveTask {
  Uuid operation_id{};
  Uuid task_id{};
  std::string source_node_id{};
  std::string target_node_id{};
  std::optional<Uuid> destination_project_id{};
  std::string destination_working_dir{};
  bool operator==(const MoveTask&) const = default;
};
MARNOX_RECORD(MoveTask, "MoveTask",
              field("operation_id", &MoveTask::operation_id),
              field("task_id", &MoveTask::task_id),
              field("source_node_id", &MoveTask::source_node_id),
              field("target_node_id", &MoveTask::target_node_id),
              field("destination_project_id", &MoveTask::destination_project_id),
              field("destination_working_dir", &MoveTask::destination_working_dir));

struct AbortTaskMove {
  Uuid operation_id{};
  std::string source_node_id{};
  std::string target_node_id{};
  bool operator==(const AbortTaskMove&) const = default;
};
MARNOX_RECORD(AbortTaskMove, "AbortTaskMove",
              field("operation_id", &AbortTaskMove::operation_id),
              field("source_node_id", &AbortTaskMove::source_node_id),
              field("target_node_id", &AbortTaskMove::target_node_id));

// ---------------------------------------------------------------------------------------
// Chats and assistant

struct ListChats {
  bool operator==(const ListChats&) const = default;
};
MARNOX_RECORD(ListChats, "ListChats");

struct OpenChat {
  Uuid chat_id{};
  bool operator==(const OpenChat&) const = default;
};
MARNOX_RECORD(OpenChat, "OpenChat", field("chat_id", &OpenChat::chat_id));

struct RenameChat {
  Uuid chat_id{};
  std::string title{};
  bool operator==(const RenameChat&) const = default;
};
MARNOX_RECORD(RenameChat, "RenameChat",
              field("chat_id", &RenameChat::chat_id),
              field("title", &RenameChat::title));

struct SetChatReportTags {
  Uuid chat_id{};
  std::vector<std::string> tags{};
  bool operator==(const SetChatReportTags&) const = default;
};
MARNOX_RECORD(SetChatReportTags, "SetChatReportTags",
              field("chat_id", &SetChatReportTags::chat_id),
              field("tags", &SetChatReportTags::tags));

struct RenameChatWorkspace {
  Uuid chat_id{};
  std::string name{};
  bool operator==(const RenameChatWorkspace&) const = default;
};
MARNOX_RECORD(RenameChatWorkspace, "RenameChatWorkspace",
              field("chat_id", &RenameChatWorkspace::chat_id),
              field("name", &RenameChatWorkspace::name));

struct ListMcpServers {
  std::optional<Uuid> node_id{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> working_dir{};
  bool operator==(const ListMcpServers&) const = default;
};
MARNOX_RECORD(ListMcpServers, "ListMcpServers",
              field("node_id", &ListMcpServers::node_id),
              field("chat_id", &ListMcpServers::chat_id),
              field("working_dir", &ListMcpServers::working_dir));

struct DeleteChat {
  Uuid chat_id{};
  bool operator==(const DeleteChat&) const = default;
};
MARNOX_RECORD(DeleteChat, "DeleteChat", field("chat_id", &DeleteChat::chat_id));

struct ApproveChatPermissions {
  Uuid chat_id{};
  std::vector<std::string> request_ids{};
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> answers{};
  bool operator==(const ApproveChatPermissions&) const = default;
};
MARNOX_RECORD(ApproveChatPermissions, "ApproveChatPermissions",
              field("chat_id", &ApproveChatPermissions::chat_id),
              field("request_ids", &ApproveChatPermissions::request_ids),
              field("answers", &ApproveChatPermissions::answers));

struct StopChat {
  Uuid chat_id{};
  bool operator==(const StopChat&) const = default;
};
MARNOX_RECORD(StopChat, "StopChat", field("chat_id", &StopChat::chat_id));

struct RetryChatTurn {
  Uuid chat_id{};
  bool operator==(const RetryChatTurn&) const = default;
};
MARNOX_RECORD(RetryChatTurn, "RetryChatTurn", field("chat_id", &RetryChatTurn::chat_id));

struct RemoveChatAttachments {
  Uuid chat_id{};
  std::vector<Uuid> attachment_ids{};
  bool operator==(const RemoveChatAttachments&) const = default;
};
MARNOX_RECORD(RemoveChatAttachments, "RemoveChatAttachments",
              field("chat_id", &RemoveChatAttachments::chat_id),
              field("attachment_ids", &RemoveChatAttachments::attachment_ids));

struct GetChatAttachmentStatuses {
  Uuid chat_id{};
  bool refresh{};
  bool operator==(const GetChatAttachmentStatuses&) const = default;
};
MARNOX_RECORD(GetChatAttachmentStatuses, "GetChatAttachmentStatuses",
              field("chat_id", &GetChatAttachmentStatuses::chat_id),
              field("refresh", &GetChatAttachmentStatuses::refresh));

struct GetChatDesignScreens {
  Uuid chat_id{};
  bool operator==(const GetChatDesignScreens&) const = default;
};
MARNOX_RECORD(GetChatDesignScreens, "GetChatDesignScreens",
              field("chat_id", &GetChatDesignScreens::chat_id));

struct ReadChatContextFile {
  Uuid chat_id{};
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const ReadChatContextFile&) const = default;
};
MARNOX_RECORD(ReadChatContextFile, "ReadChatContextFile",
              field("chat_id", &ReadChatContextFile::chat_id),
              field("path", &ReadChatContextFile::path),
              field("node_id", &ReadChatContextFile::node_id));

struct ListChatContext {
  Uuid chat_id{};
  bool operator==(const ListChatContext&) const = default;
};
MARNOX_RECORD(ListChatContext, "ListChatContext", field("chat_id", &ListChatContext::chat_id));

struct GetOpenRouterSettings {
  bool operator==(const GetOpenRouterSettings&) const = default;
};
MARNOX_RECORD(GetOpenRouterSettings, "GetOpenRouterSettings");

struct SetOpenRouterSettings {
  std::optional<std::string> api_key{};
  bool operator==(const SetOpenRouterSettings&) const = default;
};
MARNOX_RECORD(SetOpenRouterSettings, "SetOpenRouterSettings",
              field("api_key", &SetOpenRouterSettings::api_key, Masked));

// ---------------------------------------------------------------------------------------
// Agent teams

struct ListAgentModels {
  std::optional<std::string> provider{};
  bool refresh{};
  std::optional<std::string> node_id{};
  bool operator==(const ListAgentModels&) const = default;
};
MARNOX_RECORD(ListAgentModels, "ListAgentModels",
              field("provider", &ListAgentModels::provider),
              field("refresh", &ListAgentModels::refresh),
              field("node_id", &ListAgentModels::node_id));

struct RelayTeamMessage {
  Uuid team_id{};
  Uuid from_session_id{};
  std::optional<Uuid> to_session_id{};
  std::string payload{};
  bool operator==(const RelayTeamMessage&) const = default;
};
MARNOX_RECORD(RelayTeamMessage, "RelayTeamMessage",
              field("team_id", &RelayTeamMessage::team_id),
              field("from_session_id", &RelayTeamMessage::from_session_id),
              field("to_session_id", &RelayTeamMessage::to_session_id),
              field("payload", &RelayTeamMessage::payload));

struct ListTeams {
  bool operator==(const ListTeams&) const = default;
};
MARNOX_RECORD(ListTeams, "ListTeams");

struct GetTeam {
  Uuid team_id{};
  bool operator==(const GetTeam&) const = default;
};
MARNOX_RECORD(GetTeam, "GetTeam", field("team_id", &GetTeam::team_id));

struct GetTeamRoster {
  Uuid team_id{};
  bool operator==(const GetTeamRoster&) const = default;
};
MARNOX_RECORD(GetTeamRoster, "GetTeamRoster", field("team_id", &GetTeamRoster::team_id));

struct GetTeamMessages {
  Uuid team_id{};
  bool operator==(const GetTeamMessages&) const = default;
};
MARNOX_RECORD(GetTeamMessages, "GetTeamMessages", field("team_id", &GetTeamMessages::team_id));

struct DeleteTeam {
  Uuid team_id{};
  bool operator==(const DeleteTeam&) const = default;
};
MARNOX_RECORD(DeleteTeam, "DeleteTeam", field("team_id", &DeleteTeam::team_id));

struct ReportWorkerResult {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  WorkerReportSource reported_via{};
  bool operator==(const ReportWorkerResult&) const = default;
};
MARNOX_RECORD(ReportWorkerResult, "ReportWorkerResult",
              field("team_id", &ReportWorkerResult::team_id),
              field("worker_session_id", &ReportWorkerResult::worker_session_id),
              field("success", &ReportWorkerResult::success),
              field("result", &ReportWorkerResult::result),
              field("reported_via", &ReportWorkerResult::reported_via));

struct TeamMerge {
  Uuid team_id{};
  std::optional<std::vector<Uuid>> worker_session_ids{};
  std::optional<std::string> target_branch{};
  bool dry_run{};
  bool operator==(const TeamMerge&) const = default;
};
MARNOX_RECORD(TeamMerge, "TeamMerge",
              field("team_id", &TeamMerge::team_id),
              field("worker_session_ids", &TeamMerge::worker_session_ids),
              field("target_branch", &TeamMerge::target_branch),
              field("dry_run", &TeamMerge::dry_run));

struct TeamWait {
  Uuid team_id{};
  std::optional<std::vector<Uuid>> for_session_ids{};
  std::optional<std::uint64_t> timeout_ms{};
  std::optional<Uuid> wait_id{};
  bool operator==(const TeamWait&) const = default;
};
MARNOX_RECORD(TeamWait, "TeamWait",
              field("team_id", &TeamWait::team_id),
              field("for_session_ids", &TeamWait::for_session_ids),
              field("timeout_ms", &TeamWait::timeout_ms),
              field("wait_id", &TeamWait::wait_id));

struct RefreshTeamLeader {
  Uuid team_id{};
  std::optional<std::string> carryover{};
  bool operator==(const RefreshTeamLeader&) const = default;
};
MARNOX_RECORD(RefreshTeamLeader, "RefreshTeamLeader",
              field("team_id", &RefreshTeamLeader::team_id),
              field("carryover", &RefreshTeamLeader::carryover));

struct GetTeamInbox {
  Uuid team_id{};
  Uuid session_id{};
  std::optional<std::uint64_t> since_seq{};
  bool operator==(const GetTeamInbox&) const = default;
};
MARNOX_RECORD(GetTeamInbox, "GetTeamInbox",
              field("team_id", &GetTeamInbox::team_id),
              field("session_id", &GetTeamInbox::session_id),
              field("since_seq", &GetTeamInbox::since_seq));

// ---------------------------------------------------------------------------------------
// Agent documents, assets and settings

struct ListAgentDocs {
  bool operator==(const ListAgentDocs&) const = default;
};
MARNOX_RECORD(ListAgentDocs, "ListAgentDocs");

struct DeleteAgentDoc {
  Uuid id{};
  bool operator==(const DeleteAgentDoc&) const = default;
};
MARNOX_RECORD(DeleteAgentDoc, "DeleteAgentDoc", field("id", &DeleteAgentDoc::id));

struct GetAgentDocStatus {
  Uuid doc_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const GetAgentDocStatus&) const = default;
};
MARNOX_RECORD(GetAgentDocStatus, "GetAgentDocStatus",
              field("doc_id", &GetAgentDocStatus::doc_id),
              field("node_id", &GetAgentDocStatus::node_id),
              field("user", &GetAgentDocStatus::user, OmitWhenAbsent));

struct ApplyAgentDoc {
  Uuid doc_id{};
  std::optional<std::vector<std::string>> targets{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool overwrite{};
  bool operator==(const ApplyAgentDoc&) const = default;
};
MARNOX_RECORD(ApplyAgentDoc, "ApplyAgentDoc",
              field("doc_id", &ApplyAgentDoc::doc_id),
              field("targets", &ApplyAgentDoc::targets, OmitWhenAbsent),
              field("node_id", &ApplyAgentDoc::node_id),
              field("user", &ApplyAgentDoc::user, OmitWhenAbsent),
              field("overwrite", &ApplyAgentDoc::overwrite));

struct ListAgentAssets {
  bool operator==(const ListAgentAssets&) const = default;
};
MARNOX_RECORD(ListAgentAssets, "ListAgentAssets");

struct DeleteAgentAsset {
  Uuid id{};
  bool operator==(const DeleteAgentAsset&) const = default;
};
MARNOX_RECORD(DeleteAgentAsset, "DeleteAgentAsset", field("id", &DeleteAgentAsset::id));

struct ApplyAgentAssets {
  std::vector<Uuid> ids{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool overwrite{};
  bool operator==(const ApplyAgentAssets&) const = default;
};
MARNOX_RECORD(ApplyAgentAssets, "ApplyAgentAssets",
              field("ids", &ApplyAgentAssets::ids),
              field("node_id", &ApplyAgentAssets::node_id),
              field("user", &ApplyAgentAssets::user, OmitWhenAbsent),
              field("overwrite", &ApplyAgentAssets::overwrite));

struct GetAgentVars {
  bool operator==(const GetAgentVars&) const = default;
};
MARNOX_RECORD(GetAgentVars, "GetAgentVars");

struct ListAgentUsers {
  std::optional<Uuid> node_id{};
  bool operator==(const ListAgentUsers&) const = default;
};
MARNOX_RECORD(ListAgentUsers, "ListAgentUsers", field("node_id", &ListAgentUsers::node_id));

struct ListAgentProviders {
  bool operator==(const ListAgentProviders&) const = default;
};
MARNOX_RECORD(ListAgentProviders, "ListAgentProviders");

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

// ---------------------------------------------------------------------------------------
// GitHub

struct ListGithubAccounts {
  bool operator==(const ListGithubAccounts&) const = default;
};
MARNOX_RECORD(ListGithubAccounts, "ListGithubAccounts");

struct DeleteGithubAccount {
  Uuid id{};
  bool operator==(const DeleteGithubAccount&) const = default;
};
MARNOX_RECORD(DeleteGithubAccount, "DeleteGithubAccount", field("id", &DeleteGithubAccount::id));

struct SetGithubToken {
  Uuid account_id{};
  std::string token{};
  bool operator==(const SetGithubToken&) const = default;
};
MARNOX_RECORD(SetGithubToken, "SetGithubToken",
              field("account_id", &SetGithubToken::account_id),
              field("token", &SetGithubToken::token, Masked));

struct ImportGithubTokenFromGh {
  Uuid account_id{};
  std::optional<std::string> run_as_user{};
  bool operator==(const ImportGithubTokenFromGh&) const = default;
};
MARNOX_RECORD(ImportGithubTokenFromGh, "ImportGithubTokenFromGh",
              field("account_id", &ImportGithubTokenFromGh::account_id),
              field("run_as_user", &ImportGithubTokenFromGh::run_as_user));

struct GetGithubSnapshot {
  Uuid account_id{};
  bool operator==(const GetGithubSnapshot&) const = default;
};
MARNOX_RECORD(GetGithubSnapshot, "GetGithubSnapshot",
              field("account_id", &GetGithubSnapshot::account_id));

struct RefreshGithub {
  Uuid account_id{};
  bool operator==(const RefreshGithub&) const = default;
};
MARNOX_RECORD(RefreshGithub, "RefreshGithub", field("account_id", &RefreshGithub::account_id));

struct GetGithubPull {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool operator==(const GetGithubPull&) const = default;
};
MARNOX_RECORD(GetGithubPull, "GetGithubPull",
              field("account_id", &GetGithubPull::account_id),
              field("repo", &GetGithubPull::repo),
              field("number", &GetGithubPull::number));

struct GetGithubCheckLog {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t check_run_id{};
  bool operator==(const GetGithubCheckLog&) const = default;
};
MARNOX_RECORD(GetGithubCheckLog, "GetGithubCheckLog",
              field("account_id", &GetGithubCheckLog::account_id),
              field("repo", &GetGithubCheckLog::repo),
              field("check_run_id", &GetGithubCheckLog::check_run_id));

struct GetProjectRepos {
  Uuid node_id{};
  bool operator==(const GetProjectRepos&) const = default;
};
MARNOX_RECORD(GetProjectRepos, "GetProjectRepos", field("node_id", &GetProjectRepos::node_id));

struct CreatePullWorktree {
  Uuid project_id{};
  std::uint64_t number{};
  std::optional<std::string> source_branch{};
  bool operator==(const CreatePullWorktree&) const = default;
};
MARNOX_RECORD(CreatePullWorktree, "CreatePullWorktree",
              field("project_id", &CreatePullWorktree::project_id),
              field("number", &CreatePullWorktree::number),
              field("source_branch", &CreatePullWorktree::source_branch));

struct GetGithubIssue {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool operator==(const GetGithubIssue&) const = default;
};
MARNOX_RECORD(GetGithubIssue, "GetGithubIssue",
              field("account_id", &GetGithubIssue::account_id),
              field("repo", &GetGithubIssue::repo),
              field("number", &GetGithubIssue::number));

struct GetGithubRun {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t run_id{};
  bool operator==(const GetGithubRun&) const = default;
};
MARNOX_RECORD(GetGithubRun, "GetGithubRun",
              field("account_id", &GetGithubRun::account_id),
              field("repo", &GetGithubRun::repo),
              field("run_id", &GetGithubRun::run_id));

// ---------------------------------------------------------------------------------------
// Plugins

struct ListPlugins {
  bool operator==(const ListPlugins&) const = default;
};
MARNOX_RECORD(ListPlugins, "ListPlugins");

struct RemovePlugin {
  std::string id{};
  bool operator==(const RemovePlugin&) const = default;
};
MARNOX_RECORD(RemovePlugin, "RemovePlugin", field("id", &RemovePlugin::id));

struct GetPluginStatus {
  std::optional<Uuid> node_id{};
  bool operator==(const GetPluginStatus&) const = default;
};
MARNOX_RECORD(GetPluginStatus, "GetPluginStatus", field("node_id", &GetPluginStatus::node_id));

struct GetPluginLog {
  std::string plugin_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const GetPluginLog&) const = default;
};
MARNOX_RECORD(GetPluginLog, "GetPluginLog",
              field("plugin_id", &GetPluginLog::plugin_id),
              field("node_id", &GetPluginLog::node_id));

struct RenderPluginView {
  std::string plugin_id{};
  std::string view_id{};
  std::optional<Uuid> node_id{};
  std::map<std::string, std::string> params{};
  bool operator==(const RenderPluginView&) const = default;
};
MARNOX_RECORD(RenderPluginView, "RenderPluginView",
              field("plugin_id", &RenderPluginView::plugin_id),
              field("view_id", &RenderPluginView::view_id),
              field("node_id", &RenderPluginView::node_id),
              field("params", &RenderPluginView::params, OmitWhenEmpty));

struct PluginViewAction {
  std::string plugin_id{};
  std::string view_id{};
  std::optional<Uuid> node_id{};
  std::string action{};
  std::map<std::string, std::string> values{};
  bool operator==(const PluginViewAction&) const = default;
};
MARNOX_RECORD(PluginViewAction, "PluginViewAction",
              field("plugin_id", &PluginViewAction::plugin_id),
              field("view_id", &PluginViewAction::view_id),
              field("node_id", &PluginViewAction::node_id),
              field("action", &PluginViewAction::action),
              field("values", &PluginViewAction::values, OmitWhenEmpty));

// ---------------------------------------------------------------------------------------
// Company workspace

struct ListCompanies {
  bool operator==(const ListCompanies&) const = default;
};
MARNOX_RECORD(ListCompanies, "ListCompanies");

struct DeleteCompany {
  Uuid id{};
  bool operator==(const DeleteCompany&) const = default;
};
MARNOX_RECORD(DeleteCompany, "DeleteCompany", field("id", &DeleteCompany::id));

struct SetCompanyToken {
  Uuid company_id{};
  std::string token{};
  bool operator==(const SetCompanyToken&) const = default;
};
MARNOX_RECORD(SetCompanyToken, "SetCompanyToken",
              field("company_id", &SetCompanyToken::company_id),
              field("token", &SetCompanyToken::token, Masked));

struct GetCompanySnapshot {
  Uuid company_id{};
  bool operator==(const GetCompanySnapshot&) const = default;
};
MARNOX_RECORD(GetCompanySnapshot, "GetCompanySnapshot",
              field("company_id", &GetCompanySnapshot::company_id));

struct RefreshCompany {
  Uuid company_id{};
  bool operator==(const RefreshCompany&) const = default;
};
MARNOX_RECORD(RefreshCompany, "RefreshCompany", field("company_id", &RefreshCompany::company_id));

struct GetCompanyThread {
  Uuid company_id{};
  std::uint64_t number{};
  bool operator==(const GetCompanyThread&) const = default;
};
MARNOX_RECORD(GetCompanyThread, "GetCompanyThread",
              field("company_id", &GetCompanyThread::company_id),
              field("number", &GetCompanyThread::number));

struct PostCompanyComment {
  Uuid company_id{};
  std::uint64_t number{};
  std::string body{};
  std::string request_id{};
  bool operator==(const PostCompanyComment&) const = default;
};
MARNOX_RECORD(PostCompanyComment, "PostCompanyComment",
              field("company_id", &PostCompanyComment::company_id),
              field("number", &PostCompanyComment::number),
              field("body", &PostCompanyComment::body),
              field("request_id", &PostCompanyComment::request_id));

struct CreateCeoThread {
  Uuid company_id{};
  std::string title{};
  std::string body{};
  std::string request_id{};
  bool operator==(const CreateCeoThread&) const = default;
};
MARNOX_RECORD(CreateCeoThread, "CreateCeoThread",
              field("company_id", &CreateCeoThread::company_id),
              field("title", &CreateCeoThread::title),
              field("body", &CreateCeoThread::body),
              field("request_id", &CreateCeoThread::request_id));

struct GetCompanyDocs {
  Uuid company_id{};
  bool operator==(const GetCompanyDocs&) const = default;
};
MARNOX_RECORD(GetCompanyDocs, "GetCompanyDocs", field("company_id", &GetCompanyDocs::company_id));

struct GetCompanyUsage {
  Uuid company_id{};
  bool operator==(const GetCompanyUsage&) const = default;
};
MARNOX_RECORD(GetCompanyUsage, "GetCompanyUsage",
              field("company_id", &GetCompanyUsage::company_id));

// ---------------------------------------------------------------------------------------
// Azure DevOps

struct ListAzureDevopsAccounts {
  bool operator==(const ListAzureDevopsAccounts&) const = default;
};
MARNOX_RECORD(ListAzureDevopsAccounts, "ListAzureDevopsAccounts");

struct DeleteAzureDevopsAccount {
  Uuid id{};
  bool operator==(const DeleteAzureDevopsAccount&) const = default;
};
MARNOX_RECORD(DeleteAzureDevopsAccount, "DeleteAzureDevopsAccount",
              field("id", &DeleteAzureDevopsAccount::id));

struct SetAzureDevopsToken {
  Uuid account_id{};
  std::string token{};
  bool operator==(const SetAzureDevopsToken&) const = default;
};
MARNOX_RECORD(SetAzureDevopsToken, "SetAzureDevopsToken",
              field("account_id", &SetAzureDevopsToken::account_id),
              field("token", &SetAzureDevopsToken::token, Masked));

struct UseAzureDevopsAzCli {
  Uuid account_id{};
  std::optional<std::string> run_as_user{};
  bool operator==(const UseAzureDevopsAzCli&) const = default;
};
MARNOX_RECORD(UseAzureDevopsAzCli, "UseAzureDevopsAzCli",
              field("account_id", &UseAzureDevopsAzCli::account_id),
              field("run_as_user", &UseAzureDevopsAzCli::run_as_user));

struct GetAzureDevopsSnapshot {
  Uuid account_id{};
  bool operator==(const GetAzureDevopsSnapshot&) const = default;
};
MARNOX_RECORD(GetAzureDevopsSnapshot, "GetAzureDevopsSnapshot",
              field("account_id", &GetAzureDevopsSnapshot::account_id));

struct RefreshAzureDevops {
  Uuid account_id{};
  bool operator==(const RefreshAzureDevops&) const = default;
};
MARNOX_RECORD(RefreshAzureDevops, "RefreshAzureDevops",
              field("account_id", &RefreshAzureDevops::account_id));

struct GetAzureDevopsPull {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t pull_id{};
  bool operator==(const GetAzureDevopsPull&) const = default;
};
MARNOX_RECORD(GetAzureDevopsPull, "GetAzureDevopsPull",
              field("account_id", &GetAzureDevopsPull::account_id),
              field("repo", &GetAzureDevopsPull::repo),
              field("pull_id", &GetAzureDevopsPull::pull_id));

struct GetAzureDevopsBuild {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  bool operator==(const GetAzureDevopsBuild&) const = default;
};
MARNOX_RECORD(GetAzureDevopsBuild, "GetAzureDevopsBuild",
              field("account_id", &GetAzureDevopsBuild::account_id),
              field("project", &GetAzureDevopsBuild::project),
              field("build_id", &GetAzureDevopsBuild::build_id));

struct GetAzureDevopsBuildLog {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  std::uint64_t log_id{};
  bool operator==(const GetAzureDevopsBuildLog&) const = default;
};
MARNOX_RECORD(GetAzureDevopsBuildLog, "GetAzureDevopsBuildLog",
              field("account_id", &GetAzureDevopsBuildLog::account_id),
              field("project", &GetAzureDevopsBuildLog::project),
              field("build_id", &GetAzureDevopsBuildLog::build_id),
              field("log_id", &GetAzureDevopsBuildLog::log_id));

struct GetAzureDevopsWorkItem {
  Uuid account_id{};
  std::string org{};
  std::uint64_t id{};
  bool operator==(const GetAzureDevopsWorkItem&) const = default;
};
MARNOX_RECORD(GetAzureDevopsWorkItem, "GetAzureDevopsWorkItem",
              field("account_id", &GetAzureDevopsWorkItem::account_id),
              field("org", &GetAzureDevopsWorkItem::org),
              field("id", &GetAzureDevopsWorkItem::id));

// ---------------------------------------------------------------------------------------
// SSH, cloud services and feature flags

struct SetClusterFeatureConfig {
  bool early_access{};
  std::map<std::string, bool> overrides{};
  bool operator==(const SetClusterFeatureConfig&) const = default;
};
MARNOX_RECORD(SetClusterFeatureConfig, "SetClusterFeatureConfig",
              field("early_access", &SetClusterFeatureConfig::early_access),
              field("overrides", &SetClusterFeatureConfig::overrides));

struct ListSshConnections {
  std::optional<Uuid> node_id{};
  bool operator==(const ListSshConnections&) const = default;
};
MARNOX_RECORD(ListSshConnections, "ListSshConnections",
              field("node_id", &ListSshConnections::node_id));

struct DeleteSshConnection {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshConnection&) const = default;
};
MARNOX_RECORD(DeleteSshConnection, "DeleteSshConnection",
              field("id", &DeleteSshConnection::id),
              field("node_id", &DeleteSshConnection::node_id));

struct InstallSshKey {
  Uuid id{};
  std::string password{};
  std::optional<Uuid> node_id{};
  bool operator==(const InstallSshKey&) const = default;
};
MARNOX_RECORD(InstallSshKey, "InstallSshKey",
              field("id", &InstallSshKey::id),
              field("password", &InstallSshKey::password, Masked),
              field("node_id", &InstallSshKey::node_id));

struct ListSshCredentials {
  std::optional<Uuid> node_id{};
  bool operator==(const ListSshCredentials&) const = default;
};
MARNOX_RECORD(ListSshCredentials, "ListSshCredentials",
              field("node_id", &ListSshCredentials::node_id));

struct DeleteSshCredential {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshCredential&) const = default;
};
MARNOX_RECORD(DeleteSshCredential, "DeleteSshCredential",
              field("id", &DeleteSshCredential::id),
              field("node_id", &DeleteSshCredential::node_id));

struct MoveSshSecretToVault {
  Uuid id{};
  std::string name{};
  std::optional<Uuid> node_id{};
  bool operator==(const MoveSshSecretToVault&) const = default;
};
MARNOX_RECORD(MoveSshSecretToVault, "MoveSshSecretToVault",
              field("id", &MoveSshSecretToVault::id),
              field("name", &MoveSshSecretToVault::name),
              field("node_id", &MoveSshSecretToVault::node_id));

// ---------------------------------------------------------------------------------------
// Updates and release signing

struct GetRemoteUpdateSettings {
  bool operator==(const GetRemoteUpdateSettings&) const = default;
};
MARNOX_RECORD(GetRemoteUpdateSettings, "GetRemoteUpdateSettings");

struct DaemonSelfUpdateFromUrl {
  std::string manifest_url{};
  std::optional<std::string> token{};
  bool refresh_artifacts{};
  bool operator==(const DaemonSelfUpdateFromUrl&) const = default;
};
MARNOX_RECORD(DaemonSelfUpdateFromUrl, "DaemonSelfUpdateFromUrl",
              field("manifest_url", &DaemonSelfUpdateFromUrl::manifest_url),
              field("token", &DaemonSelfUpdateFromUrl::token, Masked),
              field("refresh_artifacts", &DaemonSelfUpdateFromUrl::refresh_artifacts));

struct RelayDaemonSelfUpdateFromUrl {
  std::string target_node_id{};
  std::string manifest_url{};
  std::optional<std::string> token{};
  bool refresh_artifacts{};
  bool operator==(const RelayDaemonSelfUpdateFromUrl&) const = default;
};
MARNOX_RECORD(RelayDaemonSelfUpdateFromUrl, "RelayDaemonSelfUpdateFromUrl",
              field("target_node_id", &RelayDaemonSelfUpdateFromUrl::target_node_id),
              field("manifest_url", &RelayDaemonSelfUpdateFromUrl::manifest_url),
              field("token", &RelayDaemonSelfUpdateFromUrl::token, Masked),
              field("refresh_artifacts", &RelayDaemonSelfUpdateFromUrl::refresh_artifacts));

struct ClusterSelfUpdateFromUrl {
  std::optional<std::string> manifest_url{};
  std::optional<std::string> token{};
  bool refresh_artifacts{};
  bool operator==(const ClusterSelfUpdateFromUrl&) const = default;
};
MARNOX_RECORD(ClusterSelfUpdateFromUrl, "ClusterSelfUpdateFromUrl",
              field("manifest_url", &ClusterSelfUpdateFromUrl::manifest_url),
              field("token", &ClusterSelfUpdateFromUrl::token, Masked),
              field("refresh_artifacts", &ClusterSelfUpdateFromUrl::refresh_artifacts));

struct RelayDaemonRestart {
  std::string target_node_id{};
  bool operator==(const RelayDaemonRestart&) const = default;
};
MARNOX_RECORD(RelayDaemonRestart, "RelayDaemonRestart",
              field("target_node_id", &RelayDaemonRestart::target_node_id));

struct RelayEnableTls {
  std::string target_node_id{};
  std::optional<std::string> tailscale_name{};
  bool operator==(const RelayEnableTls&) const = default;
};
MARNOX_RECORD(RelayEnableTls, "RelayEnableTls",
              field("target_node_id", &RelayEnableTls::target_node_id),
              field("tailscale_name", &RelayEnableTls::tailscale_name));

struct RelayTunnelEnable {
  bool enabled{};
  bool operator==(const RelayTunnelEnable&) const = default;
};
MARNOX_RECORD(RelayTunnelEnable, "RelayTunnelEnable",
              field("enabled", &RelayTunnelEnable::enabled));

struct ListClientArtifacts {
  bool operator==(const ListClientArtifacts&) const = default;
};
MARNOX_RECORD(ListClientArtifacts, "ListClientArtifacts");

struct DownloadClientArtifact {
  ClientArtifactKind kind{};
  std::string platform{};
  bool operator==(const DownloadClientArtifact&) const = default;
};
MARNOX_RECORD(DownloadClientArtifact, "DownloadClientArtifact",
              field("kind", &DownloadClientArtifact::kind),
              field("platform", &DownloadClientArtifact::platform));

// ---------------------------------------------------------------------------------------
// Protocol

// Never sent on purpose; written, it is the tag alone.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
MARNOX_RECORD(Unknown, "Unknown");

}  // namespace marnox::protocol::client

namespace marnox::protocol {

struct ClientMessage : std::variant<
                           client::Auth,
                           client::ProveIdentity,
                           client::PairStart,
                           client::PairProof,
                           client::Attach,
                           client::Detach,
                           client::OpenSession,
                           client::CloseSession,
                           client::SendInput,
                           client::ListSessions,
                           client::ListChats,
                           client::OpenChat,
                           client::RenameChat,
                           client::SetChatReportTags,
                           client::RenameChatWorkspace,
                           client::ListMcpServers,
                           client::DeleteChat,
                           client::ApproveChatPermissions,
                           client::StopChat,
                           client::RetryChatTurn,
                           client::RemoveChatAttachments,
                           client::GetChatAttachmentStatuses,
                           client::GetChatDesignScreens,
                           client::ReadChatContextFile,
                           client::ListChatContext,
                           client::KillSession,
                           client::ClusterStatus,
                           client::TriggerSync,
                           client::GetClusterConfig,
                           client::AdoptSession,
                           client::ListDirectory,
                           client::CreateDirectory,
                           client::RenameSession,
                           client::TagSession,
                           client::SetSessionAttention,
                           client::RenameNode,
                           client::UpdateClusterConfig,
                           client::SendPtyInput,
                           client::ResizePty,
                           client::CreateProject,
                           client::ListProjects,
                           client::UpdateProject,
                           client::DeleteProject,
                           client::ListTasks,
                           client::GetNotifications,
                           client::GetTask,
                           client::ListTaskRuns,
                           client::AddReportAttachment,
                           client::ReadReportAttachmentChunk,
                           client::SetReportState,
                           client::ListReportTags,
                           client::DeleteReport,
                           client::DeleteTask,
                           client::CancelTask,
                           client::TriggerTask,
                           client::ClearTaskRuns,
                           client::MoveTask,
                           client::AbortTaskMove,
                           client::RemoveNode,
                           client::TrustPeerIdentity,
                           client::GetRemoteUpdateSettings,
                           client::GetClusterPreferences,
                           client::SetClusterFeatureConfig,
                           client::DaemonSelfUpdateFromUrl,
                           client::RelayDaemonSelfUpdateFromUrl,
                           client::ClusterSelfUpdateFromUrl,
                           client::RelayDaemonRestart,
                           client::RelayEnableTls,
                           client::RelayTunnelEnable,
                           client::SignNodeClaim,
                           client::SubscribeOutput,
                           client::UnsubscribeOutput,
                           client::OpenTerminal,
                           client::ListAgentModels,
                           client::RelayTeamMessage,
                           client::ListTeams,
                           client::GetTeam,
                           client::GetTeamRoster,
                           client::GetTeamMessages,
                           client::DeleteTeam,
                           client::ReportWorkerResult,
                           client::TeamMerge,
                           client::TeamWait,
                           client::RefreshTeamLeader,
                           client::GetTeamInbox,
                           client::DiscoverNodes,
                           client::ListProcesses,
                           client::GetLocalAddresses,
                           client::ListOsUsers,
                           client::GetSessionHistory,
                           client::GetSessionHistoryPage,
                           client::GetNodeMetricsHistory,
                           client::ExportSession,
                           client::UpdateNodeDefaults,
                           client::RunNodeCommand,
                           client::GetDaemonLog,
                           client::ListConnectedClients,
                           client::GetAppLog,
                           client::GetFrontendDiagnostics,
                           client::AppLogResponse,
                           client::FrontendDiagnosticsResponse,
                           client::Keepalive,
                           client::ListClientArtifacts,
                           client::DownloadClientArtifact,
                           client::SaveSessionFile,
                           client::ListProjectFiles,
                           client::ReadProjectFile,
                           client::ReadProjectFileBinary,
                           client::ReadProjectFileChunk,
                           client::GitStatus,
                           client::GitDiff,
                           client::GitCommit,
                           client::GitPush,
                           client::GitPull,
                           client::GitStage,
                           client::GitUnstage,
                           client::WriteProjectFile,
                           client::CreateProjectFile,
                           client::CreateProjectDirectory,
                           client::MoveProjectEntry,
                           client::CopyProjectEntry,
                           client::DeleteProjectEntry,
                           client::UploadProjectFile,
                           client::WatchProjectFiles,
                           client::UnwatchProjectFiles,
                           client::CreateWorktree,
                           client::ListWorktrees,
                           client::RemoveWorktree,
                           client::ListNotes,
                           client::ReadNote,
                           client::ReadNoteBinary,
                           client::WriteNote,
                           client::CreateNote,
                           client::UploadNote,
                           client::DeleteNote,
                           client::RenameNote,
                           client::CopyNote,
                           client::CreateFolder,
                           client::SearchNotes,
                           client::GetNotesSettings,
                           client::SetNotesSettings,
                           client::GetOpenRouterSettings,
                           client::SetOpenRouterSettings,
                           client::SyncNotes,
                           client::TestNotesS3,
                           client::FsList,
                           client::FsTree,
                           client::FsReadText,
                           client::FsReadBinary,
                           client::FsReadChunk,
                           client::FsWriteText,
                           client::FsCreateFile,
                           client::FsCreateDir,
                           client::FsMove,
                           client::FsCopy,
                           client::FsDelete,
                           client::FsUpload,
                           client::ListSshConnections,
                           client::DeleteSshConnection,
                           client::InstallSshKey,
                           client::ListSshCredentials,
                           client::DeleteSshCredential,
                           client::MoveSshSecretToVault,
                           client::ListAgentDocs,
                           client::DeleteAgentDoc,
                           client::GetAgentDocStatus,
                           client::ApplyAgentDoc,
                           client::ListAgentAssets,
                           client::DeleteAgentAsset,
                           client::ApplyAgentAssets,
                           client::GetAgentVars,
                           client::ListKnowledge,
                           client::ProposeLesson,
                           client::GetLessons,
                           client::GetAiSetup,
                           client::FixAiSetup,
                           client::RunBackup,
                           client::ExportKnowledgeSnapshot,
                           client::ListBackupVersions,
                           client::RestoreBackupVersion,
                           client::ListAgentUsers,
                           client::ListAgentProviders,
                           client::ListCompanies,
                           client::DeleteCompany,
                           client::SetCompanyToken,
                           client::GetCompanySnapshot,
                           client::RefreshCompany,
                           client::GetCompanyThread,
                           client::PostCompanyComment,
                           client::CreateCeoThread,
                           client::GetCompanyDocs,
                           client::GetCompanyUsage,
                           client::ListGithubAccounts,
                           client::DeleteGithubAccount,
                           client::SetGithubToken,
                           client::ImportGithubTokenFromGh,
                           client::GetGithubSnapshot,
                           client::RefreshGithub,
                           client::GetGithubPull,
                           client::GetGithubCheckLog,
                           client::GetProjectRepos,
                           client::CreatePullWorktree,
                           client::GetGithubIssue,
                           client::GetGithubRun,
                           client::ListAzureDevopsAccounts,
                           client::DeleteAzureDevopsAccount,
                           client::SetAzureDevopsToken,
                           client::UseAzureDevopsAzCli,
                           client::GetAzureDevopsSnapshot,
                           client::RefreshAzureDevops,
                           client::GetAzureDevopsPull,
                           client::GetAzureDevopsBuild,
                           client::GetAzureDevopsBuildLog,
                           client::GetAzureDevopsWorkItem,
                           client::ListPlugins,
                           client::RemovePlugin,
                           client::GetPluginStatus,
                           client::GetPluginLog,
                           client::RenderPluginView,
                           client::PluginViewAction,
                           client::Unknown> {
  using variant::variant;
  // For protocol::get_if / visit (messages/access.hpp); other code does not rely on
  // the storage being a std::variant.
  variant& as_variant() noexcept { return *this; }
  const variant& as_variant() const noexcept { return *this; }
  // Copying, moving and destroying a variant of this many alternatives instantiates a
  // table of hundreds of functions; they are compiled once, in the catalogue's .cpp,
  // instead of in every file that passes messages around.
  ClientMessage();
  ClientMessage(const ClientMessage&);
  ClientMessage(ClientMessage&&) noexcept;
  ClientMessage& operator=(const ClientMessage&);
  ClientMessage& operator=(ClientMessage&&) noexcept;
  ~ClientMessage();
};
MARNOX_TAGGED(ClientMessage, "ClientMessage", "type",
              alt<client::Auth>("auth"),
              alt<client::ProveIdentity>("prove_identity"),
              alt<client::PairStart>("pair_start"),
              alt<client::PairProof>("pair_proof"),
              alt<client::Attach>("attach"),
              alt<client::Detach>("detach"),
              alt<client::OpenSession>("open_session"),
              alt<client::CloseSession>("close_session"),
              alt<client::SendInput>("send_input"),
              alt<client::ListSessions>("list_sessions"),
              alt<client::ListChats>("list_chats"),
              alt<client::OpenChat>("open_chat"),
              alt<client::RenameChat>("rename_chat"),
              alt<client::SetChatReportTags>("set_chat_report_tags"),
              alt<client::RenameChatWorkspace>("rename_chat_workspace"),
              alt<client::ListMcpServers>("list_mcp_servers"),
              alt<client::DeleteChat>("delete_chat"),
              alt<client::ApproveChatPermissions>("approve_chat_permissions"),
              alt<client::StopChat>("stop_chat"),
              alt<client::RetryChatTurn>("retry_chat_turn"),
              alt<client::RemoveChatAttachments>("remove_chat_attachments"),
              alt<client::GetChatAttachmentStatuses>("get_chat_attachment_statuses"),
              alt<client::GetChatDesignScreens>("get_chat_design_screens"),
              alt<client::ReadChatContextFile>("read_chat_context_file"),
              alt<client::ListChatContext>("list_chat_context"),
              alt<client::KillSession>("kill_session"),
              alt<client::ClusterStatus>("cluster_status"),
              alt<client::TriggerSync>("trigger_sync"),
              alt<client::GetClusterConfig>("get_cluster_config"),
              alt<client::AdoptSession>("adopt_session"),
              alt<client::ListDirectory>("list_directory"),
              alt<client::CreateDirectory>("create_directory"),
              alt<client::RenameSession>("rename_session"),
              alt<client::TagSession>("tag_session"),
              alt<client::SetSessionAttention>("set_session_attention"),
              alt<client::RenameNode>("rename_node"),
              alt<client::UpdateClusterConfig>("update_cluster_config"),
              alt<client::SendPtyInput>("send_pty_input"),
              alt<client::ResizePty>("resize_pty"),
              alt<client::CreateProject>("create_project"),
              alt<client::ListProjects>("list_projects"),
              alt<client::UpdateProject>("update_project"),
              alt<client::DeleteProject>("delete_project"),
              alt<client::ListTasks>("list_tasks"),
              alt<client::GetNotifications>("get_notifications"),
              alt<client::GetTask>("get_task"),
              alt<client::ListTaskRuns>("list_task_runs"),
              alt<client::AddReportAttachment>("add_report_attachment"),
              alt<client::ReadReportAttachmentChunk>("read_report_attachment_chunk"),
              alt<client::SetReportState>("set_report_state"),
              alt<client::ListReportTags>("list_report_tags"),
              alt<client::DeleteReport>("delete_report"),
              alt<client::DeleteTask>("delete_task"),
              alt<client::CancelTask>("cancel_task"),
              alt<client::TriggerTask>("trigger_task"),
              alt<client::ClearTaskRuns>("clear_task_runs"),
              alt<client::MoveTask>("move_task"),
              alt<client::AbortTaskMove>("abort_task_move"),
              alt<client::RemoveNode>("remove_node"),
              alt<client::TrustPeerIdentity>("trust_peer_identity"),
              alt<client::GetRemoteUpdateSettings>("get_remote_update_settings"),
              alt<client::GetClusterPreferences>("get_cluster_preferences"),
              alt<client::SetClusterFeatureConfig>("set_cluster_feature_config"),
              alt<client::DaemonSelfUpdateFromUrl>("daemon_self_update_from_url"),
              alt<client::RelayDaemonSelfUpdateFromUrl>("relay_daemon_self_update_from_url"),
              alt<client::ClusterSelfUpdateFromUrl>("cluster_self_update_from_url"),
              alt<client::RelayDaemonRestart>("relay_daemon_restart"),
              alt<client::RelayEnableTls>("relay_enable_tls"),
              alt<client::RelayTunnelEnable>("relay_tunnel_enable"),
              alt<client::SignNodeClaim>("sign_node_claim"),
              alt<client::SubscribeOutput>("subscribe_output"),
              alt<client::UnsubscribeOutput>("unsubscribe_output"),
              alt<client::OpenTerminal>("open_terminal"),
              alt<client::ListAgentModels>("list_agent_models"),
              alt<client::RelayTeamMessage>("relay_team_message"),
              alt<client::ListTeams>("list_teams"),
              alt<client::GetTeam>("get_team"),
              alt<client::GetTeamRoster>("get_team_roster"),
              alt<client::GetTeamMessages>("get_team_messages"),
              alt<client::DeleteTeam>("delete_team"),
              alt<client::ReportWorkerResult>("report_worker_result"),
              alt<client::TeamMerge>("team_merge"),
              alt<client::TeamWait>("team_wait"),
              alt<client::RefreshTeamLeader>("refresh_team_leader"),
              alt<client::GetTeamInbox>("get_team_inbox"),
              alt<client::DiscoverNodes>("discover_nodes"),
              alt<client::ListProcesses>("list_processes"),
              alt<client::GetLocalAddresses>("get_local_addresses"),
              alt<client::ListOsUsers>("list_os_users"),
              alt<client::GetSessionHistory>("get_session_history"),
              alt<client::GetSessionHistoryPage>("get_session_history_page"),
              alt<client::GetNodeMetricsHistory>("get_node_metrics_history"),
              alt<client::ExportSession>("export_session"),
              alt<client::UpdateNodeDefaults>("update_node_defaults"),
              alt<client::RunNodeCommand>("run_node_command"),
              alt<client::GetDaemonLog>("get_daemon_log"),
              alt<client::ListConnectedClients>("list_connected_clients"),
              alt<client::GetAppLog>("get_app_log"),
              alt<client::GetFrontendDiagnostics>("get_frontend_diagnostics"),
              alt<client::AppLogResponse>("app_log_response"),
              alt<client::FrontendDiagnosticsResponse>("frontend_diagnostics_response"),
              alt<client::Keepalive>("keepalive"),
              alt<client::ListClientArtifacts>("list_client_artifacts"),
              alt<client::DownloadClientArtifact>("download_client_artifact"),
              alt<client::SaveSessionFile>("save_session_file"),
              alt<client::ListProjectFiles>("list_project_files"),
              alt<client::ReadProjectFile>("read_project_file"),
              alt<client::ReadProjectFileBinary>("read_project_file_binary"),
              alt<client::ReadProjectFileChunk>("read_project_file_chunk"),
              alt<client::GitStatus>("git_status"),
              alt<client::GitDiff>("git_diff"),
              alt<client::GitCommit>("git_commit"),
              alt<client::GitPush>("git_push"),
              alt<client::GitPull>("git_pull"),
              alt<client::GitStage>("git_stage"),
              alt<client::GitUnstage>("git_unstage"),
              alt<client::WriteProjectFile>("write_project_file"),
              alt<client::CreateProjectFile>("create_project_file"),
              alt<client::CreateProjectDirectory>("create_project_directory"),
              alt<client::MoveProjectEntry>("move_project_entry"),
              alt<client::CopyProjectEntry>("copy_project_entry"),
              alt<client::DeleteProjectEntry>("delete_project_entry"),
              alt<client::UploadProjectFile>("upload_project_file"),
              alt<client::WatchProjectFiles>("watch_project_files"),
              alt<client::UnwatchProjectFiles>("unwatch_project_files"),
              alt<client::CreateWorktree>("create_worktree"),
              alt<client::ListWorktrees>("list_worktrees"),
              alt<client::RemoveWorktree>("remove_worktree"),
              alt<client::ListNotes>("list_notes"),
              alt<client::ReadNote>("read_note"),
              alt<client::ReadNoteBinary>("read_note_binary"),
              alt<client::WriteNote>("write_note"),
              alt<client::CreateNote>("create_note"),
              alt<client::UploadNote>("upload_note"),
              alt<client::DeleteNote>("delete_note"),
              alt<client::RenameNote>("rename_note"),
              alt<client::CopyNote>("copy_note"),
              alt<client::CreateFolder>("create_folder"),
              alt<client::SearchNotes>("search_notes"),
              alt<client::GetNotesSettings>("get_notes_settings"),
              alt<client::SetNotesSettings>("set_notes_settings"),
              alt<client::GetOpenRouterSettings>("get_open_router_settings"),
              alt<client::SetOpenRouterSettings>("set_open_router_settings"),
              alt<client::SyncNotes>("sync_notes"),
              alt<client::TestNotesS3>("test_notes_s3"),
              alt<client::FsList>("fs_list"),
              alt<client::FsTree>("fs_tree"),
              alt<client::FsReadText>("fs_read_text"),
              alt<client::FsReadBinary>("fs_read_binary"),
              alt<client::FsReadChunk>("fs_read_chunk"),
              alt<client::FsWriteText>("fs_write_text"),
              alt<client::FsCreateFile>("fs_create_file"),
              alt<client::FsCreateDir>("fs_create_dir"),
              alt<client::FsMove>("fs_move"),
              alt<client::FsCopy>("fs_copy"),
              alt<client::FsDelete>("fs_delete"),
              alt<client::FsUpload>("fs_upload"),
              alt<client::ListSshConnections>("list_ssh_connections"),
              alt<client::DeleteSshConnection>("delete_ssh_connection"),
              alt<client::InstallSshKey>("install_ssh_key"),
              alt<client::ListSshCredentials>("list_ssh_credentials"),
              alt<client::DeleteSshCredential>("delete_ssh_credential"),
              alt<client::MoveSshSecretToVault>("move_ssh_secret_to_vault"),
              alt<client::ListAgentDocs>("list_agent_docs"),
              alt<client::DeleteAgentDoc>("delete_agent_doc"),
              alt<client::GetAgentDocStatus>("get_agent_doc_status"),
              alt<client::ApplyAgentDoc>("apply_agent_doc"),
              alt<client::ListAgentAssets>("list_agent_assets"),
              alt<client::DeleteAgentAsset>("delete_agent_asset"),
              alt<client::ApplyAgentAssets>("apply_agent_assets"),
              alt<client::GetAgentVars>("get_agent_vars"),
              alt<client::ListKnowledge>("list_knowledge"),
              alt<client::ProposeLesson>("propose_lesson"),
              alt<client::GetLessons>("get_lessons"),
              alt<client::GetAiSetup>("get_ai_setup"),
              alt<client::FixAiSetup>("fix_ai_setup"),
              alt<client::RunBackup>("run_backup"),
              alt<client::ExportKnowledgeSnapshot>("export_knowledge_snapshot"),
              alt<client::ListBackupVersions>("list_backup_versions"),
              alt<client::RestoreBackupVersion>("restore_backup_version"),
              alt<client::ListAgentUsers>("list_agent_users"),
              alt<client::ListAgentProviders>("list_agent_providers"),
              alt<client::ListCompanies>("list_companies"),
              alt<client::DeleteCompany>("delete_company"),
              alt<client::SetCompanyToken>("set_company_token"),
              alt<client::GetCompanySnapshot>("get_company_snapshot"),
              alt<client::RefreshCompany>("refresh_company"),
              alt<client::GetCompanyThread>("get_company_thread"),
              alt<client::PostCompanyComment>("post_company_comment"),
              alt<client::CreateCeoThread>("create_ceo_thread"),
              alt<client::GetCompanyDocs>("get_company_docs"),
              alt<client::GetCompanyUsage>("get_company_usage"),
              alt<client::ListGithubAccounts>("list_github_accounts"),
              alt<client::DeleteGithubAccount>("delete_github_account"),
              alt<client::SetGithubToken>("set_github_token"),
              alt<client::ImportGithubTokenFromGh>("import_github_token_from_gh"),
              alt<client::GetGithubSnapshot>("get_github_snapshot"),
              alt<client::RefreshGithub>("refresh_github"),
              alt<client::GetGithubPull>("get_github_pull"),
              alt<client::GetGithubCheckLog>("get_github_check_log"),
              alt<client::GetProjectRepos>("get_project_repos"),
              alt<client::CreatePullWorktree>("create_pull_worktree"),
              alt<client::GetGithubIssue>("get_github_issue"),
              alt<client::GetGithubRun>("get_github_run"),
              alt<client::ListAzureDevopsAccounts>("list_azure_devops_accounts"),
              alt<client::DeleteAzureDevopsAccount>("delete_azure_devops_account"),
              alt<client::SetAzureDevopsToken>("set_azure_devops_token"),
              alt<client::UseAzureDevopsAzCli>("use_azure_devops_az_cli"),
              alt<client::GetAzureDevopsSnapshot>("get_azure_devops_snapshot"),
              alt<client::RefreshAzureDevops>("refresh_azure_devops"),
              alt<client::GetAzureDevopsPull>("get_azure_devops_pull"),
              alt<client::GetAzureDevopsBuild>("get_azure_devops_build"),
              alt<client::GetAzureDevopsBuildLog>("get_azure_devops_build_log"),
              alt<client::GetAzureDevopsWorkItem>("get_azure_devops_work_item"),
              alt<client::ListPlugins>("list_plugins"),
              alt<client::RemovePlugin>("remove_plugin"),
              alt<client::GetPluginStatus>("get_plugin_status"),
              alt<client::GetPluginLog>("get_plugin_log"),
              alt<client::RenderPluginView>("render_plugin_view"),
              alt<client::PluginViewAction>("plugin_view_action"),
              alt<client::Unknown>("unknown"));
MARNOX_CODEC_EXTERN(ClientMessage)

// The message as one compact JSON text, the payload of one text frame. Writing a message
// does not fail; a send reports the error of this result unchanged should it ever occur.
Expected<std::string> encode_client_message(const ClientMessage& msg);

// The message's tag, the value of its "type" member.
std::string_view client_message_tag(const ClientMessage& msg);

}  // namespace marnox::protocol
