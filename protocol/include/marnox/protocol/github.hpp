#pragma once
// The GitHub integration records: requests this client sends and what nodes answer.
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

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// GitHub records the company workspace and Azure DevOps records carry too

// The combined state of the checks of a pull request or commit.
enum class GithubChecks { None, Pending, Success, Failure };
MARNOX_UNIT_ENUM(GithubChecks, "GithubChecks",
                 unit(GithubChecks::None, "none", "None"),
                 unit(GithubChecks::Pending, "pending", "Pending"),
                 unit(GithubChecks::Success, "success", "Success"),
                 unit(GithubChecks::Failure, "failure", "Failure"));

enum class GithubMergeMethod { Merge, Squash, Rebase };
MARNOX_UNIT_ENUM(GithubMergeMethod, "GithubMergeMethod",
                 unit(GithubMergeMethod::Merge, "merge", "Merge"),
                 unit(GithubMergeMethod::Squash, "squash", "Squash"),
                 unit(GithubMergeMethod::Rebase, "rebase", "Rebase"));

// The state of a repository token as the node reports it: whether one is set and whose it
// is. The token itself never comes back.
struct GithubAuth {
  bool token_set{};
  std::optional<std::string> login{};
  bool operator==(const GithubAuth&) const = default;
};
MARNOX_RECORD(GithubAuth, "GithubAuth",
              field("token_set", &GithubAuth::token_set),
              field("login", &GithubAuth::login, ArrayDefault));

struct GithubRateLimit {
  std::uint64_t limit{};
  std::uint64_t remaining{};
  UtcTime reset_at{};
  bool operator==(const GithubRateLimit&) const = default;
};
MARNOX_RECORD(GithubRateLimit, "GithubRateLimit",
              field("limit", &GithubRateLimit::limit),
              field("remaining", &GithubRateLimit::remaining),
              field("reset_at", &GithubRateLimit::reset_at));

// One changed file of a pull request.
struct GithubPrFile {
  std::string filename{};
  std::string status{};
  std::uint64_t additions{};
  std::uint64_t deletions{};
  std::optional<std::string> previous_filename{};
  std::optional<std::string> patch{};
  bool operator==(const GithubPrFile&) const = default;
};
MARNOX_RECORD(GithubPrFile, "GithubPrFile",
              field("filename", &GithubPrFile::filename),
              field("status", &GithubPrFile::status),
              field("additions", &GithubPrFile::additions),
              field("deletions", &GithubPrFile::deletions),
              field("previous_filename", &GithubPrFile::previous_filename, ArrayDefault),
              field("patch", &GithubPrFile::patch, ArrayDefault));

MARNOX_CODEC_EXTERN(GithubChecks)
MARNOX_CODEC_EXTERN(GithubMergeMethod)
MARNOX_CODEC_EXTERN(GithubAuth)
MARNOX_CODEC_EXTERN(GithubRateLimit)
MARNOX_CODEC_EXTERN(GithubPrFile)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// GitHub

struct ListGithubAccounts {
  bool operator==(const ListGithubAccounts&) const = default;
};
MARNOX_RECORD(ListGithubAccounts, "ListGithubAccounts");

struct DeleteGithubAccount {
  Uuid id{};
  bool operator==(const DeleteGithubAccount&) const = default;
};
MARNOX_RECORD(DeleteGithubAccount, "DeleteGithubAccount", field("id", &DeleteGithubAccount::id));

struct SetGithubToken {
  Uuid account_id{};
  std::string token{};
  bool operator==(const SetGithubToken&) const = default;
};
MARNOX_RECORD(SetGithubToken, "SetGithubToken",
              field("account_id", &SetGithubToken::account_id),
              field("token", &SetGithubToken::token, Masked));

struct ImportGithubTokenFromGh {
  Uuid account_id{};
  std::optional<std::string> run_as_user{};
  bool operator==(const ImportGithubTokenFromGh&) const = default;
};
MARNOX_RECORD(ImportGithubTokenFromGh, "ImportGithubTokenFromGh",
              field("account_id", &ImportGithubTokenFromGh::account_id),
              field("run_as_user", &ImportGithubTokenFromGh::run_as_user));

