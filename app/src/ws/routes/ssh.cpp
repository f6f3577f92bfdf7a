// The routes of the SSH answers: each message becomes one event for every window, and
// nothing of it is kept. Only ssh_connect_failed needs a body of its own: its event carries
// a host key and fingerprint the node did not send as null.
#include <boost/asio/awaitable.hpp>

#include "marnox/app/domains.hpp"
#include "marnox/protocol/ssh.hpp"
#include "route_rows.hpp"

namespace marnox::app::ws::routes {
namespace {

namespace json = boost::json;
namespace server = protocol::server;

json::value text_or_null(const std::optional<std::string>& s) { return s ? json::value(*s) : json::value(nullptr); }

Task<void> ssh_connect_failed(const LinkContext& link, const server::SshConnectFailed& m) {
  json::object o;  // keys in byte order, as every payload has them
  o["connection_id"] = m.connection_id.to_string();
  o["detail"] = m.detail;
  o["fingerprint"] = text_or_null(m.fingerprint);
  o["node_id"] = m.node_id;
  o["public_key"] = text_or_null(m.public_key);
  o["reason"] = protocol::to_json_value(m.reason);
  emit_object(link, "kolm:ssh-connect-failed", o);
  co_return;
}

}  // namespace
}  // namespace marnox::app::ws::routes

namespace marnox::app::ssh {

// The other SSH answers and feature_flags take the standard rule and need no row.
std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  static const ws::RouteRow rows[] = {
      route<&ssh_connect_failed>(),
  };
  return rows;
}

}  // namespace marnox::app::ssh
