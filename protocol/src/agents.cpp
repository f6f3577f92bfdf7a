// The agents records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/agents.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CLIENT_MESSAGE(client::ListAgentDocs)
MARNOX_CLIENT_MESSAGE(client::DeleteAgentDoc)
MARNOX_CLIENT_MESSAGE(client::GetAgentDocStatus)
MARNOX_CLIENT_MESSAGE(client::ApplyAgentDoc)
MARNOX_CLIENT_MESSAGE(client::ListAgentAssets)
MARNOX_CLIENT_MESSAGE(client::DeleteAgentAsset)
MARNOX_CLIENT_MESSAGE(client::ApplyAgentAssets)
MARNOX_CLIENT_MESSAGE(client::GetAgentVars)
MARNOX_CLIENT_MESSAGE(client::ListAgentUsers)
MARNOX_CLIENT_MESSAGE(client::ListAgentProviders)

MARNOX_SERVER_MESSAGE(server::AgentDocDeleted)
MARNOX_SERVER_MESSAGE(server::AgentDocError)
MARNOX_SERVER_MESSAGE(server::AgentAssetDeleted)
MARNOX_SERVER_MESSAGE(server::AgentAssetError)

}  // namespace marnox::protocol
