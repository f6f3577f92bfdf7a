// The routes of knowledge entries, the AI set-up, backups and snapshots: every answer goes
// by the standard rule, the snapshot under a name of its own.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::knowledge {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      rule_as<server::KnowledgeSnapshotData>("kolm:knowledge-snapshot"),
  };
  return rows;
}

}  // namespace marnox::app::knowledge
