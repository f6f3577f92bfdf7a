// The routes of task, move, report and notification messages. Most take the standard rule;
// these are the exceptions.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::tasks {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      unrouted<server::TaskMoveStepResult>(),  // the nodes drive the steps of a move
      unrouted<server::Notifications>(),       // the user interface raises its own notifications
      rule_as<server::ReportPosted>("kolm:report-upserted"),
  };
  return rows;
}

}  // namespace marnox::app::tasks
