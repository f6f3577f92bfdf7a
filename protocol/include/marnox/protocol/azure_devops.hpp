#pragma once
// The Azure DevOps records: requests this client sends and what nodes answer.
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
// Azure DevOps

struct ListAzureDevopsAccounts {
  bool operator==(const ListAzureDevopsAccounts&) const = default;
};
MARNOX_RECORD(ListAzureDevopsAccounts, "ListAzureDevopsAccounts");

struct DeleteAzureDevopsAccount {
  Uuid id{};
  bool operator==(const DeleteAzureDevopsAccount&) const = default;
};
MARNOX_RECORD(DeleteAzureDevopsAccount, "DeleteAzureDevopsAccount",
              field("id", &DeleteAzureDevopsAccount::id));

struct SetAzureDevopsToken {
  Uuid account_id{};
  std::string token{};
  bool operator==(const SetAzureDevopsToken&) const = default;
};
MARNOX_RECORD(SetAzureDevopsToken, "SetAzureDevopsToken",
              field("account_id", &SetAzureDevopsToken::account_id),
              field("token", &SetAzureDevopsToken::token, Masked));

struct UseAzureDevopsAzCli {
  Uuid account_id{};
  std::optional<std::string> run_as_user{};
  bool operator==(const UseAzureDevopsAzCli&) const = default;
};
MARNOX_RECORD(UseAzureDevopsAzCli, "UseAzureDevopsAzCli",
              field("account_id", &UseAzureDevopsAzCli::account_id),
              field("run_as_user", &UseAzureDevopsAzCli::run_as_user));

struct GetAzureDevopsSnapshot {
  Uuid account_id{};
  bool operator==(const GetAzureDevopsSnapshot&) const = default;
};
MARNOX_RECORD(GetAzureDevopsSnapshot, "GetAzureDevopsSnapshot",
              field("account_id", &GetAzureDevopsSnapshot::account_id));

struct RefreshAzureDevops {
  Uuid account_id{};
  bool operator==(const RefreshAzureDevops&) const = default;
};
MARNOX_RECORD(RefreshAzureDevops, "RefreshAzureDevops",
              field("account_id", &RefreshAzureDevops::account_id));

struct GetAzureDevopsPull {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t pull_id{};
  bool operator==(const GetAzureDevopsPull&) const = default;
};
MARNOX_RECORD(GetAzureDevopsPull, "GetAzureDevopsPull",
              field("account_id", &GetAzureDevopsPull::account_id),
              field("repo", &GetAzureDevopsPull::repo),
              field("pull_id", &GetAzureDevopsPull::pull_id));

struct GetAzureDevopsBuild {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  bool operator==(const GetAzureDevopsBuild&) const = default;
};
MARNOX_RECORD(GetAzureDevopsBuild, "GetAzureDevopsBuild",
              field("account_id", &GetAzureDevopsBuild::account_id),
              field("project", &GetAzureDevopsBuild::project),
              field("build_id", &GetAzureDevopsBuild::build_id));

struct GetAzureDevopsBuildLog {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  std::uint64_t log_id{};
  bool operator==(const GetAzureDevopsBuildLog&) const = default;
};
MARNOX_RECORD(GetAzureDevopsBuildLog, "GetAzureDevopsBuildLog",
              field("account_id", &GetAzureDevopsBuildLog::account_id),
              field("project", &GetAzureDevopsBuildLog::project),
              field("build_id", &GetAzureDevopsBuildLog::build_id),
              field("log_id", &GetAzureDevopsBuildLog::log_id));

struct GetAzureDevopsWorkItem {
  Uuid account_id{};
  std::string org{};
  std::uint64_t id{};
  bool operator==(const GetAzureDevopsWorkItem&) const = default;
};
MARNOX_RECORD(GetAzureDevopsWorkItem, "GetAzureDevopsWorkItem",
              field("account_id", &GetAzureDevopsWorkItem::account_id),
              field("org", &GetAzureDevopsWorkItem::org),
              field("id", &GetAzureDevopsWorkItem::id));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Azure DevOps

struct AzureDevopsBuildLog {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  std::uint64_t log_id{};
  std::string log{};
  bool truncated{};
  bool operator==(const AzureDevopsBuildLog&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildLog, "AzureDevopsBuildLog",
              field("account_id", &AzureDevopsBuildLog::account_id),
              field("project", &AzureDevopsBuildLog::project),
              field("build_id", &AzureDevopsBuildLog::build_id),
              field("log_id", &AzureDevopsBuildLog::log_id),
              field("log", &AzureDevopsBuildLog::log),
              field("truncated", &AzureDevopsBuildLog::truncated));

struct AzureDevopsActionResult {
  std::string request_id{};
  Uuid account_id{};
  std::string target{};
  std::uint64_t id{};
  bool ok{};
  std::string message{};
  bool operator==(const AzureDevopsActionResult&) const = default;
};
MARNOX_RECORD(AzureDevopsActionResult, "AzureDevopsActionResult",
              field("request_id", &AzureDevopsActionResult::request_id),
              field("account_id", &AzureDevopsActionResult::account_id),
              field("target", &AzureDevopsActionResult::target),
              field("id", &AzureDevopsActionResult::id),
              field("ok", &AzureDevopsActionResult::ok),
              field("message", &AzureDevopsActionResult::message));

struct AzureDevopsError {
  std::optional<Uuid> account_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const AzureDevopsError&) const = default;
};
MARNOX_RECORD(AzureDevopsError, "AzureDevopsError",
              field("account_id", &AzureDevopsError::account_id),
              field("request_id", &AzureDevopsError::request_id),
              field("message", &AzureDevopsError::message));

}  // namespace marnox::protocol::server
