#pragma once
// Every message a node sends to the client, in the node protocol's order. Read with
// decode_server_message: the tag may stand anywhere in the object, an unknown tag gives
// `server::Unknown`, an array whose first element is the tag is read by position. Optional
// members may be missing or null; members marked DefaultWhenMissing take their default
// when missing. Written back (for the user interface), fields follow the declaration
// order and the omission marks of their records.
//
// This header only lists the alternatives; their records live with their domain
// (marnox/protocol/<domain>.hpp), and a file that looks inside a message includes the
// domain's header. A new message is a line here and a record in its domain.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/json/fwd.hpp>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/access.hpp"
#include "marnox/protocol/messages/catalogue.hpp"
#include "marnox/protocol/messages/fwd.hpp"

// X(Type, "tag") for every alternative in wire order, but the last: `Unknown`.
#define MARNOX_SERVER_MESSAGE_LIST(X) \
  X(AuthResult, "auth_result") \
  X(IdentityProof, "identity_proof") \
  X(PairChallenge, "pair_challenge") \
  X(PairResult, "pair_result") \
  X(KeepaliveAck, "keepalive_ack") \
  X(SessionCreated, "session_created") \
  X(ChatDeleted, "chat_deleted") \
  X(AssistantActionProposed, "assistant_action_proposed") \
  X(ChatContextFile, "chat_context_file") \
  X(McpServerList, "mcp_server_list") \
  X(ChatList, "chat_list") \
  X(ChatCreated, "chat_created") \
  X(ChatUpdated, "chat_updated") \
  X(ChatAttachmentStatuses, "chat_attachment_statuses") \
  X(ChatDesignScreens, "chat_design_screens") \
  X(ChatContextListing, "chat_context_listing") \
  X(ChatHistory, "chat_history") \
  X(SessionList, "session_list") \
  X(Attached, "attached") \
  X(Detached, "detached") \
  X(Output, "output") \
  X(PtyResizeBoundary, "pty_resize_boundary") \
  X(PtyResizeResult, "pty_resize_result") \
  X(ResyncRequired, "resync_required") \
  X(SessionUpdated, "session_updated") \
  X(SessionCompleted, "session_completed") \
  X(AgentAuthRequired, "agent_auth_required") \
  X(AgentLoginPrompt, "agent_login_prompt") \
  X(AgentLoginCompleted, "agent_login_completed") \
  X(SessionKilled, "session_killed") \
  X(SessionUnknown, "session_unknown") \
  X(SessionLost, "session_lost") \
  X(SessionTagsUpdated, "session_tags_updated") \
  X(AgentIdle, "agent_idle") \
  X(SessionClaimed, "session_claimed") \
  X(Redirect, "redirect") \
  X(ClusterActionAck, "cluster_action_ack") \
  X(Error, "error") \
  X(UnsupportedRequest, "unsupported_request") \
  X(ClientNotice, "client_notice") \
  X(DirectoryListing, "directory_listing") \
  X(DirectoryCreated, "directory_created") \
  X(ProjectDeleted, "project_deleted") \
  X(TaskDeleted, "task_deleted") \
  X(ReportDeleted, "report_deleted") \
  X(ReportsRead, "reports_read") \
  X(ReportTags, "report_tags") \
  X(ReportAttachmentChunk, "report_attachment_chunk") \
  X(ReportAttachmentChunkError, "report_attachment_chunk_error") \
  X(TaskMoveFailed, "task_move_failed") \
  X(TaskMoveAborted, "task_move_aborted") \
  X(DaemonUpdateAck, "daemon_update_ack") \
  X(DaemonRestartAck, "daemon_restart_ack") \
  X(TlsSetupAck, "tls_setup_ack") \
  X(TunnelSetupAck, "tunnel_setup_ack") \
  X(NodeClaim, "node_claim") \
  X(RemoteUpdateAvailable, "remote_update_available") \
  X(ClientArtifactChunk, "client_artifact_chunk") \
  X(ClientArtifactError, "client_artifact_error") \
  X(TerminalOpened, "terminal_opened") \
  X(NodeCommandStarted, "node_command_started") \
  X(NodeCommandError, "node_command_error") \
  X(TeamDeleted, "team_deleted") \
  X(WorkerResultReceived, "worker_result_received") \
  X(HandoffResult, "handoff_result") \
  X(WorkerAssigned, "worker_assigned") \
  X(TeamMessageDelivery, "team_message_delivery") \
  X(TeamLeaderRefreshScheduled, "team_leader_refresh_scheduled") \
  X(TeamWaitResult, "team_wait_result") \
  X(ProcessList, "process_list") \
  X(LocalAddresses, "local_addresses") \
  X(OsUserList, "os_user_list") \
  X(SessionHistory, "session_history") \
  X(SessionHistoryPage, "session_history_page") \
  X(SessionExport, "session_export") \
  X(DaemonLog, "daemon_log") \
  X(ClientList, "client_list") \
  X(AppLog, "app_log") \
  X(FrontendDiagnostics, "frontend_diagnostics") \
  X(AppLogRequest, "app_log_request") \
  X(FrontendDiagnosticsRequest, "frontend_diagnostics_request") \
  X(LeaderChanged, "leader_changed") \
  X(SessionFileSaved, "session_file_saved") \
  X(SessionFileError, "session_file_error") \
  X(ProjectFileContent, "project_file_content") \
  X(ProjectFileBinary, "project_file_binary") \
  X(ProjectFileChunk, "project_file_chunk") \
  X(ProjectFileChunkError, "project_file_chunk_error") \
  X(ProjectFileError, "project_file_error") \
  X(GitDiffResult, "git_diff_result") \
  X(GitError, "git_error") \
  X(GitActionResult, "git_action_result") \
  X(GitActionError, "git_action_error") \
  X(WorktreeRemoved, "worktree_removed") \
  X(WorktreeError, "worktree_error") \
  X(AgentEvent, "agent_event") \
  X(ProjectFileSaved, "project_file_saved") \
  X(ProjectFileWriteConflict, "project_file_write_conflict") \
  X(ProjectFsActionResult, "project_fs_action_result") \
  X(ProjectFsActionError, "project_fs_action_error") \
  X(FsTextContent, "fs_text_content") \
  X(FsBinaryContent, "fs_binary_content") \
  X(FsChunk, "fs_chunk") \
  X(FsChunkError, "fs_chunk_error") \
  X(FsError, "fs_error") \
  X(FsSaved, "fs_saved") \
  X(FsWriteConflict, "fs_write_conflict") \
  X(FsActionResult, "fs_action_result") \
  X(FsActionError, "fs_action_error") \
  X(ProjectFilesChanged, "project_files_changed") \
  X(NoteContent, "note_content") \
  X(NoteBinary, "note_binary") \
  X(NoteSaved, "note_saved") \
  X(NoteWriteConflict, "note_write_conflict") \
  X(NoteActionResult, "note_action_result") \
  X(NoteError, "note_error") \
  X(NotesChanged, "notes_changed") \
  X(NotesSettingsError, "notes_settings_error") \
  X(OpenRouterSettings, "open_router_settings") \
  X(OpenRouterSettingsError, "open_router_settings_error") \
  X(NotesSyncResult, "notes_sync_result") \
  X(NotesS3TestResult, "notes_s3_test_result") \
  X(SshConnectionDeleted, "ssh_connection_deleted") \
  X(SshConnected, "ssh_connected") \
  X(SshConnectFailed, "ssh_connect_failed") \
  X(SshKeyInstalled, "ssh_key_installed") \
  X(SshCredentialDeleted, "ssh_credential_deleted") \
  X(SshError, "ssh_error") \
  X(AgentDocDeleted, "agent_doc_deleted") \
  X(AgentDocError, "agent_doc_error") \
  X(KnowledgeError, "knowledge_error") \
  X(KnowledgeRestored, "knowledge_restored") \
  X(AgentAssetDeleted, "agent_asset_deleted") \
  X(AgentAssetError, "agent_asset_error") \
  X(CompanyActionResult, "company_action_result") \
  X(CompanyError, "company_error") \
  X(Companies, "companies") \
  X(CompanyTokenSaved, "company_token_saved") \
  X(CompanySnapshot, "company_snapshot") \
  X(CompanyThread, "company_thread") \
  X(CompanyDocs, "company_docs") \
  X(CompanyUsage, "company_usage") \
  X(GithubActionResult, "github_action_result") \
  X(GithubCheckLog, "github_check_log") \
  X(GithubError, "github_error") \
  X(AzureDevopsBuildLog, "azure_devops_build_log") \
  X(AzureDevopsActionResult, "azure_devops_action_result") \
  X(AzureDevopsError, "azure_devops_error") \
  X(AzureDevopsAccounts, "azure_devops_accounts") \
  X(AzureDevopsTokenSaved, "azure_devops_token_saved") \
  X(AzureDevopsSnapshot, "azure_devops_snapshot") \
  X(AzureDevopsPullDetail, "azure_devops_pull_detail") \
  X(AzureDevopsBuildDetail, "azure_devops_build_detail") \
  X(AzureDevopsWorkItemDetail, "azure_devops_work_item_detail") \
  X(PluginRemoved, "plugin_removed") \
  X(PluginLog, "plugin_log") \
  X(PluginError, "plugin_error") \
  X(AgentDocs, "agent_docs") \
  X(AgentDocSaved, "agent_doc_saved") \
  X(AgentDocDiscovered, "agent_doc_discovered") \
  X(AgentDocStatus, "agent_doc_status") \
  X(AgentDocApplied, "agent_doc_applied") \
  X(AgentVars, "agent_vars") \
  X(AgentUsers, "agent_users") \
  X(AgentProviders, "agent_providers") \
  X(AgentPruned, "agent_pruned") \
  X(AgentAssets, "agent_assets") \
  X(AgentAssetSaved, "agent_asset_saved") \
  X(AgentAssetsDiscovered, "agent_assets_discovered") \
  X(AgentAssetStatus, "agent_asset_status") \
  X(AgentAssetsApplied, "agent_assets_applied") \
  X(TeamCreated, "team_created") \
  X(WorkerSpawned, "worker_spawned") \
  X(TeamMessage, "team_message") \
  X(TeamList, "team_list") \
  X(TeamMessageHistory, "team_message_history") \
  X(TeamUpdated, "team_updated") \
  X(AgentModelList, "agent_model_list") \
  X(TeamRoster, "team_roster") \
  X(TeamMergeResult, "team_merge_result") \
  X(TeamInbox, "team_inbox") \
  X(ProjectCreated, "project_created") \
  X(ProjectList, "project_list") \
  X(ProjectUpdated, "project_updated") \
  X(ProjectFileList, "project_file_list") \
  X(FsListResult, "fs_list_result") \
  X(FsTreeResult, "fs_tree_result") \
  X(GitStatusResult, "git_status_result") \
  X(WorktreeCreated, "worktree_created") \
  X(WorktreeList, "worktree_list") \
  X(TaskCreated, "task_created") \
  X(TaskList, "task_list") \
  X(TaskUpdated, "task_updated") \
  X(TaskRunList, "task_run_list") \
  X(TaskRunUpdated, "task_run_updated") \
  X(TaskMoveStepResult, "task_move_step_result") \
  X(TaskMoved, "task_moved") \
  X(Notifications, "notifications") \
  X(ReportPosted, "report_posted") \
  X(ReportUpserted, "report_upserted") \
  X(ReportList, "report_list") \
  X(PairingSecretSet, "pairing_secret_set") \
  X(ClusterStatus, "cluster_status") \
  X(ClusterConfig, "cluster_config") \
  X(ClusterPreferences, "cluster_preferences") \
  X(DiscoveredNodes, "discovered_nodes") \
  X(NodeMetricsHistory, "node_metrics_history") \
  X(SshConnections, "ssh_connections") \
  X(SshConnectionSaved, "ssh_connection_saved") \
  X(SshCredentials, "ssh_credentials") \
  X(SshCredentialSaved, "ssh_credential_saved") \
  X(SshSecretMovedToVault, "ssh_secret_moved_to_vault") \
  X(FeatureFlags, "feature_flags") \
  X(Plugins, "plugins") \
  X(PluginInspected, "plugin_inspected") \
  X(PluginSaved, "plugin_saved") \
  X(PluginStatus, "plugin_status") \
  X(PluginViewRendered, "plugin_view_rendered") \
  X(PluginCommandFinished, "plugin_command_finished") \
  X(NoteList, "note_list") \
  X(NoteSearchResults, "note_search_results") \
  X(NotesSettings, "notes_settings") \
  X(KnowledgeEntries, "knowledge_entries") \
  X(KnowledgeSaved, "knowledge_saved") \
  X(AiSetup, "ai_setup") \
  X(KnowledgeSnapshotData, "knowledge_snapshot_data") \
  X(BackupVersions, "backup_versions") \
  X(RemoteUpdateSettings, "remote_update_settings") \
  X(ClientArtifactList, "client_artifact_list") \
  X(GithubAccounts, "github_accounts") \
  X(GithubTokenSaved, "github_token_saved") \
  X(GithubSnapshot, "github_snapshot") \
  X(GithubPullDetail, "github_pull_detail") \
  X(GithubIssueDetail, "github_issue_detail") \
  X(GithubRunDetail, "github_run_detail") \
  X(ProjectRepos, "project_repos")

