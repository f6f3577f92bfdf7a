#pragma once
// The cluster records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <variant>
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

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Records of the cluster: what a node reports of itself and its peers, the named commands
// it offers, its pairing state, the preferences it keeps for its clients, the credentials
// of an adoption and what discovery finds. The client carries them unchanged.

// A command a node offers under a name; the list keeps its order everywhere.
struct NodeCommand {
  std::string name{};
  std::string program{};
  std::vector<std::string> args{};
  bool enabled = true;  // a record read without `enabled` is enabled
  bool operator==(const NodeCommand&) const = default;
};
MARNOX_RECORD(NodeCommand, "NodeCommand",
              field("name", &NodeCommand::name),
              field("program", &NodeCommand::program),
              field("args", &NodeCommand::args, DefaultWhenMissing),
              field("enabled", &NodeCommand::enabled, DefaultWhenMissing));

enum class NodeRole : std::uint8_t { Leader };
MARNOX_UNIT_ENUM(NodeRole, "NodeRole", unit(NodeRole::Leader, "leader", "Leader"));

struct NodeStorageInfo {
  std::string data_dir{};
  std::uint64_t used_bytes{};
  bool operator==(const NodeStorageInfo&) const = default;
};
MARNOX_RECORD(NodeStorageInfo, "NodeStorageInfo",
              field("data_dir", &NodeStorageInfo::data_dir),
              field("used_bytes", &NodeStorageInfo::used_bytes));

// One measurement of a node's machine; the 32-bit figures keep single precision.
struct NodeMetricsSample {
  UtcTime at{};
  float cpu_pct{};
  std::uint64_t mem_used{};
  std::uint64_t mem_total{};
  std::uint64_t swap_used{};
  std::uint64_t swap_total{};
  double net_rx_bps{};
  double net_tx_bps{};
  std::uint64_t disk_used{};
  std::uint64_t disk_total{};
  std::uint32_t logical_cpu_count{};
  std::optional<double> load_one{};
  std::optional<std::uint32_t> runnable_tasks{};
  std::optional<float> cpu_pressure_pct{};
  std::optional<float> memory_pressure_pct{};
  std::optional<float> io_pressure_pct{};
  std::optional<float> kolm_workload_cpu_pct{};
  std::optional<std::uint64_t> kolm_workload_mem_used{};
  bool operator==(const NodeMetricsSample&) const = default;
};
MARNOX_RECORD(NodeMetricsSample, "NodeMetricsSample",
              field("at", &NodeMetricsSample::at),
              field("cpu_pct", &NodeMetricsSample::cpu_pct),
              field("mem_used", &NodeMetricsSample::mem_used),
              field("mem_total", &NodeMetricsSample::mem_total),
              field("swap_used", &NodeMetricsSample::swap_used),
              field("swap_total", &NodeMetricsSample::swap_total),
              field("net_rx_bps", &NodeMetricsSample::net_rx_bps),
              field("net_tx_bps", &NodeMetricsSample::net_tx_bps),
              field("disk_used", &NodeMetricsSample::disk_used),
              field("disk_total", &NodeMetricsSample::disk_total),
              field("logical_cpu_count", &NodeMetricsSample::logical_cpu_count),
              field("load_one", &NodeMetricsSample::load_one, ArrayDefault),
              field("runnable_tasks", &NodeMetricsSample::runnable_tasks, ArrayDefault),
              field("cpu_pressure_pct", &NodeMetricsSample::cpu_pressure_pct, ArrayDefault),
              field("memory_pressure_pct", &NodeMetricsSample::memory_pressure_pct, ArrayDefault),
              field("io_pressure_pct", &NodeMetricsSample::io_pressure_pct, ArrayDefault),
              field("kolm_workload_cpu_pct", &NodeMetricsSample::kolm_workload_cpu_pct, ArrayDefault),
              field("kolm_workload_mem_used", &NodeMetricsSample::kolm_workload_mem_used, ArrayDefault));

