#pragma once
// The assistant records: what the user is looking at when a turn goes to an assistant chat,
// the actions the assistant proposes and what became of them, the MCP servers an agent on a
// node would see, and the state of the node's OpenRouter key.
//
// The page hands over view contexts and action outcomes as command arguments; the client
// checks their form and writes them on. Every key is always written, an absent value as
// null. The OpenRouter key goes to the node once and never comes back: the node answers
// only whether it has one and where it found it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// What the user is looking at

// One thing shown in the view.
struct ViewEntity {
  std::string kind{};
  std::string id{};
  std::string label{};
  bool operator==(const ViewEntity&) const = default;
};
MARNOX_RECORD(ViewEntity, "ViewEntity",
              field("kind", &ViewEntity::kind),
              field("id", &ViewEntity::id),
              field("label", &ViewEntity::label));

// Facts about this client. By position the node may be left out at the end.
struct AppContext {
  std::string version{};
  std::string platform{};
  std::string form_factor{};
  std::optional<std::string> connected_node{};
  bool operator==(const AppContext&) const = default;
};
MARNOX_RECORD(AppContext, "AppContext",
              field("version", &AppContext::version),
              field("platform", &AppContext::platform),
              field("form_factor", &AppContext::form_factor),
              field("connected_node", &AppContext::connected_node, ArrayDefault));

// The lists and the details may be left out of an object (null there is refused); by
// position all six values are needed, since `app` comes last.
struct ViewContext {
  std::string route{};
  std::string title{};
  std::vector<ViewEntity> entities{};
  std::string details{};
  std::vector<std::string> commands{};
  AppContext app{};
  bool operator==(const ViewContext&) const = default;
};
MARNOX_RECORD(ViewContext, "ViewContext",
              field("route", &ViewContext::route),
              field("title", &ViewContext::title),
              field("entities", &ViewContext::entities, DefaultWhenMissing),
              field("details", &ViewContext::details, DefaultWhenMissing),
              field("commands", &ViewContext::commands, DefaultWhenMissing),
              field("app", &ViewContext::app));

// ---------------------------------------------------------------------------------------
// Proposed actions and their outcomes

enum class FeedbackKind : std::uint8_t { Bug, Idea, Question };
MARNOX_UNIT_ENUM(FeedbackKind, "FeedbackKind",
                 unit(FeedbackKind::Bug, "bug", "Bug"),
                 unit(FeedbackKind::Idea, "idea", "Idea"),
                 unit(FeedbackKind::Question, "question", "Question"));

struct AssistantActionOpenView {
  std::string route{};
  bool operator==(const AssistantActionOpenView&) const = default;
};
MARNOX_RECORD(AssistantActionOpenView, "OpenView", field("route", &AssistantActionOpenView::route));

struct AssistantActionCreateTask {
  std::string name{};
  TaskExecutor executor{};
  std::string working_dir{};
  TaskSchedule schedule{};
  std::optional<Uuid> project_id{};
  bool notify_on_failure{};
  bool operator==(const AssistantActionCreateTask&) const = default;
};
MARNOX_RECORD(AssistantActionCreateTask, "CreateTask",
              field("name", &AssistantActionCreateTask::name),
              field("executor", &AssistantActionCreateTask::executor),
              field("working_dir", &AssistantActionCreateTask::working_dir),
              field("schedule", &AssistantActionCreateTask::schedule),
              field("project_id", &AssistantActionCreateTask::project_id),
              field("notify_on_failure", &AssistantActionCreateTask::notify_on_failure));

struct AssistantActionUpdateReports {
  std::vector<Uuid> report_ids{};
  std::optional<bool> read{};
  std::optional<bool> pinned{};
  std::optional<bool> archived{};
  std::vector<std::string> add_tags{};
  std::vector<std::string> remove_tags{};
  bool operator==(const AssistantActionUpdateReports&) const = default;
};
MARNOX_RECORD(AssistantActionUpdateReports, "UpdateReports",
              field("report_ids", &AssistantActionUpdateReports::report_ids),
              field("read", &AssistantActionUpdateReports::read),
              field("pinned", &AssistantActionUpdateReports::pinned),
              field("archived", &AssistantActionUpdateReports::archived),
              field("add_tags", &AssistantActionUpdateReports::add_tags),
              field("remove_tags", &AssistantActionUpdateReports::remove_tags));

