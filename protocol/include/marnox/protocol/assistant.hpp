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
              field<&ViewEntity::kind>(),
              field<&ViewEntity::id>(),
              field<&ViewEntity::label>());

// Facts about this client. By position the node may be left out at the end.
struct AppContext {
  std::string version{};
  std::string platform{};
  std::string form_factor{};
  std::optional<std::string> connected_node{};
  bool operator==(const AppContext&) const = default;
};
MARNOX_RECORD(AppContext, "AppContext",
              field<&AppContext::version>(),
              field<&AppContext::platform>(),
              field<&AppContext::form_factor>(),
              field<&AppContext::connected_node>(ArrayDefault));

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
              field<&ViewContext::route>(),
              field<&ViewContext::title>(),
              field<&ViewContext::entities>(DefaultWhenMissing),
              field<&ViewContext::details>(DefaultWhenMissing),
              field<&ViewContext::commands>(DefaultWhenMissing),
              field<&ViewContext::app>());

// ---------------------------------------------------------------------------------------
// Proposed actions and their outcomes

enum class FeedbackKind : std::uint8_t { Bug, Idea, Question };
MARNOX_UNIT_ENUM(FeedbackKind, "FeedbackKind",
                 unit<FeedbackKind::Bug>(),
                 unit<FeedbackKind::Idea>(),
                 unit<FeedbackKind::Question>());

struct AssistantActionOpenView {
  std::string route{};
  bool operator==(const AssistantActionOpenView&) const = default;
};
MARNOX_RECORD(AssistantActionOpenView, "OpenView", field<&AssistantActionOpenView::route>());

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
              field<&AssistantActionCreateTask::name>(),
              field<&AssistantActionCreateTask::executor>(),
              field<&AssistantActionCreateTask::working_dir>(),
              field<&AssistantActionCreateTask::schedule>(),
              field<&AssistantActionCreateTask::project_id>(),
              field<&AssistantActionCreateTask::notify_on_failure>());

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
              field<&AssistantActionUpdateReports::report_ids>(),
              field<&AssistantActionUpdateReports::read>(),
              field<&AssistantActionUpdateReports::pinned>(),
              field<&AssistantActionUpdateReports::archived>(),
              field<&AssistantActionUpdateReports::add_tags>(),
              field<&AssistantActionUpdateReports::remove_tags>());

struct AssistantActionSetNodeDefaults {
  Uuid node_id{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_pty_shell{};
  bool operator==(const AssistantActionSetNodeDefaults&) const = default;
};
MARNOX_RECORD(AssistantActionSetNodeDefaults, "SetNodeDefaults",
              field<&AssistantActionSetNodeDefaults::node_id>(),
              field<&AssistantActionSetNodeDefaults::default_session_user>(),
              field<&AssistantActionSetNodeDefaults::default_pty_shell>());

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
              field<&AssistantActionUpdateTask::task_id>(),
              field<&AssistantActionUpdateTask::name>(),
              field<&AssistantActionUpdateTask::executor>(),
              field<&AssistantActionUpdateTask::working_dir>(),
              field<&AssistantActionUpdateTask::schedule>(),
              field<&AssistantActionUpdateTask::timeout_seconds>(),
              field<&AssistantActionUpdateTask::max_retries>(),
              field<&AssistantActionUpdateTask::retry_delay_seconds>(),
              field<&AssistantActionUpdateTask::notify_on_success>(),
              field<&AssistantActionUpdateTask::notify_on_failure>(),
              field<&AssistantActionUpdateTask::pause>());

struct AssistantActionRunTask {
  Uuid task_id{};
  bool operator==(const AssistantActionRunTask&) const = default;
};
MARNOX_RECORD(AssistantActionRunTask, "RunTask", field<&AssistantActionRunTask::task_id>());

struct AssistantActionDeleteTask {
  Uuid task_id{};
  bool operator==(const AssistantActionDeleteTask&) const = default;
};
MARNOX_RECORD(AssistantActionDeleteTask, "DeleteTask", field<&AssistantActionDeleteTask::task_id>());

struct AssistantActionStartSession {
  std::optional<Uuid> project_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> working_dir{};
  std::optional<std::string> name{};
  bool operator==(const AssistantActionStartSession&) const = default;
};
MARNOX_RECORD(AssistantActionStartSession, "StartSession",
              field<&AssistantActionStartSession::project_id>(),
              field<&AssistantActionStartSession::node_id>(),
              field<&AssistantActionStartSession::working_dir>(),
              field<&AssistantActionStartSession::name>());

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
              field<&AssistantActionStartChat::project_id>(),
              field<&AssistantActionStartChat::node_id>(),
              field<&AssistantActionStartChat::working_dir>(),
              field<&AssistantActionStartChat::provider>(),
              field<&AssistantActionStartChat::title>(),
              field<&AssistantActionStartChat::prompt>());

struct AssistantActionSubmitFeedback {
  FeedbackKind kind{};
  std::string title{};
  std::string body{};
  bool include_diagnostics{};
  bool operator==(const AssistantActionSubmitFeedback&) const = default;
};
MARNOX_RECORD(AssistantActionSubmitFeedback, "SubmitFeedback",
              field<&AssistantActionSubmitFeedback::kind>(),
              field<&AssistantActionSubmitFeedback::title>(),
              field<&AssistantActionSubmitFeedback::body>(),
              field<&AssistantActionSubmitFeedback::include_diagnostics>());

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
                 unit<AssistantActionStatus::Applied>(),
                 unit<AssistantActionStatus::Declined>(),
                 unit<AssistantActionStatus::Failed>());

