// The command and routing tables are joined by name at run time, so what the compiler
// cannot see is checked here: names given twice, rows that name nothing, and messages that
// must have a row of their own but would fall to the standard rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "marnox/app/dispatcher.hpp"
#include "marnox/app/node_routing.hpp"
#include "route_expectations.hpp"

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

// A name given twice stops the program, naming it, instead of the first row answering every
// call of it and the second none.
TEST(CommandTable, ANameGivenTwiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CommandRow rows[] = {{"first"}, {"twice"}, {"other"}, {"twice"}};
  EXPECT_DEATH(require_each_name_once(rows), "the command `twice` is listed twice in the command table");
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
    }
    if (row.kind == ws::RouteKind::Binary || row.kind == ws::RouteKind::ActionAck || row.kind == ws::RouteKind::Whole) {
      EXPECT_TRUE(row.event.starts_with("kolm:")) << tag;
    }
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
  // Each domain's rows live beside its tests (route_expectations.hpp); the catch-all's here.
  std::map<std::string_view, Want> want = {{"unknown", {K::Custom}}};
  for (const auto& row : tables::special_routes())
    EXPECT_TRUE(want.emplace(row.tag, Want{row.kind, row.event}).second) << "two expected rows: " << row.tag;
  const auto tags = catalogue_tags();
  std::size_t checked = 0;
  for (const auto& [tag, w] : want) {
    if (!tags.count(tag)) continue;
    ++checked;
    const auto* row = ws::find_route(tag);
    ASSERT_NE(row, nullptr) << tag << " would fall to the standard rule";
    EXPECT_EQ(row->kind, w.kind) << tag;
    if (!w.event.empty()) {
      EXPECT_EQ(ws::event_name_of(row, tag), std::string(w.event)) << tag;
    }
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