struct NodeMetricsSummary {
  NodeMetricsSample current{};
  float avg_cpu_pct{};
  float avg_mem_pct{};
  float avg_swap_pct{};
  double avg_net_rx_bps{};
  double avg_net_tx_bps{};
  std::uint32_t sample_count{};
  bool operator==(const NodeMetricsSummary&) const = default;
};
MARNOX_RECORD(NodeMetricsSummary, "NodeMetricsSummary",
              field("current", &NodeMetricsSummary::current),
              field("avg_cpu_pct", &NodeMetricsSummary::avg_cpu_pct),
              field("avg_mem_pct", &NodeMetricsSummary::avg_mem_pct),
              field("avg_swap_pct", &NodeMetricsSummary::avg_swap_pct),
              field("avg_net_rx_bps", &NodeMetricsSummary::avg_net_rx_bps),
              field("avg_net_tx_bps", &NodeMetricsSummary::avg_net_tx_bps),
              field("sample_count", &NodeMetricsSummary::sample_count));

// One cluster member as the answering node sees it.
struct NodeInfo {
  Uuid id{};
  std::optional<std::string> display_name{};
  NodeRole role = NodeRole::Leader;
  std::string address{};
  std::string peer_address{};
  bool connected = true;  // the one field whose default is true
  std::optional<UtcTime> last_heartbeat{};
  std::optional<std::string> version{};
  std::optional<std::string> platform{};
  std::vector<std::string> addresses{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_chat_dir{};
  std::optional<std::string> chat_workspaces_dir{};
  std::optional<std::string> daemon_hash{};
  std::vector<NodeCommand> commands{};
  std::optional<std::string> build_date{};
  std::uint32_t client_artifact_count{};
  std::vector<std::string> daemon_platforms{};
  std::optional<std::string> cli_version{};
  std::optional<NodeMetricsSummary> metrics{};
  std::optional<NodeStorageInfo> storage{};
  bool web_tls = false;
  std::optional<std::string> identity{};
  std::optional<std::string> identity_conflict{};
  std::optional<std::string> tunnel_endpoint_id{};
  std::optional<std::string> tunnel_relay_url{};
  bool operator==(const NodeInfo&) const = default;
};
MARNOX_RECORD(NodeInfo, "NodeInfo",
              field("id", &NodeInfo::id),
              field("display_name", &NodeInfo::display_name, ArrayDefault),
              field("role", &NodeInfo::role),
              field("address", &NodeInfo::address),
              field("peer_address", &NodeInfo::peer_address),
              field("connected", &NodeInfo::connected, DefaultWhenMissing),
              field("last_heartbeat", &NodeInfo::last_heartbeat, ArrayDefault),
              field("version", &NodeInfo::version, ArrayDefault),
              field("platform", &NodeInfo::platform, ArrayDefault),
              field("addresses", &NodeInfo::addresses, DefaultWhenMissing),
              field("default_pty_shell", &NodeInfo::default_pty_shell, ArrayDefault),
              field("default_session_user", &NodeInfo::default_session_user, ArrayDefault),
              field("default_chat_dir", &NodeInfo::default_chat_dir, ArrayDefault),
              field("chat_workspaces_dir", &NodeInfo::chat_workspaces_dir, ArrayDefault),
              field("daemon_hash", &NodeInfo::daemon_hash, ArrayDefault),
              field("commands", &NodeInfo::commands, DefaultWhenMissing),
              field("build_date", &NodeInfo::build_date, ArrayDefault),
              field("client_artifact_count", &NodeInfo::client_artifact_count, DefaultWhenMissing),
              field("daemon_platforms", &NodeInfo::daemon_platforms, DefaultWhenMissing),
              field("cli_version", &NodeInfo::cli_version, ArrayDefault),
              field("metrics", &NodeInfo::metrics, ArrayDefault),
              field("storage", &NodeInfo::storage, ArrayDefault),
              field("web_tls", &NodeInfo::web_tls, DefaultWhenMissing),
              field("identity", &NodeInfo::identity, ArrayDefault),
              field("identity_conflict", &NodeInfo::identity_conflict, ArrayDefault),
              field("tunnel_endpoint_id", &NodeInfo::tunnel_endpoint_id, ArrayDefault),
              field("tunnel_relay_url", &NodeInfo::tunnel_relay_url, ArrayDefault));

// The cluster as the connected node sees it: itself and one NodeInfo per peer.
struct ClusterInfo {
  Uuid node_id{};
  std::optional<std::string> display_name{};
  std::vector<NodeInfo> peers{};
  std::optional<std::string> version{};
  std::vector<std::string> addresses{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_chat_dir{};
  std::optional<std::string> chat_workspaces_dir{};
  std::optional<std::string> daemon_hash{};
  std::optional<UtcTime> last_heartbeat{};
  std::vector<NodeCommand> commands{};
  std::optional<std::string> build_date{};
  std::uint32_t client_artifact_count{};
  std::vector<std::string> daemon_platforms{};
  std::optional<std::string> cli_version{};
  std::optional<NodeMetricsSummary> metrics{};
  std::optional<NodeStorageInfo> storage{};
  bool web_tls = false;
  std::optional<std::string> identity{};
  std::optional<std::string> tunnel_endpoint_id{};
  std::optional<std::string> tunnel_relay_url{};
  bool operator==(const ClusterInfo&) const = default;
};
MARNOX_RECORD(ClusterInfo, "ClusterInfo",
              field("node_id", &ClusterInfo::node_id),
              field("display_name", &ClusterInfo::display_name, ArrayDefault),
              field("peers", &ClusterInfo::peers),
              field("version", &ClusterInfo::version, ArrayDefault),
              field("addresses", &ClusterInfo::addresses, DefaultWhenMissing),
              field("default_pty_shell", &ClusterInfo::default_pty_shell, ArrayDefault),
              field("default_session_user", &ClusterInfo::default_session_user, ArrayDefault),
              field("default_chat_dir", &ClusterInfo::default_chat_dir, ArrayDefault),
              field("chat_workspaces_dir", &ClusterInfo::chat_workspaces_dir, ArrayDefault),
              field("daemon_hash", &ClusterInfo::daemon_hash, ArrayDefault),
              field("last_heartbeat", &ClusterInfo::last_heartbeat, ArrayDefault),
              field("commands", &ClusterInfo::commands, DefaultWhenMissing),
              field("build_date", &ClusterInfo::build_date, ArrayDefault),
              field("client_artifact_count", &ClusterInfo::client_artifact_count, DefaultWhenMissing),
              field("daemon_platforms", &ClusterInfo::daemon_platforms, DefaultWhenMissing),
              field("cli_version", &ClusterInfo::cli_version, ArrayDefault),
              field("metrics", &ClusterInfo::metrics, ArrayDefault),
              field("storage", &ClusterInfo::storage, ArrayDefault),
              field("web_tls", &ClusterInfo::web_tls, DefaultWhenMissing),
              field("identity", &ClusterInfo::identity, ArrayDefault),
              field("tunnel_endpoint_id", &ClusterInfo::tunnel_endpoint_id, ArrayDefault),
              field("tunnel_relay_url", &ClusterInfo::tunnel_relay_url, ArrayDefault));

enum class PairingState : std::uint8_t { None, Active, Weak, Expired, Locked };
MARNOX_UNIT_ENUM(PairingState, "PairingState",
                 unit(PairingState::None, "none", "None"),
                 unit(PairingState::Active, "active", "Active"),
                 unit(PairingState::Weak, "weak", "Weak"),
                 unit(PairingState::Expired, "expired", "Expired"),
                 unit(PairingState::Locked, "locked", "Locked"));

// A node's pairing secret described without the secret; the times are the node's own.
struct PairingStatus {
  PairingState state = PairingState::None;
  std::optional<PairingKind> kind{};
  bool single_use = false;
  std::optional<std::int64_t> created_at{};
  std::optional<std::int64_t> expires_at{};
  std::optional<std::int64_t> locked_until{};
  bool operator==(const PairingStatus&) const = default;
};
MARNOX_RECORD(PairingStatus, "PairingStatus",
              field("state", &PairingStatus::state),
              field("kind", &PairingStatus::kind, ArrayDefault),
              field("single_use", &PairingStatus::single_use, DefaultWhenMissing),
              field("created_at", &PairingStatus::created_at, ArrayDefault),
              field("expires_at", &PairingStatus::expires_at, ArrayDefault),
              field("locked_until", &PairingStatus::locked_until, ArrayDefault));

struct PairingGenerate {
  std::optional<std::uint64_t> expires_in_secs{};
  bool single_use = false;
  bool operator==(const PairingGenerate&) const = default;
};
MARNOX_RECORD(PairingGenerate, "Generate",
              field("expires_in_secs", &PairingGenerate::expires_in_secs),
              field("single_use", &PairingGenerate::single_use));

// The secret is the user's and goes to the node as typed: no trimming, no rule of ours.
struct PairingCustom {
  std::string secret{};
  std::optional<std::uint64_t> expires_in_secs{};
  bool single_use = false;
  bool operator==(const PairingCustom&) const = default;
};
MARNOX_RECORD(PairingCustom, "Custom",
              field("secret", &PairingCustom::secret, Masked),
              field("expires_in_secs", &PairingCustom::expires_in_secs),
              field("single_use", &PairingCustom::single_use));

struct PairingClear {
  bool operator==(const PairingClear&) const = default;
};
MARNOX_RECORD(PairingClear, "Clear");

struct PairingSecretRequest : std::variant<PairingGenerate, PairingCustom, PairingClear> {
  using variant::variant;
};
MARNOX_TAGGED(PairingSecretRequest, "PairingSecretRequest", "mode",
              alt<PairingGenerate>("generate"),
              alt<PairingCustom>("custom"),
              alt<PairingClear>("clear"));

struct AdoptPairingCode {
  std::string code{};
  bool operator==(const AdoptPairingCode&) const = default;
};
MARNOX_RECORD(AdoptPairingCode, "PairingCode", field("code", &AdoptPairingCode::code, Masked));

struct AdoptToken {
  std::string token{};
  bool operator==(const AdoptToken&) const = default;
};
MARNOX_RECORD(AdoptToken, "Token", field("token", &AdoptToken::token, Masked));

// What the connected node presents to the node it adopts: a pairing code or its token.
struct AdoptCredential : std::variant<AdoptPairingCode, AdoptToken> {
  using variant::variant;
};
MARNOX_TAGGED(AdoptCredential, "AdoptCredential", "kind",
              alt<AdoptPairingCode>("pairing_code"),
              alt<AdoptToken>("token"));

// The preference document a cluster keeps for its clients; opaque here. Objects inside
// `values` are held key-sorted, a repeated key keeping its last value.
struct ClusterPreferences {
  std::map<std::string, JsonValue> values{};
  std::int64_t updated_at = 0;
  bool operator==(const ClusterPreferences&) const = default;
};
MARNOX_RECORD(ClusterPreferences, "ClusterPreferences",
              field("values", &ClusterPreferences::values, DefaultWhenMissing),
              field("updated_at", &ClusterPreferences::updated_at, DefaultWhenMissing));

// One known peer of `init_cluster`.
struct PeerEntry {
  std::optional<Uuid> node_id{};
  std::optional<std::string> name{};
  std::vector<std::string> addresses{};
  std::optional<std::string> identity{};
  std::optional<std::int64_t> identity_updated_at{};
  bool operator==(const PeerEntry&) const = default;
};
MARNOX_RECORD(PeerEntry, "PeerEntry",
              field("node_id", &PeerEntry::node_id),
              field("name", &PeerEntry::name),
              field("addresses", &PeerEntry::addresses),
              field("identity", &PeerEntry::identity),
              field("identity_updated_at", &PeerEntry::identity_updated_at));

// One address discovery looked at. What it says of the daemon there (name, identity,
// version) is an unverified hint: only a connection's TLS and handshake prove a node.
struct DiscoveredNode {
  std::string address{};
  std::optional<std::string> hostname{};
  bool reachable = false;
  bool is_kolm_daemon = false;
  std::optional<std::string> daemon_version{};
  std::optional<std::string> display_name{};
  std::optional<std::string> identity{};
  std::optional<std::string> source{};
  bool operator==(const DiscoveredNode&) const = default;
};
MARNOX_RECORD(DiscoveredNode, "DiscoveredNode",
              field("address", &DiscoveredNode::address),
              field_alias("hostname", "tailscale_hostname", &DiscoveredNode::hostname, ArrayDefault),
              field("reachable", &DiscoveredNode::reachable, DefaultWhenMissing),
              field_alias("is_kolm_daemon", "is_zet", &DiscoveredNode::is_kolm_daemon, DefaultWhenMissing),
              field("daemon_version", &DiscoveredNode::daemon_version, ArrayDefault),
              field("display_name", &DiscoveredNode::display_name, ArrayDefault),
              field("identity", &DiscoveredNode::identity, ArrayDefault),
              field("source", &DiscoveredNode::source, OmitWhenAbsent));

}  // namespace marnox::protocol

MARNOX_CODEC_EXTERN(marnox::protocol::NodeCommand)
MARNOX_CODEC_EXTERN(std::vector<marnox::protocol::NodeCommand>)
MARNOX_CODEC_EXTERN(marnox::protocol::NodeRole)
MARNOX_CODEC_EXTERN(marnox::protocol::NodeStorageInfo)
MARNOX_CODEC_EXTERN(marnox::protocol::NodeMetricsSample)
MARNOX_CODEC_EXTERN(marnox::protocol::NodeMetricsSummary)
MARNOX_CODEC_EXTERN(marnox::protocol::NodeInfo)
MARNOX_CODEC_EXTERN(marnox::protocol::ClusterInfo)
MARNOX_CODEC_EXTERN(marnox::protocol::PairingState)
MARNOX_CODEC_EXTERN(marnox::protocol::PairingStatus)
MARNOX_CODEC_EXTERN(marnox::protocol::PairingSecretRequest)
MARNOX_CODEC_EXTERN(marnox::protocol::AdoptCredential)
MARNOX_CODEC_EXTERN(marnox::protocol::ClusterPreferences)
MARNOX_CODEC_EXTERN(marnox::protocol::PeerEntry)
MARNOX_CODEC_EXTERN(marnox::protocol::DiscoveredNode)
MARNOX_CODEC_EXTERN(std::vector<marnox::protocol::DiscoveredNode>)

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
              field("node_id", &RenameNode::node_id).on_page(PageIdText),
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
              field("node_id", &UpdateNodeDefaults::node_id).on_page(PageIdText),
              field("default_pty_shell", &UpdateNodeDefaults::default_pty_shell),
              field("default_session_user", &UpdateNodeDefaults::default_session_user),
              field("default_chat_dir", &UpdateNodeDefaults::default_chat_dir),
              field("chat_workspaces_dir", &UpdateNodeDefaults::chat_workspaces_dir));

