#pragma once
// The GitHub integration records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// The GitHub records a node reports and the actions it is asked to carry out. The company
// workspace and Azure DevOps records reuse GithubAuth, GithubRateLimit, GithubMergeMethod,
// GithubChecks and GithubPrFile unchanged. A token never appears in any of them: the node
// keeps it and reports only whether one is set.
//
// Every optional member may also be left off the end of a record's array form.

enum class GithubMergeMethod : std::uint8_t { Merge, Squash, Rebase };
MARNOX_UNIT_ENUM(GithubMergeMethod, "GithubMergeMethod",
                 unit<GithubMergeMethod::Merge>(),
                 unit<GithubMergeMethod::Squash>(),
                 unit<GithubMergeMethod::Rebase>());

enum class GithubChecks : std::uint8_t { None, Pending, Success, Failure };
MARNOX_UNIT_ENUM(GithubChecks, "GithubChecks",
                 unit<GithubChecks::None>(),
                 unit<GithubChecks::Pending>(),
                 unit<GithubChecks::Success>(),
                 unit<GithubChecks::Failure>());

enum class GithubReviewDecision : std::uint8_t { Approved, ChangesRequested };
MARNOX_UNIT_ENUM(GithubReviewDecision, "GithubReviewDecision",
                 unit<GithubReviewDecision::Approved>(),
                 unit<GithubReviewDecision::ChangesRequested>());

enum class RepoHost : std::uint8_t { Github, AzureDevops };
MARNOX_UNIT_ENUM(RepoHost, "RepoHost",
                 unit<RepoHost::Github>(),
                 unit<RepoHost::AzureDevops>());

// One account hosted on a node. The user interface chooses the id of a new account; the
// client sends the record as read, defaults filled in.
struct GithubAccountConfig {
  Uuid id{};
  std::string name{};
  Uuid host_node_id{};
  std::uint32_t poll_interval_secs = 60;
  GithubMergeMethod merge_method = GithubMergeMethod::Squash;
  std::vector<std::string> pinned{};
  std::vector<std::string> hidden{};
  bool operator==(const GithubAccountConfig&) const = default;
};
MARNOX_RECORD(GithubAccountConfig, "GithubAccountConfig",
              field<&GithubAccountConfig::id>(),
              field<&GithubAccountConfig::name>(),
              field<&GithubAccountConfig::host_node_id>(),
              field<&GithubAccountConfig::poll_interval_secs>(DefaultWhenMissing),
              field<&GithubAccountConfig::merge_method>(DefaultWhenMissing),
              field<&GithubAccountConfig::pinned>(DefaultWhenMissing),
              field<&GithubAccountConfig::hidden>(DefaultWhenMissing));

struct GithubAuth {
  bool token_set{};
  std::optional<std::string> login{};
  bool operator==(const GithubAuth&) const = default;
};
MARNOX_RECORD(GithubAuth, "GithubAuth",
              field<&GithubAuth::token_set>(),
              field<&GithubAuth::login>(ArrayDefault));

struct GithubRateLimit {
  std::uint64_t limit{};
  std::uint64_t remaining{};
  UtcTime reset_at{};
  bool operator==(const GithubRateLimit&) const = default;
};
MARNOX_RECORD(GithubRateLimit, "GithubRateLimit",
              field<&GithubRateLimit::limit>(),
              field<&GithubRateLimit::remaining>(),
              field<&GithubRateLimit::reset_at>());

struct ProjectRepo {
  Uuid project_id{};
  RepoHost host{};
  std::string repo{};
  bool operator==(const ProjectRepo&) const = default;
};
MARNOX_RECORD(ProjectRepo, "ProjectRepo",
              field<&ProjectRepo::project_id>(),
              field<&ProjectRepo::host>(),
              field<&ProjectRepo::repo>());

