#pragma once
// The ssh records: the saved connections and vault credentials a node keeps for the user,
// the requests this client sends about them and what nodes answer. The node does all SSH
// work and keeps every secret: the records carry only `_set` flags, and a secret travels
// once, beside a record, in a save request (masked in diagnostic text).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::protocol {

enum class SshCredentialKind : std::uint8_t { Key, Password };
MARNOX_UNIT_ENUM(SshCredentialKind, "SshCredentialKind",
                 unit_expectation("unit variant"),
                 unit(SshCredentialKind::Key, "key", "Key"),
                 unit(SshCredentialKind::Password, "password", "Password"));

// How a saved connection authenticates; the tag "method" may also be the variant's index.
struct SshAuthAgent {
  bool operator==(const SshAuthAgent&) const = default;
};
MARNOX_RECORD(SshAuthAgent, "Agent");

struct SshAuthKeyFile {
  std::string key_path{};
  bool passphrase_set = false;
  bool operator==(const SshAuthKeyFile&) const = default;
};
MARNOX_RECORD(SshAuthKeyFile, "KeyFile",
              field("key_path", &SshAuthKeyFile::key_path),
              field("passphrase_set", &SshAuthKeyFile::passphrase_set, DefaultWhenMissing));

struct SshAuthKeyStored {
  bool key_set = false;
  bool passphrase_set = false;
  bool operator==(const SshAuthKeyStored&) const = default;
};
MARNOX_RECORD(SshAuthKeyStored, "KeyStored",
              field("key_set", &SshAuthKeyStored::key_set, DefaultWhenMissing),
              field("passphrase_set", &SshAuthKeyStored::passphrase_set, DefaultWhenMissing));

struct SshAuthPassword {
  bool password_set = false;
  bool operator==(const SshAuthPassword&) const = default;
};
MARNOX_RECORD(SshAuthPassword, "Password",
              field("password_set", &SshAuthPassword::password_set, DefaultWhenMissing));

struct SshAuthSavedKey {
  Uuid credential_id{};
  bool operator==(const SshAuthSavedKey&) const = default;
};
MARNOX_RECORD(SshAuthSavedKey, "SavedKey", field("credential_id", &SshAuthSavedKey::credential_id));

struct SshAuthSavedPassword {
  Uuid credential_id{};
  bool operator==(const SshAuthSavedPassword&) const = default;
};
MARNOX_RECORD(SshAuthSavedPassword, "SavedPassword", field("credential_id", &SshAuthSavedPassword::credential_id));

struct SshAuthMethod : std::variant<SshAuthAgent, SshAuthKeyFile, SshAuthKeyStored, SshAuthPassword, SshAuthSavedKey,
                                    SshAuthSavedPassword> {
  using variant::variant;
};
MARNOX_TAGGED(SshAuthMethod, "SshAuthMethod", "method",
              alt<SshAuthAgent>("agent"),
              alt<SshAuthKeyFile>("key_file"),
              alt<SshAuthKeyStored>("key_stored"),
              alt<SshAuthPassword>("password"),
              alt<SshAuthSavedKey>("saved_key"),
              alt<SshAuthSavedPassword>("saved_password"));

// A saved SSH connection on a node. The client never creates ids or timestamps: the user
// interface supplies them and the node keeps them.
struct SshConnection {
  Uuid id{};
  std::optional<Uuid> node_id{};
  std::string name{};
  std::string host{};
  std::uint16_t port = 22;
  std::string username{};
  std::optional<std::string> remote_dir{};
  SshAuthMethod auth{};
  std::vector<std::string> extra_args{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const SshConnection&) const = default;
};
MARNOX_RECORD(SshConnection, "SshConnection",
              field("id", &SshConnection::id),
              field("node_id", &SshConnection::node_id),
              field("name", &SshConnection::name),
              field("host", &SshConnection::host),
              field("port", &SshConnection::port, DefaultWhenMissing),
              field("username", &SshConnection::username),
              field("remote_dir", &SshConnection::remote_dir, OmitWhenAbsent),
              field("auth", &SshConnection::auth),
              field("extra_args", &SshConnection::extra_args, DefaultWhenMissing),
              field("created_at", &SshConnection::created_at),
              field("updated_at", &SshConnection::updated_at));

