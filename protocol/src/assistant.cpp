// The assistant records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/assistant.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(ViewEntity)
MARNOX_CODEC_INSTANTIATE(AppContext)
MARNOX_CODEC_INSTANTIATE(ViewContext)
MARNOX_CODEC_INSTANTIATE(FeedbackKind)
MARNOX_CODEC_INSTANTIATE(AssistantAction)
MARNOX_CODEC_INSTANTIATE(AssistantActionStatus)
MARNOX_CODEC_INSTANTIATE(AssistantActionOutcome)
MARNOX_CODEC_INSTANTIATE(McpServerScope)
MARNOX_CODEC_INSTANTIATE(McpServerInfo)
MARNOX_CODEC_INSTANTIATE(OpenRouterApiKeySource)
MARNOX_CODEC_INSTANTIATE(OpenRouterSettings)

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
