// The ssh records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/ssh.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_SSH_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::ListSshConnections)
MARNOX_CLIENT_MESSAGE(client::SaveSshConnection)
MARNOX_CLIENT_MESSAGE(client::DeleteSshConnection)
MARNOX_CLIENT_MESSAGE(client::ConnectSsh)
MARNOX_CLIENT_MESSAGE(client::InstallSshKey)
MARNOX_CLIENT_MESSAGE(client::ListSshCredentials)
MARNOX_CLIENT_MESSAGE(client::SaveSshCredential)
MARNOX_CLIENT_MESSAGE(client::DeleteSshCredential)
MARNOX_CLIENT_MESSAGE(client::MoveSshSecretToVault)

MARNOX_SERVER_MESSAGE(server::SshConnections)
MARNOX_SERVER_MESSAGE(server::SshConnectionSaved)
MARNOX_SERVER_MESSAGE(server::SshConnectionDeleted)
MARNOX_SERVER_MESSAGE(server::SshConnected)
MARNOX_SERVER_MESSAGE(server::SshConnectFailed)
MARNOX_SERVER_MESSAGE(server::SshKeyInstalled)
MARNOX_SERVER_MESSAGE(server::SshCredentials)
MARNOX_SERVER_MESSAGE(server::SshCredentialSaved)
MARNOX_SERVER_MESSAGE(server::SshCredentialDeleted)
MARNOX_SERVER_MESSAGE(server::SshSecretMovedToVault)
MARNOX_SERVER_MESSAGE(server::SshError)

}  // namespace marnox::protocol
