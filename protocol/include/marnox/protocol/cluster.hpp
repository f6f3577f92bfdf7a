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
              field<&NodeCommand::name>(),
              field<&NodeCommand::program>(),
              field<&NodeCommand::args>(DefaultWhenMissing),
              field<&NodeCommand::enabled>(DefaultWhenMissing));

// The commands of update_node_commands as the page gives them: a list read one element at
// a time in order, the first that does not read stopping the reading with its text. The
// node's whole list is replaced, so that text is the command's whole failure, once the
// node id is converted, and a list with one bad element sends nothing.
struct NodeCommandsOnPage {
  std::vector<NodeCommand> commands;
  std::optional<std::string> first_error;
};
template <>
struct Codec<NodeCommandsOnPage> {
  static bool read(const Value& v, NodeCommandsOnPage& out, std::string& err);
  static std::string expecting();
};
Expected<std::vector<NodeCommand>> node_commands_on_page(const NodeCommandsOnPage& page);

enum class NodeRole : std::uint8_t { Leader };
MARNOX_UNIT_ENUM(NodeRole, "NodeRole", unit<NodeRole::Leader>());

struct NodeStorageInfo {
  std::string data_dir{};
  std::uint64_t used_bytes{};
  bool operator==(const NodeStorageInfo&) const = default;
};
MARNOX_RECORD(NodeStorageInfo, "NodeStorageInfo",
              field<&NodeStorageInfo::data_dir>(),
              field<&NodeStorageInfo::used_bytes>());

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
              field<&NodeMetricsSample::at>(),
              field<&NodeMetricsSample::cpu_pct>(),
              field<&NodeMetricsSample::mem_used>(),
              field<&NodeMetricsSample::mem_total>(),
              field<&NodeMetricsSample::swap_used>(),
              field<&NodeMetricsSample::swap_total>(),
              field<&NodeMetricsSample::net_rx_bps>(),
              field<&NodeMetricsSample::net_tx_bps>(),
              field<&NodeMetricsSample::disk_used>(),
              field<&NodeMetricsSample::disk_total>(),
              field<&NodeMetricsSample::logical_cpu_count>(),
              field<&NodeMetricsSample::load_one>(ArrayDefault),
              field<&NodeMetricsSample::runnable_tasks>(ArrayDefault),
              field<&NodeMetricsSample::cpu_pressure_pct>(ArrayDefault),
              field<&NodeMetricsSample::memory_pressure_pct>(ArrayDefault),
              field<&NodeMetricsSample::io_pressure_pct>(ArrayDefault),
              field<&NodeMetricsSample::kolm_workload_cpu_pct>(ArrayDefault),
              field<&NodeMetricsSample::kolm_workload_mem_used>(ArrayDefault));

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
              field<&NodeMetricsSummary::current>(),
              field<&NodeMetricsSummary::avg_cpu_pct>(),
              field<&NodeMetricsSummary::avg_mem_pct>(),
              field<&NodeMetricsSummary::avg_swap_pct>(),
              field<&NodeMetricsSummary::avg_net_rx_bps>(),
              field<&NodeMetricsSummary::avg_net_tx_bps>(),
              field<&NodeMetricsSummary::sample_count>());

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
              field<&NodeInfo::id>(),
              field<&NodeInfo::display_name>(ArrayDefault),
              field<&NodeInfo::role>(),
              field<&NodeInfo::address>(),
              field<&NodeInfo::peer_address>(),
              field<&NodeInfo::connected>(DefaultWhenMissing),
              field<&NodeInfo::last_heartbeat>(ArrayDefault),
              field<&NodeInfo::version>(ArrayDefault),
              field<&NodeInfo::platform>(ArrayDefault),
              field<&NodeInfo::addresses>(DefaultWhenMissing),
              field<&NodeInfo::default_pty_shell>(ArrayDefault),
              field<&NodeInfo::default_session_user>(ArrayDefault),
              field<&NodeInfo::default_chat_dir>(ArrayDefault),
              field<&NodeInfo::chat_workspaces_dir>(ArrayDefault),
              field<&NodeInfo::daemon_hash>(ArrayDefault),
              field<&NodeInfo::commands>(DefaultWhenMissing),
              field<&NodeInfo::build_date>(ArrayDefault),
              field<&NodeInfo::client_artifact_count>(DefaultWhenMissing),
              field<&NodeInfo::daemon_platforms>(DefaultWhenMissing),
              field<&NodeInfo::cli_version>(ArrayDefault),
              field<&NodeInfo::metrics>(ArrayDefault),
              field<&NodeInfo::storage>(ArrayDefault),
              field<&NodeInfo::web_tls>(DefaultWhenMissing),
              field<&NodeInfo::identity>(ArrayDefault),
              field<&NodeInfo::identity_conflict>(ArrayDefault),
              field<&NodeInfo::tunnel_endpoint_id>(ArrayDefault),
              field<&NodeInfo::tunnel_relay_url>(ArrayDefault));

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
              field<&ClusterInfo::node_id>(),
              field<&ClusterInfo::display_name>(ArrayDefault),
              field<&ClusterInfo::peers>(),
              field<&ClusterInfo::version>(ArrayDefault),
              field<&ClusterInfo::addresses>(DefaultWhenMissing),
              field<&ClusterInfo::default_pty_shell>(ArrayDefault),
              field<&ClusterInfo::default_session_user>(ArrayDefault),
              field<&ClusterInfo::default_chat_dir>(ArrayDefault),
              field<&ClusterInfo::chat_workspaces_dir>(ArrayDefault),
              field<&ClusterInfo::daemon_hash>(ArrayDefault),
              field<&ClusterInfo::last_heartbeat>(ArrayDefault),
              field<&ClusterInfo::commands>(DefaultWhenMissing),
              field<&ClusterInfo::build_date>(ArrayDefault),
              field<&ClusterInfo::client_artifact_count>(DefaultWhenMissing),
              field<&ClusterInfo::daemon_platforms>(DefaultWhenMissing),
              field<&ClusterInfo::cli_version>(ArrayDefault),
              field<&ClusterInfo::metrics>(ArrayDefault),
              field<&ClusterInfo::storage>(ArrayDefault),
              field<&ClusterInfo::web_tls>(DefaultWhenMissing),
              field<&ClusterInfo::identity>(ArrayDefault),
              field<&ClusterInfo::tunnel_endpoint_id>(ArrayDefault),
              field<&ClusterInfo::tunnel_relay_url>(ArrayDefault));