struct GithubPull {
  std::string repo{};
  std::uint64_t number{};
  std::string title{};
  std::string author{};
  std::uint64_t author_id{};
  bool draft{};
  UtcTime created_at{};
  UtcTime updated_at{};
  std::string head_ref{};
  std::string head_sha{};
  std::string base_ref{};
  std::vector<std::string> labels{};
  std::vector<std::string> requested_reviewers{};
  std::vector<std::uint64_t> requested_reviewer_ids{};
  std::vector<std::string> assignees{};
  GithubChecks checks = GithubChecks::None;
  std::optional<GithubReviewDecision> review_decision{};
  std::string html_url{};
  bool operator==(const GithubPull&) const = default;
};
MARNOX_RECORD(GithubPull, "GithubPull",
              field<&GithubPull::repo>(),
              field<&GithubPull::number>(),
              field<&GithubPull::title>(),
              field<&GithubPull::author>(),
              field<&GithubPull::author_id>(),
              field<&GithubPull::draft>(),
              field<&GithubPull::created_at>(),
              field<&GithubPull::updated_at>(),
              field<&GithubPull::head_ref>(),
              field<&GithubPull::head_sha>(),
              field<&GithubPull::base_ref>(),
              field<&GithubPull::labels>(DefaultWhenMissing),
              field<&GithubPull::requested_reviewers>(DefaultWhenMissing),
              field<&GithubPull::requested_reviewer_ids>(DefaultWhenMissing),
              field<&GithubPull::assignees>(DefaultWhenMissing),
              field<&GithubPull::checks>(DefaultWhenMissing),
              field<&GithubPull::review_decision>(ArrayDefault),
              field<&GithubPull::html_url>());

struct GithubWorkflowRun {
  std::string repo{};
  std::uint64_t id{};
  std::string name{};
  std::string display_title{};
  std::optional<std::string> head_branch{};
  std::string head_sha{};
  std::string event{};
  std::string status{};
  std::optional<std::string> conclusion{};
  std::optional<std::string> actor{};
  std::uint64_t run_attempt{};
  UtcTime created_at{};
  UtcTime updated_at{};
  std::string html_url{};
  std::vector<std::uint64_t> pull_numbers{};
  bool operator==(const GithubWorkflowRun&) const = default;
};
MARNOX_RECORD(GithubWorkflowRun, "GithubWorkflowRun",
              field<&GithubWorkflowRun::repo>(),
              field<&GithubWorkflowRun::id>(),
              field<&GithubWorkflowRun::name>(),
              field<&GithubWorkflowRun::display_title>(),
              field<&GithubWorkflowRun::head_branch>(ArrayDefault),
              field<&GithubWorkflowRun::head_sha>(),
              field<&GithubWorkflowRun::event>(),
              field<&GithubWorkflowRun::status>(),
              field<&GithubWorkflowRun::conclusion>(ArrayDefault),
              field<&GithubWorkflowRun::actor>(ArrayDefault),
              field<&GithubWorkflowRun::run_attempt>(),
              field<&GithubWorkflowRun::created_at>(),
              field<&GithubWorkflowRun::updated_at>(),
              field<&GithubWorkflowRun::html_url>(),
              field<&GithubWorkflowRun::pull_numbers>(DefaultWhenMissing));

struct GithubRepo {
  std::string full_name{};
  std::optional<std::string> description{};
  bool private_{};
  bool archived{};
  bool fork{};
  std::string default_branch{};
  std::optional<UtcTime> pushed_at{};
  std::uint64_t open_pulls{};
  GithubChecks default_checks = GithubChecks::None;
  std::string html_url{};
  bool operator==(const GithubRepo&) const = default;
};
MARNOX_RECORD(GithubRepo, "GithubRepo",
              field<&GithubRepo::full_name>(),
              field<&GithubRepo::description>(ArrayDefault),
              field<&GithubRepo::private_>("private"),
              field<&GithubRepo::archived>(),
              field<&GithubRepo::fork>(),
              field<&GithubRepo::default_branch>(),
              field<&GithubRepo::pushed_at>(ArrayDefault),
              field<&GithubRepo::open_pulls>(),
              field<&GithubRepo::default_checks>(DefaultWhenMissing),
              field<&GithubRepo::html_url>());

