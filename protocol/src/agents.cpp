// The agents records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/agents.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// A scope's fields are read from its taken-apart content on either path: surplus elements
// are counted in sequence, also in a command argument.
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<AgentDocScope> = true;

MARNOX_AGENTS_CODECS(MARNOX_CODEC_INSTANTIATE)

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
MARNOX_CLIENT_MESSAGE(client::SaveAgentDoc)
MARNOX_CLIENT_MESSAGE(client::DiscoverAgentDocs)
MARNOX_CLIENT_MESSAGE(client::PreviewAgentDoc)
MARNOX_CLIENT_MESSAGE(client::SaveAgentAsset)
MARNOX_CLIENT_MESSAGE(client::DiscoverAgentAssets)
MARNOX_CLIENT_MESSAGE(client::GetAgentAssetStatus)
MARNOX_CLIENT_MESSAGE(client::PreviewAgentAsset)
MARNOX_CLIENT_MESSAGE(client::SaveAgentVars)
MARNOX_CLIENT_MESSAGE(client::PruneAgentFiles)

MARNOX_SERVER_MESSAGE(server::AgentDocDeleted)
MARNOX_SERVER_MESSAGE(server::AgentDocError)
MARNOX_SERVER_MESSAGE(server::AgentAssetDeleted)
MARNOX_SERVER_MESSAGE(server::AgentAssetError)
MARNOX_SERVER_MESSAGE(server::AgentDocs)
MARNOX_SERVER_MESSAGE(server::AgentDocSaved)
MARNOX_SERVER_MESSAGE(server::AgentDocDiscovered)
MARNOX_SERVER_MESSAGE(server::AgentDocStatus)
MARNOX_SERVER_MESSAGE(server::AgentDocApplied)
MARNOX_SERVER_MESSAGE(server::AgentVars)
MARNOX_SERVER_MESSAGE(server::AgentUsers)
MARNOX_SERVER_MESSAGE(server::AgentProviders)
MARNOX_SERVER_MESSAGE(server::AgentPruned)
MARNOX_SERVER_MESSAGE(server::AgentAssets)
MARNOX_SERVER_MESSAGE(server::AgentAssetSaved)
MARNOX_SERVER_MESSAGE(server::AgentAssetsDiscovered)
MARNOX_SERVER_MESSAGE(server::AgentAssetStatus)
MARNOX_SERVER_MESSAGE(server::AgentAssetsApplied)

}  // namespace marnox::protocol
