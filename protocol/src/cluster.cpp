// The cluster records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/cluster.hpp"

#include "messages/alternative_ops.hpp"

MARNOX_CLUSTER_CODECS(MARNOX_CODEC_INSTANTIATE)

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool NodeCommand::operator==(const NodeCommand&) const = default;
bool NodeStorageInfo::operator==(const NodeStorageInfo&) const = default;
bool NodeMetricsSample::operator==(const NodeMetricsSample&) const = default;
bool NodeMetricsSummary::operator==(const NodeMetricsSummary&) const = default;
bool NodeInfo::operator==(const NodeInfo&) const = default;
bool ClusterInfo::operator==(const ClusterInfo&) const = default;
bool PairingStatus::operator==(const PairingStatus&) const = default;
bool PairingGenerate::operator==(const PairingGenerate&) const = default;
bool PairingCustom::operator==(const PairingCustom&) const = default;
bool AdoptPairingCode::operator==(const AdoptPairingCode&) const = default;
bool AdoptToken::operator==(const AdoptToken&) const = default;
bool ClusterPreferences::operator==(const ClusterPreferences&) const = default;
bool PeerEntry::operator==(const PeerEntry&) const = default;
bool DiscoveredNode::operator==(const DiscoveredNode&) const = default;
bool client::RenameNode::operator==(const RenameNode&) const = default;
bool client::UpdateClusterConfig::operator==(const UpdateClusterConfig&) const = default;
bool client::RemoveNode::operator==(const RemoveNode&) const = default;
bool client::TrustPeerIdentity::operator==(const TrustPeerIdentity&) const = default;
bool client::SignNodeClaim::operator==(const SignNodeClaim&) const = default;
bool client::GetNodeMetricsHistory::operator==(const GetNodeMetricsHistory&) const = default;
bool client::UpdateNodeDefaults::operator==(const UpdateNodeDefaults&) const = default;
bool client::SetPairingSecret::operator==(const SetPairingSecret&) const = default;
bool client::InitCluster::operator==(const InitCluster&) const = default;
bool client::SetClusterPreferences::operator==(const SetClusterPreferences&) const = default;
bool client::AdoptNode::operator==(const AdoptNode&) const = default;
bool client::UpdateNodeCommands::operator==(const UpdateNodeCommands&) const = default;
bool server::ClusterActionAck::operator==(const ClusterActionAck&) const = default;
bool server::DaemonRestartAck::operator==(const DaemonRestartAck&) const = default;
bool server::LocalAddresses::operator==(const LocalAddresses&) const = default;
bool server::LeaderChanged::operator==(const LeaderChanged&) const = default;
bool server::PairingSecretSet::operator==(const PairingSecretSet&) const = default;
bool server::ClusterStatus::operator==(const ClusterStatus&) const = default;
bool server::ClusterConfig::operator==(const ClusterConfig&) const = default;
bool server::ClusterPreferences::operator==(const ClusterPreferences&) const = default;
bool server::DiscoveredNodes::operator==(const DiscoveredNodes&) const = default;
bool server::NodeMetricsHistory::operator==(const NodeMetricsHistory&) const = default;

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
