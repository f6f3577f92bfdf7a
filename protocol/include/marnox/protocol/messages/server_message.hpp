#pragma once
// Every message a node sends to the client. Read with decode_server_message: the tag may
// stand anywhere in the object, an unknown tag gives `server::Unknown`, an array whose
// first element is the tag is read by position. Optional members may be missing or null;
// members marked DefaultWhenMissing take their default when missing. Written back (for the
// user interface), fields follow the declaration order and the omission marks below.
//
// The alternatives of ServerMessage are listed in the node protocol's order; message types
// whose records live with their own area are added there, in place.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/access.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Connection, authentication and pairing

struct AuthResult {
  bool success{};
  std::optional<std::string> message{};
  std::optional<std::string> daemon_version{};
  std::optional<std::string> platform{};
  std::optional<std::string> cluster_token{};
  std::optional<std::string> node_name{};
  std::optional<std::string> build_date{};
  std::optional<std::string> connection_id{};
  bool operator==(const AuthResult&) const = default;
};
MARNOX_RECORD(AuthResult, "AuthResult",
              field("success", &AuthResult::success),
              field("message", &AuthResult::message, ArrayDefault),
              field("daemon_version", &AuthResult::daemon_version, ArrayDefault),
              field("platform", &AuthResult::platform, ArrayDefault),
              field("cluster_token", &AuthResult::cluster_token, OmitWhenAbsent | Masked),
              field("node_name", &AuthResult::node_name, OmitWhenAbsent),
              field("build_date", &AuthResult::build_date, OmitWhenAbsent),
              field("connection_id", &AuthResult::connection_id, OmitWhenAbsent));

struct IdentityProof {
  std::string node_id{};
  std::string node_proof{};
  std::optional<std::string> cluster_proof{};
  bool operator==(const IdentityProof&) const = default;
};
MARNOX_RECORD(IdentityProof, "IdentityProof",
              field("node_id", &IdentityProof::node_id),
              field("node_proof", &IdentityProof::node_proof),
              field("cluster_proof", &IdentityProof::cluster_proof, OmitWhenAbsent));

struct PairChallenge {
  PairingKind kind{};
  std::string salt{};
  std::uint32_t iterations{};
  std::string server_nonce{};
  bool operator==(const PairChallenge&) const = default;
};
MARNOX_RECORD(PairChallenge, "PairChallenge",
              field("kind", &PairChallenge::kind),
              field("salt", &PairChallenge::salt),
              field("iterations", &PairChallenge::iterations),
              field("server_nonce", &PairChallenge::server_nonce));

struct PairResult {
  bool success{};
  std::optional<PairFailure> failure{};
  std::optional<std::string> server_proof{};
  std::optional<std::string> node_id{};
  std::optional<std::string> token{};
  std::optional<std::string> cluster_token{};
  bool operator==(const PairResult&) const = default;
};
MARNOX_RECORD(PairResult, "PairResult",
              field("success", &PairResult::success),
              field("failure", &PairResult::failure, OmitWhenAbsent),
              field("server_proof", &PairResult::server_proof, OmitWhenAbsent),
              field("node_id", &PairResult::node_id, OmitWhenAbsent),
              field("token", &PairResult::token, OmitWhenAbsent | Masked),
              field("cluster_token", &PairResult::cluster_token, OmitWhenAbsent | Masked));

struct KeepaliveAck {
  bool operator==(const KeepaliveAck&) const = default;
};
MARNOX_RECORD(KeepaliveAck, "KeepaliveAck");

struct Redirect {
  std::string leader_address{};
  bool operator==(const Redirect&) const = default;
};
MARNOX_RECORD(Redirect, "Redirect", field("leader_address", &Redirect::leader_address));

// Carries no request id.
struct Error {
  std::string message{};
  bool operator==(const Error&) const = default;
};
MARNOX_RECORD(Error, "Error", field("message", &Error::message));

struct UnsupportedRequest {
  std::string request_type{};
  std::string message{};
  bool operator==(const UnsupportedRequest&) const = default;
};
MARNOX_RECORD(UnsupportedRequest, "UnsupportedRequest",
              field("request_type", &UnsupportedRequest::request_type),
              field("message", &UnsupportedRequest::message));

struct TlsSetupAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const TlsSetupAck&) const = default;
};
MARNOX_RECORD(TlsSetupAck, "TlsSetupAck",
              field("node_id", &TlsSetupAck::node_id),
              field("ok", &TlsSetupAck::ok),
              field("message", &TlsSetupAck::message));

// No node id, unlike the other acknowledgements.
struct TunnelSetupAck {
  bool ok{};
  std::string message{};
  bool operator==(const TunnelSetupAck&) const = default;
};
MARNOX_RECORD(TunnelSetupAck, "TunnelSetupAck",
              field("ok", &TunnelSetupAck::ok),
              field("message", &TunnelSetupAck::message));

struct NodeClaim {
  std::optional<Uuid> node_id{};
  std::string node_name{};
  std::string endpoint_id{};
  std::string account{};
  std::int64_t issued_at{};  // passed on unchecked
  std::string signature{};
  bool operator==(const NodeClaim&) const = default;
};
MARNOX_RECORD(NodeClaim, "NodeClaim",
              field("node_id", &NodeClaim::node_id),
              field("node_name", &NodeClaim::node_name),
              field("endpoint_id", &NodeClaim::endpoint_id),
              field("account", &NodeClaim::account),
              field("issued_at", &NodeClaim::issued_at),
              field("signature", &NodeClaim::signature));

// ---------------------------------------------------------------------------------------
// Diagnostics requests and notices

struct ClientNotice {
  protocol::ClientNotice notice{};
  bool operator==(const ClientNotice&) const = default;
};
MARNOX_RECORD(ClientNotice, "ClientNotice", field("notice", &ClientNotice::notice));

struct DaemonLog {
  std::string node_id{};
  std::vector<std::string> lines{};
  bool operator==(const DaemonLog&) const = default;
};
MARNOX_RECORD(DaemonLog, "DaemonLog",
              field("node_id", &DaemonLog::node_id),
              field("lines", &DaemonLog::lines));

struct ClientList {
  std::vector<ConnectedClientInfo> clients{};
  bool operator==(const ClientList&) const = default;
};
MARNOX_RECORD(ClientList, "ClientList", field("clients", &ClientList::clients));

struct AppLog {
  std::string client_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const AppLog&) const = default;
};
MARNOX_RECORD(AppLog, "AppLog",
              field("client_id", &AppLog::client_id),
              field("lines", &AppLog::lines, DefaultWhenMissing),
              field("error", &AppLog::error));

struct FrontendDiagnostics {
  std::string client_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const FrontendDiagnostics&) const = default;
};
MARNOX_RECORD(FrontendDiagnostics, "FrontendDiagnostics",
              field("client_id", &FrontendDiagnostics::client_id),
              field("lines", &FrontendDiagnostics::lines, DefaultWhenMissing),
              field("error", &FrontendDiagnostics::error));

