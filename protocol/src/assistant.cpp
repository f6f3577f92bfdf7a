// The assistant records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/assistant.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool ViewEntity::operator==(const ViewEntity&) const = default;
bool AppContext::operator==(const AppContext&) const = default;
bool ViewContext::operator==(const ViewContext&) const = default;
bool AssistantActionOpenView::operator==(const AssistantActionOpenView&) const = default;
bool AssistantActionCreateTask::operator==(const AssistantActionCreateTask&) const = default;
bool AssistantActionUpdateReports::operator==(const AssistantActionUpdateReports&) const = default;
bool AssistantActionSetNodeDefaults::operator==(const AssistantActionSetNodeDefaults&) const = default;
bool AssistantActionUpdateTask::operator==(const AssistantActionUpdateTask&) const = default;
bool AssistantActionRunTask::operator==(const AssistantActionRunTask&) const = default;
bool AssistantActionDeleteTask::operator==(const AssistantActionDeleteTask&) const = default;
bool AssistantActionStartSession::operator==(const AssistantActionStartSession&) const = default;
bool AssistantActionStartChat::operator==(const AssistantActionStartChat&) const = default;
bool AssistantActionSubmitFeedback::operator==(const AssistantActionSubmitFeedback&) const = default;
bool AssistantActionOutcome::operator==(const AssistantActionOutcome&) const = default;
bool McpServerInfo::operator==(const McpServerInfo&) const = default;
bool OpenRouterSettings::operator==(const OpenRouterSettings&) const = default;
bool client::ListMcpServers::operator==(const ListMcpServers&) const = default;
bool client::ProposeAssistantAction::operator==(const ProposeAssistantAction&) const = default;
bool client::ResolveAssistantAction::operator==(const ResolveAssistantAction&) const = default;
bool client::SetOpenRouterSettings::operator==(const SetOpenRouterSettings&) const = default;
bool server::AssistantActionProposed::operator==(const AssistantActionProposed&) const = default;
bool server::McpServerList::operator==(const McpServerList&) const = default;
bool server::OpenRouterSettings::operator==(const OpenRouterSettings&) const = default;
bool server::OpenRouterSettingsError::operator==(const OpenRouterSettingsError&) const = default;

MARNOX_ASSISTANT_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::ListMcpServers)
MARNOX_CLIENT_MESSAGE(client::ProposeAssistantAction)
MARNOX_CLIENT_MESSAGE(client::ResolveAssistantAction)
MARNOX_CLIENT_MESSAGE(client::GetOpenRouterSettings)
MARNOX_CLIENT_MESSAGE(client::SetOpenRouterSettings)

MARNOX_SERVER_MESSAGE(server::AssistantActionProposed)
MARNOX_SERVER_MESSAGE(server::McpServerList)
MARNOX_SERVER_MESSAGE(server::OpenRouterSettings)
MARNOX_SERVER_MESSAGE(server::OpenRouterSettingsError)

}  // namespace marnox::protocol