struct GithubIssue {
  std::string repo{};
  std::uint64_t number{};
  std::string title{};
  std::string author{};
  std::uint64_t author_id{};
  std::vector<std::string> labels{};
  std::vector<std::string> assignees{};
  std::uint64_t comments{};  // a count
  UtcTime created_at{};
  UtcTime updated_at{};
  std::string html_url{};
  bool operator==(const GithubIssue&) const = default;
};
MARNOX_RECORD(GithubIssue, "GithubIssue",
              field<&GithubIssue::repo>(),
              field<&GithubIssue::number>(),
              field<&GithubIssue::title>(),
              field<&GithubIssue::author>(),
              field<&GithubIssue::author_id>(),
              field<&GithubIssue::labels>(DefaultWhenMissing),
              field<&GithubIssue::assignees>(DefaultWhenMissing),
              field<&GithubIssue::comments>(),
              field<&GithubIssue::created_at>(),
              field<&GithubIssue::updated_at>(),
              field<&GithubIssue::html_url>());

// The polled state of one account. `fast` is the node's own flag, carried unread.
struct GithubSnapshot {
  Uuid account_id{};
  GithubAuth auth{};
  std::vector<GithubRepo> repos{};
  std::vector<GithubPull> pulls{};
  std::vector<GithubIssue> issues{};
  std::vector<GithubWorkflowRun> runs{};
  std::optional<UtcTime> fetched_at{};
  std::optional<GithubRateLimit> rate{};
  std::optional<std::string> last_error{};
  bool fast{};
  bool operator==(const GithubSnapshot&) const = default;
};
MARNOX_RECORD(GithubSnapshot, "GithubSnapshot",
              field<&GithubSnapshot::account_id>(),
              field<&GithubSnapshot::auth>(),
              field<&GithubSnapshot::repos>(),
              field<&GithubSnapshot::pulls>(),
              field<&GithubSnapshot::issues>(DefaultWhenMissing),
              field<&GithubSnapshot::runs>(DefaultWhenMissing),
              field<&GithubSnapshot::fetched_at>(ArrayDefault),
              field<&GithubSnapshot::rate>(ArrayDefault),
              field<&GithubSnapshot::last_error>(ArrayDefault),
              field<&GithubSnapshot::fast>(DefaultWhenMissing));

struct GithubReview {
  std::uint64_t id{};
  std::string author{};
  std::string state{};
  std::string body{};
  std::optional<UtcTime> submitted_at{};
  std::string html_url{};
  bool operator==(const GithubReview&) const = default;
};
MARNOX_RECORD(GithubReview, "GithubReview",
              field<&GithubReview::id>(),
              field<&GithubReview::author>(),
              field<&GithubReview::state>(),
              field<&GithubReview::body>(DefaultWhenMissing),
              field<&GithubReview::submitted_at>(ArrayDefault),
              field<&GithubReview::html_url>());

struct GithubComment {
  std::uint64_t id{};
  std::string author{};
  std::string body{};
  UtcTime created_at{};
  std::string html_url{};
  bool operator==(const GithubComment&) const = default;
};
MARNOX_RECORD(GithubComment, "GithubComment",
              field<&GithubComment::id>(),
              field<&GithubComment::author>(),
              field<&GithubComment::body>(),
              field<&GithubComment::created_at>(),
              field<&GithubComment::html_url>());

