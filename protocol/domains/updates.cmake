# The messages whose records live in marnox/protocol/updates.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(updates
  CLIENT
    68 GetRemoteUpdateSettings get_remote_update_settings
    71 DaemonSelfUpdateFromUrl daemon_self_update_from_url
    72 RelayDaemonSelfUpdateFromUrl relay_daemon_self_update_from_url
    73 ClusterSelfUpdateFromUrl cluster_self_update_from_url
    74 RelayDaemonRestart relay_daemon_restart
    75 RelayEnableTls relay_enable_tls
    76 RelayTunnelEnable relay_tunnel_enable
    110 ListClientArtifacts list_client_artifacts
    111 DownloadClientArtifact download_client_artifact
    270 SetRemoteUpdateSettings set_remote_update_settings
  SERVER
    51 DaemonUpdateAck daemon_update_ack
    56 RemoteUpdateAvailable remote_update_available
    57 ClientArtifactChunk client_artifact_chunk
    58 ClientArtifactError client_artifact_error
    227 RemoteUpdateSettings remote_update_settings
    228 ClientArtifactList client_artifact_list)
