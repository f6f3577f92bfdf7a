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
#include "send_request.hpp"

namespace marnox::app::agents {
namespace {

namespace client = protocol::client;
using protocol::AgentAssetRecord;
using protocol::AgentDocRecord;
using protocol::AgentDocScope;
using protocol::AgentVarsRecord;
using protocol::Uuid;

// The node and user every rollout request names: an empty `nodeId` is no node, an empty
// `user` is left out; neither is trimmed, so blanks are a malformed id and a user name.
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

Expected<Uuid> parse_id(std::string_view what, const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) return unexpected("invalid " + std::string(what) + ": " + id.error());
  return *id;
}

// ---- the document library -------------------------------------------------------------

Task<Status<>> agent_docs_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListAgentDocs{});
  co_return co_await std::move(task);
}

struct SaveDocArgs {
  AgentDocRecord doc;
};
MARNOX_RECORD(SaveDocArgs, "SaveDocArgs", field("doc", &SaveDocArgs::doc));

Task<Status<>> agent_docs_save(CallContext& ctx, const SaveDocArgs& a) {
  auto task = send_request(ctx, client::SaveAgentDoc{a.doc});
  co_return co_await std::move(task);
}

struct IdArgs {
  std::string id;
};
MARNOX_RECORD(IdArgs, "IdArgs", field("id", &IdArgs::id));

Task<Status<>> agent_docs_delete(CallContext& ctx, const IdArgs& a) {
  auto id = parse_id("id", a.id);
  if (!id) co_return unexpected(std::move(id.error()));
  auto task = send_request(ctx, client::DeleteAgentDoc{*id});
  co_return co_await std::move(task);
}

// ---- documents on one node --------------------------------------------------------------

struct ScopeArgs {
  AgentDocScope scope;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
};
MARNOX_RECORD(ScopeArgs, "ScopeArgs", field("scope", &ScopeArgs::scope), field("nodeId", &ScopeArgs::node_id),
              field("user", &ScopeArgs::user));

Task<Status<>> agent_docs_discover(CallContext& ctx, const ScopeArgs& a) {
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::DiscoverAgentDocs{a.scope, t->node_id, t->user});
  co_return co_await std::move(task);
}

struct DocStatusArgs {
  std::string doc_id;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
};
MARNOX_RECORD(DocStatusArgs, "DocStatusArgs", field("docId", &DocStatusArgs::doc_id),
              field("nodeId", &DocStatusArgs::node_id), field("user", &DocStatusArgs::user));

Task<Status<>> agent_docs_status(CallContext& ctx, const DocStatusArgs& a) {
  auto doc_id = parse_id("doc_id", a.doc_id);
  if (!doc_id) co_return unexpected(std::move(doc_id.error()));
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::GetAgentDocStatus{*doc_id, t->node_id, t->user});
  co_return co_await std::move(task);
}

struct PreviewDocArgs {
  AgentDocRecord doc;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
};
MARNOX_RECORD(PreviewDocArgs, "PreviewDocArgs", field("doc", &PreviewDocArgs::doc),
              field("nodeId", &PreviewDocArgs::node_id), field("user", &PreviewDocArgs::user));

Task<Status<>> agent_docs_preview(CallContext& ctx, const PreviewDocArgs& a) {
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::PreviewAgentDoc{a.doc, t->node_id, t->user});
  co_return co_await std::move(task);
}

struct ApplyDocArgs {
  std::string doc_id;
  std::optional<std::vector<std::string>> targets;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
  std::optional<bool> overwrite;
};
MARNOX_RECORD(ApplyDocArgs, "ApplyDocArgs", field("docId", &ApplyDocArgs::doc_id),
              field("targets", &ApplyDocArgs::targets), field("nodeId", &ApplyDocArgs::node_id),
              field("user", &ApplyDocArgs::user), field("overwrite", &ApplyDocArgs::overwrite));

Task<Status<>> agent_docs_apply(CallContext& ctx, const ApplyDocArgs& a) {
  auto doc_id = parse_id("doc_id", a.doc_id);
  if (!doc_id) co_return unexpected(std::move(doc_id.error()));
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::ApplyAgentDoc{*doc_id, a.targets, t->node_id, t->user, a.overwrite.value_or(false)});
  co_return co_await std::move(task);
}

// ---- the asset library -------------------------------------------------------------------

Task<Status<>> agent_assets_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListAgentAssets{});
  co_return co_await std::move(task);
}

struct SaveAssetArgs {
  AgentAssetRecord asset;
};
MARNOX_RECORD(SaveAssetArgs, "SaveAssetArgs", field("asset", &SaveAssetArgs::asset));

Task<Status<>> agent_assets_save(CallContext& ctx, const SaveAssetArgs& a) {
  auto task = send_request(ctx, client::SaveAgentAsset{a.asset});
  co_return co_await std::move(task);
}

Task<Status<>> agent_assets_delete(CallContext& ctx, const IdArgs& a) {
  auto id = parse_id("id", a.id);
  if (!id) co_return unexpected(std::move(id.error()));
  auto task = send_request(ctx, client::DeleteAgentAsset{*id});
  co_return co_await std::move(task);
}

