// The dispatcher: one decoded node message to its events, cached state and reply slots.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

#include "event_loop_rows.hpp"
#include "marnox/app/app_log.hpp"
#include "marnox/app/event_loop.hpp"
#include "marnox/app/event_loop_routing.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/protocol/tasks.hpp"
#include "marnox/protocol/updates.hpp"

namespace marnox::app::ws {

namespace log = app_log;
namespace server = protocol::server;
namespace json = boost::json;

namespace {

std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}
ArtifactHooks& hooks() {
  static ArtifactHooks h;
  return h;
}

}  // namespace

void set_artifact_hooks(ArtifactHooks h) {
  std::lock_guard lk(hooks_mutex());
  hooks() = std::move(h);
}

std::string rule_event_name(std::string_view tag) {
  std::string name = "kolm:";
  name.append(tag);
  std::replace(name.begin() + 5, name.end(), '_', '-');
  return name;
}

std::string sorted_json(const json::object& o) {
  std::vector<const json::key_value_pair*> members;
  members.reserve(o.size());
  for (const auto& kv : o) members.push_back(&kv);
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) out.push_back(',');
    out.append(json::serialize(json::string_view(members[i]->key())));
    out.push_back(':');
    // Nested records come from the codec with their members already in key order.
    out.append(json::serialize(members[i]->value()));
  }
  out.push_back('}');
  return out;
}

json::object rule_payload(const protocol::ServerMessage& msg) {
  std::string text;
  protocol::write_event_payload(msg, text);
  return json::parse(text).as_object();
}