// A request from the node for this client's log.
struct AppLogRequest {
  Uuid request_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const AppLogRequest&) const = default;
};
MARNOX_RECORD(AppLogRequest, "AppLogRequest",
              field("request_id", &AppLogRequest::request_id),
              field("lines", &AppLogRequest::lines));

// A request from the node for the user interface's diagnostics.
struct FrontendDiagnosticsRequest {
  Uuid request_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const FrontendDiagnosticsRequest&) const = default;
};
MARNOX_RECORD(FrontendDiagnosticsRequest, "FrontendDiagnosticsRequest",
              field("request_id", &FrontendDiagnosticsRequest::request_id),
              field("lines", &FrontendDiagnosticsRequest::lines));

// ---------------------------------------------------------------------------------------
// Cluster, discovery and node administration

struct ClusterActionAck {
  std::string action{};
  bool ok{};
  std::string message{};
  bool operator==(const ClusterActionAck&) const = default;
};
MARNOX_RECORD(ClusterActionAck, "ClusterActionAck",
              field("action", &ClusterActionAck::action),
              field("ok", &ClusterActionAck::ok),
              field("message", &ClusterActionAck::message));

struct DaemonRestartAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const DaemonRestartAck&) const = default;
};
MARNOX_RECORD(DaemonRestartAck, "DaemonRestartAck",
              field("node_id", &DaemonRestartAck::node_id),
              field("ok", &DaemonRestartAck::ok),
              field("message", &DaemonRestartAck::message));

struct LocalAddresses {
  std::vector<std::string> addresses{};
  bool operator==(const LocalAddresses&) const = default;
};
MARNOX_RECORD(LocalAddresses, "LocalAddresses", field("addresses", &LocalAddresses::addresses));

struct LeaderChanged {
  std::optional<Uuid> leader_id{};
  std::optional<std::string> leader_address{};
  std::uint64_t term{};
  bool operator==(const LeaderChanged&) const = default;
};
MARNOX_RECORD(LeaderChanged, "LeaderChanged",
              field("leader_id", &LeaderChanged::leader_id),
              field("leader_address", &LeaderChanged::leader_address),
              field("term", &LeaderChanged::term));

// ---------------------------------------------------------------------------------------
// Terminal and agent sessions

struct Attached {
  Uuid session_id{};
  bool operator==(const Attached&) const = default;
};
MARNOX_RECORD(Attached, "Attached", field("session_id", &Attached::session_id));

struct Detached {
  Uuid session_id{};
  bool operator==(const Detached&) const = default;
};
MARNOX_RECORD(Detached, "Detached", field("session_id", &Detached::session_id));

// Terminal output in JSON form; `data` is plain text, not Base64.
struct Output {
  Uuid session_id{};
  std::uint64_t seq{};
  std::string data{};
  bool operator==(const Output&) const = default;
};
MARNOX_RECORD(Output, "Output",
              field("session_id", &Output::session_id),
              field("seq", &Output::seq, DefaultWhenMissing),
              field("data", &Output::data));

struct PtyResizeBoundary {
  Uuid session_id{};
  std::uint64_t seq{};
  std::uint16_t cols{};
  std::uint16_t rows{};
  std::optional<Uuid> request_id{};
  bool operator==(const PtyResizeBoundary&) const = default;
};
MARNOX_RECORD(PtyResizeBoundary, "PtyResizeBoundary",
              field("session_id", &PtyResizeBoundary::session_id),
              field("seq", &PtyResizeBoundary::seq),
              field("cols", &PtyResizeBoundary::cols),
              field("rows", &PtyResizeBoundary::rows),
              field("request_id", &PtyResizeBoundary::request_id));

struct PtyResizeResult {
  Uuid session_id{};
  Uuid request_id{};
  PtyResizeStatus status{};
  std::uint16_t cols{};
  std::uint16_t rows{};
  std::optional<std::string> message{};
  bool operator==(const PtyResizeResult&) const = default;
};
MARNOX_RECORD(PtyResizeResult, "PtyResizeResult",
              field("session_id", &PtyResizeResult::session_id),
              field("request_id", &PtyResizeResult::request_id),
              field("status", &PtyResizeResult::status),
              field("cols", &PtyResizeResult::cols),
              field("rows", &PtyResizeResult::rows),
              field("message", &PtyResizeResult::message));

struct ResyncRequired {
  Uuid session_id{};
  std::uint64_t last_seq{};
  bool operator==(const ResyncRequired&) const = default;
};
MARNOX_RECORD(ResyncRequired, "ResyncRequired",
              field("session_id", &ResyncRequired::session_id),
              field("last_seq", &ResyncRequired::last_seq));

struct SessionCompleted {
  Uuid session_id{};
  std::optional<std::int32_t> exit_code{};
  bool operator==(const SessionCompleted&) const = default;
};
MARNOX_RECORD(SessionCompleted, "SessionCompleted",
              field("session_id", &SessionCompleted::session_id),
              field("exit_code", &SessionCompleted::exit_code));

struct AgentAuthRequired {
  Uuid session_id{};
  std::optional<std::string> run_as_user{};
  std::string working_dir{};
  AgentProvider provider{};
  std::string detail{};
  bool operator==(const AgentAuthRequired&) const = default;
};
MARNOX_RECORD(AgentAuthRequired, "AgentAuthRequired",
              field("session_id", &AgentAuthRequired::session_id),
              field("run_as_user", &AgentAuthRequired::run_as_user),
              field("working_dir", &AgentAuthRequired::working_dir),
              field("provider", &AgentAuthRequired::provider),
              field("detail", &AgentAuthRequired::detail));

struct AgentLoginPrompt {
  Uuid session_id{};
  AgentProvider provider{};
  std::string url{};
  std::optional<std::string> user_code{};
  bool needs_code{};
  bool operator==(const AgentLoginPrompt&) const = default;
};
MARNOX_RECORD(AgentLoginPrompt, "AgentLoginPrompt",
              field("session_id", &AgentLoginPrompt::session_id),
              field("provider", &AgentLoginPrompt::provider),
              field("url", &AgentLoginPrompt::url),
              field("user_code", &AgentLoginPrompt::user_code),
              field("needs_code", &AgentLoginPrompt::needs_code));

struct AgentLoginCompleted {
  Uuid session_id{};
  bool success{};
  std::optional<std::int32_t> exit_code{};
  bool operator==(const AgentLoginCompleted&) const = default;
};
MARNOX_RECORD(AgentLoginCompleted, "AgentLoginCompleted",
              field("session_id", &AgentLoginCompleted::session_id),
              field("success", &AgentLoginCompleted::success),
              field("exit_code", &AgentLoginCompleted::exit_code));