// What became of a proposed action, as the page reports it. By position the detail may be
// left out.
struct AssistantActionOutcome {
  AssistantActionStatus status{};
  std::optional<std::string> detail{};
  bool operator==(const AssistantActionOutcome&) const = default;
};
MARNOX_RECORD(AssistantActionOutcome, "AssistantActionOutcome",
              field<&AssistantActionOutcome::status>(),
              field<&AssistantActionOutcome::detail>(ArrayDefault));

// ---------------------------------------------------------------------------------------
// MCP servers and the OpenRouter key

enum class McpServerScope : std::uint8_t { User, Project, Workspace };
MARNOX_UNIT_ENUM(McpServerScope, "McpServerScope",
                 unit<McpServerScope::User>(),
                 unit<McpServerScope::Project>(),
                 unit<McpServerScope::Workspace>());

// One MCP server an agent on the node would see; transport and detail are the node's words.
struct McpServerInfo {
  std::string name{};
  McpServerScope scope{};
  std::string transport{};
  std::string detail{};
  bool operator==(const McpServerInfo&) const = default;
};
MARNOX_RECORD(McpServerInfo, "McpServerInfo",
              field<&McpServerInfo::name>(),
              field<&McpServerInfo::scope>(),
              field<&McpServerInfo::transport>(),
              field<&McpServerInfo::detail>());

enum class OpenRouterApiKeySource : std::uint8_t { Config, Environment };
MARNOX_UNIT_ENUM(OpenRouterApiKeySource, "OpenRouterApiKeySource",
                 unit<OpenRouterApiKeySource::Config>(),
                 unit<OpenRouterApiKeySource::Environment>());

// Whether the node has a key and where it found it; never the key itself.
struct OpenRouterSettings {
  bool api_key_set{};
  std::optional<OpenRouterApiKeySource> api_key_source{};
  bool operator==(const OpenRouterSettings&) const = default;
};
MARNOX_RECORD(OpenRouterSettings, "OpenRouterSettings",
              field<&OpenRouterSettings::api_key_set>(),
              field<&OpenRouterSettings::api_key_source>(ArrayDefault));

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
              field<&ListMcpServers::node_id>(),
              field<&ListMcpServers::chat_id>(),
              // The page's refusals name the folder before the ids.
              field<&ListMcpServers::working_dir>().on_page(PageReadFirst));

// No command of this client proposes actions; the message belongs to the protocol all the
// same, so it is written like every other.
struct ProposeAssistantAction {
  Uuid chat_id{};
  AssistantAction action{};
  std::string summary{};
  bool operator==(const ProposeAssistantAction&) const = default;
};
MARNOX_RECORD(ProposeAssistantAction, "ProposeAssistantAction",
              field<&ProposeAssistantAction::chat_id>(),
              field<&ProposeAssistantAction::action>(),
              field<&ProposeAssistantAction::summary>());

struct ResolveAssistantAction {
  Uuid chat_id{};
  Uuid action_id{};
  AssistantActionOutcome outcome{};
  bool operator==(const ResolveAssistantAction&) const = default;
};
MARNOX_RECORD(ResolveAssistantAction, "ResolveAssistantAction",
              field<&ResolveAssistantAction::chat_id>().on_page(PageIdText),
              field<&ResolveAssistantAction::action_id>().on_page(PageIdText),
              field<&ResolveAssistantAction::outcome>());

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
              field<&SetOpenRouterSettings::api_key>(Masked));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

struct AssistantActionProposed {
  Uuid chat_id{};
  Uuid action_id{};
  bool operator==(const AssistantActionProposed&) const = default;
};
MARNOX_RECORD(AssistantActionProposed, "AssistantActionProposed",
              field<&AssistantActionProposed::chat_id>(),
              field<&AssistantActionProposed::action_id>());

struct McpServerList {
  std::vector<McpServerInfo> servers{};
  bool operator==(const McpServerList&) const = default;
};
MARNOX_RECORD(McpServerList, "McpServerList", field<&McpServerList::servers>());

struct OpenRouterSettings {
  protocol::OpenRouterSettings settings{};
  bool operator==(const OpenRouterSettings&) const = default;
};
MARNOX_RECORD(OpenRouterSettings, "OpenRouterSettings", field<&OpenRouterSettings::settings>());

struct OpenRouterSettingsError {
  std::string message{};
  bool operator==(const OpenRouterSettingsError&) const = default;
};
MARNOX_RECORD(OpenRouterSettingsError, "OpenRouterSettingsError",
              field<&OpenRouterSettingsError::message>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in assistant.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_ASSISTANT_CODECS(X)  \
  X(ViewEntity)                     \
  X(AppContext)                     \
  X(ViewContext)                    \
  X(FeedbackKind)                   \
  X(AssistantAction)                \
  X(AssistantActionStatus)          \
  X(AssistantActionOutcome)         \
  X(McpServerScope)                 \
  X(McpServerInfo)                  \
  X(OpenRouterApiKeySource)         \
  X(OpenRouterSettings)             \
  X(AssistantActionOpenView)        \
  X(AssistantActionCreateTask)      \
  X(AssistantActionUpdateReports)   \
  X(AssistantActionSetNodeDefaults) \
  X(AssistantActionUpdateTask)      \
  X(AssistantActionRunTask)         \
  X(AssistantActionDeleteTask)      \
  X(AssistantActionStartSession)    \
  X(AssistantActionStartChat)       \
  X(AssistantActionSubmitFeedback)
namespace marnox::protocol {
MARNOX_ASSISTANT_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
