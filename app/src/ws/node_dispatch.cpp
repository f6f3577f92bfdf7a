// The dispatcher: one decoded node message to its row, and the standard rule.
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/node_routing.hpp"
#include "routes/route_rows.hpp"

namespace marnox::app::ws {

namespace log = app_log;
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

ArtifactHooks routes::artifact_hooks() {
  std::lock_guard lk(hooks_mutex());
  return hooks();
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

namespace {
// The string a payload is written into: `room`'s memory, at least about as long as the
// message's text. A small start doubled its way up to a large list's payload, holding the
// old copy beside the new one each time.
std::string payload_room(std::string room, std::size_t frame_bytes) {
  room.clear();
  room.reserve(std::max<std::size_t>(128, frame_bytes));
  return room;
}
std::string rule_text(const protocol::ServerMessage& msg, std::string room) {
  std::string payload = std::move(room);
  protocol::write_event_payload(msg, payload);
  return payload;
}
void emit_rule_text(const LinkContext& link, const protocol::ServerMessage& msg, std::string_view event,
                    std::string payload) {
  // Handed on, not copied: a large list's payload is the largest thing the link holds.
  (void)link.emit(event.empty() ? rule_event_name(protocol::server_message_tag(msg)) : std::string(event),
                  std::move(payload));
}
void emit_by_rule(const LinkContext& link, const protocol::ServerMessage& msg, std::string_view event,
                  std::string room) {
  emit_rule_text(link, msg, event, rule_text(msg, std::move(room)));
}
// A row's payload that differs from the rule's at its top level, written as it goes out.
void emit_edited(const LinkContext& link, const protocol::ServerMessage& msg, std::string_view event,
                 const protocol::PayloadEdit& edit) {
  std::string payload;
  protocol::write_event_payload(msg, payload, edit);
  (void)link.emit(event, std::move(payload));
}

Task<void> dispatch_into(const LinkContext& link, protocol::ServerMessage msg, std::string room);
}  // namespace

void routes::emit_object(const LinkContext& link, std::string_view name, const json::object& o) {
  (void)link.emit(name, sorted_json(o));
}

Task<void> dispatch_event(const LinkContext& link, protocol::ServerMessage msg, std::size_t frame_bytes) {
  return dispatch_into(link, std::move(msg), payload_room({}, frame_bytes));
}

Task<void> dispatch_event(const LinkContext& link, protocol::ServerMessage msg, std::string spent_text) {
  const std::size_t frame_bytes = spent_text.size();
  return dispatch_into(link, std::move(msg), payload_room(std::move(spent_text), frame_bytes));
}

namespace {
Task<void> dispatch_into(const LinkContext& link, protocol::ServerMessage msg, std::string room) {
  const RouteRow* row = route_of(msg);
  if (!row) {
    emit_by_rule(link, msg, {}, std::move(room));
    co_return;
  }
  // Only the standard rule's payload is written into the room; the other rows let it go
  // before they write theirs, so a large text is not held beside their event.
  const bool rule_payload_follows = row->kind == RouteKind::Rule || (row->kind == RouteKind::Custom && row->rule_after);
  if (!rule_payload_follows) std::string().swap(room);
  switch (row->kind) {
    case RouteKind::Rule:
      emit_by_rule(link, msg, row->event, std::move(room));
      break;
    case RouteKind::Binary:
      // The bytes are Base64 text in the payload already; only their key differs.
      emit_edited(link, msg, row->event, {.renamed = "data", .renamed_to = "data_base64"});
      break;
    case RouteKind::Whole:
      (void)link.emit(row->event, protocol::server_message_text(msg));
      break;
    case RouteKind::RecordAlone:
      emit_edited(link, msg, row->event, {.alone = row->field});
      break;
    case RouteKind::ActionAck:
      emit_edited(link, msg, row->event, {.added = "action", .added_text = row->extra});
      break;
    case RouteKind::Unrouted:
      log::debug(kLogTarget, "ignoring unrouted ServerMessage variant");
      break;
    case RouteKind::Silent:
      break;
    case RouteKind::Custom: {
      // The rule's payload is written before the body and emitted after it, so a body may
      // move what it keeps out of the message (a session list into the cache) uncopied.
      std::string payload;
      if (row->rule_after) payload = rule_text(msg, std::move(room));
      auto task = row->custom(link, msg);
      co_await std::move(task);
      if (row->rule_after) emit_rule_text(link, msg, row->event, std::move(payload));
      break;
    }
  }
}

}  // namespace

}  // namespace marnox::app::ws
