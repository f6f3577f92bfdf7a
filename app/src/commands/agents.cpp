// The commands of agent documents, assets, variables, users, providers and pruning. Each
// reads its arguments, converts the ids it names, builds one client message and queues it;
// it resolves with null once the message is queued. The node's answer reaches the user
// interface only as an event (the standard rule), so nothing waits for it here.

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::agents {
namespace {

namespace client = protocol::client;

// The node and user every rollout request names: an empty `nodeId` is no node, an empty
// `user` is left out; neither is trimmed, so blanks are a malformed id and a user name.
// (The rows read them so by their messages' page flags.)

// "invalid {key}: {the UUID reader's description}"; each of a list of `ids` is "invalid id".
std::string asset_id_fault(std::string_view key, const std::string& uuid_error) {
  return named_id_fault(key == "ids" ? std::string_view("id") : key, uuid_error);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListAgentDocs>("agent_docs_list", kRepeats),
    forward<client::SaveAgentDoc>("agent_docs_save", kRepeats),
    forward<client::DeleteAgentDoc, &named_id_fault>("agent_docs_delete", kRepeats),
    forward<client::DiscoverAgentDocs, &named_id_fault>("agent_docs_discover", kRepeats),
    forward<client::GetAgentDocStatus, &named_id_fault>("agent_docs_status", kRepeats),
    forward<client::PreviewAgentDoc, &named_id_fault>("agent_docs_preview", kRepeats),
    forward<client::ApplyAgentDoc, &named_id_fault>("agent_docs_apply", kRepeats),
    forward<client::ListAgentAssets>("agent_assets_list", kRepeats),
    forward<client::SaveAgentAsset>("agent_assets_save", kRepeats),
    forward<client::DeleteAgentAsset, &named_id_fault>("agent_assets_delete", kRepeats),
    forward<client::DiscoverAgentAssets, &named_id_fault>("agent_assets_discover", kRepeats),
    forward<client::GetAgentAssetStatus, &named_id_fault>("agent_assets_status", kRepeats),
    forward<client::PreviewAgentAsset, &named_id_fault>("agent_assets_preview", kRepeats),
    // The first malformed id fails the whole request: none of the good ones is sent either.
    forward<client::ApplyAgentAssets, &asset_id_fault>("agent_assets_apply", kRepeats),
    forward<client::GetAgentVars>("agent_vars_get", kRepeats),
    forward<client::SaveAgentVars>("agent_vars_save", kRepeats),
    forward<client::ListAgentUsers, &named_id_fault>("agent_users_list", kRepeats),
    forward<client::ListAgentProviders>("agent_providers_list", kRepeats),
    forward<client::PruneAgentFiles, &named_id_fault>("agent_prune", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::agents