struct SessionKilled {
  Uuid session_id{};
  bool operator==(const SessionKilled&) const = default;
};
MARNOX_RECORD(SessionKilled, "SessionKilled", field("session_id", &SessionKilled::session_id));

struct SessionUnknown {
  Uuid session_id{};
  bool operator==(const SessionUnknown&) const = default;
};
MARNOX_RECORD(SessionUnknown, "SessionUnknown", field("session_id", &SessionUnknown::session_id));

struct SessionLost {
  Uuid session_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const SessionLost&) const = default;
};
MARNOX_RECORD(SessionLost, "SessionLost",
              field("session_id", &SessionLost::session_id),
              field("node_id", &SessionLost::node_id));

struct SessionTagsUpdated {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const SessionTagsUpdated&) const = default;
};
MARNOX_RECORD(SessionTagsUpdated, "SessionTagsUpdated",
              field("session_id", &SessionTagsUpdated::session_id),
              field("tags", &SessionTagsUpdated::tags));

struct AgentIdle {
  Uuid session_id{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> session_name{};
  std::string working_dir{};
  std::string detail{};
  bool operator==(const AgentIdle&) const = default;
};
MARNOX_RECORD(AgentIdle, "AgentIdle",
              field("session_id", &AgentIdle::session_id),
              field("chat_id", &AgentIdle::chat_id, OmitWhenAbsent),
              field("session_name", &AgentIdle::session_name, ArrayDefault),
              field("working_dir", &AgentIdle::working_dir),
              field("detail", &AgentIdle::detail, DefaultWhenMissing));

struct NodeCommandError {
  std::string node_id{};
  std::string command_name{};
  std::string message{};
  bool operator==(const NodeCommandError&) const = default;
};
MARNOX_RECORD(NodeCommandError, "NodeCommandError",
              field("node_id", &NodeCommandError::node_id),
              field("command_name", &NodeCommandError::command_name),
              field("message", &NodeCommandError::message));

struct SessionHistory {
  Uuid session_id{};
  Uuid request_id{};
  std::optional<std::uint16_t> snapshot_cols{};
  std::optional<std::uint16_t> snapshot_rows{};
  std::uint64_t last_seq{};
  std::vector<std::string> lines{};
  bool more{};
  std::optional<std::uint64_t> total_rows{};
  std::optional<std::uint64_t> start_row{};
  std::optional<std::uint64_t> generation{};
  std::optional<std::string> terminal_modes{};
  bool operator==(const SessionHistory&) const = default;
};
MARNOX_RECORD(SessionHistory, "SessionHistory",
              field("session_id", &SessionHistory::session_id),
              field("request_id", &SessionHistory::request_id),
              field("snapshot_cols", &SessionHistory::snapshot_cols),
              field("snapshot_rows", &SessionHistory::snapshot_rows),
              field("last_seq", &SessionHistory::last_seq, DefaultWhenMissing),
              field("lines", &SessionHistory::lines),
              field("more", &SessionHistory::more, DefaultWhenMissing),
              field("total_rows", &SessionHistory::total_rows),
              field("start_row", &SessionHistory::start_row),
              field("generation", &SessionHistory::generation),
              field("terminal_modes", &SessionHistory::terminal_modes));

// Unlike session_history, the row counts here are always present.
struct SessionHistoryPage {
  Uuid session_id{};
  std::uint64_t generation{};
  std::uint64_t start_row{};
  std::uint64_t total_rows{};
  std::vector<std::string> lines{};
  bool stale{};
  bool operator==(const SessionHistoryPage&) const = default;
};
MARNOX_RECORD(SessionHistoryPage, "SessionHistoryPage",
              field("session_id", &SessionHistoryPage::session_id),
              field("generation", &SessionHistoryPage::generation),
              field("start_row", &SessionHistoryPage::start_row),
              field("total_rows", &SessionHistoryPage::total_rows),
              field("lines", &SessionHistoryPage::lines),
              field("stale", &SessionHistoryPage::stale));

struct SessionExport {
  Uuid session_id{};
  std::string filename{};
  std::string content{};
  bool operator==(const SessionExport&) const = default;
};
MARNOX_RECORD(SessionExport, "SessionExport",
              field("session_id", &SessionExport::session_id),
              field("filename", &SessionExport::filename),
              field("content", &SessionExport::content));

struct SessionFileSaved {
  Uuid session_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const SessionFileSaved&) const = default;
};
MARNOX_RECORD(SessionFileSaved, "SessionFileSaved",
              field("session_id", &SessionFileSaved::session_id),
              field("request_id", &SessionFileSaved::request_id),
              field("path", &SessionFileSaved::path));

struct SessionFileError {
  Uuid session_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const SessionFileError&) const = default;
};
MARNOX_RECORD(SessionFileError, "SessionFileError",
              field("session_id", &SessionFileError::session_id),
              field("request_id", &SessionFileError::request_id),
              field("message", &SessionFileError::message));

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

struct ProjectFilesChanged {
  Uuid project_id{};
  bool operator==(const ProjectFilesChanged&) const = default;
};
MARNOX_RECORD(ProjectFilesChanged, "ProjectFilesChanged",
              field("project_id", &ProjectFilesChanged::project_id));

// ---------------------------------------------------------------------------------------
// Git and worktrees

struct GitDiffResult {
  Uuid project_id{};
  std::string path{};
  bool staged{};
  std::string patch{};
  bool operator==(const GitDiffResult&) const = default;
};
MARNOX_RECORD(GitDiffResult, "GitDiffResult",
              field("project_id", &GitDiffResult::project_id),
              field("path", &GitDiffResult::path),
              field("staged", &GitDiffResult::staged),
              field("patch", &GitDiffResult::patch));

struct GitError {
  Uuid project_id{};
  std::string message{};
  bool operator==(const GitError&) const = default;
};
MARNOX_RECORD(GitError, "GitError",
              field("project_id", &GitError::project_id),
              field("message", &GitError::message));

struct GitActionResult {
  Uuid project_id{};
  GitAction action{};
  std::string message{};
  bool operator==(const GitActionResult&) const = default;
};
MARNOX_RECORD(GitActionResult, "GitActionResult",
              field("project_id", &GitActionResult::project_id),
              field("action", &GitActionResult::action),
              field("message", &GitActionResult::message));

struct GitActionError {
  Uuid project_id{};
  GitAction action{};
  std::string message{};
  bool operator==(const GitActionError&) const = default;
};
MARNOX_RECORD(GitActionError, "GitActionError",
              field("project_id", &GitActionError::project_id),
              field("action", &GitActionError::action),
              field("message", &GitActionError::message));