enum class PairingState : std::uint8_t { None, Active, Weak, Expired, Locked };
MARNOX_UNIT_ENUM(PairingState, "PairingState",
                 unit<PairingState::None>(),
                 unit<PairingState::Active>(),
                 unit<PairingState::Weak>(),
                 unit<PairingState::Expired>(),
                 unit<PairingState::Locked>());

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
              field<&PairingStatus::state>(),
              field<&PairingStatus::kind>(ArrayDefault),
              field<&PairingStatus::single_use>(DefaultWhenMissing),
              field<&PairingStatus::created_at>(ArrayDefault),
              field<&PairingStatus::expires_at>(ArrayDefault),
              field<&PairingStatus::locked_until>(ArrayDefault));

struct PairingGenerate {
  std::optional<std::uint64_t> expires_in_secs{};
  bool single_use = false;
  bool operator==(const PairingGenerate&) const = default;
};
MARNOX_RECORD(PairingGenerate, "Generate",
              field<&PairingGenerate::expires_in_secs>(),
              field<&PairingGenerate::single_use>());

// The secret is the user's and goes to the node as typed: no trimming, no rule of ours.
struct PairingCustom {
  std::string secret{};
  std::optional<std::uint64_t> expires_in_secs{};
  bool single_use = false;
  bool operator==(const PairingCustom&) const = default;
};
MARNOX_RECORD(PairingCustom, "Custom",
              field<&PairingCustom::secret>(Masked),
              field<&PairingCustom::expires_in_secs>(),
              field<&PairingCustom::single_use>());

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
MARNOX_RECORD(AdoptPairingCode, "PairingCode", field<&AdoptPairingCode::code>(Masked));

