// The updates records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/updates.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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

}  // namespace marnox::protocol
