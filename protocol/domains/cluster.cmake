# The messages whose records live in marnox/protocol/cluster.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(cluster
  CLIENT
    33 ClusterStatus cluster_status
    34 TriggerSync trigger_sync
    35 GetClusterConfig get_cluster_config
    43 RenameNode rename_node
    44 UpdateClusterConfig update_cluster_config
    66 RemoveNode remove_node
    67 TrustPeerIdentity trust_peer_identity
    69 GetClusterPreferences get_cluster_preferences
    77 SignNodeClaim sign_node_claim
    93 DiscoverNodes discover_nodes
    95 GetLocalAddresses get_local_addresses
    99 GetNodeMetricsHistory get_node_metrics_history
    101 UpdateNodeDefaults update_node_defaults
    256 SetPairingSecret set_pairing_secret
    257 InitCluster init_cluster
    258 SetClusterPreferences set_cluster_preferences
    259 AdoptNode adopt_node
    260 UpdateNodeCommands update_node_commands
  SERVER
    36 ClusterActionAck cluster_action_ack
    52 DaemonRestartAck daemon_restart_ack
    70 LocalAddresses local_addresses
    81 LeaderChanged leader_changed
    201 PairingSecretSet pairing_secret_set
    202 ClusterStatus cluster_status
    203 ClusterConfig cluster_config
    204 ClusterPreferences cluster_preferences
    205 DiscoveredNodes discovered_nodes
    206 NodeMetricsHistory node_metrics_history)
