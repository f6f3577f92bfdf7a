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
                 unit(GithubMergeMethod::Merge, "merge", "Merge"),
                 unit(GithubMergeMethod::Squash, "squash", "Squash"),
                 unit(GithubMergeMethod::Rebase, "rebase", "Rebase"));

enum class GithubChecks : std::uint8_t { None, Pending, Success, Failure };
MARNOX_UNIT_ENUM(GithubChecks, "GithubChecks",
                 unit(GithubChecks::None, "none", "None"),
                 unit(GithubChecks::Pending, "pending", "Pending"),
                 unit(GithubChecks::Success, "success", "Success"),
                 unit(GithubChecks::Failure, "failure", "Failure"));

enum class GithubReviewDecision : std::uint8_t { Approved, ChangesRequested };
MARNOX_UNIT_ENUM(GithubReviewDecision, "GithubReviewDecision",
                 unit(GithubReviewDecision::Approved, "approved", "Approved"),
                 unit(GithubReviewDecision::ChangesRequested, "changes_requested", "ChangesRequested"));

enum class RepoHost : std::uint8_t { Github, AzureDevops };
MARNOX_UNIT_ENUM(RepoHost, "RepoHost",
                 unit(RepoHost::Github, "github", "Github"),
                 unit(RepoHost::AzureDevops, "azure_devops", "AzureDevops"));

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
              field("id", &GithubAccountConfig::id),
              field("name", &GithubAccountConfig::name),
              field("host_node_id", &GithubAccountConfig::host_node_id),
              field("poll_interval_secs", &GithubAccountConfig::poll_interval_secs, DefaultWhenMissing),
              field("merge_method", &GithubAccountConfig::merge_method, DefaultWhenMissing),
              field("pinned", &GithubAccountConfig::pinned, DefaultWhenMissing),
              field("hidden", &GithubAccountConfig::hidden, DefaultWhenMissing));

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

struct ProjectRepo {
  Uuid project_id{};
  RepoHost host{};
  std::string repo{};
  bool operator==(const ProjectRepo&) const = default;
};
MARNOX_RECORD(ProjectRepo, "ProjectRepo",
              field("project_id", &ProjectRepo::project_id),
              field("host", &ProjectRepo::host),
              field("repo", &ProjectRepo::repo));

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
              field("repo", &GithubPull::repo),
              field("number", &GithubPull::number),
              field("title", &GithubPull::title),
              field("author", &GithubPull::author),
              field("author_id", &GithubPull::author_id),
              field("draft", &GithubPull::draft),
              field("created_at", &GithubPull::created_at),
              field("updated_at", &GithubPull::updated_at),
              field("head_ref", &GithubPull::head_ref),
              field("head_sha", &GithubPull::head_sha),
              field("base_ref", &GithubPull::base_ref),
              field("labels", &GithubPull::labels, DefaultWhenMissing),
              field("requested_reviewers", &GithubPull::requested_reviewers, DefaultWhenMissing),
              field("requested_reviewer_ids", &GithubPull::requested_reviewer_ids, DefaultWhenMissing),
              field("assignees", &GithubPull::assignees, DefaultWhenMissing),
              field("checks", &GithubPull::checks, DefaultWhenMissing),
              field("review_decision", &GithubPull::review_decision, ArrayDefault),
              field("html_url", &GithubPull::html_url));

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
              field("repo", &GithubWorkflowRun::repo),
              field("id", &GithubWorkflowRun::id),
              field("name", &GithubWorkflowRun::name),
              field("display_title", &GithubWorkflowRun::display_title),
              field("head_branch", &GithubWorkflowRun::head_branch, ArrayDefault),
              field("head_sha", &GithubWorkflowRun::head_sha),
              field("event", &GithubWorkflowRun::event),
              field("status", &GithubWorkflowRun::status),
              field("conclusion", &GithubWorkflowRun::conclusion, ArrayDefault),
              field("actor", &GithubWorkflowRun::actor, ArrayDefault),
              field("run_attempt", &GithubWorkflowRun::run_attempt),
              field("created_at", &GithubWorkflowRun::created_at),
              field("updated_at", &GithubWorkflowRun::updated_at),
              field("html_url", &GithubWorkflowRun::html_url),
              field("pull_numbers", &GithubWorkflowRun::pull_numbers, DefaultWhenMissing));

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
              field("full_name", &GithubRepo::full_name),
              field("description", &GithubRepo::description, ArrayDefault),
              field("private", &GithubRepo::private_),
              field("archived", &GithubRepo::archived),
              field("fork", &GithubRepo::fork),
              field("default_branch", &GithubRepo::default_branch),
              field("pushed_at", &GithubRepo::pushed_at, ArrayDefault),
              field("open_pulls", &GithubRepo::open_pulls),
              field("default_checks", &GithubRepo::default_checks, DefaultWhenMissing),
              field("html_url", &GithubRepo::html_url));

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
              field("repo", &GithubIssue::repo),
              field("number", &GithubIssue::number),
              field("title", &GithubIssue::title),
              field("author", &GithubIssue::author),
              field("author_id", &GithubIssue::author_id),
              field("labels", &GithubIssue::labels, DefaultWhenMissing),
              field("assignees", &GithubIssue::assignees, DefaultWhenMissing),
              field("comments", &GithubIssue::comments),
              field("created_at", &GithubIssue::created_at),
              field("updated_at", &GithubIssue::updated_at),
              field("html_url", &GithubIssue::html_url));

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
              field("account_id", &GithubSnapshot::account_id),
              field("auth", &GithubSnapshot::auth),
              field("repos", &GithubSnapshot::repos),
              field("pulls", &GithubSnapshot::pulls),
              field("issues", &GithubSnapshot::issues, DefaultWhenMissing),
              field("runs", &GithubSnapshot::runs, DefaultWhenMissing),
              field("fetched_at", &GithubSnapshot::fetched_at, ArrayDefault),
              field("rate", &GithubSnapshot::rate, ArrayDefault),
              field("last_error", &GithubSnapshot::last_error, ArrayDefault),
              field("fast", &GithubSnapshot::fast, DefaultWhenMissing));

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
              field("id", &GithubReview::id),
              field("author", &GithubReview::author),
              field("state", &GithubReview::state),
              field("body", &GithubReview::body, DefaultWhenMissing),
              field("submitted_at", &GithubReview::submitted_at, ArrayDefault),
              field("html_url", &GithubReview::html_url));

