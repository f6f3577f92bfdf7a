// The routing table of node messages.
#include "marnox/app/event_loop_routing.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "event_loop_rows.hpp"
#include "marnox/protocol/messages/whole_events.hpp"

namespace marnox::app::ws {

namespace {

using K = RouteKind;

constexpr RouteRow rule_as(std::string_view tag, std::string_view event) { return {tag, K::Rule, event}; }
constexpr RouteRow binary_as(std::string_view tag, std::string_view event) { return {tag, K::Binary, event}; }
constexpr RouteRow ack(std::string_view tag, std::string_view action) {
  return {tag, K::ActionAck, "kolm:cluster-action-ack", {}, action};
}
constexpr RouteRow unrouted(std::string_view tag) { return {tag, K::Unrouted}; }
constexpr RouteRow silent(std::string_view tag) { return {tag, K::Silent}; }
constexpr RouteRow custom(std::string_view tag, CustomRow fn) { return {tag, K::Custom, {}, {}, {}, fn}; }

// Rows that differ from the standard rule. Messages whose rule payload is right and whose
// event is "kolm:" + kebab tag need no row. The plugin messages, handed over whole, come
// from the catalogue's own table (whole_message_event).
constexpr std::array kRows{
    // Connection and pairing: answered during the handshake, not on an established link.
    silent("auth_result"),
    unrouted("identity_proof"),
    unrouted("pair_challenge"),
    unrouted("pair_result"),
    unrouted("keepalive_ack"),
    // Chats.
    unrouted("assistant_action_proposed"),
    unrouted("chat_context_listing"),
    unrouted("chat_context_file"),
    // Terminal and agent sessions.
    custom("attached", &rows::attached),
    custom("detached", &rows::detached),
    unrouted("output"),  // terminal output travels in binary frames
    custom("session_killed", &rows::session_killed),
    custom("session_unknown", &rows::session_killed),
    custom("session_lost", &rows::session_lost),
    custom("session_tags_updated", &rows::session_tags_updated),
    custom("agent_idle", &rows::agent_idle),
    // Cluster.
    unrouted("redirect"),
    custom("error", &rows::error),
    custom("unsupported_request", &rows::unsupported_request),
    custom("client_notice", &rows::client_notice),
    silent("directory_listing"),
    unrouted("directory_created"),
    // Projects, tasks and reports.
    custom("project_deleted", &rows::project_deleted),
    unrouted("notifications"),
    rule_as("report_posted", "kolm:report-upserted"),
    custom("report_attachment_chunk", &rows::report_attachment_chunk),
    custom("report_attachment_chunk_error", &rows::chunk_error),
    unrouted("task_move_step_result"),
    // Node actions and updates.
    custom("daemon_update_ack", &rows::daemon_update_ack),
    ack("daemon_restart_ack", "restart_node_daemon"),
    ack("tls_setup_ack", "enable_tls"),
    ack("tunnel_setup_ack", "enable_tunnel_cluster"),
    custom("client_artifact_chunk", &rows::client_artifact_chunk),
    custom("client_artifact_error", &rows::client_artifact_error),
    unrouted("node_command_started"),
    unrouted("node_command_error"),
    // Teams.
    rule_as("worker_result_received", "kolm:team-worker-result-received"),
    unrouted("handoff_result"),
    unrouted("worker_assigned"),
    unrouted("team_leader_refresh_scheduled"),
    unrouted("team_roster"),
    unrouted("team_merge_result"),
    unrouted("team_wait_result"),
    unrouted("team_inbox"),
    silent("process_list"),
    custom("local_addresses", &rows::local_addresses),
    unrouted("discovered_nodes"),
    unrouted("node_metrics_history"),
    unrouted("session_export"),
    // Diagnostics.
    unrouted("client_list"),
    unrouted("app_log"),
    unrouted("frontend_diagnostics"),
    custom("app_log_request", &rows::app_log_request),
    custom("frontend_diagnostics_request", &rows::frontend_diagnostics_request),
    unrouted("leader_changed"),
    custom("session_file_saved", &rows::session_file_saved),
    custom("session_file_error", &rows::session_file_error),
    // Project files and git.
    binary_as("project_file_binary", "kolm:project-file-binary"),
    custom("project_file_chunk", &rows::project_file_chunk),
    custom("project_file_chunk_error", &rows::chunk_error),
    rule_as("git_status_result", "kolm:git-status"),
    rule_as("git_diff_result", "kolm:git-diff"),
    unrouted("worktree_list"),
    unrouted("worktree_removed"),
    // Node files.
    unrouted("agent_event"),
    rule_as("fs_list_result", "kolm:fs-list"),
    unrouted("fs_tree_result"),
    rule_as("fs_text_content", "kolm:fs-text"),
    binary_as("fs_binary_content", "kolm:fs-binary"),
    custom("fs_chunk", &rows::fs_chunk),
    custom("fs_chunk_error", &rows::chunk_error),
    // Notes, settings and knowledge.
    binary_as("note_binary", "kolm:note-binary"),
    rule_as("open_router_settings_error", "kolm:openrouter-settings-error"),
    rule_as("knowledge_snapshot_data", "kolm:knowledge-snapshot"),
    // Company workspace.
    rule_as("companies", "kolm:company-list"),
    custom("unknown", &rows::unknown),
};

struct Index {
  std::unordered_map<std::string_view, const RouteRow*> by_tag;
  std::vector<RouteRow> whole;                // rows made from the catalogue's whole-message table
  std::vector<const RouteRow*> by_variant;  // nullptr: the standard rule
};

const Index& index() {
  static const Index idx = [] {
    Index i;
    i.whole.reserve(protocol::kWholeMessageEvents.size());
    for (const auto& w : protocol::kWholeMessageEvents) i.whole.push_back({w.tag, K::Whole, w.event});
    for (const auto& r : kRows) i.by_tag.emplace(r.tag, &r);
    for (const auto& r : i.whole) i.by_tag.emplace(r.tag, &r);
    for (std::string_view tag : protocol::kServerMessageTags) {
      auto it = i.by_tag.find(tag);
      i.by_variant.push_back(it == i.by_tag.end() ? nullptr : it->second);
    }
    return i;
  }();
  return idx;
}

}  // namespace

std::span<const RouteRow> routing_table() { return kRows; }

const RouteRow* find_route(std::string_view tag) {
  const auto& i = index();
  auto it = i.by_tag.find(tag);
  return it == i.by_tag.end() ? nullptr : it->second;
}

const RouteRow* route_of(const protocol::ServerMessage& msg) { return index().by_variant[msg.alternative_index()]; }

std::optional<std::string> event_name_of(const RouteRow* row, std::string_view tag) {
  if (!row) return rule_event_name(tag);
  switch (row->kind) {
    case K::Rule:
    case K::Binary:
      return row->event.empty() ? rule_event_name(tag) : std::string(row->event);
    case K::Whole:
    case K::RecordAlone:
    case K::ActionAck:
      return std::string(row->event);
    case K::Unrouted:
    case K::Silent:
    case K::Custom:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace marnox::app::ws