namespace rows {

void emit_by_rule(const LinkContext& link, const protocol::ServerMessage& msg) {
  std::string payload;
  payload.reserve(128);
  protocol::write_event_payload(msg, payload);
  (void)link.emit(rule_event_name(protocol::server_message_tag(msg)), payload);
}

namespace {

void emit_object(const LinkContext& link, std::string_view name, const json::object& o) {
  (void)link.emit(name, sorted_json(o));
}

// The cached session record with this id, if any.
json::value* find_session(std::vector<json::value>& cache, const std::string& id) {
  for (auto& s : cache) {
    if (!s.is_object()) continue;
    if (auto* v = s.as_object().if_contains("id"); v && v->is_string() && v->as_string() == id) return &s;
  }
  return nullptr;
}

}  // namespace

Task<void> attached(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::Attached>(msg);
  {
    auto set = co_await link.state->attached_sessions.write();
    set->insert(m.session_id);
  }
  emit_by_rule(link, msg);
}

Task<void> detached(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::Detached>(msg);
  {
    auto set = co_await link.state->attached_sessions.write();
    set->erase(m.session_id);
  }
  emit_by_rule(link, msg);
}

Task<void> session_killed(const LinkContext& link, protocol::ServerMessage& msg) {
  const protocol::Uuid id = protocol::holds<server::SessionKilled>(msg)
                                ? protocol::get<server::SessionKilled>(msg).session_id
                                : protocol::get<server::SessionUnknown>(msg).session_id;
  const std::string text = id.to_string();
  log::info(kLogTarget, "event: session killed", {{"session_id", text}});
  Status<> done = Unit{};
  (void)co_await link.state->pending_kills.complete(id, std::move(done));
  {
    auto cache = co_await link.state->session_cache.write();
    std::erase_if(*cache, [&](const json::value& s) {
      const auto* o = s.if_object();
      const auto* v = o ? o->if_contains("id") : nullptr;
      return v && v->is_string() && v->as_string() == text;
    });
  }
  {
    auto set = co_await link.state->attached_sessions.write();
    set->erase(id);
  }
  json::object o;
  o["session_id"] = text;
  emit_object(link, "kolm:session-killed", o);
}

Task<void> session_lost(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::SessionLost>(msg);
  auto payload = rule_payload(msg);
  log::warn(kLogTarget, "event: session lost on its owner",
            {{"session_id", m.session_id.to_string()}, {"node_id", m.node_id ? m.node_id->to_string() : std::string("none")}});
  emit_object(link, "kolm:session-lost", payload);
  co_return;
}

Task<void> session_tags_updated(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::SessionTagsUpdated>(msg);
  {
    auto cache = co_await link.state->session_cache.write();
    if (auto* s = find_session(*cache, m.session_id.to_string())) {
      json::array tags;
      for (const auto& t : m.tags) tags.emplace_back(t);
      s->as_object()["tags"] = std::move(tags);
    }
  }
  emit_by_rule(link, msg);
}

Task<void> agent_idle(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::AgentIdle>(msg);
  log::info(kLogTarget, "event: agent idle", {{"session_id", m.session_id.to_string()}});
  emit_by_rule(link, msg);
  co_return;
}

Task<void> client_notice(const LinkContext& link, protocol::ServerMessage& msg) {
  // The notice in its own form: `detail` and `session_id` only when present.
  json::value v = protocol::to_json_value(msg);
  json::object notice;
  if (auto* n = v.as_object().if_contains("notice"); n && n->is_object()) notice = std::move(n->as_object());
  emit_object(link, "kolm:client-notice", notice);
  co_return;
}

Task<void> project_deleted(const LinkContext& link, protocol::ServerMessage& msg) {
  Status<> done = Unit{};
  (void)co_await link.state->pending_project_delete.complete(std::move(done));
  emit_by_rule(link, msg);
}

namespace {

Task<void> deliver_chunk(const LinkContext& link, const std::string& request_id, Expected<FsChunkReply>& reply) {
  (void)co_await link.state->pending_chunks.complete(request_id, std::move(reply));
}

// The project file and node file chunks carry the end flag and the whole size themselves.
template <class Chunk>
Task<void> sized_chunk(const LinkContext& link, protocol::ServerMessage& msg) {
  auto& m = protocol::get<Chunk>(msg);
  Expected<FsChunkReply> reply(FsChunkReply{.data = std::move(m.data.bytes), .total_size = m.total_size, .eof = m.eof});
  co_await deliver_chunk(link, m.request_id, reply);
}

}  // namespace

Task<void> report_attachment_chunk(const LinkContext& link, protocol::ServerMessage& msg) {
  auto& m = protocol::get<server::ReportAttachmentChunk>(msg);
  // The node reports no end flag for attachments; the chunk that reaches the total is last.
  const bool eof = m.offset + m.data.bytes.size() >= m.total;
  Expected<FsChunkReply> reply(FsChunkReply{.data = std::move(m.data.bytes), .total_size = m.total, .eof = eof});
  co_await deliver_chunk(link, m.request_id, reply);
}

Task<void> project_file_chunk(const LinkContext& link, protocol::ServerMessage& msg) {
  return sized_chunk<server::ProjectFileChunk>(link, msg);
}

Task<void> fs_chunk(const LinkContext& link, protocol::ServerMessage& msg) {
  return sized_chunk<server::FsChunk>(link, msg);
}

Task<void> chunk_error(const LinkContext& link, protocol::ServerMessage& msg) {
  std::string request_id, message;
  const auto take = [&](const auto* m) {
    if (!m) return false;
    request_id = m->request_id;
    message = m->message;
    return true;
  };
  (void)(take(protocol::get_if<server::ReportAttachmentChunkError>(msg)) ||
         take(protocol::get_if<server::ProjectFileChunkError>(msg)) || take(protocol::get_if<server::FsChunkError>(msg)));
  Expected<FsChunkReply> failed = unexpected(message);
  co_await deliver_chunk(link, request_id, failed);
}

Task<void> daemon_update_ack(const LinkContext& link, protocol::ServerMessage& msg) {
  auto payload = rule_payload(msg);
  emit_object(link, "kolm:daemon-update-ack", payload);
  payload["action"] = "update_node_daemon";
  emit_object(link, "kolm:cluster-action-ack", payload);
  co_return;
}

Task<void> client_artifact_chunk(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::ClientArtifactChunk>(msg);
  decltype(ArtifactHooks::receive_chunk) receive;
  {
    std::lock_guard lk(hooks_mutex());
    receive = hooks().receive_chunk;
  }
  ArtifactOutcome outcome = ArtifactIgnored{};
  if (receive) outcome = co_await receive(link.state, m);
  const json::value kind = rule_payload(msg)["kind"];
  const std::string kind_text = kind.is_string() ? std::string(kind.as_string()) : json::serialize(kind);
  if (std::holds_alternative<ArtifactIgnored>(outcome)) {
    if (m.offset == 0)
      log::warn(kLogTarget, "dropping a client artifact stream no verified download asked for",
                {{"kind", kind_text}, {"platform", m.platform}});
    else
      log::debug(kLogTarget, "dropping an unsolicited client artifact chunk",
                 {{"kind", kind_text}, {"platform", m.platform}, {"offset", std::to_string(m.offset)}});
  } else if (auto* p = std::get_if<ArtifactProgress>(&outcome)) {
    json::object o{{"kind", kind}, {"filename", m.filename}, {"offset", p->offset}, {"total_size", p->total_size}};
    emit_object(link, "kolm:client-artifact-progress", o);
  } else if (auto* c = std::get_if<ArtifactComplete>(&outcome)) {
    json::object o{{"kind", kind}, {"sha256", m.sha256}, {"filename", m.filename}, {"path", c->path}};
    emit_object(link, "kolm:client-artifact", o);
  } else if (auto* f = std::get_if<ArtifactFailed>(&outcome)) {
    json::object o{{"kind", kind}, {"platform", m.platform}, {"message", f->message}};
    emit_object(link, "kolm:client-artifact-error", o);
  }
}

Task<void> client_artifact_error(const LinkContext& link, protocol::ServerMessage& msg) {
  const auto& m = protocol::get<server::ClientArtifactError>(msg);
  decltype(ArtifactHooks::abandon_pending) abandon;
  {
    std::lock_guard lk(hooks_mutex());
    abandon = hooks().abandon_pending;
  }
  if (abandon) co_await abandon(link.state, m.kind, m.platform);
  emit_by_rule(link, msg);
}

Task<void> local_addresses(const LinkContext& link, protocol::ServerMessage& msg) {
  auto& m = protocol::get<server::LocalAddresses>(msg);
  (void)co_await link.state->pending_local_addresses.complete(std::move(m.addresses));
}

Task<void> session_file_saved(const LinkContext& link, protocol::ServerMessage& msg) {
  auto& m = protocol::get<server::SessionFileSaved>(msg);
  Expected<std::string> saved(m.path);
  (void)co_await link.state->pending_session_file_saves.complete(m.request_id, std::move(saved));
}

Task<void> session_file_error(const LinkContext& link, protocol::ServerMessage& msg) {
  auto& m = protocol::get<server::SessionFileError>(msg);
  Expected<std::string> failed = unexpected(m.message);
  (void)co_await link.state->pending_session_file_saves.complete(m.request_id, std::move(failed));
}

Task<void> unknown(const LinkContext&, protocol::ServerMessage&) {
  log::debug(kLogTarget, "ignoring unknown ServerMessage variant");
  co_return;
}

}  // namespace rows