struct AdoptToken {
  std::string token{};
  bool operator==(const AdoptToken&) const = default;
};
MARNOX_RECORD(AdoptToken, "Token", field<&AdoptToken::token>(Masked));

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
              field<&ClusterPreferences::values>(DefaultWhenMissing),
              field<&ClusterPreferences::updated_at>(DefaultWhenMissing));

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
              field<&PeerEntry::node_id>(),
              field<&PeerEntry::name>(),
              field<&PeerEntry::addresses>(),
              field<&PeerEntry::identity>(),
              field<&PeerEntry::identity_updated_at>());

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
              field<&DiscoveredNode::address>(),
              field<&DiscoveredNode::hostname>(ArrayDefault).also_read_as("tailscale_hostname"),
              field<&DiscoveredNode::reachable>(DefaultWhenMissing),
              field<&DiscoveredNode::is_kolm_daemon>(DefaultWhenMissing).also_read_as("is_zet"),
              field<&DiscoveredNode::daemon_version>(ArrayDefault),
              field<&DiscoveredNode::display_name>(ArrayDefault),
              field<&DiscoveredNode::identity>(ArrayDefault),
              field<&DiscoveredNode::source>(OmitWhenAbsent));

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
              field<&RenameNode::node_id>().on_page(PageIdText),
              field<&RenameNode::name>());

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
              field<&UpdateClusterConfig::peers>(),
              field<&UpdateClusterConfig::advertise_addresses>(),
              field<&UpdateClusterConfig::default_pty_shell>(),
              field<&UpdateClusterConfig::default_session_user>(),
              field<&UpdateClusterConfig::keyboard_shortcuts>(),
              field<&UpdateClusterConfig::tunnel_enabled>());

struct RemoveNode {
  std::string node_id{};
  bool operator==(const RemoveNode&) const = default;
};
MARNOX_RECORD(RemoveNode, "RemoveNode", field<&RemoveNode::node_id>());

struct TrustPeerIdentity {
  std::string node_id{};
  std::string identity{};
  bool operator==(const TrustPeerIdentity&) const = default;
};
MARNOX_RECORD(TrustPeerIdentity, "TrustPeerIdentity",
              field<&TrustPeerIdentity::node_id>(),
              field<&TrustPeerIdentity::identity>());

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
              field<&SignNodeClaim::account>(),
              field<&SignNodeClaim::node_id>().on_page(PageIdText | PageEmptyIsNone));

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
              field<&GetNodeMetricsHistory::node_id>());

struct UpdateNodeDefaults {
  Uuid node_id{};
  std::optional<std::string> default_pty_shell{};
  std::optional<std::string> default_session_user{};
  std::optional<std::string> default_chat_dir{};
  std::optional<std::string> chat_workspaces_dir{};
  bool operator==(const UpdateNodeDefaults&) const = default;
};
MARNOX_RECORD(UpdateNodeDefaults, "UpdateNodeDefaults",
              field<&UpdateNodeDefaults::node_id>().on_page(PageIdText),
              field<&UpdateNodeDefaults::default_pty_shell>(),
              field<&UpdateNodeDefaults::default_session_user>(),
              field<&UpdateNodeDefaults::default_chat_dir>(),
              field<&UpdateNodeDefaults::chat_workspaces_dir>());

struct SetPairingSecret {
  PairingSecretRequest request{};
  bool operator==(const SetPairingSecret&) const = default;
};
MARNOX_RECORD(SetPairingSecret, "SetPairingSecret", field<&SetPairingSecret::request>());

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
              field<&InitCluster::cluster_token>(Masked),
              field<&InitCluster::peer_nodes>(),
              field<&InitCluster::advertise_address>(),
              field<&InitCluster::peer_port>(),
              field<&InitCluster::display_name>(),
              field<&InitCluster::restart>());

struct SetClusterPreferences {
  ClusterPreferences preferences{};
  bool operator==(const SetClusterPreferences&) const = default;
};
MARNOX_RECORD(SetClusterPreferences, "SetClusterPreferences",
              field<&SetClusterPreferences::preferences>());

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
              field<&AdoptNode::remote_ip>(),
              field<&AdoptNode::remote_port>(),
              field<&AdoptNode::credential>(),
              field<&AdoptNode::expected_identity>(),
              field<&AdoptNode::our_advertise_address>(),
              field<&AdoptNode::display_name>());

struct UpdateNodeCommands {
  Uuid node_id{};
  std::vector<NodeCommand> commands{};
  bool operator==(const UpdateNodeCommands&) const = default;
};
MARNOX_RECORD(UpdateNodeCommands, "UpdateNodeCommands",
              field<&UpdateNodeCommands::node_id>().on_page(PageIdText),
              field<&UpdateNodeCommands::commands>().on_page_as<NodeCommandsOnPage, &node_commands_on_page>());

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
              field<&ClusterActionAck::action>(),
              field<&ClusterActionAck::ok>(),
              field<&ClusterActionAck::message>());

struct DaemonRestartAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const DaemonRestartAck&) const = default;
};
MARNOX_RECORD(DaemonRestartAck, "DaemonRestartAck",
              field<&DaemonRestartAck::node_id>(),
              field<&DaemonRestartAck::ok>(),
              field<&DaemonRestartAck::message>());

