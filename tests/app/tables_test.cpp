// The command and routing tables are joined by name at run time, so what the compiler
// cannot see is checked here: names given twice, rows that name nothing, and messages that
// must have a row of their own but would fall to the standard rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "marnox/app/dispatcher.hpp"
#include "marnox/app/event_loop_routing.hpp"

using namespace marnox;
using namespace marnox::app;

namespace {

std::set<std::string_view> catalogue_tags() {
  std::set<std::string_view> tags;
  for (std::string_view tag : protocol::kServerMessageTags) tags.insert(tag);
  return tags;
}

TEST(CommandTable, EveryNameOnceWithOneBody) {
  std::set<std::string_view> seen;
  std::set<std::string_view> sync;
  for (const auto& row : command_table()) {
    EXPECT_TRUE(seen.insert(row.name).second) << "twice: " << row.name;
    EXPECT_NE(row.sync == nullptr, row.async == nullptr) << row.name;
    if (row.sync) sync.insert(row.name);
  }
  // The shell's and the connection's commands, each reachable.
  for (std::string_view name :
       {"clear_app_log", "focus_detached_window", "focus_main_window", "get_client_storage_info",
        "get_connection_snapshot", "get_detached_window_context", "list_detached_windows",
        "open_client_storage_folder", "open_detached_window", "open_log_folder", "read_app_log",
        "send_frontend_diagnostics_response", "show_native_notification", "connect", "delete_profile", "disconnect",
        "get_profiles", "is_connected", "network_changed", "pair_node", "probe_connection", "rename_profile",
        "save_profile", "get_app_version"})
    EXPECT_TRUE(seen.count(name)) << "no row: " << name;
  // Only these answer inside the dispatcher's own call; everything else is a task.
  EXPECT_EQ(sync, (std::set<std::string_view>{"focus_detached_window", "list_detached_windows",
                                              "get_detached_window_context", "get_app_version",
                                              "cloud_begin_oauth", "cloud_has_token", "cloud_clear_token",
                                              "get_app_build_date", "get_app_platform", "get_app_artifact_kind"}));
}

TEST(RoutingTable, EveryRowNamesOneCatalogueVariantOnce) {
  const auto tags = catalogue_tags();
  std::set<std::string_view> seen;
  for (const auto& row : ws::routing_table()) {
    const std::string_view tag = ws::tag_of(row);
    ASSERT_TRUE(tags.count(tag)) << "row for variant " << row.variant << " names no message";
    EXPECT_TRUE(seen.insert(tag).second) << "two rows: " << tag;
    EXPECT_EQ(ws::find_route(tag), &row) << tag;
    if (row.kind == ws::RouteKind::Custom) {
      EXPECT_NE(row.custom, nullptr) << tag;
      EXPECT_NE(row.body, nullptr) << tag;
    }
    if (row.kind == ws::RouteKind::Binary || row.kind == ws::RouteKind::ActionAck || row.kind == ws::RouteKind::Whole)
      EXPECT_TRUE(row.event.starts_with("kolm:")) << tag;
  }
}

// Every message routed otherwise than by the plain rule under its own name. A message that
// the catalogue holds must have exactly this row; one it does not hold yet is skipped
// until its area lands.
TEST(RoutingTable, SpecialRoutesHaveTheirRows) {
  using K = ws::RouteKind;
  struct Want {
    K kind;
    std::string_view event = {};  // for rows that name their event
  };
  const std::map<std::string_view, Want> want = {
      // Raised under another name, or with another payload.
      {"unsupported_request", {K::Custom, "kolm:error"}},
      {"report_posted", {K::Rule, "kolm:report-upserted"}},
      {"daemon_update_ack", {K::Custom}},
      {"daemon_restart_ack", {K::ActionAck, "kolm:cluster-action-ack"}},
      {"tls_setup_ack", {K::ActionAck, "kolm:cluster-action-ack"}},
      {"tunnel_setup_ack", {K::ActionAck, "kolm:cluster-action-ack"}},
      {"worker_result_received", {K::Rule, "kolm:team-worker-result-received"}},
      {"project_file_binary", {K::Binary, "kolm:project-file-binary"}},
      {"git_status_result", {K::Rule, "kolm:git-status"}},
      {"git_diff_result", {K::Rule, "kolm:git-diff"}},
      {"fs_list_result", {K::Rule, "kolm:fs-list"}},
      {"fs_text_content", {K::Rule, "kolm:fs-text"}},
      {"fs_binary_content", {K::Binary, "kolm:fs-binary"}},
      {"note_binary", {K::Binary, "kolm:note-binary"}},
      {"open_router_settings", {K::RecordAlone, "kolm:openrouter-settings"}},
      {"open_router_settings_error", {K::Rule, "kolm:openrouter-settings-error"}},
      {"knowledge_snapshot_data", {K::Rule, "kolm:knowledge-snapshot"}},
      {"companies", {K::Rule, "kolm:company-list"}},
      // State, reply slots, log records.
      {"pairing_secret_set", {K::Custom}},
      {"session_created", {K::Custom}},
      {"session_list", {K::Custom}},
      {"attached", {K::Custom, "kolm:attached"}},
      {"detached", {K::Custom, "kolm:detached"}},
      {"session_updated", {K::Custom}},
      {"session_killed", {K::Custom}},
      {"session_unknown", {K::Custom}},
      {"session_lost", {K::Custom, "kolm:session-lost"}},
      {"session_tags_updated", {K::Custom, "kolm:session-tags-updated"}},
      {"agent_idle", {K::Custom, "kolm:agent-idle"}},
      {"session_claimed", {K::Custom}},
      {"error", {K::Custom}},
      {"client_notice", {K::Custom}},
      {"project_created", {K::Custom}},
      {"project_updated", {K::Custom}},
      {"project_deleted", {K::Custom, "kolm:project-deleted"}},
      {"report_attachment_chunk", {K::Custom}},
      {"report_attachment_chunk_error", {K::Custom}},
      {"client_artifact_chunk", {K::Custom}},
      {"client_artifact_error", {K::Custom, "kolm:client-artifact-error"}},
      {"local_addresses", {K::Custom}},
      {"app_log_request", {K::Custom}},
      {"frontend_diagnostics_request", {K::Custom}},
      {"session_file_saved", {K::Custom}},
      {"session_file_error", {K::Custom}},
      {"project_file_chunk", {K::Custom}},
      {"project_file_chunk_error", {K::Custom}},
      {"fs_chunk", {K::Custom}},
      {"fs_chunk_error", {K::Custom}},
      {"notes_settings", {K::Custom}},
      {"agent_event", {K::Unrouted}},
      {"fs_tree_result", {K::Unrouted}},
      {"unknown", {K::Custom}},
      // Whole messages.
      {"plugins", {K::Whole, "kolm:plugins"}},
      {"plugin_inspected", {K::Whole, "kolm:plugin-inspected"}},
      {"plugin_saved", {K::Whole, "kolm:plugin-saved"}},
      {"plugin_removed", {K::Whole, "kolm:plugin-removed"}},
      {"plugin_status", {K::Whole, "kolm:plugin-status"}},
      {"plugin_log", {K::Whole, "kolm:plugin-log"}},
      {"plugin_view_rendered", {K::Whole, "kolm:plugin-view"}},
      {"plugin_command_finished", {K::Whole, "kolm:plugin-command-finished"}},
      {"plugin_error", {K::Whole, "kolm:plugin-error"}},
      // No event, with a debug line.
      {"identity_proof", {K::Unrouted}},
      {"pair_challenge", {K::Unrouted}},
      {"pair_result", {K::Unrouted}},
      {"keepalive_ack", {K::Unrouted}},
      {"assistant_action_proposed", {K::Unrouted}},
      {"chat_context_listing", {K::Unrouted}},
      {"chat_context_file", {K::Unrouted}},
      {"output", {K::Unrouted}},
      {"redirect", {K::Unrouted}},
      {"directory_created", {K::Unrouted}},
      {"notifications", {K::Unrouted}},
      {"task_move_step_result", {K::Unrouted}},
      {"node_command_started", {K::Unrouted}},
      {"node_command_error", {K::Unrouted}},
      {"handoff_result", {K::Unrouted}},
      {"worker_assigned", {K::Unrouted}},
      {"team_leader_refresh_scheduled", {K::Unrouted}},
      {"team_roster", {K::Unrouted}},
      {"team_merge_result", {K::Unrouted}},
      {"team_wait_result", {K::Unrouted}},
      {"team_inbox", {K::Unrouted}},
      {"discovered_nodes", {K::Unrouted}},
      {"node_metrics_history", {K::Unrouted}},
      {"session_export", {K::Unrouted}},
      {"client_list", {K::Unrouted}},
      {"app_log", {K::Unrouted}},
      {"frontend_diagnostics", {K::Unrouted}},
      {"leader_changed", {K::Unrouted}},
      {"worktree_list", {K::Unrouted}},
      {"worktree_removed", {K::Unrouted}},
      // No event and no log line.
      {"auth_result", {K::Silent}},
      {"directory_listing", {K::Silent}},
      {"process_list", {K::Silent}},
      // The host key and fingerprint reach the page as null when the node sent none.
      {"ssh_connect_failed", {K::Custom}},
  };
  const auto tags = catalogue_tags();
  std::size_t checked = 0;
  for (const auto& [tag, w] : want) {
    if (!tags.count(tag)) continue;
    ++checked;
    const auto* row = ws::find_route(tag);
    ASSERT_NE(row, nullptr) << tag << " would fall to the standard rule";
    EXPECT_EQ(row->kind, w.kind) << tag;
    if (!w.event.empty()) EXPECT_EQ(ws::event_name_of(row, tag), std::string(w.event)) << tag;
  }
  EXPECT_GT(checked, 0u);
  // Everything else goes by the rule under its own name.
  for (std::string_view tag : tags) {
    if (want.count(tag)) continue;
    EXPECT_EQ(ws::find_route(tag), nullptr) << tag << " has a row the rule does not need";
    EXPECT_EQ(ws::event_name_of(nullptr, tag), "kolm:" + [&] {
      std::string t(tag);
      std::replace(t.begin(), t.end(), '_', '-');
      return t;
    }()) << tag;
  }
}

}  // namespace
