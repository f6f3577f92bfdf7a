#include "marnox/testsupport/sim_agents.hpp"

#include <algorithm>

#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/testsupport/sim_store.hpp"
#include "sim_answer.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using namespace sim::names;
using protocol::AgentApplyResult;
using protocol::AgentAssetRecord;
using protocol::AgentDocRecord;
using protocol::AgentDocScope;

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

// One request's answers. The rows take the domain's mutex for what they read, never across
// a call of the domain's own that takes it.
struct SimAgents::Answers : sim::Frames {
  SimAgents& d;

  // A node names itself by the id it was asked about, else by its own name.
  template <class M>
  static std::string node_of(const M& m) {
    if constexpr (requires { m.node_id; }) return m.node_id ? m.node_id->to_string() : std::string(kNodeName);
    else return kNodeName;
  }
  template <class M>
  static std::string user_of(const M& m) {
    return m.user.value_or(kDefaultUser);
  }
  void invalid_doc() { send(server::AgentDocError{"invalid agent document"}); }
  void invalid_asset() { send(server::AgentAssetError{"invalid agent asset"}); }

  // ---- documents

  void list_agent_docs(const client::ListAgentDocs&) { send(server::AgentDocs{d.docs()}); }
  void save_agent_doc(const client::SaveAgentDoc& m) {
    sim::locked_upsert(d.mu_, d.docs_, m.doc);
    send(server::AgentDocSaved{m.doc});
  }
  void delete_agent_doc(const client::DeleteAgentDoc& m) {
    if (sim::locked_erase(d.mu_, d.docs_, m.id)) send(server::AgentDocDeleted{m.id});
    else send(server::AgentDocError{"agent document not found"});
  }
  void discover_agent_docs(const client::DiscoverAgentDocs& m) {
    server::AgentDocDiscovered r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    r.scope = m.scope;
    r.context = d.context_for(r.user);
    std::lock_guard lk(d.mu_);
    r.files = d.discovered_files_;
    send(std::move(r));
  }
  std::optional<AgentDocRecord> held_doc(const Uuid& id) { return sim::locked_find(d.mu_, d.docs_, id); }
  template <class M>
  void doc_status(const M& m, const std::optional<AgentDocRecord>& doc, bool preview) {
    if (!doc) return send(server::AgentDocError{"agent document not found"});
    server::AgentDocStatus r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    r.doc_id = doc->id;
    r.preview = preview;
    r.context = d.context_for(r.user);
    r.targets = target_states(*doc, r.user);
    send(std::move(r));
  }
  void get_agent_doc_status(const client::GetAgentDocStatus& m) { doc_status(m, held_doc(m.doc_id), false); }
  void preview_agent_doc(const client::PreviewAgentDoc& m) { doc_status(m, m.doc, true); }
  void apply_agent_doc(const client::ApplyAgentDoc& m) {
    const auto doc = held_doc(m.doc_id);
    if (!doc) return send(server::AgentDocError{"agent document not found"});
    server::AgentDocApplied r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    r.doc_id = doc->id;
    for (const auto& s : target_states(*doc, r.user)) {
      if (!s.enabled) continue;
      if (m.targets && std::find(m.targets->begin(), m.targets->end(), s.key) == m.targets->end()) continue;
      r.results.push_back(AgentApplyResult{doc->id.to_string(), s.key, s.abs_path, true, std::nullopt});
    }
    send(std::move(r));
  }

  // ---- assets