struct GithubIssueDetail {
  Uuid account_id{};
  GithubIssue issue{};
  std::string body{};
  std::string state{};
  std::vector<GithubComment> comments{};
  bool operator==(const GithubIssueDetail&) const = default;
};
MARNOX_RECORD(GithubIssueDetail, "GithubIssueDetail",
              field<&GithubIssueDetail::account_id>(),
              field<&GithubIssueDetail::issue>(),
              field<&GithubIssueDetail::body>(DefaultWhenMissing),
              field<&GithubIssueDetail::state>(),
              field<&GithubIssueDetail::comments>());

struct GithubRunJob {
  std::uint64_t id{};
  std::string name{};
  std::string status{};
  std::optional<std::string> conclusion{};
  std::optional<UtcTime> started_at{};
  std::optional<UtcTime> completed_at{};
  std::string html_url{};
  bool operator==(const GithubRunJob&) const = default;
};
MARNOX_RECORD(GithubRunJob, "GithubRunJob",
              field<&GithubRunJob::id>(),
              field<&GithubRunJob::name>(),
              field<&GithubRunJob::status>(),
              field<&GithubRunJob::conclusion>(ArrayDefault),
              field<&GithubRunJob::started_at>(ArrayDefault),
              field<&GithubRunJob::completed_at>(ArrayDefault),
              field<&GithubRunJob::html_url>());

struct GithubRunDetail {
  Uuid account_id{};
  GithubWorkflowRun run{};
  std::vector<GithubRunJob> jobs{};
  bool operator==(const GithubRunDetail&) const = default;
};
MARNOX_RECORD(GithubRunDetail, "GithubRunDetail",
              field<&GithubRunDetail::account_id>(),
              field<&GithubRunDetail::run>(),
              field<&GithubRunDetail::jobs>());

struct GithubCheckRun {
  std::uint64_t id{};
  std::string name{};
  std::string status{};
  std::optional<std::string> conclusion{};
  std::string html_url{};
  std::optional<UtcTime> started_at{};
  std::optional<UtcTime> completed_at{};
  bool actions_job{};
  bool operator==(const GithubCheckRun&) const = default;
};
MARNOX_RECORD(GithubCheckRun, "GithubCheckRun",
              field<&GithubCheckRun::id>(),
              field<&GithubCheckRun::name>(),
              field<&GithubCheckRun::status>(),
              field<&GithubCheckRun::conclusion>(ArrayDefault),
              field<&GithubCheckRun::html_url>(),
              field<&GithubCheckRun::started_at>(ArrayDefault),
              field<&GithubCheckRun::completed_at>(ArrayDefault),
              field<&GithubCheckRun::actions_job>());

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
              field<&GithubPrFile::filename>(),
              field<&GithubPrFile::status>(),
              field<&GithubPrFile::additions>(),
              field<&GithubPrFile::deletions>(),
              field<&GithubPrFile::previous_filename>(ArrayDefault),
              field<&GithubPrFile::patch>(ArrayDefault));

// No count is compared with the lists: `files` may hold only part of `changed_files`.
struct GithubPullDetail {
  Uuid account_id{};
  GithubPull pull{};
  std::string body{};
  std::string state{};
  bool merged{};
  std::optional<bool> mergeable{};
  std::optional<std::string> mergeable_state{};
  std::uint64_t additions{};
  std::uint64_t deletions{};
  std::uint64_t changed_files{};
  std::vector<GithubCheckRun> checks{};
  std::vector<GithubReview> reviews{};
  std::vector<GithubComment> comments{};
  std::vector<GithubPrFile> files{};
  bool files_truncated{};
  bool operator==(const GithubPullDetail&) const = default;
};
MARNOX_RECORD(GithubPullDetail, "GithubPullDetail",
              field<&GithubPullDetail::account_id>(),
              field<&GithubPullDetail::pull>(),
              field<&GithubPullDetail::body>(DefaultWhenMissing),
              field<&GithubPullDetail::state>(),
              field<&GithubPullDetail::merged>(),
              field<&GithubPullDetail::mergeable>(ArrayDefault),
              field<&GithubPullDetail::mergeable_state>(ArrayDefault),
              field<&GithubPullDetail::additions>(),
              field<&GithubPullDetail::deletions>(),
              field<&GithubPullDetail::changed_files>(),
              field<&GithubPullDetail::checks>(),
              field<&GithubPullDetail::reviews>(),
              field<&GithubPullDetail::comments>(),
              field<&GithubPullDetail::files>(),
              field<&GithubPullDetail::files_truncated>(DefaultWhenMissing));