namespace marnox::protocol::server {
#define MARNOX_FORWARD_(Type, tag) struct Type;
MARNOX_SERVER_MESSAGE_LIST(MARNOX_FORWARD_)
#undef MARNOX_FORWARD_
struct Unknown;
}  // namespace marnox::protocol::server

namespace marnox::protocol {

#define MARNOX_ALTERNATIVE_(Type, tag) server::Type,
using ServerMessageAlternatives = TypeList<MARNOX_SERVER_MESSAGE_LIST(MARNOX_ALTERNATIVE_) server::Unknown>;
#undef MARNOX_ALTERNATIVE_

#define MARNOX_TAG_(Type, tag) tag,
inline constexpr std::string_view kServerMessageTags[] = {MARNOX_SERVER_MESSAGE_LIST(MARNOX_TAG_) "unknown"};
#undef MARNOX_TAG_

struct ServerMessage : ErasedMessage<ServerMessageAlternatives> {
  // Holds the first alternative, default-constructed.
  ServerMessage();
  // Construction from any alternative; the alternative's type must be complete here.
  template <class T>
    requires is_alternative<T>
  ServerMessage(T&& alternative)  // NOLINT(google-explicit-constructor)
      : ErasedMessage(index_of<T>, new std::remove_cvref_t<T>(std::forward<T>(alternative))) {}
  ServerMessage(const ServerMessage& other);
  ServerMessage(ServerMessage&& other) noexcept : ErasedMessage(other.index_, other.ptr_) { other.ptr_ = nullptr; }
  ServerMessage& operator=(const ServerMessage& other);
  ServerMessage& operator=(ServerMessage&& other) noexcept;
  ~ServerMessage();

