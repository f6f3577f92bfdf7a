# The messages whose records live in marnox/protocol/ssh.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(ssh
  CLIENT
    165 ListSshConnections list_ssh_connections
    166 DeleteSshConnection delete_ssh_connection
    167 InstallSshKey install_ssh_key
    168 ListSshCredentials list_ssh_credentials
    169 DeleteSshCredential delete_ssh_credential
    170 MoveSshSecretToVault move_ssh_secret_to_vault
    261 SaveSshConnection save_ssh_connection
    262 ConnectSsh connect_ssh
    263 SaveSshCredential save_ssh_credential
  SERVER
    122 SshConnectionDeleted ssh_connection_deleted
    123 SshConnected ssh_connected
    124 SshConnectFailed ssh_connect_failed
    125 SshKeyInstalled ssh_key_installed
    126 SshCredentialDeleted ssh_credential_deleted
    127 SshError ssh_error
    207 SshConnections ssh_connections
    208 SshConnectionSaved ssh_connection_saved
    209 SshCredentials ssh_credentials
    210 SshCredentialSaved ssh_credential_saved
    211 SshSecretMovedToVault ssh_secret_moved_to_vault)
