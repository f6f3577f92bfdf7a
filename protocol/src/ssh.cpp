// The ssh records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/ssh.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool SshAuthKeyFile::operator==(const SshAuthKeyFile&) const = default;
bool SshAuthKeyStored::operator==(const SshAuthKeyStored&) const = default;
bool SshAuthPassword::operator==(const SshAuthPassword&) const = default;
bool SshAuthSavedKey::operator==(const SshAuthSavedKey&) const = default;
bool SshAuthSavedPassword::operator==(const SshAuthSavedPassword&) const = default;
bool SshConnection::operator==(const SshConnection&) const = default;
bool SshCredential::operator==(const SshCredential&) const = default;
bool client::ListSshConnections::operator==(const ListSshConnections&) const = default;
bool client::SaveSshConnection::operator==(const SaveSshConnection&) const = default;
bool client::DeleteSshConnection::operator==(const DeleteSshConnection&) const = default;
bool client::ConnectSsh::operator==(const ConnectSsh&) const = default;
bool client::InstallSshKey::operator==(const InstallSshKey&) const = default;
bool client::ListSshCredentials::operator==(const ListSshCredentials&) const = default;
bool client::SaveSshCredential::operator==(const SaveSshCredential&) const = default;
bool client::DeleteSshCredential::operator==(const DeleteSshCredential&) const = default;
bool client::MoveSshSecretToVault::operator==(const MoveSshSecretToVault&) const = default;
bool server::SshConnections::operator==(const SshConnections&) const = default;
bool server::SshConnectionSaved::operator==(const SshConnectionSaved&) const = default;
bool server::SshConnectionDeleted::operator==(const SshConnectionDeleted&) const = default;
bool server::SshConnected::operator==(const SshConnected&) const = default;
bool server::SshConnectFailed::operator==(const SshConnectFailed&) const = default;
bool server::SshKeyInstalled::operator==(const SshKeyInstalled&) const = default;
bool server::SshCredentials::operator==(const SshCredentials&) const = default;
bool server::SshCredentialSaved::operator==(const SshCredentialSaved&) const = default;
bool server::SshCredentialDeleted::operator==(const SshCredentialDeleted&) const = default;
bool server::SshSecretMovedToVault::operator==(const SshSecretMovedToVault&) const = default;
bool server::SshError::operator==(const SshError&) const = default;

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