struct LocalAddresses {
  std::vector<std::string> addresses{};
  bool operator==(const LocalAddresses&) const = default;
};
MARNOX_RECORD(LocalAddresses, "LocalAddresses", field<&LocalAddresses::addresses>());

struct LeaderChanged {
  std::optional<Uuid> leader_id{};
  std::optional<std::string> leader_address{};
  std::uint64_t term{};
  bool operator==(const LeaderChanged&) const = default;
};
MARNOX_RECORD(LeaderChanged, "LeaderChanged",
              field<&LeaderChanged::leader_id>(),
              field<&LeaderChanged::leader_address>(),
              field<&LeaderChanged::term>());

struct PairingSecretSet {
  std::optional<std::string> code{};
  std::optional<std::string> link{};
  PairingStatus status{};
  bool operator==(const PairingSecretSet&) const = default;
};
MARNOX_RECORD(PairingSecretSet, "PairingSecretSet",
              field<&PairingSecretSet::code>(Masked),
              field<&PairingSecretSet::link>(Masked),
              field<&PairingSecretSet::status>());

struct ClusterStatus {
  ClusterInfo cluster{};
  bool operator==(const ClusterStatus&) const = default;
};
MARNOX_RECORD(ClusterStatus, "ClusterStatus", field<&ClusterStatus::cluster>());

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
              field<&ClusterConfig::node_id>(),
              field<&ClusterConfig::peer_port>(),
              field<&ClusterConfig::peers>(),
              field<&ClusterConfig::advertise_addresses>(DefaultWhenMissing),
              field<&ClusterConfig::pairing>(),
              field<&ClusterConfig::identity>(),
              field<&ClusterConfig::default_pty_shell>(),
              field<&ClusterConfig::cluster_token>(Masked),
              field<&ClusterConfig::commands>(DefaultWhenMissing),
              field<&ClusterConfig::default_session_user>(),
              field<&ClusterConfig::keyboard_shortcuts>(DefaultWhenMissing),
              field<&ClusterConfig::tunnel_enabled>(DefaultWhenMissing),
              field<&ClusterConfig::tunnel_endpoint_id>(),
              field<&ClusterConfig::tunnel_relay_url>());

struct ClusterPreferences {
  protocol::ClusterPreferences preferences{};
  bool operator==(const ClusterPreferences&) const = default;
};
MARNOX_RECORD(ClusterPreferences, "ClusterPreferences", field<&ClusterPreferences::preferences>());

struct DiscoveredNodes {
  std::vector<DiscoveredNode> nodes{};
  std::optional<std::string> message{};
  bool operator==(const DiscoveredNodes&) const = default;
};
MARNOX_RECORD(DiscoveredNodes, "DiscoveredNodes",
              field<&DiscoveredNodes::nodes>(),
              field<&DiscoveredNodes::message>());

struct NodeMetricsHistory {
  Uuid node_id{};
  std::vector<NodeMetricsSample> samples{};
  bool operator==(const NodeMetricsHistory&) const = default;
};
MARNOX_RECORD(NodeMetricsHistory, "NodeMetricsHistory",
              field<&NodeMetricsHistory::node_id>(),
              field<&NodeMetricsHistory::samples>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in cluster.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_CLUSTER_CODECS(X)                   \
  X(marnox::protocol::NodeCommand)                 \
  X(std::vector<marnox::protocol::NodeCommand>)    \
  X(marnox::protocol::NodeRole)                    \
  X(marnox::protocol::NodeStorageInfo)             \
  X(marnox::protocol::NodeMetricsSample)           \
  X(marnox::protocol::NodeMetricsSummary)          \
  X(marnox::protocol::NodeInfo)                    \
  X(marnox::protocol::ClusterInfo)                 \
  X(marnox::protocol::PairingState)                \
  X(marnox::protocol::PairingStatus)               \
  X(marnox::protocol::PairingSecretRequest)        \
  X(marnox::protocol::AdoptCredential)             \
  X(marnox::protocol::ClusterPreferences)          \
  X(marnox::protocol::PeerEntry)                   \
  X(marnox::protocol::DiscoveredNode)              \
  X(std::vector<marnox::protocol::DiscoveredNode>) \
  X(marnox::protocol::PairingGenerate)             \
  X(marnox::protocol::PairingCustom)               \
  X(marnox::protocol::PairingClear)                \
  X(marnox::protocol::AdoptPairingCode)            \
  X(marnox::protocol::AdoptToken)
MARNOX_CLUSTER_CODECS(MARNOX_CODEC_EXTERN)
