#pragma once
// The agents records: requests this client sends and what nodes answer.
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
// Agent documents, assets and settings

struct ListAgentDocs {
  bool operator==(const ListAgentDocs&) const = default;
};
MARNOX_RECORD(ListAgentDocs, "ListAgentDocs");

struct DeleteAgentDoc {
  Uuid id{};
  bool operator==(const DeleteAgentDoc&) const = default;
};
MARNOX_RECORD(DeleteAgentDoc, "DeleteAgentDoc", field("id", &DeleteAgentDoc::id));

struct GetAgentDocStatus {
  Uuid doc_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const GetAgentDocStatus&) const = default;
};
MARNOX_RECORD(GetAgentDocStatus, "GetAgentDocStatus",
              field("doc_id", &GetAgentDocStatus::doc_id),
              field("node_id", &GetAgentDocStatus::node_id),
              field("user", &GetAgentDocStatus::user, OmitWhenAbsent));

struct ApplyAgentDoc {
  Uuid doc_id{};
  std::optional<std::vector<std::string>> targets{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool overwrite{};
  bool operator==(const ApplyAgentDoc&) const = default;
};
MARNOX_RECORD(ApplyAgentDoc, "ApplyAgentDoc",
              field("doc_id", &ApplyAgentDoc::doc_id),
              field("targets", &ApplyAgentDoc::targets, OmitWhenAbsent),
              field("node_id", &ApplyAgentDoc::node_id),
              field("user", &ApplyAgentDoc::user, OmitWhenAbsent),
              field("overwrite", &ApplyAgentDoc::overwrite));

struct ListAgentAssets {
  bool operator==(const ListAgentAssets&) const = default;
};
MARNOX_RECORD(ListAgentAssets, "ListAgentAssets");

struct DeleteAgentAsset {
  Uuid id{};
  bool operator==(const DeleteAgentAsset&) const = default;
};
MARNOX_RECORD(DeleteAgentAsset, "DeleteAgentAsset", field("id", &DeleteAgentAsset::id));

struct ApplyAgentAssets {
  std::vector<Uuid> ids{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool overwrite{};
  bool operator==(const ApplyAgentAssets&) const = default;
};
MARNOX_RECORD(ApplyAgentAssets, "ApplyAgentAssets",
              field("ids", &ApplyAgentAssets::ids),
              field("node_id", &ApplyAgentAssets::node_id),
              field("user", &ApplyAgentAssets::user, OmitWhenAbsent),
              field("overwrite", &ApplyAgentAssets::overwrite));

struct GetAgentVars {
  bool operator==(const GetAgentVars&) const = default;
};
MARNOX_RECORD(GetAgentVars, "GetAgentVars");

struct ListAgentUsers {
  std::optional<Uuid> node_id{};
  bool operator==(const ListAgentUsers&) const = default;
};
MARNOX_RECORD(ListAgentUsers, "ListAgentUsers", field("node_id", &ListAgentUsers::node_id));

struct ListAgentProviders {
  bool operator==(const ListAgentProviders&) const = default;
};
MARNOX_RECORD(ListAgentProviders, "ListAgentProviders");

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Agent documents, assets and settings

struct AgentDocDeleted {
  Uuid id{};
  bool operator==(const AgentDocDeleted&) const = default;
};
MARNOX_RECORD(AgentDocDeleted, "AgentDocDeleted", field("id", &AgentDocDeleted::id));

struct AgentDocError {
  std::string message{};
  bool operator==(const AgentDocError&) const = default;
};
MARNOX_RECORD(AgentDocError, "AgentDocError", field("message", &AgentDocError::message));

struct AgentAssetDeleted {
  Uuid id{};
  bool operator==(const AgentAssetDeleted&) const = default;
};
MARNOX_RECORD(AgentAssetDeleted, "AgentAssetDeleted", field("id", &AgentAssetDeleted::id));

struct AgentAssetError {
  std::string message{};
  bool operator==(const AgentAssetError&) const = default;
};
MARNOX_RECORD(AgentAssetError, "AgentAssetError", field("message", &AgentAssetError::message));

}  // namespace marnox::protocol::server