// A credential of a node's vault; the secret itself never leaves the node.
struct SshCredential {
  Uuid id{};
  std::optional<Uuid> node_id{};
  std::string name{};
  SshCredentialKind kind{};
  bool passphrase_set = false;
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const SshCredential&) const = default;
};
MARNOX_RECORD(SshCredential, "SshCredential",
              field("id", &SshCredential::id),
              field("node_id", &SshCredential::node_id),
              field("name", &SshCredential::name),
              field("kind", &SshCredential::kind),
              field("passphrase_set", &SshCredential::passphrase_set, DefaultWhenMissing),
              field("created_at", &SshCredential::created_at),
              field("updated_at", &SshCredential::updated_at));

MARNOX_CODEC_EXTERN(SshCredentialKind)
MARNOX_CODEC_EXTERN(SshAuthMethod)
MARNOX_CODEC_EXTERN(SshConnection)
MARNOX_CODEC_EXTERN(SshCredential)
MARNOX_CODEC_EXTERN(std::vector<SshConnection>)
MARNOX_CODEC_EXTERN(std::vector<SshCredential>)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// SSH connections and credentials

struct ListSshConnections {
  std::optional<Uuid> node_id{};
  bool operator==(const ListSshConnections&) const = default;
};
MARNOX_RECORD(ListSshConnections, "ListSshConnections",
              field("node_id", &ListSshConnections::node_id));

// The secrets are left out when the user gave none; an empty text is sent as given.
struct SaveSshConnection {
  SshConnection connection{};
  std::optional<std::string> password{};
  std::optional<std::string> passphrase{};
  std::optional<std::string> private_key{};
  std::optional<Uuid> node_id{};
  bool operator==(const SaveSshConnection&) const = default;
};
MARNOX_RECORD(SaveSshConnection, "SaveSshConnection",
              field("connection", &SaveSshConnection::connection),
              field("password", &SaveSshConnection::password, OmitWhenAbsent | Masked),
              field("passphrase", &SaveSshConnection::passphrase, OmitWhenAbsent | Masked),
              field("private_key", &SaveSshConnection::private_key, OmitWhenAbsent | Masked),
              field("node_id", &SaveSshConnection::node_id));

struct DeleteSshConnection {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshConnection&) const = default;
};
MARNOX_RECORD(DeleteSshConnection, "DeleteSshConnection",
              field("id", &DeleteSshConnection::id),
              field("node_id", &DeleteSshConnection::node_id));

struct ConnectSsh {
  Uuid id{};
  std::optional<Uuid> node_id{};
  std::optional<ClientIdentity> owner{};
  bool operator==(const ConnectSsh&) const = default;
};
MARNOX_RECORD(ConnectSsh, "ConnectSsh",
              field("id", &ConnectSsh::id),
              field("node_id", &ConnectSsh::node_id),
              field("owner", &ConnectSsh::owner, OmitWhenAbsent));

struct InstallSshKey {
  Uuid id{};
  std::string password{};
  std::optional<Uuid> node_id{};
  bool operator==(const InstallSshKey&) const = default;
};
MARNOX_RECORD(InstallSshKey, "InstallSshKey",
              field("id", &InstallSshKey::id),
              field("password", &InstallSshKey::password, Masked),
              field("node_id", &InstallSshKey::node_id));

struct ListSshCredentials {
  std::optional<Uuid> node_id{};
  bool operator==(const ListSshCredentials&) const = default;
};
MARNOX_RECORD(ListSshCredentials, "ListSshCredentials",
              field("node_id", &ListSshCredentials::node_id));

struct SaveSshCredential {
  SshCredential credential{};
  std::optional<std::string> secret{};
  std::optional<std::string> passphrase{};
  std::optional<Uuid> node_id{};
  bool operator==(const SaveSshCredential&) const = default;
};
MARNOX_RECORD(SaveSshCredential, "SaveSshCredential",
              field("credential", &SaveSshCredential::credential),
              field("secret", &SaveSshCredential::secret, OmitWhenAbsent | Masked),
              field("passphrase", &SaveSshCredential::passphrase, OmitWhenAbsent | Masked),
              field("node_id", &SaveSshCredential::node_id));

struct DeleteSshCredential {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshCredential&) const = default;
};
MARNOX_RECORD(DeleteSshCredential, "DeleteSshCredential",
              field("id", &DeleteSshCredential::id),
              field("node_id", &DeleteSshCredential::node_id));

struct MoveSshSecretToVault {
  Uuid id{};
  std::string name{};
  std::optional<Uuid> node_id{};
  bool operator==(const MoveSshSecretToVault&) const = default;
};
MARNOX_RECORD(MoveSshSecretToVault, "MoveSshSecretToVault",
              field("id", &MoveSshSecretToVault::id),
              field("name", &MoveSshSecretToVault::name),
              field("node_id", &MoveSshSecretToVault::node_id));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// SSH connections and credentials. `node_id` stays the node's text: it is passed on, not
