// The assistant records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/assistant.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
