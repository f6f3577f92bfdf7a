// The routes of agent documents, assets, variables, users, providers and pruning. Every
// answer goes by the standard rule: "kolm:" and the tag in kebab case, the decoded fields
// as the payload. None keeps state or completes a reply slot, and none is raised under
// another name, so the table holds no row; an answer that needs one gets it here.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::agents {

std::span<const ws::RouteRow> routes() { return {}; }

}  // namespace marnox::app::agents
