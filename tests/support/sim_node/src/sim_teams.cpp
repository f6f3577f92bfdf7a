#include "marnox/testsupport/sim_teams.hpp"

#include <algorithm>
#include <chrono>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/protocol/domains.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using namespace sim;
using protocol::Team;

bool is_member(const Team& t, const Uuid& s) {
  return t.leader_session_id == s ||
         std::find(t.worker_session_ids.begin(), t.worker_session_ids.end(), s) != t.worker_session_ids.end();
}

constexpr const char* kAgentTags[] = {"claude", "codex", "opencode", "openrouter", "copilot", "llama", "custom"};

void number_tag(json::value& agent) {
  if (!agent.is_object()) return;
  auto* kind = agent.as_object().if_contains("kind");
  if (!kind || !kind->is_string()) return;
  for (std::size_t i = 0; i < std::size(kAgentTags); ++i)
    if (kind->get_string() == kAgentTags[i]) {
      *kind = static_cast<std::uint64_t>(i);  // no longer a string: stop looking
      return;
    }
}

// Every agent inside a written message, tagged by its index instead.
void number_tags(json::value& v) {
  if (v.is_array()) {
    for (auto& x : v.as_array()) number_tags(x);
    return;
  }
  if (!v.is_object()) return;
  for (auto& kv : v.as_object()) {
    if (kv.key() == "leader_agent" || kv.key() == "agent") number_tag(kv.value());
    else if (kv.key() == "worker_agents" && kv.value().is_object())
      for (auto& w : kv.value().as_object()) number_tag(w.value());
    else number_tags(kv.value());
  }
}

}  // namespace

SimTeams::SimTeams() = default;

Team SimTeams::make(std::string name) {
  Team t;
  t.id = SimSessions::random_id();
  t.name = std::move(name);
  t.leader_session_id = SimSessions::random_id();
  t.status = protocol::TeamStatus::Active;
  t.created_at = now();
  t.last_active = t.created_at;
  t.updated_at = t.created_at;
  return t;
}

std::vector<Team> SimTeams::teams() { return teams_.list(); }
std::optional<Team> SimTeams::team(const Uuid& id) { return teams_.get(id); }
std::vector<protocol::TeamChatMessage> SimTeams::messages(const Uuid& team) { return teams_.entries_of(team); }
void SimTeams::add(Team team) { teams_.add(std::move(team)); }
std::vector<std::string> SimTeams::ids_received(const std::string& key) {
  auto g = teams_.lock();
  return listed(ids_, key);
}
void SimTeams::set_form(SimTeamForm form) {
  auto g = teams_.lock();
  form_ = form;
}
void SimTeams::set_models(std::vector<protocol::ModelInfo> models, std::optional<std::string> error) {
  auto g = teams_.lock();
  models_ = std::move(models);
  models_error_ = std::move(error);
}
void SimTeams::set_unreachable(std::set<Uuid> sessions) {
  auto g = teams_.lock();
  unreachable_ = std::move(sessions);
}

std::string SimTeams::write(const ServerMessage& m, const SimTeamForm& form) {
  std::string text = protocol::server_message_text(m);
  if (!form.array && !form.number_tags) return text;
  json::value v = json::parse(text);
  if (form.number_tags) number_tags(v);
  if (form.array) v = sim::array_form(v.as_object());
  return json::serialize(v);
}

std::string SimTeams::text_of(const ServerMessage& m) {
  SimTeamForm form;
  {
    auto g = teams_.lock();
    form = form_;
  }
  return write(m, form);
}

