// The cluster records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/cluster.hpp"

#include "messages/alternative_ops.hpp"

MARNOX_CLUSTER_CODECS(MARNOX_CODEC_INSTANTIATE)

namespace marnox::protocol {

bool Codec<NodeCommandsOnPage>::read(const Value& v, NodeCommandsOnPage& out, std::string& err) {
  if (v.kind() != Value::Kind::Array) {
    err = detail::invalid_type(v, "a sequence");
    return false;
  }
  for (const Value& element : v.as_array()) {
    NodeCommand c;
    std::string e;
    if (!Codec<NodeCommand>::read(element, c, e)) {
      out.first_error = std::move(e);
      break;
    }
    out.commands.push_back(std::move(c));
  }
  return true;
}

std::string Codec<NodeCommandsOnPage>::expecting() { return "a sequence"; }

Expected<std::vector<NodeCommand>> node_commands_on_page(const NodeCommandsOnPage& page) {
  if (page.first_error) return unexpected(*page.first_error);
  return page.commands;
}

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
MARNOX_CLIENT_MESSAGE(client::SetPairingSecret)
MARNOX_CLIENT_MESSAGE(client::InitCluster)
MARNOX_CLIENT_MESSAGE(client::SetClusterPreferences)
MARNOX_CLIENT_MESSAGE(client::AdoptNode)
MARNOX_CLIENT_MESSAGE(client::UpdateNodeCommands)

MARNOX_SERVER_MESSAGE(server::ClusterActionAck)
MARNOX_SERVER_MESSAGE(server::DaemonRestartAck)
MARNOX_SERVER_MESSAGE(server::LocalAddresses)
MARNOX_SERVER_MESSAGE(server::LeaderChanged)
MARNOX_SERVER_MESSAGE(server::PairingSecretSet)
MARNOX_SERVER_MESSAGE(server::ClusterStatus)
MARNOX_SERVER_MESSAGE(server::ClusterConfig)
MARNOX_SERVER_MESSAGE(server::ClusterPreferences)
MARNOX_SERVER_MESSAGE(server::DiscoveredNodes)
MARNOX_SERVER_MESSAGE(server::NodeMetricsHistory)

}  // namespace marnox::protocol
