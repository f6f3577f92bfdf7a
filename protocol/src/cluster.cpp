// The cluster records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/cluster.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CLIENT_MESSAGE(client::ClusterStatus)
MARNOX_CLIENT_MESSAGE(client::TriggerSync)
MARNOX_CLIENT_MESSAGE(client::GetClusterConfig)
MARNOX_CLIENT_MESSAGE(client::RenameNode)
MARNOX_CLIENT_MESSAGE(client::UpdateClusterConfig)
MARNOX_CLIENT_MESSAGE(client::RemoveNode)
MARNOX_CLIENT_MESSAGE(client::TrustPeerIdentity)
MARNOX_CLIENT_MESSAGE(client::GetClusterPreferences)
MARNOX_CLIENT_MESSAGE(client::SignNodeClaim)
MARNOX_CLIENT_MESSAGE(client::DiscoverNodes)
MARNOX_CLIENT_MESSAGE(client::GetLocalAddresses)
MARNOX_CLIENT_MESSAGE(client::GetNodeMetricsHistory)
MARNOX_CLIENT_MESSAGE(client::UpdateNodeDefaults)

MARNOX_SERVER_MESSAGE(server::ClusterActionAck)
MARNOX_SERVER_MESSAGE(server::DaemonRestartAck)
MARNOX_SERVER_MESSAGE(server::LocalAddresses)
MARNOX_SERVER_MESSAGE(server::LeaderChanged)

}  // namespace marnox::protocol
