# The messages whose records live in marnox/protocol/agents.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(agents
  CLIENT
    171 ListAgentDocs list_agent_docs
    172 DeleteAgentDoc delete_agent_doc
    173 GetAgentDocStatus get_agent_doc_status
    174 ApplyAgentDoc apply_agent_doc
    175 ListAgentAssets list_agent_assets
    176 DeleteAgentAsset delete_agent_asset
    177 ApplyAgentAssets apply_agent_assets
    178 GetAgentVars get_agent_vars
    188 ListAgentUsers list_agent_users
    189 ListAgentProviders list_agent_providers
    235 SaveAgentDoc save_agent_doc
    236 DiscoverAgentDocs discover_agent_docs
    237 PreviewAgentDoc preview_agent_doc
    238 SaveAgentAsset save_agent_asset
    239 DiscoverAgentAssets discover_agent_assets
    240 GetAgentAssetStatus get_agent_asset_status
    241 PreviewAgentAsset preview_agent_asset
    242 SaveAgentVars save_agent_vars
    243 PruneAgentFiles prune_agent_files
  SERVER
    128 AgentDocDeleted agent_doc_deleted
    129 AgentDocError agent_doc_error
    132 AgentAssetDeleted agent_asset_deleted
    133 AgentAssetError agent_asset_error
    157 AgentDocs agent_docs
    158 AgentDocSaved agent_doc_saved
    159 AgentDocDiscovered agent_doc_discovered
    160 AgentDocStatus agent_doc_status
    161 AgentDocApplied agent_doc_applied
    162 AgentVars agent_vars
    163 AgentUsers agent_users
    164 AgentProviders agent_providers
    165 AgentPruned agent_pruned
    166 AgentAssets agent_assets
    167 AgentAssetSaved agent_asset_saved
    168 AgentAssetsDiscovered agent_assets_discovered
    169 AgentAssetStatus agent_asset_status
    170 AgentAssetsApplied agent_assets_applied)
