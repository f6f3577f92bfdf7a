// The routes of the handshake's messages: answered while the link is set up, so on an
// established link they raise nothing.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::connection {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      silent<server::AuthResult>(),
      unrouted<server::IdentityProof>(),
      unrouted<server::PairChallenge>(),
      unrouted<server::PairResult>(),
      unrouted<server::KeepaliveAck>(),
  };
  return rows;
}

}  // namespace marnox::app::connection