// ---- actions: tagged by "kind", always written in object form with every field -------------

struct GithubActionApprove {
  std::optional<std::string> body{};
  bool operator==(const GithubActionApprove&) const = default;
};
MARNOX_RECORD(GithubActionApprove, "Approve", field<&GithubActionApprove::body>(ArrayDefault));

struct GithubActionRequestChanges {
  std::string body{};
  bool operator==(const GithubActionRequestChanges&) const = default;
};
MARNOX_RECORD(GithubActionRequestChanges, "RequestChanges", field<&GithubActionRequestChanges::body>());

struct GithubActionComment {
  std::string body{};
  bool operator==(const GithubActionComment&) const = default;
};
MARNOX_RECORD(GithubActionComment, "Comment", field<&GithubActionComment::body>());

struct GithubActionMerge {
  std::optional<GithubMergeMethod> method{};
  bool operator==(const GithubActionMerge&) const = default;
};
MARNOX_RECORD(GithubActionMerge, "Merge", field<&GithubActionMerge::method>(ArrayDefault));

#define MARNOX_GITHUB_UNIT_ACTION_(Type, Name)           \
  struct Type {                                         \
    bool operator==(const Type&) const = default;       \
  };                                                    \
  MARNOX_RECORD(Type, Name);
MARNOX_GITHUB_UNIT_ACTION_(GithubActionClose, "Close")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionReopen, "Reopen")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionMarkReady, "MarkReady")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionRerunFailedChecks, "RerunFailedChecks")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionAssignMe, "AssignMe")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionRerunFailed, "RerunFailed")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionRerun, "Rerun")
MARNOX_GITHUB_UNIT_ACTION_(GithubActionCancel, "Cancel")
#undef MARNOX_GITHUB_UNIT_ACTION_

struct GithubPullAction : std::variant<GithubActionApprove, GithubActionRequestChanges, GithubActionComment, GithubActionMerge, GithubActionClose,
                                       GithubActionReopen, GithubActionMarkReady, GithubActionRerunFailedChecks> {
  using variant::variant;
};
MARNOX_TAGGED(GithubPullAction, "GithubPullAction", "kind",
              alt<GithubActionApprove>("approve"),
              alt<GithubActionRequestChanges>("request_changes"),
              alt<GithubActionComment>("comment"),
              alt<GithubActionMerge>("merge"),
              alt<GithubActionClose>("close"),
              alt<GithubActionReopen>("reopen"),
              alt<GithubActionMarkReady>("mark_ready"),
              alt<GithubActionRerunFailedChecks>("rerun_failed_checks"));

struct GithubIssueAction : std::variant<GithubActionComment, GithubActionClose, GithubActionReopen, GithubActionAssignMe> {
  using variant::variant;
};
MARNOX_TAGGED(GithubIssueAction, "GithubIssueAction", "kind",
              alt<GithubActionComment>("comment"),
              alt<GithubActionClose>("close"),
              alt<GithubActionReopen>("reopen"),
              alt<GithubActionAssignMe>("assign_me"));

struct GithubRunAction : std::variant<GithubActionRerunFailed, GithubActionRerun, GithubActionCancel> {
  using variant::variant;
};
MARNOX_TAGGED(GithubRunAction, "GithubRunAction", "kind",
              alt<GithubActionRerunFailed>("rerun_failed"),
              alt<GithubActionRerun>("rerun"),
              alt<GithubActionCancel>("cancel"));

