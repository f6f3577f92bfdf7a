#include "marnox/testsupport/sim_agents.hpp"

#include <algorithm>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/domains.hpp"
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

namespace {

using sim::str;
using sim::record;

using namespace sim::names;
using protocol::AgentApplyResult;
using protocol::AgentAssetRecord;
using protocol::AgentDocRecord;
using protocol::AgentDocScope;

// Request members, read leniently: a member of the wrong type counts as missing. The
// client's own tests check what it sends; the node only has to answer sensibly.
bool flag(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

// A node names itself by the id it was asked about, else by its own name.
std::string node_of(const json::object& o) { return str(o, "node_id").value_or(SimAgents::kNodeName); }
std::string user_of(const json::object& o) { return str(o, "user").value_or(SimAgents::kDefaultUser); }

std::string home_of(const std::string& user) { return user == "root" ? "/root" : "/home/" + user; }

std::string scope_dir(const AgentDocScope& scope, const std::string& user) {
  if (const auto* p = std::get_if<protocol::AgentDocScopeProject>(&scope))
    return "/srv/projects/" + p->project_id.to_string();
  return home_of(user);
}

std::vector<protocol::AgentDocTargetStatus> target_states(const AgentDocRecord& doc, const std::string& user) {
  std::vector<protocol::AgentDocTargetStatus> out;
  for (const auto& t : doc.targets) {
    protocol::AgentDocTargetStatus s;
    s.key = t.key;
    s.label = t.key;
    s.abs_path = scope_dir(doc.scope, user) + "/." + t.key + "/AGENTS.md";
    s.enabled = t.enabled;
    s.state = t.enabled ? protocol::AgentFileState::Missing : protocol::AgentFileState::NotApplicable;
    if (t.enabled) s.expected = doc.shared + t.content;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<protocol::AgentAssetStatusItem> asset_states(const AgentAssetRecord& a, const std::string& user) {
  std::vector<protocol::AgentAssetStatusItem> out;
  for (const auto& provider : a.providers) {
    protocol::AgentAssetStatusItem item;
    item.id = a.id;
    item.kind = a.kind;
    item.name = a.name;
    item.provider = provider;
    item.abs_path = scope_dir(a.scope, user) + "/." + provider + "/" + a.name;
    item.state = protocol::AgentFileState::Missing;
    for (const auto& f : a.files) {
      protocol::AgentAssetFileStatus fs;
      fs.path = f.path;
      fs.abs_path = item.abs_path + "/" + f.path;
      fs.state = protocol::AgentFileState::Missing;
      fs.expected = f.content;
      fs.executable = f.executable;
      item.files.push_back(std::move(fs));
    }
    out.push_back(std::move(item));
  }
  return out;
}

bool is_doc_request(const std::string& t) {
  return t == "list_agent_docs" || t == "save_agent_doc" || t == "delete_agent_doc" || t == "discover_agent_docs" ||
         t == "get_agent_doc_status" || t == "preview_agent_doc" || t == "apply_agent_doc";
}
bool is_asset_request(const std::string& t) {
  return t == "list_agent_assets" || t == "save_agent_asset" || t == "delete_agent_asset" ||
         t == "discover_agent_assets" || t == "get_agent_asset_status" || t == "preview_agent_asset" ||
         t == "apply_agent_assets";
}
bool is_other_request(const std::string& t) {
  return t == "get_agent_vars" || t == "save_agent_vars" || t == "list_agent_users" || t == "list_agent_providers" ||
         t == "prune_agent_files";
}

}  // namespace

SimAgents::SimAgents() {
  vars_.updated_at = protocol::UtcTime::from_unix_seconds(1767225600);
  users_ = {{kDefaultUser, home_of(kDefaultUser), true}, {"root", "/root", false}};
  protocol::AgentProviderInfo claude;
  claude.key = "claude";
  claude.label = "Claude Code";
  claude.user_instructions = "~/.claude/CLAUDE.md";
  claude.project_instructions = "CLAUDE.md";
  claude.user_dir = "~/.claude";
  claude.user_kinds = {protocol::AgentAssetKind::Skill, protocol::AgentAssetKind::Agent,
                       protocol::AgentAssetKind::Command};
  claude.project_kinds = {protocol::AgentAssetKind::Skill, protocol::AgentAssetKind::Command};
  protocol::AgentProviderInfo codex;
  codex.key = "codex";
  codex.label = "Codex";
  codex.project_instructions = "AGENTS.md";
  providers_ = {claude, codex};
}

protocol::AgentRenderContext SimAgents::context_for(const std::string& user) {
  protocol::AgentRenderContext c;
  c.node = kNodeName;
  c.os = protocol::AgentOs::Linux;
  c.arch = "x86_64";
  c.user = user;
  c.home = home_of(user);
  c.shell = "/bin/bash";
  std::lock_guard lk(mu_);
  c.vars = vars_.defaults;
  return c;
}

bool SimAgents::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  const bool docs = is_doc_request(type);
  const bool assets = is_asset_request(type);
  if (!docs && !assets && !is_other_request(type)) return false;
  std::optional<std::string> error;
  {
    std::lock_guard lk(mu_);
    requests_.push_back(o);
    if (silent_) return true;
    error = error_;
  }
  auto send = [&](ServerMessage m) { out.push_back(SimFrame{false, protocol::server_message_text(m)}); };
  if (error && docs) {
    send(server::AgentDocError{*error});
    return true;
  }
  if (error && assets) {
    send(server::AgentAssetError{*error});
    return true;
  }
  const std::string node = node_of(o);
  const std::string user = user_of(o);

  // ---- documents ----
  if (type == "list_agent_docs") {
    send(server::AgentDocs{this->docs()});
  } else if (type == "save_agent_doc") {
    auto doc = record<AgentDocRecord>(o, "doc");
    if (!doc) {
      send(server::AgentDocError{"invalid agent document"});
      return true;
    }
    {
      std::lock_guard lk(mu_);
      sim::store(docs_).upsert(*doc);
    }
    send(server::AgentDocSaved{*doc});
  } else if (type == "delete_agent_doc") {
    auto id = record<Uuid>(o, "id");
    bool found = false;
    if (id) {
      std::lock_guard lk(mu_);
      found = sim::store(docs_).erase(*id);
    }
    if (found) send(server::AgentDocDeleted{*id});
    else send(server::AgentDocError{"agent document not found"});
  } else if (type == "discover_agent_docs") {
    server::AgentDocDiscovered m;
    m.node_id = node;
    m.user = user;
    m.scope = record<AgentDocScope>(o, "scope").value_or(AgentDocScope{});
    m.context = context_for(user);
    std::lock_guard lk(mu_);
    m.files = discovered_files_;
    send(std::move(m));
  } else if (type == "get_agent_doc_status" || type == "preview_agent_doc") {
    const bool preview = type == "preview_agent_doc";
    std::optional<AgentDocRecord> doc;
    if (preview) {
      doc = record<AgentDocRecord>(o, "doc");
    } else if (auto id = record<Uuid>(o, "doc_id")) {
      std::lock_guard lk(mu_);
      for (const auto& d : docs_)
        if (d.id == *id) doc = d;
    }
    if (!doc) {
      send(server::AgentDocError{"agent document not found"});
      return true;
    }
    server::AgentDocStatus m;
    m.node_id = node;
    m.user = user;
    m.doc_id = doc->id;
    m.preview = preview;
    m.context = context_for(user);
    m.targets = target_states(*doc, user);
    send(std::move(m));
  } else if (type == "apply_agent_doc") {
    std::optional<AgentDocRecord> doc;
    if (auto id = record<Uuid>(o, "doc_id")) {
      std::lock_guard lk(mu_);
      for (const auto& d : docs_)
        if (d.id == *id) doc = d;
    }
    if (!doc) {
      send(server::AgentDocError{"agent document not found"});
      return true;
    }
    const auto wanted = record<std::vector<std::string>>(o, "targets");
    server::AgentDocApplied m;
    m.node_id = node;
    m.user = user;
    m.doc_id = doc->id;
    for (const auto& s : target_states(*doc, user)) {
      if (!s.enabled) continue;
      if (wanted && std::find(wanted->begin(), wanted->end(), s.key) == wanted->end()) continue;
      m.results.push_back(AgentApplyResult{doc->id.to_string(), s.key, s.abs_path, true, std::nullopt});
    }
    send(std::move(m));
  }
  // ---- assets ----
  else if (type == "list_agent_assets") {
    send(server::AgentAssets{this->assets()});
  } else if (type == "save_agent_asset") {
    auto asset = record<AgentAssetRecord>(o, "asset");
    if (!asset) {
      send(server::AgentAssetError{"invalid agent asset"});
      return true;
    }
    {
      std::lock_guard lk(mu_);
      sim::store(assets_).upsert(*asset);
    }
    send(server::AgentAssetSaved{std::move(*asset)});
  } else if (type == "delete_agent_asset") {
    auto id = record<Uuid>(o, "id");
    bool found = false;
    if (id) {
      std::lock_guard lk(mu_);
      found = sim::store(assets_).erase(*id);
    }
    if (found) send(server::AgentAssetDeleted{*id});
    else send(server::AgentAssetError{"agent asset not found"});
  } else if (type == "discover_agent_assets") {
    server::AgentAssetsDiscovered m;
    m.node_id = node;
    m.user = user;
    m.scope = record<AgentDocScope>(o, "scope").value_or(AgentDocScope{});
    std::lock_guard lk(mu_);
    m.assets = discovered_assets_;
    send(std::move(m));
  } else if (type == "get_agent_asset_status" || type == "preview_agent_asset") {
    server::AgentAssetStatus m;
    m.node_id = node;
    m.user = user;
    m.preview = type == "preview_agent_asset";
    m.context = context_for(user);
    if (m.preview) {
      auto asset = record<AgentAssetRecord>(o, "asset");
      if (!asset) {
        send(server::AgentAssetError{"invalid agent asset"});
        return true;
      }
      m.scope = asset->scope;
      m.items = asset_states(*asset, user);
    } else {
      m.scope = record<AgentDocScope>(o, "scope").value_or(AgentDocScope{});
      std::lock_guard lk(mu_);
      for (const auto& a : assets_) {
        if (protocol::to_json(a.scope) != protocol::to_json(m.scope)) continue;
        auto items = asset_states(a, user);
        m.items.insert(m.items.end(), items.begin(), items.end());
      }
    }
    send(std::move(m));
  } else if (type == "apply_agent_assets") {
    server::AgentAssetsApplied m;
    m.node_id = node;
    m.user = user;
    const auto ids = record<std::vector<Uuid>>(o, "ids").value_or(std::vector<Uuid>{});
    for (const auto& id : ids) {
      std::optional<AgentAssetRecord> asset;
      {
        std::lock_guard lk(mu_);
        for (const auto& a : assets_)
          if (a.id == id) asset = a;
      }
      if (!asset) {
        send(server::AgentAssetError{"agent asset not found: " + id.to_string()});
        return true;
      }
      for (const auto& item : asset_states(*asset, user))
        m.results.push_back(AgentApplyResult{asset->name, item.provider, item.abs_path, true, std::nullopt});
    }
    send(std::move(m));
  }
  // ---- variables, users, providers, pruning ----
  else if (type == "get_agent_vars") {
    send(server::AgentVars{this->vars()});
  } else if (type == "save_agent_vars") {
    auto vars = record<protocol::AgentVarsRecord>(o, "vars");
    if (vars) set_vars(*vars);
    send(server::AgentVars{this->vars()});
  } else if (type == "list_agent_users") {
    std::lock_guard lk(mu_);
    send(server::AgentUsers{node, users_});
  } else if (type == "list_agent_providers") {
    std::lock_guard lk(mu_);
    send(server::AgentProviders{providers_});
  } else if (type == "prune_agent_files") {
    server::AgentPruned m;
    m.node_id = node;
    m.user = user;
    m.scope = record<AgentDocScope>(o, "scope").value_or(AgentDocScope{});
    m.applied = flag(o, "apply");
    std::lock_guard lk(mu_);
    m.files = prunable_;
    send(std::move(m));
  }
  return true;
}

std::vector<AgentDocRecord> SimAgents::docs() { return sim::locked_copy(mu_, docs_); }
std::vector<AgentAssetRecord> SimAgents::assets() { return sim::locked_copy(mu_, assets_); }
protocol::AgentVarsRecord SimAgents::vars() { return sim::locked_copy(mu_, vars_); }
void SimAgents::set_docs(std::vector<AgentDocRecord> docs) { sim::locked_set(mu_, docs_, std::move(docs)); }
void SimAgents::set_assets(std::vector<AgentAssetRecord> assets) { sim::locked_set(mu_, assets_, std::move(assets)); }
void SimAgents::set_vars(protocol::AgentVarsRecord vars) { sim::locked_set(mu_, vars_, std::move(vars)); }
void SimAgents::set_users(std::vector<protocol::AgentTargetUser> users) { sim::locked_set(mu_, users_, std::move(users)); }
void SimAgents::set_providers(std::vector<protocol::AgentProviderInfo> providers) { sim::locked_set(mu_, providers_, std::move(providers)); }
void SimAgents::set_discovered_files(std::vector<protocol::DiscoveredAgentFile> files) { sim::locked_set(mu_, discovered_files_, std::move(files)); }
void SimAgents::set_discovered_assets(std::vector<protocol::DiscoveredAgentAsset> assets) { sim::locked_set(mu_, discovered_assets_, std::move(assets)); }
void SimAgents::set_prunable(std::vector<std::string> files) { sim::locked_set(mu_, prunable_, std::move(files)); }
void SimAgents::set_error(std::optional<std::string> message) { sim::locked_set(mu_, error_, std::move(message)); }
void SimAgents::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }
std::vector<json::object> SimAgents::requests() { return sim::locked_copy(mu_, requests_); }

}  // namespace marnox::testsupport