  void list_agent_assets(const client::ListAgentAssets&) { send(server::AgentAssets{d.assets()}); }
  void save_agent_asset(const client::SaveAgentAsset& m) {
    sim::locked_upsert(d.mu_, d.assets_, m.asset);
    send(server::AgentAssetSaved{m.asset});
  }
  void delete_agent_asset(const client::DeleteAgentAsset& m) {
    if (sim::locked_erase(d.mu_, d.assets_, m.id)) send(server::AgentAssetDeleted{m.id});
    else send(server::AgentAssetError{"agent asset not found"});
  }
  void discover_agent_assets(const client::DiscoverAgentAssets& m) {
    server::AgentAssetsDiscovered r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    r.scope = m.scope;
    std::lock_guard lk(d.mu_);
    r.assets = d.discovered_assets_;
    send(std::move(r));
  }
  template <class M>
  server::AgentAssetStatus asset_status(const M& m, bool preview) {
    server::AgentAssetStatus r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    r.preview = preview;
    r.context = d.context_for(r.user);
    return r;
  }
  void get_agent_asset_status(const client::GetAgentAssetStatus& m) {
    server::AgentAssetStatus r = asset_status(m, false);
    r.scope = m.scope;
    {
      std::lock_guard lk(d.mu_);
      for (const auto& a : d.assets_) {
        if (protocol::to_json(a.scope) != protocol::to_json(r.scope)) continue;
        auto items = asset_states(a, r.user);
        r.items.insert(r.items.end(), items.begin(), items.end());
      }
    }
    send(std::move(r));
  }
  void preview_agent_asset(const client::PreviewAgentAsset& m) {
    server::AgentAssetStatus r = asset_status(m, true);
    r.scope = m.asset.scope;
    r.items = asset_states(m.asset, r.user);
    send(std::move(r));
  }
  void apply_agent_assets(const client::ApplyAgentAssets& m) {
    server::AgentAssetsApplied r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    for (const auto& id : m.ids) {
      const std::optional<AgentAssetRecord> asset = sim::locked_find(d.mu_, d.assets_, id);
      if (!asset) return send(server::AgentAssetError{"agent asset not found: " + id.to_string()});
      for (const auto& item : asset_states(*asset, r.user))
        r.results.push_back(AgentApplyResult{asset->name, item.provider, item.abs_path, true, std::nullopt});
    }
    send(std::move(r));
  }

  // ---- variables, users, providers, pruning

  void get_agent_vars(const client::GetAgentVars&) { send(server::AgentVars{d.vars()}); }
  void save_agent_vars(const client::SaveAgentVars& m) {
    d.set_vars(m.vars);
    send(server::AgentVars{d.vars()});
  }
  void list_agent_users(const client::ListAgentUsers& m) {
    std::lock_guard lk(d.mu_);
    send(server::AgentUsers{node_of(m), d.users_});
  }
  void list_agent_providers(const client::ListAgentProviders&) {
    std::lock_guard lk(d.mu_);
    send(server::AgentProviders{d.providers_});
  }
  void prune_agent_files(const client::PruneAgentFiles& m) {
    server::AgentPruned r;
    r.node_id = node_of(m);
    r.user = user_of(m);
    r.scope = m.scope;
    r.applied = m.apply;
    std::lock_guard lk(d.mu_);
    r.files = d.prunable_;
    send(std::move(r));
  }
};

bool SimAgents::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  using A = Answers;
  // Documents, assets, and the rest: the first two are refused in their own words while the
  // test has the domain fail; the rest answer all the same.
  static const sim::AnswerTable<A> kParts[] = {
      {
          sim::answer<&A::list_agent_docs>(),
          sim::answer<&A::save_agent_doc>().unreadable(&A::invalid_doc),
          sim::answer<&A::delete_agent_doc>(),
          sim::answer<&A::discover_agent_docs>(),
          sim::answer<&A::get_agent_doc_status>(),
          sim::answer<&A::preview_agent_doc>(),
          sim::answer<&A::apply_agent_doc>(),
      },
      {
          sim::answer<&A::list_agent_assets>(),
          sim::answer<&A::save_agent_asset>().unreadable(&A::invalid_asset),
          sim::answer<&A::delete_agent_asset>(),
          sim::answer<&A::discover_agent_assets>(),
          sim::answer<&A::get_agent_asset_status>(),
          sim::answer<&A::preview_agent_asset>().unreadable(&A::invalid_asset),
          sim::answer<&A::apply_agent_assets>(),
      },
      {
          sim::answer<&A::get_agent_vars>(),
          sim::answer<&A::save_agent_vars>(),
          sim::answer<&A::list_agent_users>(),
          sim::answer<&A::list_agent_providers>(),
          sim::answer<&A::prune_agent_files>(),
      },
  };
  int part = 0;
  while (part < 3 && !kParts[part].takes(type)) ++part;
  if (part == 3) return false;
  std::optional<std::string> error;
  {
    std::lock_guard lk(mu_);
    requests_.push_back(o);
    if (silent_) return true;
    error = error_;
  }
  Answers a{{out}, *this};
  if (error && part == 0) a.send(server::AgentDocError{*error});
  else if (error && part == 1) a.send(server::AgentAssetError{*error});
  else kParts[part].answer(a, type, o);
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
