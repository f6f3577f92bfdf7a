#pragma once
// The ssh records: requests this client sends and what nodes answer.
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
// SSH, cloud services and feature flags

struct SetClusterFeatureConfig {
  bool early_access{};
  std::map<std::string, bool> overrides{};
  bool operator==(const SetClusterFeatureConfig&) const = default;
};
MARNOX_RECORD(SetClusterFeatureConfig, "SetClusterFeatureConfig",
              field("early_access", &SetClusterFeatureConfig::early_access),
              field("overrides", &SetClusterFeatureConfig::overrides));

struct ListSshConnections {
  std::optional<Uuid> node_id{};
  bool operator==(const ListSshConnections&) const = default;
};
MARNOX_RECORD(ListSshConnections, "ListSshConnections",
              field("node_id", &ListSshConnections::node_id));

struct DeleteSshConnection {
  Uuid id{};
  std::optional<Uuid> node_id{};
  bool operator==(const DeleteSshConnection&) const = default;
};
MARNOX_RECORD(DeleteSshConnection, "DeleteSshConnection",
              field("id", &DeleteSshConnection::id),
              field("node_id", &DeleteSshConnection::node_id));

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
// SSH, cloud services and feature flags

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
              field("public_key", &SshConnectFailed::public_key, ValueOmitWhenAbsent),
              field("fingerprint", &SshConnectFailed::fingerprint, ValueOmitWhenAbsent));

struct SshKeyInstalled {
  std::string node_id{};
  Uuid connection_id{};
  bool operator==(const SshKeyInstalled&) const = default;
};
MARNOX_RECORD(SshKeyInstalled, "SshKeyInstalled",
              field("node_id", &SshKeyInstalled::node_id),
              field("connection_id", &SshKeyInstalled::connection_id));

struct SshCredentialDeleted {
  std::string node_id{};
  Uuid id{};
  bool operator==(const SshCredentialDeleted&) const = default;
};
MARNOX_RECORD(SshCredentialDeleted, "SshCredentialDeleted",
              field("node_id", &SshCredentialDeleted::node_id),
              field("id", &SshCredentialDeleted::id));

struct SshError {
  std::string node_id{};
  std::string message{};
  bool operator==(const SshError&) const = default;
};
MARNOX_RECORD(SshError, "SshError",
              field("node_id", &SshError::node_id),
              field("message", &SshError::message));

}  // namespace marnox::protocol::server