// ---- assets on one node -------------------------------------------------------------------

Task<Status<>> agent_assets_discover(CallContext& ctx, const ScopeArgs& a) {
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::DiscoverAgentAssets{a.scope, t->node_id, t->user});
  co_return co_await std::move(task);
}

Task<Status<>> agent_assets_status(CallContext& ctx, const ScopeArgs& a) {
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::GetAgentAssetStatus{a.scope, t->node_id, t->user});
  co_return co_await std::move(task);
}

struct PreviewAssetArgs {
  AgentAssetRecord asset;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
};
MARNOX_RECORD(PreviewAssetArgs, "PreviewAssetArgs", field("asset", &PreviewAssetArgs::asset),
              field("nodeId", &PreviewAssetArgs::node_id), field("user", &PreviewAssetArgs::user));

Task<Status<>> agent_assets_preview(CallContext& ctx, const PreviewAssetArgs& a) {
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::PreviewAgentAsset{a.asset, t->node_id, t->user});
  co_return co_await std::move(task);
}

struct ApplyAssetsArgs {
  std::vector<std::string> ids;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
  std::optional<bool> overwrite;
};
MARNOX_RECORD(ApplyAssetsArgs, "ApplyAssetsArgs", field("ids", &ApplyAssetsArgs::ids),
              field("nodeId", &ApplyAssetsArgs::node_id), field("user", &ApplyAssetsArgs::user),
              field("overwrite", &ApplyAssetsArgs::overwrite));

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
  auto task = send_request(ctx, client::ApplyAgentAssets{std::move(ids), t->node_id, t->user, a.overwrite.value_or(false)});
  co_return co_await std::move(task);
}

// ---- variables, users, providers, pruning ------------------------------------------------------

Task<Status<>> agent_vars_get(CallContext& ctx) {
  auto task = send_request(ctx, client::GetAgentVars{});
  co_return co_await std::move(task);
}

struct SaveVarsArgs {
  AgentVarsRecord vars;
};
MARNOX_RECORD(SaveVarsArgs, "SaveVarsArgs", field("vars", &SaveVarsArgs::vars));

Task<Status<>> agent_vars_save(CallContext& ctx, const SaveVarsArgs& a) {
  auto task = send_request(ctx, client::SaveAgentVars{a.vars});
  co_return co_await std::move(task);
}

struct UsersArgs {
  std::optional<std::string> node_id;
};
MARNOX_RECORD(UsersArgs, "UsersArgs", field("nodeId", &UsersArgs::node_id));

Task<Status<>> agent_users_list(CallContext& ctx, const UsersArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = send_request(ctx, client::ListAgentUsers{*node});
  co_return co_await std::move(task);
}

Task<Status<>> agent_providers_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListAgentProviders{});
  co_return co_await std::move(task);
}

struct PruneArgs {
  AgentDocScope scope;
  std::optional<std::string> node_id;
  std::optional<std::string> user;
  bool apply = false;
};
MARNOX_RECORD(PruneArgs, "PruneArgs", field("scope", &PruneArgs::scope), field("nodeId", &PruneArgs::node_id),
              field("user", &PruneArgs::user), field("apply", &PruneArgs::apply));

Task<Status<>> agent_prune(CallContext& ctx, const PruneArgs& a) {
  auto t = target_of(a.node_id, a.user);
  if (!t) co_return unexpected(std::move(t.error()));
  auto task = send_request(ctx, client::PruneAgentFiles{a.scope, t->node_id, t->user, a.apply});
  co_return co_await std::move(task);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    command<&agent_docs_list>("agent_docs_list", kRepeats),
    command<&agent_docs_save>("agent_docs_save", kRepeats),
    command<&agent_docs_delete>("agent_docs_delete", kRepeats),
    command<&agent_docs_discover>("agent_docs_discover", kRepeats),
    command<&agent_docs_status>("agent_docs_status", kRepeats),
    command<&agent_docs_preview>("agent_docs_preview", kRepeats),
    command<&agent_docs_apply>("agent_docs_apply", kRepeats),
    command<&agent_assets_list>("agent_assets_list", kRepeats),
    command<&agent_assets_save>("agent_assets_save", kRepeats),
    command<&agent_assets_delete>("agent_assets_delete", kRepeats),
    command<&agent_assets_discover>("agent_assets_discover", kRepeats),
    command<&agent_assets_status>("agent_assets_status", kRepeats),
    command<&agent_assets_preview>("agent_assets_preview", kRepeats),
    command<&agent_assets_apply>("agent_assets_apply", kRepeats),
    command<&agent_vars_get>("agent_vars_get", kRepeats),
    command<&agent_vars_save>("agent_vars_save", kRepeats),
    command<&agent_users_list>("agent_users_list", kRepeats),
    command<&agent_providers_list>("agent_providers_list", kRepeats),
    command<&agent_prune>("agent_prune", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::agents
