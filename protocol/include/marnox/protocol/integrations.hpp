#pragma once
// The integrations records: requests this client sends and what nodes answer.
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

// ---------------------------------------------------------------------------------------
// Company workspace

struct ListCompanies {
  bool operator==(const ListCompanies&) const = default;
};
MARNOX_RECORD(ListCompanies, "ListCompanies");

struct DeleteCompany {
  Uuid id{};
  bool operator==(const DeleteCompany&) const = default;
};
MARNOX_RECORD(DeleteCompany, "DeleteCompany", field("id", &DeleteCompany::id));

struct SetCompanyToken {
  Uuid company_id{};
  std::string token{};
  bool operator==(const SetCompanyToken&) const = default;
};
MARNOX_RECORD(SetCompanyToken, "SetCompanyToken",
              field("company_id", &SetCompanyToken::company_id),
              field("token", &SetCompanyToken::token, Masked));

struct GetCompanySnapshot {
  Uuid company_id{};
  bool operator==(const GetCompanySnapshot&) const = default;
};
MARNOX_RECORD(GetCompanySnapshot, "GetCompanySnapshot",
              field("company_id", &GetCompanySnapshot::company_id));

struct RefreshCompany {
  Uuid company_id{};
  bool operator==(const RefreshCompany&) const = default;
};
MARNOX_RECORD(RefreshCompany, "RefreshCompany", field("company_id", &RefreshCompany::company_id));

struct GetCompanyThread {
  Uuid company_id{};
  std::uint64_t number{};
  bool operator==(const GetCompanyThread&) const = default;
};
MARNOX_RECORD(GetCompanyThread, "GetCompanyThread",
              field("company_id", &GetCompanyThread::company_id),
              field("number", &GetCompanyThread::number));

struct PostCompanyComment {
  Uuid company_id{};
  std::uint64_t number{};
  std::string body{};
  std::string request_id{};
  bool operator==(const PostCompanyComment&) const = default;
};
MARNOX_RECORD(PostCompanyComment, "PostCompanyComment",
              field("company_id", &PostCompanyComment::company_id),
              field("number", &PostCompanyComment::number),
              field("body", &PostCompanyComment::body),
              field("request_id", &PostCompanyComment::request_id));

struct CreateCeoThread {
  Uuid company_id{};
  std::string title{};
  std::string body{};
  std::string request_id{};
  bool operator==(const CreateCeoThread&) const = default;
};
MARNOX_RECORD(CreateCeoThread, "CreateCeoThread",
              field("company_id", &CreateCeoThread::company_id),
              field("title", &CreateCeoThread::title),
              field("body", &CreateCeoThread::body),
              field("request_id", &CreateCeoThread::request_id));

struct GetCompanyDocs {
  Uuid company_id{};
  bool operator==(const GetCompanyDocs&) const = default;
};
MARNOX_RECORD(GetCompanyDocs, "GetCompanyDocs", field("company_id", &GetCompanyDocs::company_id));

struct GetCompanyUsage {
  Uuid company_id{};
  bool operator==(const GetCompanyUsage&) const = default;
};
MARNOX_RECORD(GetCompanyUsage, "GetCompanyUsage",
              field("company_id", &GetCompanyUsage::company_id));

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

// ---------------------------------------------------------------------------------------
// Company workspace

struct CompanyActionResult {
  std::string request_id{};
  Uuid company_id{};
  std::optional<std::uint64_t> number{};
  bool ok{};
  std::string message{};
  bool operator==(const CompanyActionResult&) const = default;
};
MARNOX_RECORD(CompanyActionResult, "CompanyActionResult",
              field("request_id", &CompanyActionResult::request_id),
              field("company_id", &CompanyActionResult::company_id),
              field("number", &CompanyActionResult::number),
              field("ok", &CompanyActionResult::ok),
              field("message", &CompanyActionResult::message));

struct CompanyError {
  std::optional<Uuid> company_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const CompanyError&) const = default;
};
MARNOX_RECORD(CompanyError, "CompanyError",
              field("company_id", &CompanyError::company_id),
              field("request_id", &CompanyError::request_id),
              field("message", &CompanyError::message));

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