// checked.

struct SshConnections {
  std::string node_id{};
  std::vector<SshConnection> connections{};
  bool operator==(const SshConnections&) const = default;
};
MARNOX_RECORD(SshConnections, "SshConnections",
              field("node_id", &SshConnections::node_id),
              field("connections", &SshConnections::connections));

struct SshConnectionSaved {
  std::string node_id{};
  SshConnection connection{};
  bool operator==(const SshConnectionSaved&) const = default;
};
MARNOX_RECORD(SshConnectionSaved, "SshConnectionSaved",
              field("node_id", &SshConnectionSaved::node_id),
              field("connection", &SshConnectionSaved::connection));

struct SshConnectionDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshConnectionDeleted&) const = default;
};
MARNOX_RECORD(SshConnectionDeleted, "SshConnectionDeleted",
              field("node_id", &SshConnectionDeleted::node_id),
              field("id", &SshConnectionDeleted::id));

struct SshConnected {
  std::string node_id{};
  Uuid connection_id{};
  Uuid session_id{};
  bool operator==(const SshConnected&) const = default;
};
MARNOX_RECORD(SshConnected, "SshConnected",
              field("node_id", &SshConnected::node_id),
              field("connection_id", &SshConnected::connection_id),
              field("session_id", &SshConnected::session_id));

// The host key and its fingerprint: left out of the message's value form when absent, but
// the event to the user interface carries them as null (its route builds that payload).
struct SshConnectFailed {
  std::string node_id{};
  Uuid connection_id{};
  SshFailureReason reason{};
  std::string detail{};
  std::optional<std::string> public_key{};
  std::optional<std::string> fingerprint{};
  bool operator==(const SshConnectFailed&) const = default;
};
MARNOX_RECORD(SshConnectFailed, "SshConnectFailed",
              field("node_id", &SshConnectFailed::node_id),
              field("connection_id", &SshConnectFailed::connection_id),
              field("reason", &SshConnectFailed::reason),
              field("detail", &SshConnectFailed::detail),
              field("public_key", &SshConnectFailed::public_key, ValueOmitWhenAbsent | ArrayDefault),
              field("fingerprint", &SshConnectFailed::fingerprint, ValueOmitWhenAbsent | ArrayDefault));

struct SshKeyInstalled {
  std::string node_id{};
  Uuid connection_id{};
  bool operator==(const SshKeyInstalled&) const = default;
};
MARNOX_RECORD(SshKeyInstalled, "SshKeyInstalled",
              field("node_id", &SshKeyInstalled::node_id),
              field("connection_id", &SshKeyInstalled::connection_id));

struct SshCredentials {
  std::string node_id{};
  std::vector<SshCredential> credentials{};
  bool operator==(const SshCredentials&) const = default;
};
MARNOX_RECORD(SshCredentials, "SshCredentials",
              field("node_id", &SshCredentials::node_id),
              field("credentials", &SshCredentials::credentials));

struct SshCredentialSaved {
  std::string node_id{};
  SshCredential credential{};
  bool operator==(const SshCredentialSaved&) const = default;
};
MARNOX_RECORD(SshCredentialSaved, "SshCredentialSaved",
              field("node_id", &SshCredentialSaved::node_id),
              field("credential", &SshCredentialSaved::credential));

struct SshCredentialDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshCredentialDeleted&) const = default;
};
MARNOX_RECORD(SshCredentialDeleted, "SshCredentialDeleted",
              field("node_id", &SshCredentialDeleted::node_id),
              field("id", &SshCredentialDeleted::id));

struct SshSecretMovedToVault {
  std::string node_id{};
  SshConnection connection{};
  SshCredential credential{};
  bool reused = false;
  bool operator==(const SshSecretMovedToVault&) const = default;
};
MARNOX_RECORD(SshSecretMovedToVault, "SshSecretMovedToVault",
              field("node_id", &SshSecretMovedToVault::node_id),
              field("connection", &SshSecretMovedToVault::connection),
              field("credential", &SshSecretMovedToVault::credential),
              field("reused", &SshSecretMovedToVault::reused));

struct SshError {
  std::string node_id{};
  std::string message{};
  bool operator==(const SshError&) const = default;
};
MARNOX_RECORD(SshError, "SshError",
              field("node_id", &SshError::node_id),
              field("message", &SshError::message));

}  // namespace marnox::protocol::server
