#include "marnox/testsupport/sim_teams.hpp"

#include <algorithm>
#include <chrono>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/protocol/teams.hpp"
#include "sim_answer.hpp"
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

// One request's answers, under the store's lock, in the form the test set.
struct SimTeams::Answers {
  SimTeams& d;
  SimRecords<Team, protocol::TeamChatMessage>::Guard& g;
  const SimTeamForm& form;
  std::vector<SimFrame>& out;

  void send(const ServerMessage& m) { out.push_back(SimFrame{false, d.write(m, form)}); }
  void error(std::string message) { send(as_msg(server::Error{std::move(message)})); }
  void undecoded(std::string_view type, const protocol::DecodeError& e) { error(sim::unreadable_text(type, e)); }

  void list_teams(const client::ListTeams&) { send(as_msg(server::TeamList{g.all()})); }
  void create_team(const client::CreateTeam& m) {
    Team t = make(m.name);
    t.project_id = m.project_id;
    t.root_dir = m.working_dir;
    if (m.agent) sim::assign_copy(t.leader_agent, *m.agent);
    if (m.permission_mode) t.permission_mode = *m.permission_mode;
    t.headless = m.headless;
    protocol::SessionInfo leader = SimSessions::make(m.working_dir, protocol::SessionMode::Sdk);
    leader.id = t.leader_session_id;
    leader.name = t.name + " leader";
    leader.team_id = t.id;
    leader.is_team_leader = true;
    g.put(t);
    send(as_msg(server::TeamCreated{std::move(t), std::move(leader)}));
  }
  void list_agent_models(const client::ListAgentModels& m) {
    server::AgentModelList r;
    r.provider = m.provider;
    r.node_id = m.node_id;
    for (const auto& model : d.models_)
      if (!r.provider || model.provider == *r.provider) r.models.push_back(model);
    r.fetched_at = now();
    r.error = d.models_error_;
    send(as_msg(std::move(r)));
  }

  // The team a request names; none (and the node's refusal sent) when there is none.
  Team* team(const Uuid& id) {
    Team* t = g.find(id);
    if (!t) error("unknown team " + id.to_string());
    return t;
  }
  void spawn_worker(const client::SpawnWorker& m) {
    Team* t = team(m.team_id);
    if (!t) return;
    protocol::SessionInfo worker = SimSessions::make(m.working_dir, protocol::SessionMode::Sdk);
    worker.name = m.name;
    worker.team_id = t->id;
    const std::string key = worker.id.to_string();
    t->worker_session_ids.push_back(worker.id);
    t->worker_agents[key] = m.agent.value_or(t->leader_agent);
    if (m.role) t->worker_roles[key] = *m.role;
    protocol::WorkerMeta meta;
    meta.name = worker.name;
    meta.working_dir = worker.working_dir;
    meta.started_at = worker.created_at;
    meta.index = static_cast<std::uint32_t>(t->worker_session_ids.size());
    meta.permission_mode = t->permission_mode;
    t->worker_meta[key] = std::move(meta);
    t->updated_at = now();
    send(as_msg(server::WorkerSpawned{*t, std::move(worker)}));
  }
  void delete_team(const client::DeleteTeam& m) {
    if (!team(m.team_id)) return;
    g.erase(m.team_id);
    send(as_msg(server::TeamDeleted{m.team_id}));
  }
  void get_team_messages(const client::GetTeamMessages& m) {
    if (Team* t = team(m.team_id)) send(as_msg(server::TeamMessageHistory{t->id, g.entries(t->id)}));
  }
  void relay_team_message(const client::RelayTeamMessage& m) {
    Team* t = team(m.team_id);
    if (!t) return;
    const Uuid& from = m.from_session_id;
    const auto& to = m.to_session_id;
    // The sender and the addressee are whatever the request says: only members count.
    if (!is_member(*t, from)) return error("sender is not a member of the team");
    if (to && !is_member(*t, *to)) return error("addressee is not a member of the team");
    protocol::TeamChatMessage msg{SimSessions::random_id(), from, to, m.payload, now()};
    g.entries(t->id).push_back(msg);
    server::TeamMessageDelivery receipt{t->id, msg.id, {}, {}};
    std::vector<Uuid> members{t->leader_session_id};
    members.insert(members.end(), t->worker_session_ids.begin(), t->worker_session_ids.end());
    for (const auto& s : members) {
      if (s == from || (to && s != *to)) continue;
      (d.unreachable_.contains(s) ? receipt.undelivered : receipt.delivered).push_back(s);
    }
    t->last_active = msg.sent_at;
    send(as_msg(server::TeamMessage{t->id, std::move(msg)}));
    send(as_msg(std::move(receipt)));
  }
  void update_team(const client::UpdateTeam& m) {
    Team* t = team(m.team_id);
    if (!t) return;
    if (m.name) t->name = *m.name;
    if (m.leader_instructions) t->leader_instructions = *m.leader_instructions;
    if (m.worker_instructions) t->worker_instructions = *m.worker_instructions;
    if (m.permission_mode) t->permission_mode = *m.permission_mode;
    if (m.summary) t->final_result = *m.summary;
    t->updated_at = now();
    send(as_msg(server::TeamUpdated{*t}));
  }
};

bool SimTeams::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_teams>(),
      sim::answer<&Answers::create_team>(),
      sim::answer<&Answers::spawn_worker>(),
      sim::answer<&Answers::delete_team>(),
      sim::answer<&Answers::get_team_messages>(),
      sim::answer<&Answers::relay_team_message>(),
      sim::answer<&Answers::update_team>(),
      sim::answer<&Answers::list_agent_models>(),
  };
  if (!kRows.takes(type)) return false;
  auto g = teams_.lock();
  const SimTeamForm form = form_;
  // The ids as the client wrote them, whatever the request.
  for (const char* key : {"team_id", "from_session_id", "to_session_id", "project_id", "node_id"})
    if (auto s = str(o, key)) ids_[key].push_back(*s);
  Answers a{*this, g, form, out};
  kRows.answer(a, type, o);
  return true;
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
