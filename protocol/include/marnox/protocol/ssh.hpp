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
                 unit<SshCredentialKind::Key>(),
                 unit<SshCredentialKind::Password>());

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
              field<&SshAuthKeyFile::key_path>(),
              field<&SshAuthKeyFile::passphrase_set>(DefaultWhenMissing));

struct SshAuthKeyStored {
  bool key_set = false;
  bool passphrase_set = false;
  bool operator==(const SshAuthKeyStored&) const = default;
};
MARNOX_RECORD(SshAuthKeyStored, "KeyStored",
              field<&SshAuthKeyStored::key_set>(DefaultWhenMissing),
              field<&SshAuthKeyStored::passphrase_set>(DefaultWhenMissing));

struct SshAuthPassword {
  bool password_set = false;
  bool operator==(const SshAuthPassword&) const = default;
};
MARNOX_RECORD(SshAuthPassword, "Password",
              field<&SshAuthPassword::password_set>(DefaultWhenMissing));

struct SshAuthSavedKey {
  Uuid credential_id{};
  bool operator==(const SshAuthSavedKey&) const = default;
};
MARNOX_RECORD(SshAuthSavedKey, "SavedKey", field<&SshAuthSavedKey::credential_id>());

struct SshAuthSavedPassword {
  Uuid credential_id{};
  bool operator==(const SshAuthSavedPassword&) const = default;
};
MARNOX_RECORD(SshAuthSavedPassword, "SavedPassword", field<&SshAuthSavedPassword::credential_id>());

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
              field<&SshConnection::id>(),
              field<&SshConnection::node_id>(),
              field<&SshConnection::name>(),
              field<&SshConnection::host>(),
              field<&SshConnection::port>(DefaultWhenMissing),
              field<&SshConnection::username>(),
              field<&SshConnection::remote_dir>(OmitWhenAbsent),
              field<&SshConnection::auth>(),
              field<&SshConnection::extra_args>(DefaultWhenMissing),
              field<&SshConnection::created_at>(),
              field<&SshConnection::updated_at>());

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
              field<&SshCredential::id>(),
              field<&SshCredential::node_id>(),
              field<&SshCredential::name>(),
              field<&SshCredential::kind>(),
              field<&SshCredential::passphrase_set>(DefaultWhenMissing),
              field<&SshCredential::created_at>(),
              field<&SshCredential::updated_at>());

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
              field<&ListSshConnections::node_id>().on_page(PageIdText | PageEmptyIsNone));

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
              field<&SaveSshConnection::connection>(),
              field<&SaveSshConnection::password>(OmitWhenAbsent | Masked),
              field<&SaveSshConnection::passphrase>(OmitWhenAbsent | Masked),
              field<&SaveSshConnection::private_key>(OmitWhenAbsent | Masked),
              field<&SaveSshConnection::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct DeleteSshConnection {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshConnection&) const = default;
};
MARNOX_RECORD(DeleteSshConnection, "DeleteSshConnection",
              field<&DeleteSshConnection::id>().on_page(PageIdText),
              field<&DeleteSshConnection::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct ConnectSsh {
  Uuid id{};
  std::optional<Uuid> node_id{};
  std::optional<ClientIdentity> owner{};
  bool operator==(const ConnectSsh&) const = default;
};
MARNOX_RECORD(ConnectSsh, "ConnectSsh",
              field<&ConnectSsh::id>().on_page(PageIdText),
              field<&ConnectSsh::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&ConnectSsh::owner>(OmitWhenAbsent));

struct InstallSshKey {
  Uuid id{};
  std::string password{};
  std::optional<Uuid> node_id{};
  bool operator==(const InstallSshKey&) const = default;
};
MARNOX_RECORD(InstallSshKey, "InstallSshKey",
              field<&InstallSshKey::id>().on_page(PageIdText),
              field<&InstallSshKey::password>(Masked),
              field<&InstallSshKey::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct ListSshCredentials {
  std::optional<Uuid> node_id{};
  bool operator==(const ListSshCredentials&) const = default;
};
MARNOX_RECORD(ListSshCredentials, "ListSshCredentials",
              field<&ListSshCredentials::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct SaveSshCredential {
  SshCredential credential{};
  std::optional<std::string> secret{};
  std::optional<std::string> passphrase{};
  std::optional<Uuid> node_id{};
  bool operator==(const SaveSshCredential&) const = default;
};
MARNOX_RECORD(SaveSshCredential, "SaveSshCredential",
              field<&SaveSshCredential::credential>(),
              field<&SaveSshCredential::secret>(OmitWhenAbsent | Masked),
              field<&SaveSshCredential::passphrase>(OmitWhenAbsent | Masked),
              field<&SaveSshCredential::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct DeleteSshCredential {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshCredential&) const = default;
};
MARNOX_RECORD(DeleteSshCredential, "DeleteSshCredential",
              field<&DeleteSshCredential::id>().on_page(PageIdText),
              field<&DeleteSshCredential::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct MoveSshSecretToVault {
  Uuid id{};
  std::string name{};
  std::optional<Uuid> node_id{};
  bool operator==(const MoveSshSecretToVault&) const = default;
};
MARNOX_RECORD(MoveSshSecretToVault, "MoveSshSecretToVault",
              field<&MoveSshSecretToVault::id>().on_page(PageIdText),
              field<&MoveSshSecretToVault::name>(),
              field<&MoveSshSecretToVault::node_id>().on_page(PageIdText | PageEmptyIsNone));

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
              field<&SshConnections::node_id>(),
              field<&SshConnections::connections>());

struct SshConnectionSaved {
  std::string node_id{};
  SshConnection connection{};
  bool operator==(const SshConnectionSaved&) const = default;
};
MARNOX_RECORD(SshConnectionSaved, "SshConnectionSaved",
              field<&SshConnectionSaved::node_id>(),
              field<&SshConnectionSaved::connection>());

struct SshConnectionDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshConnectionDeleted&) const = default;
};
MARNOX_RECORD(SshConnectionDeleted, "SshConnectionDeleted",
              field<&SshConnectionDeleted::node_id>(),
              field<&SshConnectionDeleted::id>());

struct SshConnected {
  std::string node_id{};
  Uuid connection_id{};
  Uuid session_id{};
  bool operator==(const SshConnected&) const = default;
};
MARNOX_RECORD(SshConnected, "SshConnected",
              field<&SshConnected::node_id>(),
              field<&SshConnected::connection_id>(),
              field<&SshConnected::session_id>());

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
              field<&SshConnectFailed::node_id>(),
              field<&SshConnectFailed::connection_id>(),
              field<&SshConnectFailed::reason>(),
              field<&SshConnectFailed::detail>(),
              field<&SshConnectFailed::public_key>(ValueOmitWhenAbsent | ArrayDefault),
              field<&SshConnectFailed::fingerprint>(ValueOmitWhenAbsent | ArrayDefault));