bool SimTeams::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const char* const kTypes[] = {"list_teams", "create_team", "spawn_worker", "delete_team",
                                       "get_team_messages", "relay_team_message", "update_team",
                                       "list_agent_models"};
  if (!sim::one_of(kTypes, type)) return false;

  auto g = teams_.lock();
  const SimTeamForm form = form_;
  auto text = [&](const ServerMessage& m) { out.push_back(SimFrame{false, write(m, form)}); };
  auto error = [&](std::string message) { text(as_msg(server::Error{std::move(message)})); };
  for (const char* key : {"team_id", "from_session_id", "to_session_id", "project_id", "node_id"})
    if (auto s = str(o, key)) ids_[key].push_back(*s);

  if (type == "list_teams") {
    text(as_msg(server::TeamList{g.all()}));
    return true;
  }

  if (type == "create_team") {
    Team t = make(str(o, "name").value_or(""));
    t.project_id = uuid(o, "project_id");
    t.root_dir = str(o, "working_dir");
    if (auto agent = record<protocol::TeamAgent>(o, "agent")) t.leader_agent = *agent;
    if (auto mode = record<protocol::TeamPermissionMode>(o, "permission_mode")) t.permission_mode = *mode;
    const auto* headless = o.if_contains("headless");
    t.headless = headless && headless->is_bool() && headless->get_bool();
    protocol::SessionInfo leader = SimSessions::make(t.root_dir.value_or("/"), protocol::SessionMode::Sdk);
    leader.id = t.leader_session_id;
    leader.name = t.name + " leader";
    leader.team_id = t.id;
    leader.is_team_leader = true;
    g.put(t);
    text(as_msg(server::TeamCreated{std::move(t), std::move(leader)}));
    return true;
  }

  const auto team_id = uuid(o, "team_id");
  Team* t = team_id ? g.find(*team_id) : nullptr;
  if (type == "list_agent_models") {
    server::AgentModelList m;
    m.provider = str(o, "provider");
    m.node_id = str(o, "node_id");
    for (const auto& model : models_)
      if (!m.provider || model.provider == *m.provider) m.models.push_back(model);
    m.fetched_at = now();
    m.error = models_error_;
    text(as_msg(std::move(m)));
    return true;
  }
  if (!t) {
    error("unknown team " + str(o, "team_id").value_or(""));
    return true;
  }

  if (type == "spawn_worker") {
    protocol::SessionInfo worker = SimSessions::make(str(o, "working_dir").value_or("/"), protocol::SessionMode::Sdk);
    worker.name = str(o, "name");
    worker.team_id = t->id;
    const std::string key = worker.id.to_string();
    t->worker_session_ids.push_back(worker.id);
    t->worker_agents[key] = record<protocol::TeamAgent>(o, "agent").value_or(t->leader_agent);
    if (auto role = str(o, "role")) t->worker_roles[key] = *role;
    protocol::WorkerMeta meta;
    meta.name = worker.name;
    meta.working_dir = worker.working_dir;
    meta.started_at = worker.created_at;
    meta.index = static_cast<std::uint32_t>(t->worker_session_ids.size());
    meta.permission_mode = t->permission_mode;
    t->worker_meta[key] = meta;
    t->updated_at = now();
    text(as_msg(server::WorkerSpawned{*t, std::move(worker)}));
    return true;
  }

  if (type == "delete_team") {
    const Uuid id = t->id;
    g.erase(id);
    text(as_msg(server::TeamDeleted{id}));
    return true;
  }

  if (type == "get_team_messages") {
    text(as_msg(server::TeamMessageHistory{t->id, g.entries(t->id)}));
    return true;
  }

  if (type == "relay_team_message") {
    const auto from = uuid(o, "from_session_id");
    const auto to = uuid(o, "to_session_id");
    // The sender and the addressee are whatever the request says: only members count.
    if (!from || !is_member(*t, *from)) {
      error("sender is not a member of the team");
      return true;
    }
    if (o.if_contains("to_session_id") && !o.at("to_session_id").is_null() && (!to || !is_member(*t, *to))) {
      error("addressee is not a member of the team");
      return true;
    }
    protocol::TeamChatMessage m{SimSessions::random_id(), *from, to, str(o, "payload").value_or(""), now()};
    g.entries(t->id).push_back(m);
    server::TeamMessageDelivery receipt{t->id, m.id, {}, {}};
    std::vector<Uuid> members{t->leader_session_id};
    members.insert(members.end(), t->worker_session_ids.begin(), t->worker_session_ids.end());
    for (const auto& s : members) {
      if (s == *from || (to && s != *to)) continue;
      (unreachable_.contains(s) ? receipt.undelivered : receipt.delivered).push_back(s);
    }
    t->last_active = m.sent_at;
    text(as_msg(server::TeamMessage{t->id, std::move(m)}));
    text(as_msg(std::move(receipt)));
    return true;
  }

  if (type == "update_team") {
    if (auto v = str(o, "name")) t->name = *v;
    if (auto v = str(o, "leader_instructions")) t->leader_instructions = *v;
    if (auto v = str(o, "worker_instructions")) t->worker_instructions = *v;
    if (auto v = record<protocol::TeamPermissionMode>(o, "permission_mode")) t->permission_mode = *v;
    if (auto v = str(o, "summary")) t->final_result = *v;
    t->updated_at = now();
    text(as_msg(server::TeamUpdated{*t}));
    return true;
  }
  return false;
}

// ---- unasked messages ----------------------------------------------------------------------------

ServerMessage SimTeams::worker_result(const Uuid& team, const Uuid& worker, std::optional<bool> success,
                                      std::optional<std::string> result, protocol::WorkerReportSource via) {
  auto g = teams_.lock();
  server::WorkerResultReceived m{team, worker, success, result, via, 0, 0};
  if (auto* t = g.find(team)) {
    t->worker_results[worker.to_string()] = protocol::WorkerResult{success, result, now(), via};
    m.reported_count = t->worker_results.size();
    m.total_workers = t->worker_session_ids.size();
  }
  return as_msg(std::move(m));
}

ServerMessage SimTeams::updated(const Uuid& team) {
  return as_msg(server::TeamUpdated{teams_.lock().copy_or_bare(team)});
}

ServerMessage SimTeams::deleted(const Uuid& team) {
  teams_.lock().erase(team);
  return as_msg(server::TeamDeleted{team});
}

ServerMessage SimTeams::roster(const Uuid& team) {
  auto g = teams_.lock();
  server::TeamRoster m;
  m.team_id = team;
  if (auto* t = g.find(team)) {
    protocol::TeamMember leader;
    leader.session_id = t->leader_session_id;
    leader.is_leader = true;
    leader.agent = t->leader_agent;
    leader.state = protocol::MemberState::Working;
    leader.permission_mode = t->permission_mode;
    m.members.push_back(std::move(leader));
    for (const auto& w : t->worker_session_ids) {
      protocol::TeamMember member;
      member.session_id = w;
      const std::string key = w.to_string();
      if (auto it = t->worker_agents.find(key); it != t->worker_agents.end()) member.agent = it->second;
      if (auto it = t->worker_roles.find(key); it != t->worker_roles.end()) member.role = it->second;
      if (auto it = t->worker_results.find(key); it != t->worker_results.end()) member.result = it->second;
      member.state = protocol::MemberState::Idle;
      m.members.push_back(std::move(member));
    }
    m.queued_assignments = t->queued_assignments;
  }
  return as_msg(std::move(m));
}

}  // namespace marnox::testsupport
