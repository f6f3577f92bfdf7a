// The routes of the SSH answers and of the feature flags: each message becomes one event for
// every window, and nothing of it is kept. Only ssh_connect_failed needs a body of its own:
// its event carries a host key and fingerprint the node did not send as null.
#include "marnox/app/domains.hpp"
#include "marnox/protocol/features.hpp"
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

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      rule_as<server::SshConnections>("kolm:ssh-connections"),
      rule_as<server::SshConnectionSaved>("kolm:ssh-connection-saved"),
      rule_as<server::SshConnectionDeleted>("kolm:ssh-connection-deleted"),
      rule_as<server::SshConnected>("kolm:ssh-connected"),
      route<server::SshConnectFailed>(&ssh_connect_failed),
      rule_as<server::SshKeyInstalled>("kolm:ssh-key-installed"),
      rule_as<server::SshCredentials>("kolm:ssh-credentials"),
      rule_as<server::SshCredentialSaved>("kolm:ssh-credential-saved"),
      rule_as<server::SshCredentialDeleted>("kolm:ssh-credential-deleted"),
      rule_as<server::SshSecretMovedToVault>("kolm:ssh-secret-moved-to-vault"),
      rule_as<server::SshError>("kolm:ssh-error"),
  };
  return rows;
}

}  // namespace marnox::app::ssh

namespace marnox::app::features {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  static const ws::RouteRow rows[] = {
      rule_as<protocol::server::FeatureFlags>("kolm:feature-flags"),
  };
  return rows;
}

}  // namespace marnox::app::features
