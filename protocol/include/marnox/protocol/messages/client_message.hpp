#pragma once
// Every request the client sends to a node, in the node protocol's order: one JSON object
// per text frame, the tag under "type" first, then the fields in the order their records
// declare. Optional fields are written as null when absent unless they are marked
// OmitWhenAbsent (or OmitWhenEmpty for the two plugin maps). The type of a field belongs
// to its message: `node_id` and `request_id` are text in some messages and UUIDs in
// others, and nothing converts between them.
//
// This header only lists the alternatives; their records live with their domain
// (marnox/protocol/<domain>.hpp). A new request is a line here and a record in its domain.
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
#define MARNOX_CLIENT_MESSAGE_LIST(X) \
  X(Auth, "auth") \
  X(ProveIdentity, "prove_identity") \
  X(PairStart, "pair_start") \
  X(PairProof, "pair_proof") \
  X(NewSession, "new_session") \
  X(Attach, "attach") \
  X(Detach, "detach") \
  X(OpenSession, "open_session") \
  X(CloseSession, "close_session") \
  X(SendInput, "send_input") \
  X(ListSessions, "list_sessions") \
  X(ListChats, "list_chats") \
  X(OpenChat, "open_chat") \
  X(RenameChat, "rename_chat") \
  X(SetChatReportTags, "set_chat_report_tags") \
  X(RenameChatWorkspace, "rename_chat_workspace") \
  X(ListMcpServers, "list_mcp_servers") \
  X(DeleteChat, "delete_chat") \
  X(ApproveChatPermissions, "approve_chat_permissions") \
  X(StopChat, "stop_chat") \
  X(RetryChatTurn, "retry_chat_turn") \
  X(RemoveChatAttachments, "remove_chat_attachments") \
  X(GetChatAttachmentStatuses, "get_chat_attachment_statuses") \
  X(GetChatDesignScreens, "get_chat_design_screens") \
  X(ProposeAssistantAction, "propose_assistant_action") \
  X(ResolveAssistantAction, "resolve_assistant_action") \
  X(ReadChatContextFile, "read_chat_context_file") \
  X(ListChatContext, "list_chat_context") \
  X(CreateChat, "create_chat") \
  X(UpdateChatSettings, "update_chat_settings") \
  X(SendChatMessage, "send_chat_message") \
  X(AddChatAttachments, "add_chat_attachments") \
  X(KillSession, "kill_session") \
  X(ClusterStatus, "cluster_status") \
  X(TriggerSync, "trigger_sync") \
  X(GetClusterConfig, "get_cluster_config") \
  X(AdoptSession, "adopt_session") \
  X(ListDirectory, "list_directory") \
  X(CreateDirectory, "create_directory") \
  X(RenameSession, "rename_session") \
  X(TagSession, "tag_session") \
  X(SetSessionAttention, "set_session_attention") \
  X(ClaimSession, "claim_session") \
  X(RenameNode, "rename_node") \
  X(UpdateClusterConfig, "update_cluster_config") \
  X(SendPtyInput, "send_pty_input") \
  X(ResizePty, "resize_pty") \
  X(CreateProject, "create_project") \
  X(ListProjects, "list_projects") \
  X(UpdateProject, "update_project") \
  X(DeleteProject, "delete_project") \
  X(ListTasks, "list_tasks") \
  X(GetNotifications, "get_notifications") \
  X(GetTask, "get_task") \
  X(ListTaskRuns, "list_task_runs") \
  X(AddReportAttachment, "add_report_attachment") \
  X(ReadReportAttachmentChunk, "read_report_attachment_chunk") \
  X(SetReportState, "set_report_state") \
  X(ListReportTags, "list_report_tags") \
  X(DeleteReport, "delete_report") \
  X(DeleteTask, "delete_task") \
  X(CancelTask, "cancel_task") \
  X(TriggerTask, "trigger_task") \
  X(ClearTaskRuns, "clear_task_runs") \
  X(MoveTask, "move_task") \
  X(AbortTaskMove, "abort_task_move") \
  X(RemoveNode, "remove_node") \
  X(TrustPeerIdentity, "trust_peer_identity") \
  X(GetRemoteUpdateSettings, "get_remote_update_settings") \
  X(GetClusterPreferences, "get_cluster_preferences") \
  X(SetClusterFeatureConfig, "set_cluster_feature_config") \
  X(DaemonSelfUpdateFromUrl, "daemon_self_update_from_url") \
  X(RelayDaemonSelfUpdateFromUrl, "relay_daemon_self_update_from_url") \
  X(ClusterSelfUpdateFromUrl, "cluster_self_update_from_url") \
  X(RelayDaemonRestart, "relay_daemon_restart") \
  X(RelayEnableTls, "relay_enable_tls") \
  X(RelayTunnelEnable, "relay_tunnel_enable") \
  X(SignNodeClaim, "sign_node_claim") \
  X(SubscribeOutput, "subscribe_output") \
  X(UnsubscribeOutput, "unsubscribe_output") \
  X(OpenTerminal, "open_terminal") \
  X(ListAgentModels, "list_agent_models") \
  X(RelayTeamMessage, "relay_team_message") \
  X(ListTeams, "list_teams") \
  X(GetTeam, "get_team") \
  X(GetTeamRoster, "get_team_roster") \
  X(GetTeamMessages, "get_team_messages") \
  X(DeleteTeam, "delete_team") \
  X(ReportWorkerResult, "report_worker_result") \
  X(TeamMerge, "team_merge") \
  X(TeamWait, "team_wait") \
  X(RefreshTeamLeader, "refresh_team_leader") \
  X(GetTeamInbox, "get_team_inbox") \
  X(DiscoverNodes, "discover_nodes") \
  X(ListProcesses, "list_processes") \
  X(GetLocalAddresses, "get_local_addresses") \
  X(ListOsUsers, "list_os_users") \
  X(GetSessionHistory, "get_session_history") \
  X(GetSessionHistoryPage, "get_session_history_page") \
  X(GetNodeMetricsHistory, "get_node_metrics_history") \
  X(ExportSession, "export_session") \
  X(UpdateNodeDefaults, "update_node_defaults") \
  X(RunNodeCommand, "run_node_command") \
  X(GetDaemonLog, "get_daemon_log") \
  X(ListConnectedClients, "list_connected_clients") \
  X(GetAppLog, "get_app_log") \
  X(GetFrontendDiagnostics, "get_frontend_diagnostics") \
  X(AppLogResponse, "app_log_response") \
  X(FrontendDiagnosticsResponse, "frontend_diagnostics_response") \
  X(Keepalive, "keepalive") \
  X(ListClientArtifacts, "list_client_artifacts") \
  X(DownloadClientArtifact, "download_client_artifact") \
  X(SaveSessionFile, "save_session_file") \
  X(ListProjectFiles, "list_project_files") \
  X(ReadProjectFile, "read_project_file") \
  X(ReadProjectFileBinary, "read_project_file_binary") \
  X(ReadProjectFileChunk, "read_project_file_chunk") \
  X(GitStatus, "git_status") \
  X(GitDiff, "git_diff") \
  X(GitCommit, "git_commit") \
  X(GitPush, "git_push") \
  X(GitPull, "git_pull") \
  X(GitStage, "git_stage") \
  X(GitUnstage, "git_unstage") \
  X(WriteProjectFile, "write_project_file") \
  X(CreateProjectFile, "create_project_file") \
  X(CreateProjectDirectory, "create_project_directory") \
  X(MoveProjectEntry, "move_project_entry") \
  X(CopyProjectEntry, "copy_project_entry") \
  X(DeleteProjectEntry, "delete_project_entry") \
  X(UploadProjectFile, "upload_project_file") \
  X(WatchProjectFiles, "watch_project_files") \
  X(UnwatchProjectFiles, "unwatch_project_files") \
  X(CreateWorktree, "create_worktree") \
  X(ListWorktrees, "list_worktrees") \
  X(RemoveWorktree, "remove_worktree") \
  X(ListNotes, "list_notes") \
  X(ReadNote, "read_note") \
  X(ReadNoteBinary, "read_note_binary") \
  X(WriteNote, "write_note") \
  X(CreateNote, "create_note") \
  X(UploadNote, "upload_note") \
  X(DeleteNote, "delete_note") \
  X(RenameNote, "rename_note") \
  X(CopyNote, "copy_note") \
  X(CreateFolder, "create_folder") \
  X(SearchNotes, "search_notes") \
  X(GetNotesSettings, "get_notes_settings") \
  X(SetNotesSettings, "set_notes_settings") \
  X(GetOpenRouterSettings, "get_open_router_settings") \
  X(SetOpenRouterSettings, "set_open_router_settings") \
  X(SyncNotes, "sync_notes") \
  X(TestNotesS3, "test_notes_s3") \
  X(FsList, "fs_list") \
  X(FsTree, "fs_tree") \
  X(FsReadText, "fs_read_text") \
  X(FsReadBinary, "fs_read_binary") \
  X(FsReadChunk, "fs_read_chunk") \
  X(FsWriteText, "fs_write_text") \
  X(FsCreateFile, "fs_create_file") \
  X(FsCreateDir, "fs_create_dir") \
  X(FsMove, "fs_move") \
  X(FsCopy, "fs_copy") \
  X(FsDelete, "fs_delete") \
  X(FsUpload, "fs_upload") \
  X(ListSshConnections, "list_ssh_connections") \
  X(DeleteSshConnection, "delete_ssh_connection") \
  X(InstallSshKey, "install_ssh_key") \
  X(ListSshCredentials, "list_ssh_credentials") \
  X(DeleteSshCredential, "delete_ssh_credential") \
  X(MoveSshSecretToVault, "move_ssh_secret_to_vault") \
  X(ListAgentDocs, "list_agent_docs") \
  X(DeleteAgentDoc, "delete_agent_doc") \
  X(GetAgentDocStatus, "get_agent_doc_status") \
  X(ApplyAgentDoc, "apply_agent_doc") \
  X(ListAgentAssets, "list_agent_assets") \
  X(DeleteAgentAsset, "delete_agent_asset") \
  X(ApplyAgentAssets, "apply_agent_assets") \
  X(GetAgentVars, "get_agent_vars") \
  X(ListKnowledge, "list_knowledge") \
  X(ProposeLesson, "propose_lesson") \
  X(GetLessons, "get_lessons") \
  X(GetAiSetup, "get_ai_setup") \
  X(FixAiSetup, "fix_ai_setup") \
  X(RunBackup, "run_backup") \
  X(ExportKnowledgeSnapshot, "export_knowledge_snapshot") \
  X(ListBackupVersions, "list_backup_versions") \
  X(RestoreBackupVersion, "restore_backup_version") \
  X(ListAgentUsers, "list_agent_users") \
  X(ListAgentProviders, "list_agent_providers") \
  X(ListCompanies, "list_companies") \
  X(DeleteCompany, "delete_company") \
  X(SetCompanyToken, "set_company_token") \
  X(GetCompanySnapshot, "get_company_snapshot") \
  X(RefreshCompany, "refresh_company") \
  X(GetCompanyThread, "get_company_thread") \
  X(PostCompanyComment, "post_company_comment") \
  X(CreateCeoThread, "create_ceo_thread") \
  X(GetCompanyDocs, "get_company_docs") \
  X(GetCompanyUsage, "get_company_usage") \
  X(SaveCompany, "save_company") \
  X(ResolveCompanyItem, "resolve_company_item") \
  X(CompanyOwnerAction, "company_owner_action") \
  X(ListGithubAccounts, "list_github_accounts") \
  X(DeleteGithubAccount, "delete_github_account") \
  X(SetGithubToken, "set_github_token") \
  X(ImportGithubTokenFromGh, "import_github_token_from_gh") \
  X(GetGithubSnapshot, "get_github_snapshot") \
  X(RefreshGithub, "refresh_github") \
  X(GetGithubPull, "get_github_pull") \
  X(GetGithubCheckLog, "get_github_check_log") \
  X(GetProjectRepos, "get_project_repos") \
  X(CreatePullWorktree, "create_pull_worktree") \
  X(GetGithubIssue, "get_github_issue") \
  X(GetGithubRun, "get_github_run") \
  X(ListAzureDevopsAccounts, "list_azure_devops_accounts") \
  X(DeleteAzureDevopsAccount, "delete_azure_devops_account") \
  X(SetAzureDevopsToken, "set_azure_devops_token") \
  X(UseAzureDevopsAzCli, "use_azure_devops_az_cli") \
  X(GetAzureDevopsSnapshot, "get_azure_devops_snapshot") \
  X(RefreshAzureDevops, "refresh_azure_devops") \
  X(GetAzureDevopsPull, "get_azure_devops_pull") \
  X(GetAzureDevopsBuild, "get_azure_devops_build") \
  X(GetAzureDevopsBuildLog, "get_azure_devops_build_log") \
  X(GetAzureDevopsWorkItem, "get_azure_devops_work_item") \
  X(SaveAzureDevopsAccount, "save_azure_devops_account") \
  X(AzureDevopsPullAction, "azure_devops_pull_action") \
  X(AzureDevopsBuildAction, "azure_devops_build_action") \
  X(AzureDevopsWorkItemAction, "azure_devops_work_item_action") \
  X(ListPlugins, "list_plugins") \
  X(RemovePlugin, "remove_plugin") \
  X(GetPluginStatus, "get_plugin_status") \
  X(GetPluginLog, "get_plugin_log") \
  X(RenderPluginView, "render_plugin_view") \
  X(PluginViewAction, "plugin_view_action") \
  X(SaveAgentDoc, "save_agent_doc") \
  X(DiscoverAgentDocs, "discover_agent_docs") \
  X(PreviewAgentDoc, "preview_agent_doc") \
  X(SaveAgentAsset, "save_agent_asset") \
  X(DiscoverAgentAssets, "discover_agent_assets") \
  X(GetAgentAssetStatus, "get_agent_asset_status") \
  X(PreviewAgentAsset, "preview_agent_asset") \
  X(SaveAgentVars, "save_agent_vars") \
  X(PruneAgentFiles, "prune_agent_files") \
  X(CreateTeam, "create_team") \
  X(SpawnWorker, "spawn_worker") \
  X(UpdateTeam, "update_team") \
  X(Handoff, "handoff") \
  X(Assign, "assign") \
  X(CreateTask, "create_task") \
  X(UpdateTask, "update_task") \
  X(TaskMoveStep, "task_move_step") \
  X(PostReport, "post_report") \
  X(UpdateReport, "update_report") \
  X(ListReports, "list_reports") \
  X(MarkReportsRead, "mark_reports_read") \
  X(SetPairingSecret, "set_pairing_secret") \
  X(InitCluster, "init_cluster") \
  X(SetClusterPreferences, "set_cluster_preferences") \
  X(AdoptNode, "adopt_node") \
  X(UpdateNodeCommands, "update_node_commands") \
  X(SaveSshConnection, "save_ssh_connection") \
  X(ConnectSsh, "connect_ssh") \
  X(SaveSshCredential, "save_ssh_credential") \
  X(InspectPlugin, "inspect_plugin") \
  X(SavePlugin, "save_plugin") \
  X(RunPluginCommand, "run_plugin_command") \
  X(SaveKnowledge, "save_knowledge") \
  X(SaveBackupSettings, "save_backup_settings") \
  X(RestoreKnowledgeSnapshot, "restore_knowledge_snapshot") \
  X(SetRemoteUpdateSettings, "set_remote_update_settings") \
  X(SaveGithubAccount, "save_github_account") \
  X(GithubPullAction, "github_pull_action") \
  X(GithubIssueAction, "github_issue_action") \
  X(GithubRunAction, "github_run_action")