MARNOX_CODEC_EXTERN(GithubMergeMethod)
MARNOX_CODEC_EXTERN(GithubChecks)
MARNOX_CODEC_EXTERN(GithubReviewDecision)
MARNOX_CODEC_EXTERN(RepoHost)
MARNOX_CODEC_EXTERN(GithubAccountConfig)
MARNOX_CODEC_EXTERN(GithubAuth)
MARNOX_CODEC_EXTERN(GithubRateLimit)
MARNOX_CODEC_EXTERN(ProjectRepo)
MARNOX_CODEC_EXTERN(GithubPull)
MARNOX_CODEC_EXTERN(GithubWorkflowRun)
MARNOX_CODEC_EXTERN(GithubRepo)
MARNOX_CODEC_EXTERN(GithubIssue)
MARNOX_CODEC_EXTERN(GithubSnapshot)
MARNOX_CODEC_EXTERN(GithubReview)
MARNOX_CODEC_EXTERN(GithubComment)
MARNOX_CODEC_EXTERN(GithubIssueDetail)
MARNOX_CODEC_EXTERN(GithubRunJob)
MARNOX_CODEC_EXTERN(GithubRunDetail)
MARNOX_CODEC_EXTERN(GithubCheckRun)
MARNOX_CODEC_EXTERN(GithubPrFile)
MARNOX_CODEC_EXTERN(GithubPullDetail)
MARNOX_CODEC_EXTERN(GithubPullAction)
MARNOX_CODEC_EXTERN(GithubIssueAction)
MARNOX_CODEC_EXTERN(GithubRunAction)
MARNOX_CODEC_EXTERN(std::vector<GithubAccountConfig>)
MARNOX_CODEC_EXTERN(std::vector<ProjectRepo>)
MARNOX_CODEC_EXTERN(std::vector<GithubPrFile>)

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
MARNOX_RECORD(DeleteGithubAccount, "DeleteGithubAccount", field<&DeleteGithubAccount::id>());

struct SetGithubToken {
  Uuid account_id{};
  std::string token{};
  bool operator==(const SetGithubToken&) const = default;
};
MARNOX_RECORD(SetGithubToken, "SetGithubToken",
              field<&SetGithubToken::account_id>(),
              field<&SetGithubToken::token>(Masked));

struct ImportGithubTokenFromGh {
  Uuid account_id{};
  std::optional<std::string> run_as_user{};
  bool operator==(const ImportGithubTokenFromGh&) const = default;
};
MARNOX_RECORD(ImportGithubTokenFromGh, "ImportGithubTokenFromGh",
              field<&ImportGithubTokenFromGh::account_id>(),
              field<&ImportGithubTokenFromGh::run_as_user>());

struct GetGithubSnapshot {
  Uuid account_id{};
  bool operator==(const GetGithubSnapshot&) const = default;
};
MARNOX_RECORD(GetGithubSnapshot, "GetGithubSnapshot",
              field<&GetGithubSnapshot::account_id>());

struct RefreshGithub {
  Uuid account_id{};
  bool operator==(const RefreshGithub&) const = default;
};
MARNOX_RECORD(RefreshGithub, "RefreshGithub", field<&RefreshGithub::account_id>());

struct GetGithubPull {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool operator==(const GetGithubPull&) const = default;
};
MARNOX_RECORD(GetGithubPull, "GetGithubPull",
              field<&GetGithubPull::account_id>(),
              field<&GetGithubPull::repo>(),
              field<&GetGithubPull::number>());

struct GetGithubCheckLog {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t check_run_id{};
  bool operator==(const GetGithubCheckLog&) const = default;
};
MARNOX_RECORD(GetGithubCheckLog, "GetGithubCheckLog",
              field<&GetGithubCheckLog::account_id>(),
              field<&GetGithubCheckLog::repo>(),
              field<&GetGithubCheckLog::check_run_id>());

