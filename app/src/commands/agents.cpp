// The commands of agent documents, assets, variables, users, providers and pruning. Each
// reads its arguments, converts the ids it names, builds one client message and queues it;
// it resolves with null once the message is queued. The node's answer reaches the user
// interface only as an event (the standard rule), so nothing waits for it here.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/helpers.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "forward_row.hpp"
#include "marnox/app/link.hpp"

namespace marnox::app::agents {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

// The node and user every rollout request names: an empty `nodeId` is no node, an empty
// `user` is left out; neither is trimmed, so blanks are a malformed id and a user name.
// (The forwarding rows read them so by their messages' page flags.)
struct Target {
  std::optional<Uuid> node_id;
  std::optional<std::string> user;
};

Expected<Target> target_of(const std::optional<std::string>& node_id, const std::optional<std::string>& user) {
  auto node = commands::parse_node_id(node_id);
  if (!node) return unexpected(std::move(node.error()));
  Target t{*node, std::nullopt};
  if (user && !user->empty()) t.user = *user;
  return t;
}

// "invalid {key}: {the UUID reader's description}", as the forwarding rows word it.

Expected<Uuid> parse_id(std::string_view what, const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) return unexpected(named_id_fault(what, id.error()));
  return *id;
}

struct ApplyAssetsArgs {
  std::vector<std::string> ids;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
  std::optional<bool> overwrite;
};
MARNOX_RECORD(ApplyAssetsArgs, "ApplyAssetsArgs", camel_case_keys, field<&ApplyAssetsArgs::ids>(),
              field<&ApplyAssetsArgs::node_id>(), field<&ApplyAssetsArgs::user>(),
              field<&ApplyAssetsArgs::overwrite>());

// The first malformed id fails the whole request: none of the good ones is sent either.
Task<Status<>> agent_assets_apply(CallContext& ctx, const ApplyAssetsArgs& a) {
  std::vector<Uuid> ids;
  ids.reserve(a.ids.size());
  for (const auto& text : a.ids) {
    auto id = parse_id("id", text);
    if (!id) co_return unexpected(std::move(id.error()));
    ids.push_back(*id);
  }
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = ws::send(*ctx.state, client::ApplyAgentAssets{std::move(ids), t->node_id, t->user, a.overwrite.value_or(false)});
  co_return co_await std::move(task);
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
    command<&agent_assets_apply>("agent_assets_apply", kRepeats),
    forward<client::GetAgentVars>("agent_vars_get", kRepeats),
    forward<client::SaveAgentVars>("agent_vars_save", kRepeats),
    forward<client::ListAgentUsers, &named_id_fault>("agent_users_list", kRepeats),
    forward<client::ListAgentProviders>("agent_providers_list", kRepeats),
    forward<client::PruneAgentFiles, &named_id_fault>("agent_prune", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::agents