struct WorktreeRemoved {
  Uuid project_id{};
  std::string path{};
  bool operator==(const WorktreeRemoved&) const = default;
};
MARNOX_RECORD(WorktreeRemoved, "WorktreeRemoved",
              field("project_id", &WorktreeRemoved::project_id),
              field("path", &WorktreeRemoved::path));

struct WorktreeError {
  Uuid project_id{};
  std::string message{};
  bool operator==(const WorktreeError&) const = default;
};
MARNOX_RECORD(WorktreeError, "WorktreeError",
              field("project_id", &WorktreeError::project_id),
              field("message", &WorktreeError::message));

// ---------------------------------------------------------------------------------------
// Tasks, reports and notifications

struct TaskDeleted {
  Uuid task_id{};
  bool operator==(const TaskDeleted&) const = default;
};
MARNOX_RECORD(TaskDeleted, "TaskDeleted", field("task_id", &TaskDeleted::task_id));

struct ReportDeleted {
  Uuid report_id{};
  bool operator==(const ReportDeleted&) const = default;
};
MARNOX_RECORD(ReportDeleted, "ReportDeleted", field("report_id", &ReportDeleted::report_id));

struct ReportsRead {
  std::optional<Uuid> node_id{};
  std::vector<Uuid> report_ids{};
  bool operator==(const ReportsRead&) const = default;
};
MARNOX_RECORD(ReportsRead, "ReportsRead",
              field("node_id", &ReportsRead::node_id),
              field("report_ids", &ReportsRead::report_ids));

struct ReportTags {
  std::vector<std::string> tags{};
  bool operator==(const ReportTags&) const = default;
};
MARNOX_RECORD(ReportTags, "ReportTags", field("tags", &ReportTags::tags));

// No end flag; `data` comes last.
struct ReportAttachmentChunk {
  std::string request_id{};
  std::uint64_t offset{};
  std::uint64_t total{};
  std::string mime{};
  Base64Bytes data{};
  bool operator==(const ReportAttachmentChunk&) const = default;
};
MARNOX_RECORD(ReportAttachmentChunk, "ReportAttachmentChunk",
              field("request_id", &ReportAttachmentChunk::request_id),
              field("offset", &ReportAttachmentChunk::offset),
              field("total", &ReportAttachmentChunk::total),
              field("mime", &ReportAttachmentChunk::mime),
              field("data", &ReportAttachmentChunk::data));

struct ReportAttachmentChunkError {
  std::string request_id{};
  std::string message{};
  bool operator==(const ReportAttachmentChunkError&) const = default;
};
MARNOX_RECORD(ReportAttachmentChunkError, "ReportAttachmentChunkError",
              field("request_id", &ReportAttachmentChunkError::request_id),
              field("message", &ReportAttachmentChunkError::message));

struct TaskMoveFailed {
  Uuid operation_id{};
  Uuid task_id{};
  std::string message{};
  bool recoverable{};
  bool operator==(const TaskMoveFailed&) const = default;
};
MARNOX_RECORD(TaskMoveFailed, "TaskMoveFailed",
              field("operation_id", &TaskMoveFailed::operation_id),
              field("task_id", &TaskMoveFailed::task_id),
              field("message", &TaskMoveFailed::message),
              field("recoverable", &TaskMoveFailed::recoverable));

struct TaskMoveAborted {
  Uuid operation_id{};
  Uuid task_id{};
  bool operator==(const TaskMoveAborted&) const = default;
};
MARNOX_RECORD(TaskMoveAborted, "TaskMoveAborted",
              field("operation_id", &TaskMoveAborted::operation_id),
              field("task_id", &TaskMoveAborted::task_id));

// ---------------------------------------------------------------------------------------
// Chats and assistant

struct ChatDeleted {
  Uuid chat_id{};
  bool operator==(const ChatDeleted&) const = default;
};
MARNOX_RECORD(ChatDeleted, "ChatDeleted", field("chat_id", &ChatDeleted::chat_id));

struct AssistantActionProposed {
  Uuid chat_id{};
  Uuid action_id{};
  bool operator==(const AssistantActionProposed&) const = default;
};
MARNOX_RECORD(AssistantActionProposed, "AssistantActionProposed",
              field("chat_id", &AssistantActionProposed::chat_id),
              field("action_id", &AssistantActionProposed::action_id));

struct ChatContextFile {
  Uuid chat_id{};
  std::string path{};
  std::string content{};
  bool stale{};
  std::optional<UtcTime> cached_at{};
  bool operator==(const ChatContextFile&) const = default;
};
MARNOX_RECORD(ChatContextFile, "ChatContextFile",
              field("chat_id", &ChatContextFile::chat_id),
              field("path", &ChatContextFile::path),
              field("content", &ChatContextFile::content),
              field("stale", &ChatContextFile::stale),
              field("cached_at", &ChatContextFile::cached_at));

struct OpenRouterSettingsError {
  std::string message{};
  bool operator==(const OpenRouterSettingsError&) const = default;
};
MARNOX_RECORD(OpenRouterSettingsError, "OpenRouterSettingsError",
              field("message", &OpenRouterSettingsError::message));

// ---------------------------------------------------------------------------------------
// Agent teams

struct TeamDeleted {
  Uuid team_id{};
  bool operator==(const TeamDeleted&) const = default;
};
MARNOX_RECORD(TeamDeleted, "TeamDeleted", field("team_id", &TeamDeleted::team_id));

struct WorkerResultReceived {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  WorkerReportSource reported_via = WorkerReportSource::Explicit;
  std::uint64_t reported_count{};
  std::uint64_t total_workers{};
  bool operator==(const WorkerResultReceived&) const = default;
};
MARNOX_RECORD(WorkerResultReceived, "WorkerResultReceived",
              field("team_id", &WorkerResultReceived::team_id),
              field("worker_session_id", &WorkerResultReceived::worker_session_id),
              field("success", &WorkerResultReceived::success),
              field("result", &WorkerResultReceived::result),
              field("reported_via", &WorkerResultReceived::reported_via, DefaultWhenMissing),
              field("reported_count", &WorkerResultReceived::reported_count),
              field("total_workers", &WorkerResultReceived::total_workers));

struct HandoffResult {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  std::optional<WorkerReportSource> reported_via{};
  bool completed{};
  std::optional<Uuid> wait_id{};
  bool operator==(const HandoffResult&) const = default;
};
MARNOX_RECORD(HandoffResult, "HandoffResult",
              field("team_id", &HandoffResult::team_id),
              field("worker_session_id", &HandoffResult::worker_session_id),
              field("success", &HandoffResult::success),
              field("result", &HandoffResult::result),
              field("reported_via", &HandoffResult::reported_via),
              field("completed", &HandoffResult::completed),
              field("wait_id", &HandoffResult::wait_id));

