// The routes of chats. The chat list, record, history, attachment-status and design-screen
// messages take the standard rule (an event named after the tag, the fields as payload);
// the context listing and a context file are read and dropped, as no view asks for them.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::chats {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      unrouted<server::ChatContextListing>(),
      unrouted<server::ChatContextFile>(),
  };
  return rows;
}

}  // namespace marnox::app::chats