struct SetPairingSecret {
  PairingSecretRequest request{};
  bool operator==(const SetPairingSecret&) const = default;
};
MARNOX_RECORD(SetPairingSecret, "SetPairingSecret", field("request", &SetPairingSecret::request));

struct InitCluster {
  std::string cluster_token{};
  std::vector<PeerEntry> peer_nodes{};
  std::optional<std::string> advertise_address{};
  std::optional<std::uint16_t> peer_port{};
  std::optional<std::string> display_name{};
  bool restart = false;
  bool operator==(const InitCluster&) const = default;
};
MARNOX_RECORD(InitCluster, "InitCluster",
              field("cluster_token", &InitCluster::cluster_token, Masked),
              field("peer_nodes", &InitCluster::peer_nodes),
              field("advertise_address", &InitCluster::advertise_address),
              field("peer_port", &InitCluster::peer_port),
              field("display_name", &InitCluster::display_name),
              field("restart", &InitCluster::restart));

struct SetClusterPreferences {
  ClusterPreferences preferences{};
  bool operator==(const SetClusterPreferences&) const = default;
};
MARNOX_RECORD(SetClusterPreferences, "SetClusterPreferences",
              field("preferences", &SetClusterPreferences::preferences));

struct AdoptNode {
  std::string remote_ip{};
  std::uint16_t remote_port{};
  AdoptCredential credential{};
  std::optional<std::string> expected_identity{};
  std::optional<std::string> our_advertise_address{};
  std::optional<std::string> display_name{};
  bool operator==(const AdoptNode&) const = default;
};
MARNOX_RECORD(AdoptNode, "AdoptNode",
              field("remote_ip", &AdoptNode::remote_ip),
              field("remote_port", &AdoptNode::remote_port),
              field("credential", &AdoptNode::credential),
              field("expected_identity", &AdoptNode::expected_identity),
              field("our_advertise_address", &AdoptNode::our_advertise_address),
              field("display_name", &AdoptNode::display_name));