namespace marnox::protocol::client {
#define MARNOX_FORWARD_(Type, tag) struct Type;
MARNOX_CLIENT_MESSAGE_LIST(MARNOX_FORWARD_)
#undef MARNOX_FORWARD_
struct Unknown;
}  // namespace marnox::protocol::client

namespace marnox::protocol {

#define MARNOX_ALTERNATIVE_(Type, tag) client::Type,
using ClientMessageAlternatives = TypeList<MARNOX_CLIENT_MESSAGE_LIST(MARNOX_ALTERNATIVE_) client::Unknown>;
#undef MARNOX_ALTERNATIVE_

#define MARNOX_TAG_(Type, tag) tag,
inline constexpr std::string_view kClientMessageTags[] = {MARNOX_CLIENT_MESSAGE_LIST(MARNOX_TAG_) "unknown"};
#undef MARNOX_TAG_

struct ClientMessage : ErasedMessage<ClientMessageAlternatives> {
  // Holds the first alternative, default-constructed.
  ClientMessage();
  // Construction from any alternative; the alternative's type must be complete here.
  template <class T>
    requires is_alternative<T>
  ClientMessage(T&& alternative)  // NOLINT(google-explicit-constructor)
      : ErasedMessage(index_of<T>, new std::remove_cvref_t<T>(std::forward<T>(alternative))) {}
  ClientMessage(const ClientMessage& other);
  ClientMessage(ClientMessage&& other) noexcept : ErasedMessage(other.index_, other.ptr_) { other.ptr_ = nullptr; }
  ClientMessage& operator=(const ClientMessage& other);
  ClientMessage& operator=(ClientMessage&& other) noexcept;
  ~ClientMessage();

