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

namespace marnox::app::node_updates {

// How the current node link was made, for the user interface's choice of download route.
struct ActiveConnectionInfo {
  std::string address;
  std::string token;
  ConnectRoute route = ConnectRoute::Plain;
  std::optional<std::string> http_base;
};
MARNOX_RECORD(ActiveConnectionInfo, "ActiveConnectionInfo", field("address", &ActiveConnectionInfo::address),
              field("token", &ActiveConnectionInfo::token, protocol::Masked),
              field("route", &ActiveConnectionInfo::route),
              field("http_base", &ActiveConnectionInfo::http_base));

namespace {

namespace client = protocol::client;
namespace artifacts = client_artifacts;



// ---- node updates and their settings --------------------------------------------------------

struct SettingsArgs {
  protocol::RemoteUpdateSettings settings;
};
MARNOX_RECORD(SettingsArgs, "SettingsArgs", field("settings", &SettingsArgs::settings));

Task<Status<>> save_remote_update_settings(CallContext& ctx, const SettingsArgs& a) {
  auto task = ws::send(*ctx.state, client::SetRemoteUpdateSettings{a.settings});
  co_return co_await std::move(task);
}

struct SelfUpdateArgs {
  std::string manifest_url;
  std::optional<std::string> token;
  bool refresh_artifacts = false;
};
MARNOX_RECORD(SelfUpdateArgs, "SelfUpdateArgs", field("manifestUrl", &SelfUpdateArgs::manifest_url),
              field("token", &SelfUpdateArgs::token, protocol::Masked),
              field("refreshArtifacts", &SelfUpdateArgs::refresh_artifacts));

Task<Status<>> daemon_update_from_url(CallContext& ctx, const SelfUpdateArgs& a) {
  auto task = ws::send(*ctx.state, client::DaemonSelfUpdateFromUrl{a.manifest_url, a.token, a.refresh_artifacts});
  co_return co_await std::move(task);
}

struct RelaySelfUpdateArgs {
  std::string target_node_id;
  std::string manifest_url;
  std::optional<std::string> token;
  bool refresh_artifacts = false;
};
MARNOX_RECORD(RelaySelfUpdateArgs, "RelaySelfUpdateArgs",
              field("targetNodeId", &RelaySelfUpdateArgs::target_node_id),
              field("manifestUrl", &RelaySelfUpdateArgs::manifest_url),
              field("token", &RelaySelfUpdateArgs::token, protocol::Masked),
              field("refreshArtifacts", &RelaySelfUpdateArgs::refresh_artifacts));

// The node id is plain text here, not read as a UUID: the node decides what it names.
Task<Status<>> relay_daemon_self_update_from_url(CallContext& ctx, const RelaySelfUpdateArgs& a) {
  auto task = ws::send(
      *ctx.state, client::RelayDaemonSelfUpdateFromUrl{a.target_node_id, a.manifest_url, a.token, a.refresh_artifacts});
  co_return co_await std::move(task);
}

struct ClusterUpdateArgs {
  std::optional<std::string> manifest_url;
  std::optional<std::string> token;
  bool refresh_artifacts = false;
};
MARNOX_RECORD(ClusterUpdateArgs, "ClusterUpdateArgs", field("manifestUrl", &ClusterUpdateArgs::manifest_url),
              field("token", &ClusterUpdateArgs::token, protocol::Masked),
              field("refreshArtifacts", &ClusterUpdateArgs::refresh_artifacts));

Task<Status<>> cluster_update_all_from_url(CallContext& ctx, const ClusterUpdateArgs& a) {
  auto task = ws::send(*ctx.state, client::ClusterSelfUpdateFromUrl{a.manifest_url, a.token, a.refresh_artifacts});
  co_return co_await std::move(task);
}

// ---- node administration -------------------------------------------------------------------

struct TargetArgs {
  std::string target_node_id;
};
MARNOX_RECORD(TargetArgs, "TargetArgs", field("targetNodeId", &TargetArgs::target_node_id));

Task<Status<>> relay_daemon_restart(CallContext& ctx, const TargetArgs& a) {
  auto task = ws::send(*ctx.state, client::RelayDaemonRestart{a.target_node_id});
  co_return co_await std::move(task);
}

struct TlsArgs {
  std::string target_node_id;
  std::optional<std::string> tailscale_name;
};
MARNOX_RECORD(TlsArgs, "TlsArgs", field("targetNodeId", &TlsArgs::target_node_id),
              field("tailscaleName", &TlsArgs::tailscale_name));

Task<Status<>> relay_enable_tls(CallContext& ctx, const TlsArgs& a) {
  auto task = ws::send(*ctx.state, client::RelayEnableTls{a.target_node_id, a.tailscale_name});
  co_return co_await std::move(task);
}

struct TunnelArgs {
  bool enabled = false;
};
MARNOX_RECORD(TunnelArgs, "TunnelArgs", field("enabled", &TunnelArgs::enabled));

Task<Status<>> relay_tunnel_enable(CallContext& ctx, const TunnelArgs& a) {
  auto task = ws::send(*ctx.state, client::RelayTunnelEnable{a.enabled});
  co_return co_await std::move(task);
}

// ---- this client ------------------------------------------------------------------------------

Expected<std::string> get_app_build_date(CallContext&) { return std::string(artifacts::kBuildDate); }
Expected<std::optional<std::string>> get_app_platform(CallContext&) {
  return std::optional<std::string>(artifacts::current_client_platform());
}
Expected<std::string> get_app_artifact_kind(CallContext&) { return std::string(artifacts::kArtifactKind); }

Task<Expected<std::optional<ActiveConnectionInfo>>> get_active_connection_info(CallContext& ctx) {
  std::optional<ActiveConnectionInfo> info;
  {
    auto conn = co_await ctx.state->active_connection.read();
    if (*conn) {
      const auto& c = **conn;
      info = ActiveConnectionInfo{c.address, c.token, c.route, std::nullopt};
    }
  }
  if (info && info->route == ConnectRoute::Plain) info->http_base = "http://" + info->address;
  co_return info;
}

struct ArtifactArgs {
  protocol::ClientArtifactInfo artifact;
};
MARNOX_RECORD(ArtifactArgs, "ArtifactArgs", field("artifact", &ArtifactArgs::artifact));

Task<Expected<std::optional<std::string>>> staged_artifact_path(CallContext&, const ArtifactArgs& a) {
  auto verified = artifacts::verify_offered_artifact(a.artifact);
  if (!verified) co_return unexpected(verified.error());
  auto dir = artifacts::resolve_artifact_dir();
  if (!dir) co_return unexpected(dir.error());
  auto path = artifacts::artifact_path(*dir, a.artifact.filename);
  if (!path) co_return unexpected(path.error());
  co_return artifacts::verified_path(*path, a.artifact.sha256, a.artifact.size);
}

// ---- the node's installers ------------------------------------------------------------------

Task<Status<>> download_client_artifact_ws(CallContext& ctx, const ArtifactArgs& a) {
  auto task = artifacts::download_over_link(ctx.state, a.artifact);
  co_return co_await std::move(task);
}

struct HttpDownloadArgs {
  std::string token;
  std::string base_url;
  protocol::ClientArtifactInfo artifact;
};
MARNOX_RECORD(HttpDownloadArgs, "HttpDownloadArgs", field("token", &HttpDownloadArgs::token, protocol::Masked),
              field("baseUrl", &HttpDownloadArgs::base_url), field("artifact", &HttpDownloadArgs::artifact));

Task<Expected<std::string>> download_client_artifact_http(CallContext& ctx, const HttpDownloadArgs& a) {
  auto task = artifacts::download_over_http(ctx.state, a.token, a.base_url, a.artifact);
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    forward<client::GetRemoteUpdateSettings>("request_remote_update_settings"),
    command<&save_remote_update_settings>("save_remote_update_settings"),
    command<&daemon_update_from_url>("daemon_update_from_url"),
    command<&relay_daemon_self_update_from_url>("relay_daemon_self_update_from_url"),
    command<&cluster_update_all_from_url>("cluster_update_all_from_url"),
    command<&relay_daemon_restart>("relay_daemon_restart"),
    command<&relay_enable_tls>("relay_enable_tls"),
    command<&relay_tunnel_enable>("relay_tunnel_enable"),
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