struct GithubComment {
  std::uint64_t id{};
  std::string author{};
  std::string body{};
  UtcTime created_at{};
  std::string html_url{};
  bool operator==(const GithubComment&) const = default;
};
MARNOX_RECORD(GithubComment, "GithubComment",
              field("id", &GithubComment::id),
              field("author", &GithubComment::author),
              field("body", &GithubComment::body),
              field("created_at", &GithubComment::created_at),
              field("html_url", &GithubComment::html_url));

struct GithubIssueDetail {
  Uuid account_id{};
  GithubIssue issue{};
  std::string body{};
  std::string state{};
  std::vector<GithubComment> comments{};
  bool operator==(const GithubIssueDetail&) const = default;
};
MARNOX_RECORD(GithubIssueDetail, "GithubIssueDetail",
              field("account_id", &GithubIssueDetail::account_id),
              field("issue", &GithubIssueDetail::issue),
              field("body", &GithubIssueDetail::body, DefaultWhenMissing),
              field("state", &GithubIssueDetail::state),
              field("comments", &GithubIssueDetail::comments));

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
              field("id", &GithubRunJob::id),
              field("name", &GithubRunJob::name),
              field("status", &GithubRunJob::status),
              field("conclusion", &GithubRunJob::conclusion, ArrayDefault),
              field("started_at", &GithubRunJob::started_at, ArrayDefault),
              field("completed_at", &GithubRunJob::completed_at, ArrayDefault),
              field("html_url", &GithubRunJob::html_url));

struct GithubRunDetail {
  Uuid account_id{};
  GithubWorkflowRun run{};
  std::vector<GithubRunJob> jobs{};
  bool operator==(const GithubRunDetail&) const = default;
};
MARNOX_RECORD(GithubRunDetail, "GithubRunDetail",
              field("account_id", &GithubRunDetail::account_id),
              field("run", &GithubRunDetail::run),
              field("jobs", &GithubRunDetail::jobs));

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
              field("id", &GithubCheckRun::id),
              field("name", &GithubCheckRun::name),
              field("status", &GithubCheckRun::status),
              field("conclusion", &GithubCheckRun::conclusion, ArrayDefault),
              field("html_url", &GithubCheckRun::html_url),
              field("started_at", &GithubCheckRun::started_at, ArrayDefault),
              field("completed_at", &GithubCheckRun::completed_at, ArrayDefault),
              field("actions_job", &GithubCheckRun::actions_job));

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
              field("account_id", &GithubPullDetail::account_id),
              field("pull", &GithubPullDetail::pull),
              field("body", &GithubPullDetail::body, DefaultWhenMissing),
              field("state", &GithubPullDetail::state),
              field("merged", &GithubPullDetail::merged),
              field("mergeable", &GithubPullDetail::mergeable, ArrayDefault),
              field("mergeable_state", &GithubPullDetail::mergeable_state, ArrayDefault),
              field("additions", &GithubPullDetail::additions),
              field("deletions", &GithubPullDetail::deletions),
              field("changed_files", &GithubPullDetail::changed_files),
              field("checks", &GithubPullDetail::checks),
              field("reviews", &GithubPullDetail::reviews),
              field("comments", &GithubPullDetail::comments),
              field("files", &GithubPullDetail::files),
              field("files_truncated", &GithubPullDetail::files_truncated, DefaultWhenMissing));

// ---- actions: tagged by "kind", always written in object form with every field -------------