Task<void> dispatch_event(const LinkContext& link, protocol::ServerMessage msg) {
  const RouteRow* row = route_of(msg);
  if (!row) {
    rows::emit_by_rule(link, msg);
    co_return;
  }
  switch (row->kind) {
    case RouteKind::Rule:
      (void)link.emit(row->event.empty() ? rule_event_name(row->tag) : std::string(row->event),
                      sorted_json(rule_payload(msg)));
      break;
    case RouteKind::Binary: {
      auto o = rule_payload(msg);
      json::value data = o.contains("data") ? std::move(o["data"]) : json::value(json::string());
      o.erase("data");
      o["data_base64"] = std::move(data);
      (void)link.emit(row->event, sorted_json(o));
      break;
    }
    case RouteKind::Whole:
      (void)link.emit(row->event, protocol::server_message_text(msg));
      break;
    case RouteKind::RecordAlone: {
      auto o = rule_payload(msg);
      json::value inner = o.contains(row->field) ? std::move(o[row->field]) : json::value();
      (void)link.emit(row->event, json::serialize(inner));
      break;
    }
    case RouteKind::ActionAck: {
      auto o = rule_payload(msg);
      o["action"] = row->extra;
      (void)link.emit(row->event, sorted_json(o));
      break;
    }
    case RouteKind::Unrouted:
      log::debug(kLogTarget, "ignoring unrouted ServerMessage variant");
      break;
    case RouteKind::Silent:
      break;
    case RouteKind::Custom:
      co_await row->custom(link, msg);
      break;
  }
}

}  // namespace marnox::app::ws
