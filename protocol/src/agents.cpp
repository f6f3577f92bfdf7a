// The agents records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/agents.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool AgentDocScopeProject::operator==(const AgentDocScopeProject&) const = default;
bool AgentApplicability::operator==(const AgentApplicability&) const = default;
bool AgentTargetUser::operator==(const AgentTargetUser&) const = default;
bool AgentDocTarget::operator==(const AgentDocTarget&) const = default;
bool AgentDocRecord::operator==(const AgentDocRecord&) const = default;
bool AgentRenderContext::operator==(const AgentRenderContext&) const = default;
bool AgentApplyResult::operator==(const AgentApplyResult&) const = default;
bool AgentDocTargetStatus::operator==(const AgentDocTargetStatus&) const = default;
bool DiscoveredAgentFile::operator==(const DiscoveredAgentFile&) const = default;
bool AgentAssetFile::operator==(const AgentAssetFile&) const = default;
bool AgentAssetRecord::operator==(const AgentAssetRecord&) const = default;
bool DiscoveredAssetFile::operator==(const DiscoveredAssetFile&) const = default;
bool DiscoveredAgentAsset::operator==(const DiscoveredAgentAsset&) const = default;
bool AgentAssetFileStatus::operator==(const AgentAssetFileStatus&) const = default;
bool AgentAssetStatusItem::operator==(const AgentAssetStatusItem&) const = default;
bool AgentVarsRecord::operator==(const AgentVarsRecord&) const = default;
bool AgentProviderInfo::operator==(const AgentProviderInfo&) const = default;
bool client::DeleteAgentDoc::operator==(const DeleteAgentDoc&) const = default;
bool client::GetAgentDocStatus::operator==(const GetAgentDocStatus&) const = default;
bool client::ApplyAgentDoc::operator==(const ApplyAgentDoc&) const = default;
bool client::DeleteAgentAsset::operator==(const DeleteAgentAsset&) const = default;
bool client::ApplyAgentAssets::operator==(const ApplyAgentAssets&) const = default;
bool client::ListAgentUsers::operator==(const ListAgentUsers&) const = default;
bool client::SaveAgentDoc::operator==(const SaveAgentDoc&) const = default;
bool client::DiscoverAgentDocs::operator==(const DiscoverAgentDocs&) const = default;
bool client::PreviewAgentDoc::operator==(const PreviewAgentDoc&) const = default;
bool client::SaveAgentAsset::operator==(const SaveAgentAsset&) const = default;
bool client::DiscoverAgentAssets::operator==(const DiscoverAgentAssets&) const = default;
bool client::GetAgentAssetStatus::operator==(const GetAgentAssetStatus&) const = default;
bool client::PreviewAgentAsset::operator==(const PreviewAgentAsset&) const = default;
bool client::SaveAgentVars::operator==(const SaveAgentVars&) const = default;
bool client::PruneAgentFiles::operator==(const PruneAgentFiles&) const = default;
bool server::AgentDocDeleted::operator==(const AgentDocDeleted&) const = default;
bool server::AgentDocError::operator==(const AgentDocError&) const = default;
bool server::AgentAssetDeleted::operator==(const AgentAssetDeleted&) const = default;
bool server::AgentAssetError::operator==(const AgentAssetError&) const = default;
bool server::AgentDocs::operator==(const AgentDocs&) const = default;
bool server::AgentDocSaved::operator==(const AgentDocSaved&) const = default;
bool server::AgentDocDiscovered::operator==(const AgentDocDiscovered&) const = default;
bool server::AgentDocStatus::operator==(const AgentDocStatus&) const = default;
bool server::AgentDocApplied::operator==(const AgentDocApplied&) const = default;
bool server::AgentVars::operator==(const AgentVars&) const = default;
bool server::AgentUsers::operator==(const AgentUsers&) const = default;
bool server::AgentProviders::operator==(const AgentProviders&) const = default;
bool server::AgentPruned::operator==(const AgentPruned&) const = default;
bool server::AgentAssets::operator==(const AgentAssets&) const = default;
bool server::AgentAssetSaved::operator==(const AgentAssetSaved&) const = default;
bool server::AgentAssetsDiscovered::operator==(const AgentAssetsDiscovered&) const = default;
bool server::AgentAssetStatus::operator==(const AgentAssetStatus&) const = default;
bool server::AgentAssetsApplied::operator==(const AgentAssetsApplied&) const = default;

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