struct GithubActionApprove {
  std::optional<std::string> body{};
  bool operator==(const GithubActionApprove&) const = default;
};
MARNOX_RECORD(GithubActionApprove, "Approve", field("body", &GithubActionApprove::body, ArrayDefault));

struct GithubActionRequestChanges {
  std::string body{};
  bool operator==(const GithubActionRequestChanges&) const = default;
};
MARNOX_RECORD(GithubActionRequestChanges, "RequestChanges", field("body", &GithubActionRequestChanges::body));

struct GithubActionComment {
  std::string body{};
  bool operator==(const GithubActionComment&) const = default;
};
MARNOX_RECORD(GithubActionComment, "Comment", field("body", &GithubActionComment::body));

struct GithubActionMerge {
  std::optional<GithubMergeMethod> method{};
  bool operator==(const GithubActionMerge&) const = default;
};
MARNOX_RECORD(GithubActionMerge, "Merge", field("method", &GithubActionMerge::method, ArrayDefault));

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

struct SaveGithubAccount {
  GithubAccountConfig account{};
  bool operator==(const SaveGithubAccount&) const = default;
};
MARNOX_RECORD(SaveGithubAccount, "SaveGithubAccount", field("account", &SaveGithubAccount::account));

struct GithubPullAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  ::marnox::protocol::GithubPullAction action{};
  std::string request_id{};
  bool operator==(const GithubPullAction&) const = default;
};
MARNOX_RECORD(client::GithubPullAction, "GithubPullAction",
              field("account_id", &client::GithubPullAction::account_id),
              field("repo", &client::GithubPullAction::repo),
              field("number", &client::GithubPullAction::number),
              field("action", &client::GithubPullAction::action),
              field("request_id", &client::GithubPullAction::request_id));

struct GithubIssueAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t number{};
  ::marnox::protocol::GithubIssueAction action{};
  std::string request_id{};
  bool operator==(const GithubIssueAction&) const = default;
};
MARNOX_RECORD(client::GithubIssueAction, "GithubIssueAction",
              field("account_id", &client::GithubIssueAction::account_id),
              field("repo", &client::GithubIssueAction::repo),
              field("number", &client::GithubIssueAction::number),
              field("action", &client::GithubIssueAction::action),
              field("request_id", &client::GithubIssueAction::request_id));

struct GithubRunAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t run_id{};
  ::marnox::protocol::GithubRunAction action{};
  std::string request_id{};
  bool operator==(const GithubRunAction&) const = default;
};
MARNOX_RECORD(client::GithubRunAction, "GithubRunAction",
              field("account_id", &client::GithubRunAction::account_id),
              field("repo", &client::GithubRunAction::repo),
              field("run_id", &client::GithubRunAction::run_id),
              field("action", &client::GithubRunAction::action),
              field("request_id", &client::GithubRunAction::request_id));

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

struct GithubAccounts {
  std::vector<GithubAccountConfig> accounts{};
  bool operator==(const GithubAccounts&) const = default;
};
MARNOX_RECORD(GithubAccounts, "GithubAccounts", field("accounts", &GithubAccounts::accounts));

struct GithubTokenSaved {
  Uuid account_id{};
  GithubAuth auth{};
  bool operator==(const GithubTokenSaved&) const = default;
};
MARNOX_RECORD(GithubTokenSaved, "GithubTokenSaved",
              field("account_id", &GithubTokenSaved::account_id),
              field("auth", &GithubTokenSaved::auth));

struct GithubSnapshot {
  ::marnox::protocol::GithubSnapshot snapshot{};
  bool operator==(const GithubSnapshot&) const = default;
};
MARNOX_RECORD(server::GithubSnapshot, "GithubSnapshot", field("snapshot", &server::GithubSnapshot::snapshot));

struct GithubPullDetail {
  ::marnox::protocol::GithubPullDetail detail{};
  bool operator==(const GithubPullDetail&) const = default;
};
MARNOX_RECORD(server::GithubPullDetail, "GithubPullDetail", field("detail", &server::GithubPullDetail::detail));

struct GithubIssueDetail {
  ::marnox::protocol::GithubIssueDetail detail{};
  bool operator==(const GithubIssueDetail&) const = default;
};
MARNOX_RECORD(server::GithubIssueDetail, "GithubIssueDetail", field("detail", &server::GithubIssueDetail::detail));

struct GithubRunDetail {
  ::marnox::protocol::GithubRunDetail detail{};
  bool operator==(const GithubRunDetail&) const = default;
};
MARNOX_RECORD(server::GithubRunDetail, "GithubRunDetail", field("detail", &server::GithubRunDetail::detail));

struct ProjectRepos {
  Uuid node_id{};
  std::vector<ProjectRepo> projects{};
  bool operator==(const ProjectRepos&) const = default;
};
MARNOX_RECORD(ProjectRepos, "ProjectRepos",
              field("node_id", &ProjectRepos::node_id),
              field("projects", &ProjectRepos::projects));

}  // namespace marnox::protocol::server