struct AssistantActionSetNodeDefaults {
  Uuid node_id{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_pty_shell{};
  bool operator==(const AssistantActionSetNodeDefaults&) const = default;
};
MARNOX_RECORD(AssistantActionSetNodeDefaults, "SetNodeDefaults",
              field("node_id", &AssistantActionSetNodeDefaults::node_id),
              field("default_session_user", &AssistantActionSetNodeDefaults::default_session_user),
              field("default_pty_shell", &AssistantActionSetNodeDefaults::default_pty_shell));

// Every change is optional and written as null when not asked for; the pause comes last.
struct AssistantActionUpdateTask {
  Uuid task_id{};
  std::optional<std::string> name{};
  std::optional<TaskExecutor> executor{};
  std::optional<std::string> working_dir{};
  std::optional<TaskSchedule> schedule{};
  std::optional<std::uint64_t> timeout_seconds{};
  std::optional<std::uint32_t> max_retries{};
  std::optional<std::uint64_t> retry_delay_seconds{};
  std::optional<bool> notify_on_success{};
  std::optional<bool> notify_on_failure{};
  std::optional<TaskPauseChange> pause{};
  bool operator==(const AssistantActionUpdateTask&) const = default;
};
MARNOX_RECORD(AssistantActionUpdateTask, "UpdateTask",
              field("task_id", &AssistantActionUpdateTask::task_id),
              field("name", &AssistantActionUpdateTask::name),
              field("executor", &AssistantActionUpdateTask::executor),
              field("working_dir", &AssistantActionUpdateTask::working_dir),
              field("schedule", &AssistantActionUpdateTask::schedule),
              field("timeout_seconds", &AssistantActionUpdateTask::timeout_seconds),
              field("max_retries", &AssistantActionUpdateTask::max_retries),
              field("retry_delay_seconds", &AssistantActionUpdateTask::retry_delay_seconds),
              field("notify_on_success", &AssistantActionUpdateTask::notify_on_success),
              field("notify_on_failure", &AssistantActionUpdateTask::notify_on_failure),
              field("pause", &AssistantActionUpdateTask::pause));

struct AssistantActionRunTask {
  Uuid task_id{};
  bool operator==(const AssistantActionRunTask&) const = default;
};
MARNOX_RECORD(AssistantActionRunTask, "RunTask", field("task_id", &AssistantActionRunTask::task_id));

struct AssistantActionDeleteTask {
  Uuid task_id{};
  bool operator==(const AssistantActionDeleteTask&) const = default;
};
MARNOX_RECORD(AssistantActionDeleteTask, "DeleteTask", field("task_id", &AssistantActionDeleteTask::task_id));

struct AssistantActionStartSession {
  std::optional<Uuid> project_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> working_dir{};
  std::optional<std::string> name{};
  bool operator==(const AssistantActionStartSession&) const = default;
};
MARNOX_RECORD(AssistantActionStartSession, "StartSession",
              field("project_id", &AssistantActionStartSession::project_id),
              field("node_id", &AssistantActionStartSession::node_id),
              field("working_dir", &AssistantActionStartSession::working_dir),
              field("name", &AssistantActionStartSession::name));

struct AssistantActionStartChat {
  std::optional<Uuid> project_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> working_dir{};
  std::optional<AgentProvider> provider{};
  std::optional<std::string> title{};
  std::optional<std::string> prompt{};
  bool operator==(const AssistantActionStartChat&) const = default;
};
MARNOX_RECORD(AssistantActionStartChat, "StartChat",
              field("project_id", &AssistantActionStartChat::project_id),
              field("node_id", &AssistantActionStartChat::node_id),
              field("working_dir", &AssistantActionStartChat::working_dir),
              field("provider", &AssistantActionStartChat::provider),
              field("title", &AssistantActionStartChat::title),
              field("prompt", &AssistantActionStartChat::prompt));

struct AssistantActionSubmitFeedback {
  FeedbackKind kind{};
  std::string title{};
  std::string body{};
  bool include_diagnostics{};
  bool operator==(const AssistantActionSubmitFeedback&) const = default;
};
MARNOX_RECORD(AssistantActionSubmitFeedback, "SubmitFeedback",
              field("kind", &AssistantActionSubmitFeedback::kind),
              field("title", &AssistantActionSubmitFeedback::title),
              field("body", &AssistantActionSubmitFeedback::body),
              field("include_diagnostics", &AssistantActionSubmitFeedback::include_diagnostics));

// What the assistant may ask the page to do. The tag `type` is written first.
struct AssistantAction
    : std::variant<AssistantActionOpenView, AssistantActionCreateTask, AssistantActionUpdateReports,
                   AssistantActionSetNodeDefaults, AssistantActionUpdateTask, AssistantActionRunTask,
                   AssistantActionDeleteTask, AssistantActionStartSession, AssistantActionStartChat,
                   AssistantActionSubmitFeedback> {
  using variant::variant;
};
MARNOX_TAGGED(AssistantAction, "AssistantAction", "type",
              alt<AssistantActionOpenView>("open_view"),
              alt<AssistantActionCreateTask>("create_task"),
              alt<AssistantActionUpdateReports>("update_reports"),
              alt<AssistantActionSetNodeDefaults>("set_node_defaults"),
              alt<AssistantActionUpdateTask>("update_task"),
              alt<AssistantActionRunTask>("run_task"),
              alt<AssistantActionDeleteTask>("delete_task"),
              alt<AssistantActionStartSession>("start_session"),
              alt<AssistantActionStartChat>("start_chat"),
              alt<AssistantActionSubmitFeedback>("submit_feedback"));

enum class AssistantActionStatus : std::uint8_t { Applied, Declined, Failed };
MARNOX_UNIT_ENUM(AssistantActionStatus, "AssistantActionStatus",
                 unit(AssistantActionStatus::Applied, "applied", "Applied"),
                 unit(AssistantActionStatus::Declined, "declined", "Declined"),
                 unit(AssistantActionStatus::Failed, "failed", "Failed"));

// What became of a proposed action, as the page reports it. By position the detail may be
// left out.
struct AssistantActionOutcome {
  AssistantActionStatus status{};
  std::optional<std::string> detail{};
  bool operator==(const AssistantActionOutcome&) const = default;
};
MARNOX_RECORD(AssistantActionOutcome, "AssistantActionOutcome",
              field("status", &AssistantActionOutcome::status),
              field("detail", &AssistantActionOutcome::detail, ArrayDefault));

// ---------------------------------------------------------------------------------------
// MCP servers and the OpenRouter key

enum class McpServerScope : std::uint8_t { User, Project, Workspace };
MARNOX_UNIT_ENUM(McpServerScope, "McpServerScope",
                 unit(McpServerScope::User, "user", "User"),
                 unit(McpServerScope::Project, "project", "Project"),
                 unit(McpServerScope::Workspace, "workspace", "Workspace"));

// One MCP server an agent on the node would see; transport and detail are the node's words.
struct McpServerInfo {
  std::string name{};
  McpServerScope scope{};
  std::string transport{};
  std::string detail{};
  bool operator==(const McpServerInfo&) const = default;
};
MARNOX_RECORD(McpServerInfo, "McpServerInfo",
              field("name", &McpServerInfo::name),
              field("scope", &McpServerInfo::scope),
              field("transport", &McpServerInfo::transport),
              field("detail", &McpServerInfo::detail));

enum class OpenRouterApiKeySource : std::uint8_t { Config, Environment };
MARNOX_UNIT_ENUM(OpenRouterApiKeySource, "OpenRouterApiKeySource",
                 unit(OpenRouterApiKeySource::Config, "config", "Config"),
                 unit(OpenRouterApiKeySource::Environment, "environment", "Environment"));

// Whether the node has a key and where it found it; never the key itself.
struct OpenRouterSettings {
  bool api_key_set{};
  std::optional<OpenRouterApiKeySource> api_key_source{};
  bool operator==(const OpenRouterSettings&) const = default;
};
MARNOX_RECORD(OpenRouterSettings, "OpenRouterSettings",
              field("api_key_set", &OpenRouterSettings::api_key_set),
              field("api_key_source", &OpenRouterSettings::api_key_source, ArrayDefault));

MARNOX_CODEC_EXTERN(ViewEntity)
MARNOX_CODEC_EXTERN(AppContext)
MARNOX_CODEC_EXTERN(ViewContext)
MARNOX_CODEC_EXTERN(FeedbackKind)
MARNOX_CODEC_EXTERN(AssistantAction)
MARNOX_CODEC_EXTERN(AssistantActionStatus)
MARNOX_CODEC_EXTERN(AssistantActionOutcome)
MARNOX_CODEC_EXTERN(McpServerScope)
MARNOX_CODEC_EXTERN(McpServerInfo)
MARNOX_CODEC_EXTERN(OpenRouterApiKeySource)
MARNOX_CODEC_EXTERN(OpenRouterSettings)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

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

// No command of this client proposes actions; the message belongs to the protocol all the
// same, so it is written like every other.
struct ProposeAssistantAction {
  Uuid chat_id{};
  AssistantAction action{};
  std::string summary{};
  bool operator==(const ProposeAssistantAction&) const = default;
};
MARNOX_RECORD(ProposeAssistantAction, "ProposeAssistantAction",
              field("chat_id", &ProposeAssistantAction::chat_id),
              field("action", &ProposeAssistantAction::action),
              field("summary", &ProposeAssistantAction::summary));

struct ResolveAssistantAction {
  Uuid chat_id{};
  Uuid action_id{};
  AssistantActionOutcome outcome{};
  bool operator==(const ResolveAssistantAction&) const = default;
};
MARNOX_RECORD(ResolveAssistantAction, "ResolveAssistantAction",
              field("chat_id", &ResolveAssistantAction::chat_id).on_page(PageIdText),
              field("action_id", &ResolveAssistantAction::action_id).on_page(PageIdText),
              field("outcome", &ResolveAssistantAction::outcome));

struct GetOpenRouterSettings {
  bool operator==(const GetOpenRouterSettings&) const = default;
};
MARNOX_RECORD(GetOpenRouterSettings, "GetOpenRouterSettings");

// The key is masked in every diagnostic text of the message.
struct SetOpenRouterSettings {
  std::optional<std::string> api_key{};
  bool operator==(const SetOpenRouterSettings&) const = default;
};
MARNOX_RECORD(SetOpenRouterSettings, "SetOpenRouterSettings",
              field("api_key", &SetOpenRouterSettings::api_key, Masked));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

struct AssistantActionProposed {
  Uuid chat_id{};
  Uuid action_id{};
  bool operator==(const AssistantActionProposed&) const = default;
};
MARNOX_RECORD(AssistantActionProposed, "AssistantActionProposed",
              field("chat_id", &AssistantActionProposed::chat_id),
              field("action_id", &AssistantActionProposed::action_id));

struct McpServerList {
  std::vector<McpServerInfo> servers{};
  bool operator==(const McpServerList&) const = default;
};
MARNOX_RECORD(McpServerList, "McpServerList", field("servers", &McpServerList::servers));

struct OpenRouterSettings {
  protocol::OpenRouterSettings settings{};
  bool operator==(const OpenRouterSettings&) const = default;
};
MARNOX_RECORD(OpenRouterSettings, "OpenRouterSettings", field("settings", &OpenRouterSettings::settings));

struct OpenRouterSettingsError {
  std::string message{};
  bool operator==(const OpenRouterSettingsError&) const = default;
};
MARNOX_RECORD(OpenRouterSettingsError, "OpenRouterSettingsError",
              field("message", &OpenRouterSettingsError::message));

}  // namespace marnox::protocol::server
