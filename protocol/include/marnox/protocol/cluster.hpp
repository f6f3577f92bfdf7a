#pragma once
// The cluster records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Cluster, discovery and node administration

struct ClusterStatus {
  bool operator==(const ClusterStatus&) const = default;
};
MARNOX_RECORD(ClusterStatus, "ClusterStatus");

struct TriggerSync {
  bool operator==(const TriggerSync&) const = default;
};
MARNOX_RECORD(TriggerSync, "TriggerSync");

struct GetClusterConfig {
  bool operator==(const GetClusterConfig&) const = default;
};
MARNOX_RECORD(GetClusterConfig, "GetClusterConfig");

struct RenameNode {
  Uuid node_id{};
  std::string name{};
  bool operator==(const RenameNode&) const = default;
};
MARNOX_RECORD(RenameNode, "RenameNode",
              field("node_id", &RenameNode::node_id),
              field("name", &RenameNode::name));

struct UpdateClusterConfig {
  std::optional<std::vector<std::string>> peers{};
  std::optional<std::vector<std::string>> advertise_addresses{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::unordered_map<std::string, std::string>> keyboard_shortcuts{};
  std::optional<bool> tunnel_enabled{};
  bool operator==(const UpdateClusterConfig&) const = default;
};
MARNOX_RECORD(UpdateClusterConfig, "UpdateClusterConfig",
              field("peers", &UpdateClusterConfig::peers),
              field("advertise_addresses", &UpdateClusterConfig::advertise_addresses),
              field("default_pty_shell", &UpdateClusterConfig::default_pty_shell),
              field("default_session_user", &UpdateClusterConfig::default_session_user),
              field("keyboard_shortcuts", &UpdateClusterConfig::keyboard_shortcuts),
              field("tunnel_enabled", &UpdateClusterConfig::tunnel_enabled));

struct RemoveNode {
  std::string node_id{};
  bool operator==(const RemoveNode&) const = default;
};
MARNOX_RECORD(RemoveNode, "RemoveNode", field("node_id", &RemoveNode::node_id));

struct TrustPeerIdentity {
  std::string node_id{};
  std::string identity{};
  bool operator==(const TrustPeerIdentity&) const = default;
};
MARNOX_RECORD(TrustPeerIdentity, "TrustPeerIdentity",
              field("node_id", &TrustPeerIdentity::node_id),
              field("identity", &TrustPeerIdentity::identity));

struct GetClusterPreferences {
  bool operator==(const GetClusterPreferences&) const = default;
};
MARNOX_RECORD(GetClusterPreferences, "GetClusterPreferences");

struct SignNodeClaim {
  std::string account{};
  std::optional<Uuid> node_id{};
  bool operator==(const SignNodeClaim&) const = default;
};
MARNOX_RECORD(SignNodeClaim, "SignNodeClaim",
              field("account", &SignNodeClaim::account),
              field("node_id", &SignNodeClaim::node_id));

struct DiscoverNodes {
  bool operator==(const DiscoverNodes&) const = default;
};
MARNOX_RECORD(DiscoverNodes, "DiscoverNodes");

struct GetLocalAddresses {
  bool operator==(const GetLocalAddresses&) const = default;
};
MARNOX_RECORD(GetLocalAddresses, "GetLocalAddresses");

struct GetNodeMetricsHistory {
  Uuid node_id{};
  bool operator==(const GetNodeMetricsHistory&) const = default;
};
MARNOX_RECORD(GetNodeMetricsHistory, "GetNodeMetricsHistory",
              field("node_id", &GetNodeMetricsHistory::node_id));

struct UpdateNodeDefaults {
  Uuid node_id{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_chat_dir{};
  std::optional<std::string> chat_workspaces_dir{};
  bool operator==(const UpdateNodeDefaults&) const = default;
};
MARNOX_RECORD(UpdateNodeDefaults, "UpdateNodeDefaults",
              field("node_id", &UpdateNodeDefaults::node_id),
              field("default_pty_shell", &UpdateNodeDefaults::default_pty_shell),
              field("default_session_user", &UpdateNodeDefaults::default_session_user),
              field("default_chat_dir", &UpdateNodeDefaults::default_chat_dir),
              field("chat_workspaces_dir", &UpdateNodeDefaults::chat_workspaces_dir));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Cluster, discovery and node administration

struct ClusterActionAck {
  std::string action{};
  bool ok{};
  std::string message{};
  bool operator==(const ClusterActionAck&) const = default;
};
MARNOX_RECORD(ClusterActionAck, "ClusterActionAck",
              field("action", &ClusterActionAck::action),
              field("ok", &ClusterActionAck::ok),
              field("message", &ClusterActionAck::message));

struct DaemonRestartAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const DaemonRestartAck&) const = default;
};
MARNOX_RECORD(DaemonRestartAck, "DaemonRestartAck",
              field("node_id", &DaemonRestartAck::node_id),
              field("ok", &DaemonRestartAck::ok),
              field("message", &DaemonRestartAck::message));

struct LocalAddresses {
  std::vector<std::string> addresses{};
  bool operator==(const LocalAddresses&) const = default;
};
MARNOX_RECORD(LocalAddresses, "LocalAddresses", field("addresses", &LocalAddresses::addresses));

struct LeaderChanged {
  std::optional<Uuid> leader_id{};
  std::optional<std::string> leader_address{};
  std::uint64_t term{};
  bool operator==(const LeaderChanged&) const = default;
};
MARNOX_RECORD(LeaderChanged, "LeaderChanged",
              field("leader_id", &LeaderChanged::leader_id),
              field("leader_address", &LeaderChanged::leader_address),
              field("term", &LeaderChanged::term));

}  // namespace marnox::protocol::server