struct WorkerAssigned {
  Uuid team_id{};
  std::optional<Uuid> worker_session_id{};
  bool queued{};
  std::optional<std::uint64_t> queue_position{};
  std::optional<Uuid> assignment_id{};
  bool operator==(const WorkerAssigned&) const = default;
};
MARNOX_RECORD(WorkerAssigned, "WorkerAssigned",
              field("team_id", &WorkerAssigned::team_id),
              field("worker_session_id", &WorkerAssigned::worker_session_id),
              field("queued", &WorkerAssigned::queued, DefaultWhenMissing),
              field("queue_position", &WorkerAssigned::queue_position),
              field("assignment_id", &WorkerAssigned::assignment_id));

struct TeamMessageDelivery {
  Uuid team_id{};
  Uuid message_id{};
  std::vector<Uuid> delivered{};
  std::vector<Uuid> undelivered{};
  bool operator==(const TeamMessageDelivery&) const = default;
};
MARNOX_RECORD(TeamMessageDelivery, "TeamMessageDelivery",
              field("team_id", &TeamMessageDelivery::team_id),
              field("message_id", &TeamMessageDelivery::message_id),
              field("delivered", &TeamMessageDelivery::delivered),
              field("undelivered", &TeamMessageDelivery::undelivered));

struct TeamLeaderRefreshScheduled {
  Uuid team_id{};
  Uuid leader_session_id{};
  std::uint64_t delay_ms{};  // a duration
  bool operator==(const TeamLeaderRefreshScheduled&) const = default;
};
MARNOX_RECORD(TeamLeaderRefreshScheduled, "TeamLeaderRefreshScheduled",
              field("team_id", &TeamLeaderRefreshScheduled::team_id),
              field("leader_session_id", &TeamLeaderRefreshScheduled::leader_session_id),
              field("delay_ms", &TeamLeaderRefreshScheduled::delay_ms));

struct TeamWaitResult {
  Uuid team_id{};
  std::vector<Uuid> completed_workers{};
  std::vector<Uuid> pending_workers{};
  bool timed_out{};
  std::optional<Uuid> wait_id{};
  bool operator==(const TeamWaitResult&) const = default;
};
MARNOX_RECORD(TeamWaitResult, "TeamWaitResult",
              field("team_id", &TeamWaitResult::team_id),
              field("completed_workers", &TeamWaitResult::completed_workers),
              field("pending_workers", &TeamWaitResult::pending_workers),
              field("timed_out", &TeamWaitResult::timed_out),
              field("wait_id", &TeamWaitResult::wait_id));

// ---------------------------------------------------------------------------------------
// Agent documents, assets and settings

struct AgentDocDeleted {
  Uuid id{};
  bool operator==(const AgentDocDeleted&) const = default;
};
MARNOX_RECORD(AgentDocDeleted, "AgentDocDeleted", field("id", &AgentDocDeleted::id));

struct AgentDocError {
  std::string message{};
  bool operator==(const AgentDocError&) const = default;
};
MARNOX_RECORD(AgentDocError, "AgentDocError", field("message", &AgentDocError::message));

struct AgentAssetDeleted {
  Uuid id{};
  bool operator==(const AgentAssetDeleted&) const = default;
};
MARNOX_RECORD(AgentAssetDeleted, "AgentAssetDeleted", field("id", &AgentAssetDeleted::id));

struct AgentAssetError {
  std::string message{};
  bool operator==(const AgentAssetError&) const = default;
};
MARNOX_RECORD(AgentAssetError, "AgentAssetError", field("message", &AgentAssetError::message));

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
              field("path", &NoteError::path),
              field("request_id", &NoteError::request_id),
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
              field("last_sync_unix", &NotesSyncResult::last_sync_unix),
              field("error", &NotesSyncResult::error));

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

// ---------------------------------------------------------------------------------------
// GitHub

struct GithubActionResult {
  std::string request_id{};
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool ok{};
  std::string message{};
  bool operator==(const GithubActionResult&) const = default;
};
MARNOX_RECORD(GithubActionResult, "GithubActionResult",
              field("request_id", &GithubActionResult::request_id),
              field("account_id", &GithubActionResult::account_id),
              field("repo", &GithubActionResult::repo),
              field("number", &GithubActionResult::number),
              field("ok", &GithubActionResult::ok),
              field("message", &GithubActionResult::message));

struct GithubCheckLog {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t check_run_id{};
  std::string log{};
  bool truncated{};
  bool operator==(const GithubCheckLog&) const = default;
};
MARNOX_RECORD(GithubCheckLog, "GithubCheckLog",
              field("account_id", &GithubCheckLog::account_id),
              field("repo", &GithubCheckLog::repo),
              field("check_run_id", &GithubCheckLog::check_run_id),
              field("log", &GithubCheckLog::log),
              field("truncated", &GithubCheckLog::truncated));

struct GithubError {
  std::optional<Uuid> account_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const GithubError&) const = default;
};
MARNOX_RECORD(GithubError, "GithubError",
              field("account_id", &GithubError::account_id),
              field("request_id", &GithubError::request_id),
              field("message", &GithubError::message));

// ---------------------------------------------------------------------------------------
// Plugins

// `id` is the plugin's own id, not a UUID.
struct PluginRemoved {
  std::string id{};
  bool operator==(const PluginRemoved&) const = default;
};
MARNOX_RECORD(PluginRemoved, "PluginRemoved", field("id", &PluginRemoved::id));

struct PluginLog {
  std::string node_id{};
  std::string plugin_id{};
  std::string text{};
  bool operator==(const PluginLog&) const = default;
};
MARNOX_RECORD(PluginLog, "PluginLog",
              field("node_id", &PluginLog::node_id),
              field("plugin_id", &PluginLog::plugin_id),
              field("text", &PluginLog::text));

struct PluginError {
  std::optional<std::string> plugin_id{};
  std::string message{};
  bool operator==(const PluginError&) const = default;
};
MARNOX_RECORD(PluginError, "PluginError",
              field("plugin_id", &PluginError::plugin_id, OmitWhenAbsent),
              field("message", &PluginError::message));

// ---------------------------------------------------------------------------------------
// Company workspace

struct CompanyActionResult {
  std::string request_id{};
  Uuid company_id{};
  std::optional<std::uint64_t> number{};
  bool ok{};
  std::string message{};
  bool operator==(const CompanyActionResult&) const = default;
};
MARNOX_RECORD(CompanyActionResult, "CompanyActionResult",
              field("request_id", &CompanyActionResult::request_id),
              field("company_id", &CompanyActionResult::company_id),
              field("number", &CompanyActionResult::number),
              field("ok", &CompanyActionResult::ok),
              field("message", &CompanyActionResult::message));

struct CompanyError {
  std::optional<Uuid> company_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const CompanyError&) const = default;
};
MARNOX_RECORD(CompanyError, "CompanyError",
              field("company_id", &CompanyError::company_id),
              field("request_id", &CompanyError::request_id),
              field("message", &CompanyError::message));