struct GetGithubSnapshot {
  Uuid account_id{};
  bool operator==(const GetGithubSnapshot&) const = default;
};
MARNOX_RECORD(GetGithubSnapshot, "GetGithubSnapshot",
              field("account_id", &GetGithubSnapshot::account_id));

struct RefreshGithub {
  Uuid account_id{};
  bool operator==(const RefreshGithub&) const = default;
};
MARNOX_RECORD(RefreshGithub, "RefreshGithub", field("account_id", &RefreshGithub::account_id));

struct GetGithubPull {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool operator==(const GetGithubPull&) const = default;
};
MARNOX_RECORD(GetGithubPull, "GetGithubPull",
              field("account_id", &GetGithubPull::account_id),
              field("repo", &GetGithubPull::repo),
              field("number", &GetGithubPull::number));

struct GetGithubCheckLog {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t check_run_id{};
  bool operator==(const GetGithubCheckLog&) const = default;
};
MARNOX_RECORD(GetGithubCheckLog, "GetGithubCheckLog",
              field("account_id", &GetGithubCheckLog::account_id),
              field("repo", &GetGithubCheckLog::repo),
              field("check_run_id", &GetGithubCheckLog::check_run_id));

struct GetProjectRepos {
  Uuid node_id{};
  bool operator==(const GetProjectRepos&) const = default;
};
MARNOX_RECORD(GetProjectRepos, "GetProjectRepos", field("node_id", &GetProjectRepos::node_id));

struct CreatePullWorktree {
  Uuid project_id{};
  std::uint64_t number{};
  std::optional<std::string> source_branch{};
  bool operator==(const CreatePullWorktree&) const = default;
};
MARNOX_RECORD(CreatePullWorktree, "CreatePullWorktree",
              field("project_id", &CreatePullWorktree::project_id),
              field("number", &CreatePullWorktree::number),
              field("source_branch", &CreatePullWorktree::source_branch));

struct GetGithubIssue {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool operator==(const GetGithubIssue&) const = default;
};
MARNOX_RECORD(GetGithubIssue, "GetGithubIssue",
              field("account_id", &GetGithubIssue::account_id),
              field("repo", &GetGithubIssue::repo),
              field("number", &GetGithubIssue::number));

struct GetGithubRun {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t run_id{};
  bool operator==(const GetGithubRun&) const = default;
};
MARNOX_RECORD(GetGithubRun, "GetGithubRun",
              field("account_id", &GetGithubRun::account_id),
              field("repo", &GetGithubRun::repo),
              field("run_id", &GetGithubRun::run_id));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// GitHub

struct GithubActionResult {
  std::string request_id{};
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool ok{};
  std::string message{};
  bool operator==(const GithubActionResult&) const = default;
};
MARNOX_RECORD(GithubActionResult, "GithubActionResult",
              field("request_id", &GithubActionResult::request_id),
              field("account_id", &GithubActionResult::account_id),
              field("repo", &GithubActionResult::repo),
              field("number", &GithubActionResult::number),
              field("ok", &GithubActionResult::ok),
              field("message", &GithubActionResult::message));

struct GithubCheckLog {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t check_run_id{};
  std::string log{};
  bool truncated{};
  bool operator==(const GithubCheckLog&) const = default;
};
MARNOX_RECORD(GithubCheckLog, "GithubCheckLog",
              field("account_id", &GithubCheckLog::account_id),
              field("repo", &GithubCheckLog::repo),
              field("check_run_id", &GithubCheckLog::check_run_id),
              field("log", &GithubCheckLog::log),
              field("truncated", &GithubCheckLog::truncated));

struct GithubError {
  std::optional<Uuid> account_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const GithubError&) const = default;
};
MARNOX_RECORD(GithubError, "GithubError",
              field("account_id", &GithubError::account_id),
              field("request_id", &GithubError::request_id),
              field("message", &GithubError::message));

}  // namespace marnox::protocol::server
