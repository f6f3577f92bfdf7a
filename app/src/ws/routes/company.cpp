// The routes of the company workspace: the node's list of configurations reaches the page
// as "kolm:company-list"; every other answer goes by the standard rule, its records whole
// with every key. Nothing waits for these answers: the page pairs them with its requests.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::company {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      rule_as<server::Companies>("kolm:company-list"),
  };
  return rows;
}

}  // namespace marnox::app::company