struct GetProjectRepos {
  Uuid node_id{};
  bool operator==(const GetProjectRepos&) const = default;
};
MARNOX_RECORD(GetProjectRepos, "GetProjectRepos", field<&GetProjectRepos::node_id>());

struct CreatePullWorktree {
  Uuid project_id{};
  std::uint64_t number{};
  std::optional<std::string> source_branch{};
  bool operator==(const CreatePullWorktree&) const = default;
};
MARNOX_RECORD(CreatePullWorktree, "CreatePullWorktree",
              field<&CreatePullWorktree::project_id>(),
              field<&CreatePullWorktree::number>(),
              field<&CreatePullWorktree::source_branch>());

struct GetGithubIssue {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  bool operator==(const GetGithubIssue&) const = default;
};
MARNOX_RECORD(GetGithubIssue, "GetGithubIssue",
              field<&GetGithubIssue::account_id>(),
              field<&GetGithubIssue::repo>(),
              field<&GetGithubIssue::number>());

struct GetGithubRun {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t run_id{};
  bool operator==(const GetGithubRun&) const = default;
};
MARNOX_RECORD(GetGithubRun, "GetGithubRun",
              field<&GetGithubRun::account_id>(),
              field<&GetGithubRun::repo>(),
              field<&GetGithubRun::run_id>());

struct SaveGithubAccount {
  GithubAccountConfig account{};
  bool operator==(const SaveGithubAccount&) const = default;
};
MARNOX_RECORD(SaveGithubAccount, "SaveGithubAccount", field<&SaveGithubAccount::account>());

struct GithubPullAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  ::marnox::protocol::GithubPullAction action{};
  std::string request_id{};
  bool operator==(const GithubPullAction&) const = default;
};
MARNOX_RECORD(client::GithubPullAction, "GithubPullAction",
              field<&client::GithubPullAction::account_id>(),
              field<&client::GithubPullAction::repo>(),
              field<&client::GithubPullAction::number>(),
              field<&client::GithubPullAction::action>(),
              field<&client::GithubPullAction::request_id>());

struct GithubIssueAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  ::marnox::protocol::GithubIssueAction action{};
  std::string request_id{};
  bool operator==(const GithubIssueAction&) const = default;
};
MARNOX_RECORD(client::GithubIssueAction, "GithubIssueAction",
              field<&client::GithubIssueAction::account_id>(),
              field<&client::GithubIssueAction::repo>(),
              field<&client::GithubIssueAction::number>(),
              field<&client::GithubIssueAction::action>(),
              field<&client::GithubIssueAction::request_id>());

struct GithubRunAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t run_id{};
  ::marnox::protocol::GithubRunAction action{};
  std::string request_id{};
  bool operator==(const GithubRunAction&) const = default;
};
MARNOX_RECORD(client::GithubRunAction, "GithubRunAction",
              field<&client::GithubRunAction::account_id>(),
              field<&client::GithubRunAction::repo>(),
              field<&client::GithubRunAction::run_id>(),
              field<&client::GithubRunAction::action>(),
              field<&client::GithubRunAction::request_id>());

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
              field<&GithubActionResult::request_id>(),
              field<&GithubActionResult::account_id>(),
              field<&GithubActionResult::repo>(),
              field<&GithubActionResult::number>(),
              field<&GithubActionResult::ok>(),
              field<&GithubActionResult::message>());

struct GithubCheckLog {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t check_run_id{};
  std::string log{};
  bool truncated{};
  bool operator==(const GithubCheckLog&) const = default;
};
MARNOX_RECORD(GithubCheckLog, "GithubCheckLog",
              field<&GithubCheckLog::account_id>(),
              field<&GithubCheckLog::repo>(),
              field<&GithubCheckLog::check_run_id>(),
              field<&GithubCheckLog::log>(),
              field<&GithubCheckLog::truncated>());

