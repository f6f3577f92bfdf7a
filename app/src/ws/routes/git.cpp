// The routes of git and worktree answers: each becomes its event with the message's fields;
// no reply slot waits for them.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::git {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      rule_as<server::GitStatusResult>("kolm:git-status"),
      unrouted<server::WorktreeList>(),  // no command asks for it
  };
  return rows;
}

}  // namespace marnox::app::git