// ---------------------------------------------------------------------------------------
// Azure DevOps

struct AzureDevopsBuildLog {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  std::uint64_t log_id{};
  std::string log{};
  bool truncated{};
  bool operator==(const AzureDevopsBuildLog&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildLog, "AzureDevopsBuildLog",
              field("account_id", &AzureDevopsBuildLog::account_id),
              field("project", &AzureDevopsBuildLog::project),
              field("build_id", &AzureDevopsBuildLog::build_id),
              field("log_id", &AzureDevopsBuildLog::log_id),
              field("log", &AzureDevopsBuildLog::log),
              field("truncated", &AzureDevopsBuildLog::truncated));

struct AzureDevopsActionResult {
  std::string request_id{};
  Uuid account_id{};
  std::string target{};
  std::uint64_t id{};
  bool ok{};
  std::string message{};
  bool operator==(const AzureDevopsActionResult&) const = default;
};
MARNOX_RECORD(AzureDevopsActionResult, "AzureDevopsActionResult",
              field("request_id", &AzureDevopsActionResult::request_id),
              field("account_id", &AzureDevopsActionResult::account_id),
              field("target", &AzureDevopsActionResult::target),
              field("id", &AzureDevopsActionResult::id),
              field("ok", &AzureDevopsActionResult::ok),
              field("message", &AzureDevopsActionResult::message));

struct AzureDevopsError {
  std::optional<Uuid> account_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const AzureDevopsError&) const = default;
};
MARNOX_RECORD(AzureDevopsError, "AzureDevopsError",
              field("account_id", &AzureDevopsError::account_id),
              field("request_id", &AzureDevopsError::request_id),
              field("message", &AzureDevopsError::message));

// ---------------------------------------------------------------------------------------
// SSH, cloud services and feature flags

struct SshConnectionDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshConnectionDeleted&) const = default;
};
MARNOX_RECORD(SshConnectionDeleted, "SshConnectionDeleted",
              field("node_id", &SshConnectionDeleted::node_id),
              field("id", &SshConnectionDeleted::id));

struct SshConnected {
  std::string node_id{};
  Uuid connection_id{};
  Uuid session_id{};
  bool operator==(const SshConnected&) const = default;
};
MARNOX_RECORD(SshConnected, "SshConnected",
              field("node_id", &SshConnected::node_id),
              field("connection_id", &SshConnected::connection_id),
              field("session_id", &SshConnected::session_id));

struct SshConnectFailed {
  std::string node_id{};
  Uuid connection_id{};
  SshFailureReason reason{};
  std::string detail{};
  std::optional<std::string> public_key{};
  std::optional<std::string> fingerprint{};
  bool operator==(const SshConnectFailed&) const = default;
};
MARNOX_RECORD(SshConnectFailed, "SshConnectFailed",
              field("node_id", &SshConnectFailed::node_id),
              field("connection_id", &SshConnectFailed::connection_id),
              field("reason", &SshConnectFailed::reason),
              field("detail", &SshConnectFailed::detail),
              field("public_key", &SshConnectFailed::public_key),
              field("fingerprint", &SshConnectFailed::fingerprint));

struct SshKeyInstalled {
  std::string node_id{};
  Uuid connection_id{};
  bool operator==(const SshKeyInstalled&) const = default;
};
MARNOX_RECORD(SshKeyInstalled, "SshKeyInstalled",
              field("node_id", &SshKeyInstalled::node_id),
              field("connection_id", &SshKeyInstalled::connection_id));

struct SshCredentialDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshCredentialDeleted&) const = default;
};
MARNOX_RECORD(SshCredentialDeleted, "SshCredentialDeleted",
              field("node_id", &SshCredentialDeleted::node_id),
              field("id", &SshCredentialDeleted::id));

struct SshError {
  std::string node_id{};
  std::string message{};
  bool operator==(const SshError&) const = default;
};
MARNOX_RECORD(SshError, "SshError",
              field("node_id", &SshError::node_id),
              field("message", &SshError::message));

// ---------------------------------------------------------------------------------------
// Updates and release signing

struct DaemonUpdateAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const DaemonUpdateAck&) const = default;
};
MARNOX_RECORD(DaemonUpdateAck, "DaemonUpdateAck",
              field("node_id", &DaemonUpdateAck::node_id),
              field("ok", &DaemonUpdateAck::ok),
              field("message", &DaemonUpdateAck::message));

struct RemoteUpdateAvailable {
  std::string manifest_url{};
  std::string manifest_version{};
  std::string manifest_build_date{};
  std::string daemon_version{};
  bool operator==(const RemoteUpdateAvailable&) const = default;
};
MARNOX_RECORD(RemoteUpdateAvailable, "RemoteUpdateAvailable",
              field("manifest_url", &RemoteUpdateAvailable::manifest_url),
              field("manifest_version", &RemoteUpdateAvailable::manifest_version),
              field("manifest_build_date", &RemoteUpdateAvailable::manifest_build_date, DefaultWhenMissing),
              field("daemon_version", &RemoteUpdateAvailable::daemon_version));

// Ends with `last`, not `eof`, and puts `total_size` before `offset`.
struct ClientArtifactChunk {
  ClientArtifactKind kind{};
  std::string platform{};
  std::string version{};
  std::string sha256{};
  std::string filename{};
  std::uint64_t total_size{};
  std::uint64_t offset{};
  Base64Bytes data{};
  bool last{};
  bool operator==(const ClientArtifactChunk&) const = default;
};
MARNOX_RECORD(ClientArtifactChunk, "ClientArtifactChunk",
              field("kind", &ClientArtifactChunk::kind),
              field("platform", &ClientArtifactChunk::platform),
              field("version", &ClientArtifactChunk::version),
              field("sha256", &ClientArtifactChunk::sha256),
              field("filename", &ClientArtifactChunk::filename),
              field("total_size", &ClientArtifactChunk::total_size),
              field("offset", &ClientArtifactChunk::offset),
              field("data", &ClientArtifactChunk::data),
              field("last", &ClientArtifactChunk::last));

struct ClientArtifactError {
  ClientArtifactKind kind{};
  std::string platform{};
  std::string message{};
  bool operator==(const ClientArtifactError&) const = default;
};
MARNOX_RECORD(ClientArtifactError, "ClientArtifactError",
              field("kind", &ClientArtifactError::kind),
              field("platform", &ClientArtifactError::platform),
              field("message", &ClientArtifactError::message));

// ---------------------------------------------------------------------------------------
// Protocol

// Every message whose tag this client does not know. It keeps nothing of the message.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
MARNOX_RECORD(Unknown, "Unknown");

}  // namespace marnox::protocol::server

