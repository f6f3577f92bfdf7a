// The updates records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/updates.hpp"

#include "messages/alternative_ops.hpp"

MARNOX_UPDATES_CODECS(MARNOX_CODEC_INSTANTIATE)

namespace marnox::protocol {

namespace {
// Kinds share their wire texts; a daemon artefact has no client kind.
std::optional<ClientArtifactKind> client_kind(RemoteArtifactKind k) {
  switch (k) {
    case RemoteArtifactKind::Cli: return ClientArtifactKind::Cli;
    case RemoteArtifactKind::AppInstaller: return ClientArtifactKind::AppInstaller;
    case RemoteArtifactKind::AndroidApk: return ClientArtifactKind::AndroidApk;
    case RemoteArtifactKind::Daemon: break;
  }
  return std::nullopt;
}
RemoteArtifactKind remote_kind(ClientArtifactKind k) {
  switch (k) {
    case ClientArtifactKind::Cli: return RemoteArtifactKind::Cli;
    case ClientArtifactKind::AppInstaller: return RemoteArtifactKind::AppInstaller;
    case ClientArtifactKind::AndroidApk: return RemoteArtifactKind::AndroidApk;
  }
  return RemoteArtifactKind::AppInstaller;
}
}  // namespace

std::optional<ClientArtifactInfo> ClientArtifactInfo::from_remote(const RemoteArtifact& a) {
  auto kind = client_kind(a.kind);
  if (!kind) return std::nullopt;
  return ClientArtifactInfo{*kind, a.platform, a.version, a.sha256, a.size, a.build_date, a.filename, a.signatures};
}

RemoteArtifact ClientArtifactInfo::to_remote_artifact() const {
  RemoteArtifact a;
  a.kind = remote_kind(kind);
  a.platform = platform;
  a.filename = filename;
  a.sha256 = sha256;
  a.size = size;
  a.url = std::string();
  a.build_date = build_date;
  a.version = version;
  a.signatures = signatures;
  return a;
}

MARNOX_CLIENT_MESSAGE(client::GetRemoteUpdateSettings)
MARNOX_CLIENT_MESSAGE(client::DaemonSelfUpdateFromUrl)
MARNOX_CLIENT_MESSAGE(client::RelayDaemonSelfUpdateFromUrl)
MARNOX_CLIENT_MESSAGE(client::ClusterSelfUpdateFromUrl)
MARNOX_CLIENT_MESSAGE(client::RelayDaemonRestart)
MARNOX_CLIENT_MESSAGE(client::RelayEnableTls)
MARNOX_CLIENT_MESSAGE(client::RelayTunnelEnable)
MARNOX_CLIENT_MESSAGE(client::ListClientArtifacts)
MARNOX_CLIENT_MESSAGE(client::DownloadClientArtifact)

MARNOX_SERVER_MESSAGE(server::DaemonUpdateAck)
MARNOX_SERVER_MESSAGE(server::RemoteUpdateAvailable)
MARNOX_SERVER_MESSAGE(server::ClientArtifactChunk)
MARNOX_SERVER_MESSAGE(server::ClientArtifactError)

MARNOX_CLIENT_MESSAGE(client::SetRemoteUpdateSettings)
MARNOX_SERVER_MESSAGE(server::RemoteUpdateSettings)
MARNOX_SERVER_MESSAGE(server::ClientArtifactList)

}  // namespace marnox::protocol