struct UpdateNodeCommands {
  Uuid node_id{};
  std::vector<NodeCommand> commands{};
  bool operator==(const UpdateNodeCommands&) const = default;
};
MARNOX_RECORD(UpdateNodeCommands, "UpdateNodeCommands",
              field("node_id", &UpdateNodeCommands::node_id),
              field("commands", &UpdateNodeCommands::commands));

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

struct PairingSecretSet {
  std::optional<std::string> code{};
  std::optional<std::string> link{};
  PairingStatus status{};
  bool operator==(const PairingSecretSet&) const = default;
};
MARNOX_RECORD(PairingSecretSet, "PairingSecretSet",
              field("code", &PairingSecretSet::code, Masked),
              field("link", &PairingSecretSet::link, Masked),
              field("status", &PairingSecretSet::status));

struct ClusterStatus {
  ClusterInfo cluster{};
  bool operator==(const ClusterStatus&) const = default;
};
MARNOX_RECORD(ClusterStatus, "ClusterStatus", field("cluster", &ClusterStatus::cluster));

struct ClusterConfig {
  std::string node_id{};
  std::uint16_t peer_port{};
  std::vector<std::string> peers{};
  std::vector<std::string> advertise_addresses{};
  PairingStatus pairing{};
  std::string identity{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> cluster_token{};
  std::vector<NodeCommand> commands{};
  std::optional<std::string> default_session_user{};
  std::map<std::string, std::string> keyboard_shortcuts{};
  bool tunnel_enabled = false;
  std::optional<std::string> tunnel_endpoint_id{};
  std::optional<std::string> tunnel_relay_url{};
  bool operator==(const ClusterConfig&) const = default;
};
MARNOX_RECORD(ClusterConfig, "ClusterConfig",
              field("node_id", &ClusterConfig::node_id),
              field("peer_port", &ClusterConfig::peer_port),
              field("peers", &ClusterConfig::peers),
              field("advertise_addresses", &ClusterConfig::advertise_addresses, DefaultWhenMissing),
              field("pairing", &ClusterConfig::pairing),
              field("identity", &ClusterConfig::identity),
              field("default_pty_shell", &ClusterConfig::default_pty_shell),
              field("cluster_token", &ClusterConfig::cluster_token, Masked),
              field("commands", &ClusterConfig::commands, DefaultWhenMissing),
              field("default_session_user", &ClusterConfig::default_session_user),
              field("keyboard_shortcuts", &ClusterConfig::keyboard_shortcuts, DefaultWhenMissing),
              field("tunnel_enabled", &ClusterConfig::tunnel_enabled, DefaultWhenMissing),
              field("tunnel_endpoint_id", &ClusterConfig::tunnel_endpoint_id),
              field("tunnel_relay_url", &ClusterConfig::tunnel_relay_url));

struct ClusterPreferences {
  protocol::ClusterPreferences preferences{};
  bool operator==(const ClusterPreferences&) const = default;
};
MARNOX_RECORD(ClusterPreferences, "ClusterPreferences", field("preferences", &ClusterPreferences::preferences));

struct DiscoveredNodes {
  std::vector<DiscoveredNode> nodes{};
  std::optional<std::string> message{};
  bool operator==(const DiscoveredNodes&) const = default;
};
MARNOX_RECORD(DiscoveredNodes, "DiscoveredNodes",
              field("nodes", &DiscoveredNodes::nodes),
              field("message", &DiscoveredNodes::message));

struct NodeMetricsHistory {
  Uuid node_id{};
  std::vector<NodeMetricsSample> samples{};
  bool operator==(const NodeMetricsHistory&) const = default;
};
MARNOX_RECORD(NodeMetricsHistory, "NodeMetricsHistory",
              field("node_id", &NodeMetricsHistory::node_id),
              field("samples", &NodeMetricsHistory::samples));

}  // namespace marnox::protocol::server