struct SshKeyInstalled {
  std::string node_id{};
  Uuid connection_id{};
  bool operator==(const SshKeyInstalled&) const = default;
};
MARNOX_RECORD(SshKeyInstalled, "SshKeyInstalled",
              field<&SshKeyInstalled::node_id>(),
              field<&SshKeyInstalled::connection_id>());

struct SshCredentials {
  std::string node_id{};
  std::vector<SshCredential> credentials{};
  bool operator==(const SshCredentials&) const = default;
};
MARNOX_RECORD(SshCredentials, "SshCredentials",
              field<&SshCredentials::node_id>(),
              field<&SshCredentials::credentials>());

struct SshCredentialSaved {
  std::string node_id{};
  SshCredential credential{};
  bool operator==(const SshCredentialSaved&) const = default;
};
MARNOX_RECORD(SshCredentialSaved, "SshCredentialSaved",
              field<&SshCredentialSaved::node_id>(),
              field<&SshCredentialSaved::credential>());

struct SshCredentialDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshCredentialDeleted&) const = default;
};
MARNOX_RECORD(SshCredentialDeleted, "SshCredentialDeleted",
              field<&SshCredentialDeleted::node_id>(),
              field<&SshCredentialDeleted::id>());

struct SshSecretMovedToVault {
  std::string node_id{};
  SshConnection connection{};
  SshCredential credential{};
  bool reused = false;
  bool operator==(const SshSecretMovedToVault&) const = default;
};
MARNOX_RECORD(SshSecretMovedToVault, "SshSecretMovedToVault",
              field<&SshSecretMovedToVault::node_id>(),
              field<&SshSecretMovedToVault::connection>(),
              field<&SshSecretMovedToVault::credential>(),
              field<&SshSecretMovedToVault::reused>());

struct SshError {
  std::string node_id{};
  std::string message{};
  bool operator==(const SshError&) const = default;
};
MARNOX_RECORD(SshError, "SshError",
              field<&SshError::node_id>(),
              field<&SshError::message>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in ssh.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_SSH_CODECS(X)    \
  X(SshCredentialKind)          \
  X(SshAuthMethod)              \
  X(SshConnection)              \
  X(SshCredential)              \
  X(std::vector<SshConnection>) \
  X(std::vector<SshCredential>) \
  X(SshAuthAgent)               \
  X(SshAuthKeyFile)             \
  X(SshAuthKeyStored)           \
  X(SshAuthPassword)            \
  X(SshAuthSavedKey)            \
  X(SshAuthSavedPassword)
namespace marnox::protocol {
MARNOX_SSH_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
