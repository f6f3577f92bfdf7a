// The routes of terminal and agent session messages: the attached set and the session
// cache follow what the node reports, and kills waiting for their answer complete.
#include <utility>

#include "marnox/app/app_log.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/session_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/sessions.hpp"
#include "route_rows.hpp"

namespace marnox::app {

// The state owns the session list, so its constructor and destructor need the records whole:
// they are made here, where the list's records are parsed anyway, and not in state.cpp.
AppState::AppState() = default;
AppState::~AppState() = default;

}  // namespace marnox::app

namespace marnox::app::ws::routes {
namespace {

namespace log = app_log;
namespace server = protocol::server;
namespace json = boost::json;

// The first cached session with this id, if any.
protocol::SessionInfo* find_session(std::vector<protocol::SessionInfo>& cache, const protocol::Uuid& id) {
  for (auto& s : cache)
    if (s.id == id) return &s;
  return nullptr;
}

// A created session: the creation waiting in its slot gets the id, the cache gains the
// record (also when it already holds one with the same id).
Task<void> session_created(const LinkContext& link, const server::SessionCreated& m) {
  const std::string id = m.session.id.to_string();
  log::info(kLogTarget, "event: session created", {{"session_id", id}, {"name", m.session.name.value_or("")}});
  Expected<std::string> created(id);
  (void)co_await link.state->room<app::sessions::Replies>().create.complete(std::move(created));
  protocol::SessionInfo record = m.session;
  auto cache = co_await link.state->session_cache.write();
  cache->push_back(std::move(record));
}

// The list moves into the cache: its event's payload was written before this body runs.
// The old list is let go of after the lock, which is held only for the exchange.
Task<void> session_list(const LinkContext& link, server::SessionList& m) {
  log::info(kLogTarget, "event: session list received", {{"count", std::to_string(m.sessions.size())}});
  std::vector<protocol::SessionInfo> old;
  {
    auto cache = co_await link.state->session_cache.write();
    old = std::exchange(*cache, std::move(m.sessions));
  }
}

// Only a session the cache already holds is replaced; an unknown one is not added.
Task<void> session_updated(const LinkContext& link, const server::SessionUpdated& m) {
  protocol::SessionInfo record = m.session;
  auto cache = co_await link.state->session_cache.write();
  if (auto* s = find_session(*cache, m.session.id)) *s = std::move(record);
}

// The claim as the message gives it: a value it lacks clears the cached one.
Task<void> session_claimed(const LinkContext& link, const server::SessionClaimed& m) {
  auto cache = co_await link.state->session_cache.write();
  auto* s = find_session(*cache, m.session_id);
  if (!s) co_return;
  s->claimed_by = m.claimed_by;
  s->claim_id = m.claim_id;
  s->claim_holder = m.claim_holder;
}

Task<void> attached(const LinkContext& link, const server::Attached& m) {
  auto set = co_await link.state->attached_sessions.write();
  set->insert(m.session_id);
}

Task<void> detached(const LinkContext& link, const server::Detached& m) {
  auto set = co_await link.state->attached_sessions.write();
  set->erase(m.session_id);
}

// `session_killed` and `session_unknown` end a session alike.
Task<void> session_ended(const LinkContext& link, const protocol::Uuid id) {
  const std::string text = id.to_string();
  log::info(kLogTarget, "event: session killed", {{"session_id", text}});
  Status<> done = Unit{};
  (void)co_await link.state->room<app::sessions::Replies>().kills.complete(id, std::move(done));
  {
    auto cache = co_await link.state->session_cache.write();
    std::erase_if(*cache, [&](const protocol::SessionInfo& s) { return s.id == id; });
  }
  {
    auto set = co_await link.state->attached_sessions.write();
    set->erase(id);
  }
  json::object o;
  o["session_id"] = text;
  emit_object(link, "kolm:session-killed", o);
}

Task<void> session_killed(const LinkContext& link, const server::SessionKilled& m) {
  auto task = session_ended(link, m.session_id);
  co_await std::move(task);
}

Task<void> session_unknown(const LinkContext& link, const server::SessionUnknown& m) {
  auto task = session_ended(link, m.session_id);
  co_await std::move(task);
}

Task<void> session_lost(const LinkContext&, const server::SessionLost& m) {
  log::warn(kLogTarget, "event: session lost on its owner",
            {{"session_id", m.session_id.to_string()}, {"node_id", m.node_id ? m.node_id->to_string() : std::string("none")}});
  co_return;
}

Task<void> session_tags_updated(const LinkContext& link, const server::SessionTagsUpdated& m) {
  auto cache = co_await link.state->session_cache.write();
  if (auto* s = find_session(*cache, m.session_id)) s->tags = m.tags;
}

Task<void> agent_idle(const LinkContext&, const server::AgentIdle& m) {
  log::info(kLogTarget, "event: agent idle", {{"session_id", m.session_id.to_string()}});
  co_return;
}

Task<void> session_file_saved(const LinkContext& link, const server::SessionFileSaved& m) {
  Expected<std::string> saved(m.path);
  (void)co_await link.state->room<app::sessions::Replies>().file_saves.complete(m.request_id, std::move(saved));
}

Task<void> session_file_error(const LinkContext& link, const server::SessionFileError& m) {
  Expected<std::string> failed = unexpected(m.message);
  (void)co_await link.state->room<app::sessions::Replies>().file_saves.complete(m.request_id, std::move(failed));
}

}  // namespace
}  // namespace marnox::app::ws::routes

namespace marnox::app::sessions {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      route<&session_created>().then_rule(),
      route<&session_list>().then_rule(),
      route<&session_updated>().then_rule(),
      route<&session_claimed>().then_rule(),
      route<&attached>().then_rule(),
      route<&detached>().then_rule(),
      unrouted<server::Output>(),  // terminal output travels in binary frames
      route<&session_killed>(),
      route<&session_unknown>(),
      route<&session_lost>().then_rule(),
      route<&session_tags_updated>().then_rule(),
      route<&agent_idle>().then_rule(),
      unrouted<server::SessionExport>(),
      unrouted<server::NodeCommandStarted>(),
      silent<server::ProcessList>(),  // read only by the side channel
      unrouted<server::AgentEvent>(),
      route<&session_file_saved>(),
      route<&session_file_error>(),
  };
  return rows;
}

}  // namespace marnox::app::sessions