  bool operator==(const ClientMessage& other) const;

  // Takes ownership of `alternative`, a `new`-allocated alternative number `index`.
  static ClientMessage adopt(std::size_t index, void* alternative) noexcept;
  // The operations of alternative number `index` (index < size).
  static const detail::AlternativeOps& ops(std::size_t index) noexcept;

 private:
  struct Adopt {};
  ClientMessage(Adopt, std::size_t index, void* alternative) noexcept : ErasedMessage(index, alternative) {}
};

// The wire tag of an alternative, at compile time (route rows keyed by type).
template <class T>
  requires ClientMessage::is_alternative<T>
constexpr std::string_view tag_of() {
  return kClientMessageTags[ClientMessage::index_of<T>];
}

template <>
struct Codec<ClientMessage> {
  static void write(const ClientMessage& v, JsonWriter& w);
  static void write_members(const ClientMessage& v, JsonWriter& w);
  static boost::json::value to_value(const ClientMessage& v);
  static void collect_members(const ClientMessage& v, MemberList& out);
  static bool read(const Value& v, ClientMessage& out, std::string& err);
  static bool read_variant(const Value& v, ClientMessage& out, std::string& err, std::string_view enum_name);
  static void debug(const ClientMessage& v, std::string& out);
  static std::string expecting();
};

// The message as one compact JSON text, the payload of one text frame. Writing a message
// does not fail; a send reports the error of this result unchanged should it ever occur.
Expected<std::string> encode_client_message(const ClientMessage& msg);

// The message's tag, the value of its "type" member.
inline std::string_view client_message_tag(const ClientMessage& msg) {
  return kClientMessageTags[msg.alternative_index()];
}


}  // namespace marnox::protocol