struct GithubError {
  std::optional<Uuid> account_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const GithubError&) const = default;
};
MARNOX_RECORD(GithubError, "GithubError",
              field<&GithubError::account_id>(),
              field<&GithubError::request_id>(),
              field<&GithubError::message>());

struct GithubAccounts {
  std::vector<GithubAccountConfig> accounts{};
  bool operator==(const GithubAccounts&) const = default;
};
MARNOX_RECORD(GithubAccounts, "GithubAccounts", field<&GithubAccounts::accounts>());

struct GithubTokenSaved {
  Uuid account_id{};
  GithubAuth auth{};
  bool operator==(const GithubTokenSaved&) const = default;
};
MARNOX_RECORD(GithubTokenSaved, "GithubTokenSaved",
              field<&GithubTokenSaved::account_id>(),
              field<&GithubTokenSaved::auth>());

struct GithubSnapshot {
  ::marnox::protocol::GithubSnapshot snapshot{};
  bool operator==(const GithubSnapshot&) const = default;
};
MARNOX_RECORD(server::GithubSnapshot, "GithubSnapshot", field<&server::GithubSnapshot::snapshot>());

struct GithubPullDetail {
  ::marnox::protocol::GithubPullDetail detail{};
  bool operator==(const GithubPullDetail&) const = default;
};
MARNOX_RECORD(server::GithubPullDetail, "GithubPullDetail", field<&server::GithubPullDetail::detail>());

struct GithubIssueDetail {
  ::marnox::protocol::GithubIssueDetail detail{};
  bool operator==(const GithubIssueDetail&) const = default;
};
MARNOX_RECORD(server::GithubIssueDetail, "GithubIssueDetail", field<&server::GithubIssueDetail::detail>());

struct GithubRunDetail {
  ::marnox::protocol::GithubRunDetail detail{};
  bool operator==(const GithubRunDetail&) const = default;
};
MARNOX_RECORD(server::GithubRunDetail, "GithubRunDetail", field<&server::GithubRunDetail::detail>());

struct ProjectRepos {
  Uuid node_id{};
  std::vector<ProjectRepo> projects{};
  bool operator==(const ProjectRepos&) const = default;
};
MARNOX_RECORD(ProjectRepos, "ProjectRepos",
              field<&ProjectRepos::node_id>(),
              field<&ProjectRepos::projects>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in github.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_GITHUB_CODECS(X)       \
  X(GithubMergeMethod)                \
  X(GithubChecks)                     \
  X(GithubReviewDecision)             \
  X(RepoHost)                         \
  X(GithubAccountConfig)              \
  X(GithubAuth)                       \
  X(GithubRateLimit)                  \
  X(ProjectRepo)                      \
  X(GithubPull)                       \
  X(GithubWorkflowRun)                \
  X(GithubRepo)                       \
  X(GithubIssue)                      \
  X(GithubSnapshot)                   \
  X(GithubReview)                     \
  X(GithubComment)                    \
  X(GithubIssueDetail)                \
  X(GithubRunJob)                     \
  X(GithubRunDetail)                  \
  X(GithubCheckRun)                   \
  X(GithubPrFile)                     \
  X(GithubPullDetail)                 \
  X(GithubPullAction)                 \
  X(GithubIssueAction)                \
  X(GithubRunAction)                  \
  X(std::vector<GithubAccountConfig>) \
  X(std::vector<ProjectRepo>)         \
  X(std::vector<GithubPrFile>)        \
  X(GithubActionApprove)              \
  X(GithubActionRequestChanges)       \
  X(GithubActionComment)              \
  X(GithubActionMerge)                \
  X(GithubActionClose)                \
  X(GithubActionReopen)               \
  X(GithubActionMarkReady)            \
  X(GithubActionRerunFailedChecks)    \
  X(GithubActionAssignMe)             \
  X(GithubActionRerunFailed)          \
  X(GithubActionRerun)                \
  X(GithubActionCancel)
namespace marnox::protocol {
MARNOX_GITHUB_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