namespace marnox::protocol {

struct ServerMessage : std::variant<
                           server::AuthResult,
                           server::IdentityProof,
                           server::PairChallenge,
                           server::PairResult,
                           server::KeepaliveAck,
                           server::ChatDeleted,
                           server::AssistantActionProposed,
                           server::ChatContextFile,
                           server::Attached,
                           server::Detached,
                           server::Output,
                           server::PtyResizeBoundary,
                           server::PtyResizeResult,
                           server::ResyncRequired,
                           server::SessionCompleted,
                           server::AgentAuthRequired,
                           server::AgentLoginPrompt,
                           server::AgentLoginCompleted,
                           server::SessionKilled,
                           server::SessionUnknown,
                           server::SessionLost,
                           server::SessionTagsUpdated,
                           server::AgentIdle,
                           server::Redirect,
                           server::ClusterActionAck,
                           server::Error,
                           server::UnsupportedRequest,
                           server::ClientNotice,
                           server::DirectoryListing,
                           server::DirectoryCreated,
                           server::ProjectDeleted,
                           server::TaskDeleted,
                           server::ReportDeleted,
                           server::ReportsRead,
                           server::ReportTags,
                           server::ReportAttachmentChunk,
                           server::ReportAttachmentChunkError,
                           server::TaskMoveFailed,
                           server::TaskMoveAborted,
                           server::DaemonUpdateAck,
                           server::DaemonRestartAck,
                           server::TlsSetupAck,
                           server::TunnelSetupAck,
                           server::NodeClaim,
                           server::RemoteUpdateAvailable,
                           server::ClientArtifactChunk,
                           server::ClientArtifactError,
                           server::NodeCommandError,
                           server::TeamDeleted,
                           server::WorkerResultReceived,
                           server::HandoffResult,
                           server::WorkerAssigned,
                           server::TeamMessageDelivery,
                           server::TeamLeaderRefreshScheduled,
                           server::TeamWaitResult,
                           server::LocalAddresses,
                           server::SessionHistory,
                           server::SessionHistoryPage,
                           server::SessionExport,
                           server::DaemonLog,
                           server::ClientList,
                           server::AppLog,
                           server::FrontendDiagnostics,
                           server::AppLogRequest,
                           server::FrontendDiagnosticsRequest,
                           server::LeaderChanged,
                           server::SessionFileSaved,
                           server::SessionFileError,
                           server::ProjectFileContent,
                           server::ProjectFileBinary,
                           server::ProjectFileChunk,
                           server::ProjectFileChunkError,
                           server::ProjectFileError,
                           server::GitDiffResult,
                           server::GitError,
                           server::GitActionResult,
                           server::GitActionError,
                           server::WorktreeRemoved,
                           server::WorktreeError,
                           server::ProjectFileSaved,
                           server::ProjectFileWriteConflict,
                           server::ProjectFsActionResult,
                           server::ProjectFsActionError,
                           server::FsTextContent,
                           server::FsBinaryContent,
                           server::FsChunk,
                           server::FsChunkError,
                           server::FsError,
                           server::FsSaved,
                           server::FsWriteConflict,
                           server::FsActionResult,
                           server::FsActionError,
                           server::ProjectFilesChanged,
                           server::NoteContent,
                           server::NoteBinary,
                           server::NoteSaved,
                           server::NoteWriteConflict,
                           server::NoteActionResult,
                           server::NoteError,
                           server::NotesChanged,
                           server::NotesSettingsError,
                           server::OpenRouterSettingsError,
                           server::NotesSyncResult,
                           server::NotesS3TestResult,
                           server::SshConnectionDeleted,
                           server::SshConnected,
                           server::SshConnectFailed,
                           server::SshKeyInstalled,
                           server::SshCredentialDeleted,
                           server::SshError,
                           server::AgentDocDeleted,
                           server::AgentDocError,
                           server::KnowledgeError,
                           server::KnowledgeRestored,
                           server::AgentAssetDeleted,
                           server::AgentAssetError,
                           server::CompanyActionResult,
                           server::CompanyError,
                           server::GithubActionResult,
                           server::GithubCheckLog,
                           server::GithubError,
                           server::AzureDevopsBuildLog,
                           server::AzureDevopsActionResult,
                           server::AzureDevopsError,
                           server::PluginRemoved,
                           server::PluginLog,
                           server::PluginError,
                           server::Unknown> {
  using variant::variant;
  // For protocol::get_if / visit (messages/access.hpp); other code does not rely on
  // the storage being a std::variant.
  variant& as_variant() noexcept { return *this; }
  const variant& as_variant() const noexcept { return *this; }
  // Copying, moving and destroying a variant of this many alternatives instantiates a
  // table of hundreds of functions; they are compiled once, in the catalogue's .cpp,
  // instead of in every file that passes messages around.
  ServerMessage();
  ServerMessage(const ServerMessage&);
  ServerMessage(ServerMessage&&) noexcept;
  ServerMessage& operator=(const ServerMessage&);
  ServerMessage& operator=(ServerMessage&&) noexcept;
  ~ServerMessage();
};
MARNOX_TAGGED(ServerMessage, "ServerMessage", "type",
              alt<server::AuthResult>("auth_result"),
              alt<server::IdentityProof>("identity_proof"),
              alt<server::PairChallenge>("pair_challenge"),
              alt<server::PairResult>("pair_result"),
              alt<server::KeepaliveAck>("keepalive_ack"),
              alt<server::ChatDeleted>("chat_deleted"),
              alt<server::AssistantActionProposed>("assistant_action_proposed"),
              alt<server::ChatContextFile>("chat_context_file"),
              alt<server::Attached>("attached"),
              alt<server::Detached>("detached"),
              alt<server::Output>("output"),
              alt<server::PtyResizeBoundary>("pty_resize_boundary"),
              alt<server::PtyResizeResult>("pty_resize_result"),
              alt<server::ResyncRequired>("resync_required"),
              alt<server::SessionCompleted>("session_completed"),
              alt<server::AgentAuthRequired>("agent_auth_required"),
              alt<server::AgentLoginPrompt>("agent_login_prompt"),
              alt<server::AgentLoginCompleted>("agent_login_completed"),
              alt<server::SessionKilled>("session_killed"),
              alt<server::SessionUnknown>("session_unknown"),
              alt<server::SessionLost>("session_lost"),
              alt<server::SessionTagsUpdated>("session_tags_updated"),
              alt<server::AgentIdle>("agent_idle"),
              alt<server::Redirect>("redirect"),
              alt<server::ClusterActionAck>("cluster_action_ack"),
              alt<server::Error>("error"),
              alt<server::UnsupportedRequest>("unsupported_request"),
              alt<server::ClientNotice>("client_notice"),
              alt<server::DirectoryListing>("directory_listing"),
              alt<server::DirectoryCreated>("directory_created"),
              alt<server::ProjectDeleted>("project_deleted"),
              alt<server::TaskDeleted>("task_deleted"),
              alt<server::ReportDeleted>("report_deleted"),
              alt<server::ReportsRead>("reports_read"),
              alt<server::ReportTags>("report_tags"),
              alt<server::ReportAttachmentChunk>("report_attachment_chunk"),
              alt<server::ReportAttachmentChunkError>("report_attachment_chunk_error"),
              alt<server::TaskMoveFailed>("task_move_failed"),
              alt<server::TaskMoveAborted>("task_move_aborted"),
              alt<server::DaemonUpdateAck>("daemon_update_ack"),
              alt<server::DaemonRestartAck>("daemon_restart_ack"),
              alt<server::TlsSetupAck>("tls_setup_ack"),
              alt<server::TunnelSetupAck>("tunnel_setup_ack"),
              alt<server::NodeClaim>("node_claim"),
              alt<server::RemoteUpdateAvailable>("remote_update_available"),
              alt<server::ClientArtifactChunk>("client_artifact_chunk"),
              alt<server::ClientArtifactError>("client_artifact_error"),
              alt<server::NodeCommandError>("node_command_error"),
              alt<server::TeamDeleted>("team_deleted"),
              alt<server::WorkerResultReceived>("worker_result_received"),
              alt<server::HandoffResult>("handoff_result"),
              alt<server::WorkerAssigned>("worker_assigned"),
              alt<server::TeamMessageDelivery>("team_message_delivery"),
              alt<server::TeamLeaderRefreshScheduled>("team_leader_refresh_scheduled"),
              alt<server::TeamWaitResult>("team_wait_result"),
              alt<server::LocalAddresses>("local_addresses"),
              alt<server::SessionHistory>("session_history"),
              alt<server::SessionHistoryPage>("session_history_page"),
              alt<server::SessionExport>("session_export"),
              alt<server::DaemonLog>("daemon_log"),
              alt<server::ClientList>("client_list"),
              alt<server::AppLog>("app_log"),
              alt<server::FrontendDiagnostics>("frontend_diagnostics"),
              alt<server::AppLogRequest>("app_log_request"),
              alt<server::FrontendDiagnosticsRequest>("frontend_diagnostics_request"),
              alt<server::LeaderChanged>("leader_changed"),
              alt<server::SessionFileSaved>("session_file_saved"),
              alt<server::SessionFileError>("session_file_error"),
              alt<server::ProjectFileContent>("project_file_content"),
              alt<server::ProjectFileBinary>("project_file_binary"),
              alt<server::ProjectFileChunk>("project_file_chunk"),
              alt<server::ProjectFileChunkError>("project_file_chunk_error"),
              alt<server::ProjectFileError>("project_file_error"),
              alt<server::GitDiffResult>("git_diff_result"),
              alt<server::GitError>("git_error"),
              alt<server::GitActionResult>("git_action_result"),
              alt<server::GitActionError>("git_action_error"),
              alt<server::WorktreeRemoved>("worktree_removed"),
              alt<server::WorktreeError>("worktree_error"),
              alt<server::ProjectFileSaved>("project_file_saved"),
              alt<server::ProjectFileWriteConflict>("project_file_write_conflict"),
              alt<server::ProjectFsActionResult>("project_fs_action_result"),
              alt<server::ProjectFsActionError>("project_fs_action_error"),
              alt<server::FsTextContent>("fs_text_content"),
              alt<server::FsBinaryContent>("fs_binary_content"),
              alt<server::FsChunk>("fs_chunk"),
              alt<server::FsChunkError>("fs_chunk_error"),
              alt<server::FsError>("fs_error"),
              alt<server::FsSaved>("fs_saved"),
              alt<server::FsWriteConflict>("fs_write_conflict"),
              alt<server::FsActionResult>("fs_action_result"),
              alt<server::FsActionError>("fs_action_error"),
              alt<server::ProjectFilesChanged>("project_files_changed"),
              alt<server::NoteContent>("note_content"),
              alt<server::NoteBinary>("note_binary"),
              alt<server::NoteSaved>("note_saved"),
              alt<server::NoteWriteConflict>("note_write_conflict"),
              alt<server::NoteActionResult>("note_action_result"),
              alt<server::NoteError>("note_error"),
              alt<server::NotesChanged>("notes_changed"),
              alt<server::NotesSettingsError>("notes_settings_error"),
              alt<server::OpenRouterSettingsError>("open_router_settings_error"),
              alt<server::NotesSyncResult>("notes_sync_result"),
              alt<server::NotesS3TestResult>("notes_s3_test_result"),
              alt<server::SshConnectionDeleted>("ssh_connection_deleted"),
              alt<server::SshConnected>("ssh_connected"),
              alt<server::SshConnectFailed>("ssh_connect_failed"),
              alt<server::SshKeyInstalled>("ssh_key_installed"),
              alt<server::SshCredentialDeleted>("ssh_credential_deleted"),
              alt<server::SshError>("ssh_error"),
              alt<server::AgentDocDeleted>("agent_doc_deleted"),
              alt<server::AgentDocError>("agent_doc_error"),
              alt<server::KnowledgeError>("knowledge_error"),
              alt<server::KnowledgeRestored>("knowledge_restored"),
              alt<server::AgentAssetDeleted>("agent_asset_deleted"),
              alt<server::AgentAssetError>("agent_asset_error"),
              alt<server::CompanyActionResult>("company_action_result"),
              alt<server::CompanyError>("company_error"),
              alt<server::GithubActionResult>("github_action_result"),
              alt<server::GithubCheckLog>("github_check_log"),
              alt<server::GithubError>("github_error"),
              alt<server::AzureDevopsBuildLog>("azure_devops_build_log"),
              alt<server::AzureDevopsActionResult>("azure_devops_action_result"),
              alt<server::AzureDevopsError>("azure_devops_error"),
              alt<server::PluginRemoved>("plugin_removed"),
              alt<server::PluginLog>("plugin_log"),
              alt<server::PluginError>("plugin_error"),
              catch_all<server::Unknown>("unknown"));
MARNOX_CODEC_EXTERN(ServerMessage)

// One JSON text from a node as one message. Pure; safe on any thread. Errors found while
// reading the text carry a position; errors in a variant's fields do not.
Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text);

// Appends the message as compact JSON text: "type" first, then the fields in declaration
// order, with the omission marks above. Text written here decodes back to the same message.
Status<> write_server_message(const ServerMessage& msg, std::string& out);
std::string server_message_text(const ServerMessage& msg);

// The message as a JSON value, members sorted by key. Besides the members the text form
// leaves out, the value form leaves out a further set of absent optionals (and the
// `truncated` flags when false); either form reads back into the same message.
boost::json::value server_message_to_value(const ServerMessage& msg);

// The message's tag, the value of its "type" member ("unknown" for the catch-all).
std::string_view server_message_tag(const ServerMessage& msg);

}  // namespace marnox::protocol