  bool operator==(const ServerMessage& other) const;

  // Takes ownership of `alternative`, a `new`-allocated alternative number `index`.
  static ServerMessage adopt(std::size_t index, void* alternative) noexcept;
  // The operations of alternative number `index` (index < size).
  static const detail::AlternativeOps& ops(std::size_t index) noexcept;

 private:
  struct Adopt {};
  ServerMessage(Adopt, std::size_t index, void* alternative) noexcept : ErasedMessage(index, alternative) {}
};

// The wire tag of an alternative, at compile time (route rows keyed by type).
template <class T>
  requires ServerMessage::is_alternative<T>
constexpr std::string_view tag_of() {
  return kServerMessageTags[ServerMessage::index_of<T>];
}

template <>
struct Codec<ServerMessage> {
  static void write(const ServerMessage& v, JsonWriter& w);
  static void write_members(const ServerMessage& v, JsonWriter& w);
  static boost::json::value to_value(const ServerMessage& v);
  static void collect_members(const ServerMessage& v, MemberList& out);
  static bool read(const Value& v, ServerMessage& out, std::string& err);
  static bool read_variant(const Value& v, ServerMessage& out, std::string& err, std::string_view enum_name);
  static void debug(const ServerMessage& v, std::string& out);
  static std::string expecting();
};

// One JSON text from a node as one message. Pure; safe on any thread. Errors found while
// reading the text carry a position; errors in a variant's fields do not.
Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text);

// Appends the message as compact JSON text: "type" first, then the fields in declaration
// order, with the omission marks of the record. Text written here decodes back to the
// same message.
Status<> write_server_message(const ServerMessage& msg, std::string& out);
std::string server_message_text(const ServerMessage& msg);

// The message as a JSON value, members sorted by key. Besides the members the text form
// leaves out, the value form leaves out the fields marked ValueOmitWhenAbsent when absent
// and ValueOmitWhenFalse when false; either form reads back into the same message.
boost::json::value server_message_to_value(const ServerMessage& msg);

// Appends the message as the payload of its standard event: every declared field, absent
// and omitted ones as null, keys in byte order at every level, no tag. One pass.
void write_event_payload(const ServerMessage& msg, std::string& out);

// The message's tag, the value of its "type" member ("unknown" for the catch-all).
inline std::string_view server_message_tag(const ServerMessage& msg) {
  return kServerMessageTags[msg.alternative_index()];
}


}  // namespace marnox::protocol
