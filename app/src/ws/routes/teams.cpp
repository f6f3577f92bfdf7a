// The routes of teams: events under names of their own, or none.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::teams {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      rule_as<server::WorkerResultReceived>("kolm:team-worker-result-received"),
      unrouted<server::HandoffResult>(),
      unrouted<server::WorkerAssigned>(),
      unrouted<server::TeamLeaderRefreshScheduled>(),
      unrouted<server::TeamWaitResult>(),
      unrouted<server::TeamRoster>(),
      unrouted<server::TeamMergeResult>(),
      unrouted<server::TeamInbox>(),
  };
  return rows;
}

}  // namespace marnox::app::teams
