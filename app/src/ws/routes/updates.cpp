// The routes of node actions and client updates: the acknowledgements of node actions,
// and the chunks of a client artefact that a verified download asked for.
#include <boost/asio/awaitable.hpp>

#include <boost/json/serialize.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"
#include "marnox/protocol/updates.hpp"

namespace marnox::app::ws::routes {
namespace {

namespace log = app_log;
namespace server = protocol::server;
namespace json = boost::json;

// The acknowledgement twice: as itself, and as a node action's with the action named.
Task<void> daemon_update_ack(const LinkContext& link, const server::DaemonUpdateAck& m) {
  const protocol::ServerMessage whole(m);
  std::string ack, action_ack;
  protocol::write_event_payload(whole, ack);
  protocol::write_event_payload(whole, action_ack, {.added = "action", .added_text = "update_node_daemon"});
  (void)link.emit("kolm:daemon-update-ack", std::move(ack));
  (void)link.emit("kolm:cluster-action-ack", std::move(action_ack));
  co_return;
}

Task<void> client_artifact_chunk(const LinkContext& link, const server::ClientArtifactChunk& m) {
  auto receive = artifact_hooks().receive_chunk;
  ArtifactOutcome outcome = ArtifactIgnored{};
  if (receive) {
    auto task = receive(link.state, m);
    outcome = co_await std::move(task);
  }
  const json::value kind = protocol::to_json_value(m.kind);
  const std::string kind_text = kind.is_string() ? std::string(kind.as_string()) : json::serialize(kind);
  if (std::holds_alternative<ArtifactIgnored>(outcome)) {
    if (m.offset == 0)
      log::warn(kLogTarget, "dropping a client artifact stream no verified download asked for",
                {{"kind", kind_text}, {"platform", m.platform}});
    else
      log::debug(kLogTarget, "dropping an unsolicited client artifact chunk",
                 {{"kind", kind_text}, {"platform", m.platform}, {"offset", std::to_string(m.offset)}});
  } else if (auto* p = std::get_if<ArtifactProgress>(&outcome)) {
    json::object o{{"kind", kind}, {"filename", m.filename}, {"offset", p->received}, {"total_size", p->total}};
    emit_object(link, "kolm:client-artifact-progress", o);
  } else if (auto* c = std::get_if<ArtifactComplete>(&outcome)) {
    json::object o{{"kind", kind}, {"sha256", m.sha256}, {"filename", m.filename}, {"path", c->path}};
    emit_object(link, "kolm:client-artifact", o);
  } else if (auto* f = std::get_if<ArtifactFailed>(&outcome)) {
    json::object o{{"kind", kind}, {"platform", m.platform}, {"message", f->message}};
    emit_object(link, "kolm:client-artifact-error", o);
  }
}

Task<void> client_artifact_error(const LinkContext& link, const server::ClientArtifactError& m) {
  if (auto abandon = artifact_hooks().abandon_pending) {
    auto task = abandon(link.state, m.kind, m.platform);
    co_await std::move(task);
  }
}

}  // namespace
}  // namespace marnox::app::ws::routes

namespace marnox::app::updates {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      route<&daemon_update_ack>(),
      ack<server::DaemonRestartAck>("restart_node_daemon"),
      ack<server::TlsSetupAck>("enable_tls"),
      ack<server::TunnelSetupAck>("enable_tunnel_cluster"),
      route<&client_artifact_chunk>(),
      route<&client_artifact_error>().then_rule(),
      unrouted<server::NodeCommandError>(),
  };
  return rows;
}

}  // namespace marnox::app::updates
