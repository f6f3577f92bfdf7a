// Updates of the nodes and the client installers they offer: requests forwarded to the
// connected node (each one message, answered once it is queued; the node's outcome comes
// back later as an event), what this client says about itself, and the downloads of an
// offered installer over the node link or loopback HTTP.
#include "marnox/protocol/codec_impl.hpp"

#include <optional>
#include <string>

#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"
#include "forward_row.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/updates.hpp"

#include "artifact_args.hpp"

namespace marnox::app::node_updates {

// How the current node link was made, for the user interface's choice of download route.
struct ActiveConnectionInfo {
  std::string address;
  std::string token;
  ConnectRoute route = ConnectRoute::Plain;
  std::optional<std::string> http_base;
};
MARNOX_RECORD(ActiveConnectionInfo, "ActiveConnectionInfo", field<&ActiveConnectionInfo::address>(),
              field<&ActiveConnectionInfo::token>(protocol::Masked),
              field<&ActiveConnectionInfo::route>(),
              field<&ActiveConnectionInfo::http_base>());

namespace {

namespace client = protocol::client;
namespace artifacts = client_artifacts;

// ---- this client ------------------------------------------------------------------------------

Expected<std::string> get_app_build_date(CallContext&) { return std::string(artifacts::kBuildDate); }
Expected<std::optional<std::string>> get_app_platform(CallContext&) {
  return std::optional<std::string>(artifacts::current_client_platform());
}
Expected<std::string> get_app_artifact_kind(CallContext&) { return std::string(artifacts::kArtifactKind); }

Task<Expected<std::optional<ActiveConnectionInfo>>> get_active_connection_info(CallContext& ctx) {
  std::optional<ActiveConnectionInfo> info;
  {
    auto conn = ctx.state->active_connection();
    if (conn) {
      const auto& c = *conn;
      info = ActiveConnectionInfo{c.address, c.token, c.route, std::nullopt};
    }
  }
  if (info && info->route == ConnectRoute::Plain) info->http_base = "http://" + info->address;
  co_return info;
}

// Looks for a verified copy of the installer in this client's staging folder.
Task<Expected<std::optional<std::string>>> staged_artifact_path(CallContext&, const artifacts::ArtifactArgs& a) {
  auto place = artifacts::place_offered_artifact(a.artifact);
  if (!place) co_return unexpected(place.error());
  co_return artifacts::verified_path(place->final_path, a.artifact.sha256, a.artifact.size);
}

// ---- the node's installers ------------------------------------------------------------------

// Fetches the installer over the node link into the staging folder.
Task<Status<>> download_client_artifact_ws(CallContext& ctx, const artifacts::ArtifactArgs& a) {
  auto task = artifacts::download_over_link(ctx.state, a.artifact);
  co_return co_await std::move(task);
}

struct HttpDownloadArgs {
  std::string token;
  std::string base_url;
  protocol::ClientArtifactInfo artifact;
};
MARNOX_RECORD(HttpDownloadArgs, "HttpDownloadArgs", camel_case_keys, field<&HttpDownloadArgs::token>(protocol::Masked),
              field<&HttpDownloadArgs::base_url>(), field<&HttpDownloadArgs::artifact>());

// Fetches the installer over loopback HTTP into the staging folder.
Task<Expected<std::string>> download_client_artifact_http(CallContext& ctx, const HttpDownloadArgs& a) {
  auto task = artifacts::download_over_http(ctx.state, a.token, a.base_url, a.artifact);
  co_return co_await std::move(task);
}

// Node updates, their settings and the node administration only forward; the answers come
// as events.
const CommandRow kRows[] = {
    forward<client::GetRemoteUpdateSettings>("request_remote_update_settings"),
    forward<client::SetRemoteUpdateSettings>("save_remote_update_settings"),
    forward<client::DaemonSelfUpdateFromUrl>("daemon_update_from_url"),
    // The node ids of the relayed requests are plain text, not read as UUIDs: the node
    // decides what they name.
    forward<client::RelayDaemonSelfUpdateFromUrl>("relay_daemon_self_update_from_url"),
    forward<client::ClusterSelfUpdateFromUrl>("cluster_update_all_from_url"),
    forward<client::RelayDaemonRestart>("relay_daemon_restart"),
    forward<client::RelayEnableTls>("relay_enable_tls"),
    forward<client::RelayTunnelEnable>("relay_tunnel_enable"),
    command<&get_app_build_date>("get_app_build_date"),
    command<&get_app_platform>("get_app_platform"),
    command<&get_app_artifact_kind>("get_app_artifact_kind"),
    command<&get_active_connection_info>("get_active_connection_info"),
    command<&staged_artifact_path>("staged_artifact_path"),
    forward<client::ListClientArtifacts>("request_client_artifact_list"),
    command<&download_client_artifact_ws>("download_client_artifact_ws"),
    command<&download_client_artifact_http>("download_client_artifact_http"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::node_updates
