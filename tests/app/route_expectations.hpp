#pragma once
// The rows that node messages must have in the routing table when the plain rule under their
// own name does not route them. Each domain's tests hold their own messages' rows in one
// SpecialRoutes object at namespace scope; tables_test.cpp checks every domain's at once, so
// a new domain adds its rows beside its tests.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "marnox/app/node_routing.hpp"

namespace marnox::tables {

using Kind = app::ws::RouteKind;

struct SpecialRoute {
  std::string_view tag;
  Kind kind;
  std::string_view event = {};  // for rows that name their event
};

// Every domain's rows, in no particular order. Filled before main runs.
inline std::vector<SpecialRoute>& special_routes() {
  static std::vector<SpecialRoute> rows;
  return rows;
}

// One message's row, or the rows of messages of one kind that name no event of their own.
struct SpecialRouteRows {
  SpecialRouteRows(std::string_view tag, Kind kind, std::string_view event = {}) : rows{{tag, kind, event}} {}
  SpecialRouteRows(Kind kind, std::initializer_list<std::string_view> tags) {
    for (std::string_view tag : tags) rows.push_back({tag, kind});
  }
  std::vector<SpecialRoute> rows;
};

struct SpecialRoutes {
  SpecialRoutes(std::initializer_list<SpecialRouteRows> rows) {
    for (const auto& r : rows) special_routes().insert(special_routes().end(), r.rows.begin(), r.rows.end());
  }
};

}  // namespace marnox::tables
