#pragma once
// The Azure DevOps records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Azure DevOps records. The node keeps every account, its credential and its polled state;
// the client only checks their shape, fills in the defaults and carries them between the
// user interface and the node, always whole. No record here holds a secret: a personal
// access token travels once, in set_azure_devops_token, and never comes back.

enum class AzureDevopsAuthSource { Pat, AzCli };
MARNOX_UNIT_ENUM(AzureDevopsAuthSource, "AzureDevopsAuthSource",
                 unit(AzureDevopsAuthSource::Pat, "pat", "Pat"),
                 unit(AzureDevopsAuthSource::AzCli, "az_cli", "AzCli"));

enum class AzureDevopsMergeStrategy { NoFastForward, Squash, Rebase, RebaseMerge };
MARNOX_UNIT_ENUM(AzureDevopsMergeStrategy, "AzureDevopsMergeStrategy",
                 unit(AzureDevopsMergeStrategy::NoFastForward, "no_fast_forward", "NoFastForward"),
                 unit(AzureDevopsMergeStrategy::Squash, "squash", "Squash"),
                 unit(AzureDevopsMergeStrategy::Rebase, "rebase", "Rebase"),
                 unit(AzureDevopsMergeStrategy::RebaseMerge, "rebase_merge", "RebaseMerge"));

enum class AzureDevopsVote { Approved, ApprovedWithSuggestions, NoVote, WaitingForAuthor, Rejected };
MARNOX_UNIT_ENUM(AzureDevopsVote, "AzureDevopsVote",
                 unit(AzureDevopsVote::Approved, "approved", "Approved"),
                 unit(AzureDevopsVote::ApprovedWithSuggestions, "approved_with_suggestions", "ApprovedWithSuggestions"),
                 unit(AzureDevopsVote::NoVote, "no_vote", "NoVote"),
                 unit(AzureDevopsVote::WaitingForAuthor, "waiting_for_author", "WaitingForAuthor"),
                 unit(AzureDevopsVote::Rejected, "rejected", "Rejected"));

// The public service's address, which an account without a base address of its own uses.
std::string default_base_url();

struct AzureDevopsAccountConfig {
  Uuid id{};
  std::string name{};
  Uuid host_node_id{};
  std::string base_url = default_base_url();
  std::vector<std::string> organizations{};
  std::uint32_t poll_interval_secs = 60;
  AzureDevopsMergeStrategy merge_strategy = AzureDevopsMergeStrategy::Squash;
  bool delete_source_branch = true;
  std::vector<std::string> pinned{};  // the user interface's own lists of repository keys
  std::vector<std::string> hidden{};
  bool operator==(const AzureDevopsAccountConfig&) const = default;
};
MARNOX_RECORD(AzureDevopsAccountConfig, "AzureDevopsAccountConfig",
              field("id", &AzureDevopsAccountConfig::id),
              field("name", &AzureDevopsAccountConfig::name),
              field("host_node_id", &AzureDevopsAccountConfig::host_node_id),
              field("base_url", &AzureDevopsAccountConfig::base_url, DefaultWhenMissing),
              field("organizations", &AzureDevopsAccountConfig::organizations, DefaultWhenMissing),
              field("poll_interval_secs", &AzureDevopsAccountConfig::poll_interval_secs, DefaultWhenMissing),
              field("merge_strategy", &AzureDevopsAccountConfig::merge_strategy, DefaultWhenMissing),
              field("delete_source_branch", &AzureDevopsAccountConfig::delete_source_branch, DefaultWhenMissing),
              field("pinned", &AzureDevopsAccountConfig::pinned, DefaultWhenMissing),
              field("hidden", &AzureDevopsAccountConfig::hidden, DefaultWhenMissing));

// Whether the node holds a credential for an account, where it comes from and whose it is.
struct AzureDevopsAuth {
  bool token_set{};
  std::optional<AzureDevopsAuthSource> source{};
  std::optional<std::string> display_name{};
  std::optional<std::string> unique_name{};
  std::vector<std::string> user_ids{};
  bool operator==(const AzureDevopsAuth&) const = default;
};
MARNOX_RECORD(AzureDevopsAuth, "AzureDevopsAuth",
              field("token_set", &AzureDevopsAuth::token_set),
              field("source", &AzureDevopsAuth::source, ArrayDefault),
              field("display_name", &AzureDevopsAuth::display_name, ArrayDefault),
              field("unique_name", &AzureDevopsAuth::unique_name, ArrayDefault),
              field("user_ids", &AzureDevopsAuth::user_ids, DefaultWhenMissing));

struct AzureDevopsRepo {
  std::string key{};  // organisation, project and name joined by "/"
  std::string id{};
  std::string org{};
  std::string project{};
  std::string name{};
  std::optional<std::string> default_branch{};
  bool disabled = false;
  std::uint64_t open_pulls{};
  GithubChecks default_checks = GithubChecks::None;
  std::optional<UtcTime> last_activity{};
  std::string web_url{};
  bool operator==(const AzureDevopsRepo&) const = default;
};
MARNOX_RECORD(AzureDevopsRepo, "AzureDevopsRepo",
              field("key", &AzureDevopsRepo::key),
              field("id", &AzureDevopsRepo::id),
              field("org", &AzureDevopsRepo::org),
              field("project", &AzureDevopsRepo::project),
              field("name", &AzureDevopsRepo::name),
              field("default_branch", &AzureDevopsRepo::default_branch, ArrayDefault),
              field("disabled", &AzureDevopsRepo::disabled, DefaultWhenMissing),
              field("open_pulls", &AzureDevopsRepo::open_pulls),
              field("default_checks", &AzureDevopsRepo::default_checks, DefaultWhenMissing),
              field("last_activity", &AzureDevopsRepo::last_activity, ArrayDefault),
              field("web_url", &AzureDevopsRepo::web_url));

struct AzureDevopsReviewer {
  std::string id{};
  std::string display_name{};
  std::optional<std::string> unique_name{};
  AzureDevopsVote vote{};
  bool is_required = false;
  bool is_container = false;
  bool operator==(const AzureDevopsReviewer&) const = default;
};
MARNOX_RECORD(AzureDevopsReviewer, "AzureDevopsReviewer",
              field("id", &AzureDevopsReviewer::id),
              field("display_name", &AzureDevopsReviewer::display_name),
              field("unique_name", &AzureDevopsReviewer::unique_name, ArrayDefault),
              field("vote", &AzureDevopsReviewer::vote),
              field("is_required", &AzureDevopsReviewer::is_required, DefaultWhenMissing),
              field("is_container", &AzureDevopsReviewer::is_container, DefaultWhenMissing));

struct AzureDevopsPull {
  std::string repo{};  // the repository's key
  std::uint64_t id{};
  std::string title{};
  std::string author{};
  std::string author_id{};
  bool draft{};
  UtcTime created_at{};
  std::string source_branch{};
  std::string target_branch{};
  std::optional<std::string> source_commit{};
  std::optional<std::string> merge_status{};
  std::vector<std::string> labels{};
  std::vector<AzureDevopsReviewer> reviewers{};
  GithubChecks checks = GithubChecks::None;
  bool auto_complete = false;
  std::string web_url{};
  bool operator==(const AzureDevopsPull&) const = default;
};
MARNOX_RECORD(AzureDevopsPull, "AzureDevopsPull",
              field("repo", &AzureDevopsPull::repo),
              field("id", &AzureDevopsPull::id),
              field("title", &AzureDevopsPull::title),
              field("author", &AzureDevopsPull::author),
              field("author_id", &AzureDevopsPull::author_id),
              field("draft", &AzureDevopsPull::draft),
              field("created_at", &AzureDevopsPull::created_at),
              field("source_branch", &AzureDevopsPull::source_branch),
              field("target_branch", &AzureDevopsPull::target_branch),
              field("source_commit", &AzureDevopsPull::source_commit, ArrayDefault),
              field("merge_status", &AzureDevopsPull::merge_status, ArrayDefault),
              field("labels", &AzureDevopsPull::labels, DefaultWhenMissing),
              field("reviewers", &AzureDevopsPull::reviewers, DefaultWhenMissing),
              field("checks", &AzureDevopsPull::checks, DefaultWhenMissing),
              field("auto_complete", &AzureDevopsPull::auto_complete, DefaultWhenMissing),
              field("web_url", &AzureDevopsPull::web_url));

struct AzureDevopsPolicy {
  std::string name{};
  std::string status{};
  bool is_blocking{};
  std::optional<std::uint64_t> build_id{};
  std::optional<std::string> web_url{};
  bool operator==(const AzureDevopsPolicy&) const = default;
};
MARNOX_RECORD(AzureDevopsPolicy, "AzureDevopsPolicy",
              field("name", &AzureDevopsPolicy::name),
              field("status", &AzureDevopsPolicy::status),
              field("is_blocking", &AzureDevopsPolicy::is_blocking),
              field("build_id", &AzureDevopsPolicy::build_id, ArrayDefault),
              field("web_url", &AzureDevopsPolicy::web_url, ArrayDefault));

struct AzureDevopsBuild {
  std::string project{};  // organisation and project joined by "/"
  std::optional<std::string> repo{};
  std::uint64_t id{};
  std::string build_number{};
  std::uint64_t definition_id{};
  std::string definition_name{};
  std::string status{};
  std::optional<std::string> result{};
  std::string source_branch{};
  std::optional<std::string> source_version{};
  std::string reason{};
  std::optional<std::string> requested_for{};
  std::optional<std::string> requested_for_id{};
  std::optional<std::uint64_t> pull_id{};
  UtcTime queued_at{};
  std::optional<UtcTime> started_at{};
  std::optional<UtcTime> finished_at{};
  std::string web_url{};
  bool operator==(const AzureDevopsBuild&) const = default;
};
MARNOX_RECORD(AzureDevopsBuild, "AzureDevopsBuild",
              field("project", &AzureDevopsBuild::project),
              field("repo", &AzureDevopsBuild::repo, ArrayDefault),
              field("id", &AzureDevopsBuild::id),
              field("build_number", &AzureDevopsBuild::build_number),
              field("definition_id", &AzureDevopsBuild::definition_id),
              field("definition_name", &AzureDevopsBuild::definition_name),
              field("status", &AzureDevopsBuild::status),
              field("result", &AzureDevopsBuild::result, ArrayDefault),
              field("source_branch", &AzureDevopsBuild::source_branch),
              field("source_version", &AzureDevopsBuild::source_version, ArrayDefault),
              field("reason", &AzureDevopsBuild::reason),
              field("requested_for", &AzureDevopsBuild::requested_for, ArrayDefault),
              field("requested_for_id", &AzureDevopsBuild::requested_for_id, ArrayDefault),
              field("pull_id", &AzureDevopsBuild::pull_id, ArrayDefault),
              field("queued_at", &AzureDevopsBuild::queued_at),
              field("started_at", &AzureDevopsBuild::started_at, ArrayDefault),
              field("finished_at", &AzureDevopsBuild::finished_at, ArrayDefault),
              field("web_url", &AzureDevopsBuild::web_url));

struct AzureDevopsWorkItem {
  std::string org{};
  std::string project{};
  std::uint64_t id{};
  std::string title{};
  std::string work_item_type{};
  std::string state{};
  std::optional<std::string> assigned_to{};
  std::optional<std::uint32_t> priority{};
  std::vector<std::string> tags{};
  std::optional<std::string> iteration_path{};
  UtcTime created_at{};
  UtcTime changed_at{};
  std::string web_url{};
  bool operator==(const AzureDevopsWorkItem&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItem, "AzureDevopsWorkItem",
              field("org", &AzureDevopsWorkItem::org),
              field("project", &AzureDevopsWorkItem::project),
              field("id", &AzureDevopsWorkItem::id),
              field("title", &AzureDevopsWorkItem::title),
              field("work_item_type", &AzureDevopsWorkItem::work_item_type),
              field("state", &AzureDevopsWorkItem::state),
              field("assigned_to", &AzureDevopsWorkItem::assigned_to, ArrayDefault),
              field("priority", &AzureDevopsWorkItem::priority, ArrayDefault),
              field("tags", &AzureDevopsWorkItem::tags, DefaultWhenMissing),
              field("iteration_path", &AzureDevopsWorkItem::iteration_path, ArrayDefault),
              field("created_at", &AzureDevopsWorkItem::created_at),
              field("changed_at", &AzureDevopsWorkItem::changed_at),
              field("web_url", &AzureDevopsWorkItem::web_url));

// A pull request linked to a work item.
struct AzureDevopsLinkedPull {
  std::string repo{};
  std::uint64_t id{};
  bool operator==(const AzureDevopsLinkedPull&) const = default;
};
MARNOX_RECORD(AzureDevopsLinkedPull, "AzureDevopsLinkedPull",
              field("repo", &AzureDevopsLinkedPull::repo),
              field("id", &AzureDevopsLinkedPull::id));

// The polled state of one account.
struct AzureDevopsSnapshot {
  Uuid account_id{};
  AzureDevopsAuth auth{};
  std::vector<std::string> organizations{};
  std::vector<AzureDevopsRepo> repos{};
  std::vector<AzureDevopsPull> pulls{};
  std::vector<AzureDevopsBuild> builds{};
  std::vector<AzureDevopsWorkItem> work_items{};
  std::optional<UtcTime> fetched_at{};
  std::optional<std::string> last_error{};
  bool fast = false;  // the node's own flag, passed on without meaning here
  bool operator==(const AzureDevopsSnapshot&) const = default;
};
MARNOX_RECORD(AzureDevopsSnapshot, "AzureDevopsSnapshot",
              field("account_id", &AzureDevopsSnapshot::account_id),
              field("auth", &AzureDevopsSnapshot::auth),
              field("organizations", &AzureDevopsSnapshot::organizations, DefaultWhenMissing),
              field("repos", &AzureDevopsSnapshot::repos),
              field("pulls", &AzureDevopsSnapshot::pulls),
              field("builds", &AzureDevopsSnapshot::builds, DefaultWhenMissing),
              field("work_items", &AzureDevopsSnapshot::work_items, DefaultWhenMissing),
              field("fetched_at", &AzureDevopsSnapshot::fetched_at, ArrayDefault),
              field("last_error", &AzureDevopsSnapshot::last_error, ArrayDefault),
              field("fast", &AzureDevopsSnapshot::fast, DefaultWhenMissing));

// A comment of a pull-request thread or of a work item.
struct AzureDevopsComment {
  std::uint64_t id{};
  std::string author{};
  std::string content{};
  UtcTime published_at{};
  std::string comment_type{};
  bool operator==(const AzureDevopsComment&) const = default;
};
MARNOX_RECORD(AzureDevopsComment, "AzureDevopsComment",
              field("id", &AzureDevopsComment::id),
              field("author", &AzureDevopsComment::author),
              field("content", &AzureDevopsComment::content),
              field("published_at", &AzureDevopsComment::published_at),
              field("comment_type", &AzureDevopsComment::comment_type));

struct AzureDevopsThread {
  std::uint64_t id{};
  std::optional<std::string> status{};
  std::optional<std::string> file_path{};
  std::optional<std::uint64_t> line{};
  std::vector<AzureDevopsComment> comments{};
  bool operator==(const AzureDevopsThread&) const = default;
};
MARNOX_RECORD(AzureDevopsThread, "AzureDevopsThread",
              field("id", &AzureDevopsThread::id),
              field("status", &AzureDevopsThread::status, ArrayDefault),
              field("file_path", &AzureDevopsThread::file_path, ArrayDefault),
              field("line", &AzureDevopsThread::line, ArrayDefault),
              field("comments", &AzureDevopsThread::comments));

struct AzureDevopsPullDetail {
  Uuid account_id{};
  AzureDevopsPull pull{};
  std::string description{};
  std::string status{};
  std::vector<AzureDevopsPolicy> policies{};
  std::vector<AzureDevopsThread> threads{};
  std::vector<GithubPrFile> files{};
  bool files_truncated = false;
  std::vector<std::uint64_t> work_item_ids{};
  bool operator==(const AzureDevopsPullDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsPullDetail, "AzureDevopsPullDetail",
              field("account_id", &AzureDevopsPullDetail::account_id),
              field("pull", &AzureDevopsPullDetail::pull),
              field("description", &AzureDevopsPullDetail::description, DefaultWhenMissing),
              field("status", &AzureDevopsPullDetail::status),
              field("policies", &AzureDevopsPullDetail::policies),
              field("threads", &AzureDevopsPullDetail::threads),
              field("files", &AzureDevopsPullDetail::files),
              field("files_truncated", &AzureDevopsPullDetail::files_truncated, DefaultWhenMissing),
              field("work_item_ids", &AzureDevopsPullDetail::work_item_ids, DefaultWhenMissing));

// One step of a build's timeline.
struct AzureDevopsTimelineRecord {
  std::string id{};
  std::optional<std::string> parent_id{};
  std::string record_type{};
  std::string name{};
  std::string state{};
  std::optional<std::string> result{};
  std::optional<std::uint64_t> log_id{};
  std::optional<UtcTime> started_at{};
  std::optional<UtcTime> finished_at{};
  std::uint64_t error_count = 0;
  std::vector<std::string> issues{};
  bool operator==(const AzureDevopsTimelineRecord&) const = default;
};
MARNOX_RECORD(AzureDevopsTimelineRecord, "AzureDevopsTimelineRecord",
              field("id", &AzureDevopsTimelineRecord::id),
              field("parent_id", &AzureDevopsTimelineRecord::parent_id, ArrayDefault),
              field("record_type", &AzureDevopsTimelineRecord::record_type),
              field("name", &AzureDevopsTimelineRecord::name),
              field("state", &AzureDevopsTimelineRecord::state),
              field("result", &AzureDevopsTimelineRecord::result, ArrayDefault),
              field("log_id", &AzureDevopsTimelineRecord::log_id, ArrayDefault),
              field("started_at", &AzureDevopsTimelineRecord::started_at, ArrayDefault),
              field("finished_at", &AzureDevopsTimelineRecord::finished_at, ArrayDefault),
              field("error_count", &AzureDevopsTimelineRecord::error_count, DefaultWhenMissing),
              field("issues", &AzureDevopsTimelineRecord::issues, DefaultWhenMissing));

struct AzureDevopsBuildDetail {
  Uuid account_id{};
  AzureDevopsBuild build{};
  std::vector<AzureDevopsTimelineRecord> records{};
  bool operator==(const AzureDevopsBuildDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildDetail, "AzureDevopsBuildDetail",
              field("account_id", &AzureDevopsBuildDetail::account_id),
              field("build", &AzureDevopsBuildDetail::build),
              field("records", &AzureDevopsBuildDetail::records));

struct AzureDevopsWorkItemDetail {
  Uuid account_id{};
  AzureDevopsWorkItem work_item{};
  std::string description_html{};
  std::string details_html{};
  std::vector<AzureDevopsComment> comments{};
  std::vector<std::string> allowed_states{};
  std::vector<AzureDevopsLinkedPull> pull_requests{};
  bool operator==(const AzureDevopsWorkItemDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemDetail, "AzureDevopsWorkItemDetail",
              field("account_id", &AzureDevopsWorkItemDetail::account_id),
              field("work_item", &AzureDevopsWorkItemDetail::work_item),
              field("description_html", &AzureDevopsWorkItemDetail::description_html, DefaultWhenMissing),
              field("details_html", &AzureDevopsWorkItemDetail::details_html, DefaultWhenMissing),
              field("comments", &AzureDevopsWorkItemDetail::comments),
              field("allowed_states", &AzureDevopsWorkItemDetail::allowed_states, DefaultWhenMissing),
              field("pull_requests", &AzureDevopsWorkItemDetail::pull_requests, DefaultWhenMissing));

// ---- actions: what the user runs on a pull request, a build or a work item --------------
// The node carries them out; the client checks their shape and sends them on whole.

struct AzureDevopsPullVote {
  AzureDevopsVote vote{};
  bool operator==(const AzureDevopsPullVote&) const = default;
};
MARNOX_RECORD(AzureDevopsPullVote, "Vote", field("vote", &AzureDevopsPullVote::vote));

struct AzureDevopsPullComment {
  std::string body{};
  bool operator==(const AzureDevopsPullComment&) const = default;
};
MARNOX_RECORD(AzureDevopsPullComment, "Comment", field("body", &AzureDevopsPullComment::body));

struct AzureDevopsPullReply {
  std::uint64_t thread_id{};
  std::string body{};
  bool operator==(const AzureDevopsPullReply&) const = default;
};
MARNOX_RECORD(AzureDevopsPullReply, "Reply", field("thread_id", &AzureDevopsPullReply::thread_id),
              field("body", &AzureDevopsPullReply::body));

struct AzureDevopsPullSetThreadStatus {
  std::uint64_t thread_id{};
  std::string status{};
  bool operator==(const AzureDevopsPullSetThreadStatus&) const = default;
};
MARNOX_RECORD(AzureDevopsPullSetThreadStatus, "SetThreadStatus",
              field("thread_id", &AzureDevopsPullSetThreadStatus::thread_id),
              field("status", &AzureDevopsPullSetThreadStatus::status));

// None of a strategy or a deletion choice leaves it to the node: nothing is filled in here.
struct AzureDevopsPullComplete {
  std::optional<AzureDevopsMergeStrategy> strategy{};
  std::optional<bool> delete_source_branch{};
  bool transition_work_items = false;
  bool operator==(const AzureDevopsPullComplete&) const = default;
};
MARNOX_RECORD(AzureDevopsPullComplete, "Complete",
              field("strategy", &AzureDevopsPullComplete::strategy, ArrayDefault),
              field("delete_source_branch", &AzureDevopsPullComplete::delete_source_branch, ArrayDefault),
              field("transition_work_items", &AzureDevopsPullComplete::transition_work_items, DefaultWhenMissing));

struct AzureDevopsPullSetAutoComplete {
  bool enabled{};
  std::optional<AzureDevopsMergeStrategy> strategy{};
  std::optional<bool> delete_source_branch{};
  bool operator==(const AzureDevopsPullSetAutoComplete&) const = default;
};
MARNOX_RECORD(AzureDevopsPullSetAutoComplete, "SetAutoComplete",
              field("enabled", &AzureDevopsPullSetAutoComplete::enabled),
              field("strategy", &AzureDevopsPullSetAutoComplete::strategy, ArrayDefault),
              field("delete_source_branch", &AzureDevopsPullSetAutoComplete::delete_source_branch, ArrayDefault));

struct AzureDevopsPullAbandon {
  bool operator==(const AzureDevopsPullAbandon&) const = default;
};
MARNOX_RECORD(AzureDevopsPullAbandon, "Abandon");
struct AzureDevopsPullReactivate {
  bool operator==(const AzureDevopsPullReactivate&) const = default;
};
MARNOX_RECORD(AzureDevopsPullReactivate, "Reactivate");
struct AzureDevopsPullMarkReady {
  bool operator==(const AzureDevopsPullMarkReady&) const = default;
};
MARNOX_RECORD(AzureDevopsPullMarkReady, "MarkReady");
struct AzureDevopsPullRequeueChecks {
  bool operator==(const AzureDevopsPullRequeueChecks&) const = default;
};
MARNOX_RECORD(AzureDevopsPullRequeueChecks, "RequeueChecks");

struct AzureDevopsPullAction
    : std::variant<AzureDevopsPullVote, AzureDevopsPullComment, AzureDevopsPullReply, AzureDevopsPullSetThreadStatus,
                   AzureDevopsPullComplete, AzureDevopsPullSetAutoComplete, AzureDevopsPullAbandon,
                   AzureDevopsPullReactivate, AzureDevopsPullMarkReady, AzureDevopsPullRequeueChecks> {
  using variant::variant;
};
MARNOX_TAGGED(AzureDevopsPullAction, "AzureDevopsPullAction", "kind",
              alt<AzureDevopsPullVote>("vote"),
              alt<AzureDevopsPullComment>("comment"),
              alt<AzureDevopsPullReply>("reply"),
              alt<AzureDevopsPullSetThreadStatus>("set_thread_status"),
              alt<AzureDevopsPullComplete>("complete"),
              alt<AzureDevopsPullSetAutoComplete>("set_auto_complete"),
              alt<AzureDevopsPullAbandon>("abandon"),
              alt<AzureDevopsPullReactivate>("reactivate"),
              alt<AzureDevopsPullMarkReady>("mark_ready"),
              alt<AzureDevopsPullRequeueChecks>("requeue_checks"));

struct AzureDevopsBuildRetryFailed {
  bool operator==(const AzureDevopsBuildRetryFailed&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildRetryFailed, "RetryFailed");
struct AzureDevopsBuildRerun {
  bool operator==(const AzureDevopsBuildRerun&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildRerun, "Rerun");
struct AzureDevopsBuildCancel {
  bool operator==(const AzureDevopsBuildCancel&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildCancel, "Cancel");

struct AzureDevopsBuildAction : std::variant<AzureDevopsBuildRetryFailed, AzureDevopsBuildRerun, AzureDevopsBuildCancel> {
  using variant::variant;
};
MARNOX_TAGGED(AzureDevopsBuildAction, "AzureDevopsBuildAction", "kind",
              alt<AzureDevopsBuildRetryFailed>("retry_failed"),
              alt<AzureDevopsBuildRerun>("rerun"),
              alt<AzureDevopsBuildCancel>("cancel"));

struct AzureDevopsWorkItemComment {
  std::string body{};
  bool operator==(const AzureDevopsWorkItemComment&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemComment, "Comment", field("body", &AzureDevopsWorkItemComment::body));

struct AzureDevopsWorkItemSetState {
  std::string state{};
  bool operator==(const AzureDevopsWorkItemSetState&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemSetState, "SetState", field("state", &AzureDevopsWorkItemSetState::state));

struct AzureDevopsWorkItemAssignMe {
  bool operator==(const AzureDevopsWorkItemAssignMe&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemAssignMe, "AssignMe");

struct AzureDevopsWorkItemAction
    : std::variant<AzureDevopsWorkItemComment, AzureDevopsWorkItemSetState, AzureDevopsWorkItemAssignMe> {
  using variant::variant;
};
MARNOX_TAGGED(AzureDevopsWorkItemAction, "AzureDevopsWorkItemAction", "kind",
              alt<AzureDevopsWorkItemComment>("comment"),
              alt<AzureDevopsWorkItemSetState>("set_state"),
              alt<AzureDevopsWorkItemAssignMe>("assign_me"));

MARNOX_CODEC_EXTERN(AzureDevopsAuthSource)
MARNOX_CODEC_EXTERN(AzureDevopsMergeStrategy)
MARNOX_CODEC_EXTERN(AzureDevopsVote)
MARNOX_CODEC_EXTERN(AzureDevopsAccountConfig)
MARNOX_CODEC_EXTERN(AzureDevopsAuth)
MARNOX_CODEC_EXTERN(AzureDevopsRepo)
MARNOX_CODEC_EXTERN(AzureDevopsReviewer)
MARNOX_CODEC_EXTERN(AzureDevopsPull)
MARNOX_CODEC_EXTERN(AzureDevopsPolicy)
MARNOX_CODEC_EXTERN(AzureDevopsBuild)
MARNOX_CODEC_EXTERN(AzureDevopsWorkItem)
MARNOX_CODEC_EXTERN(AzureDevopsLinkedPull)
MARNOX_CODEC_EXTERN(AzureDevopsSnapshot)
MARNOX_CODEC_EXTERN(AzureDevopsComment)
MARNOX_CODEC_EXTERN(AzureDevopsThread)
MARNOX_CODEC_EXTERN(AzureDevopsPullDetail)
MARNOX_CODEC_EXTERN(AzureDevopsTimelineRecord)
MARNOX_CODEC_EXTERN(AzureDevopsBuildDetail)
MARNOX_CODEC_EXTERN(AzureDevopsWorkItemDetail)
MARNOX_CODEC_EXTERN(AzureDevopsPullAction)
MARNOX_CODEC_EXTERN(AzureDevopsBuildAction)
MARNOX_CODEC_EXTERN(AzureDevopsWorkItemAction)

}  // namespace marnox::protocol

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

struct SaveAzureDevopsAccount {
  protocol::AzureDevopsAccountConfig account{};
  bool operator==(const SaveAzureDevopsAccount&) const = default;
};
MARNOX_RECORD(SaveAzureDevopsAccount, "SaveAzureDevopsAccount",
              field("account", &SaveAzureDevopsAccount::account));

struct AzureDevopsPullAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t pull_id{};
  protocol::AzureDevopsPullAction action{};
  std::string request_id{};
  bool operator==(const AzureDevopsPullAction&) const = default;
};
MARNOX_RECORD(AzureDevopsPullAction, "AzureDevopsPullAction",
              field("account_id", &AzureDevopsPullAction::account_id),
              field("repo", &AzureDevopsPullAction::repo),
              field("pull_id", &AzureDevopsPullAction::pull_id),
              field("action", &AzureDevopsPullAction::action),
              field("request_id", &AzureDevopsPullAction::request_id));

struct AzureDevopsBuildAction {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  protocol::AzureDevopsBuildAction action{};
  std::string request_id{};
  bool operator==(const AzureDevopsBuildAction&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildAction, "AzureDevopsBuildAction",
              field("account_id", &AzureDevopsBuildAction::account_id),
              field("project", &AzureDevopsBuildAction::project),
              field("build_id", &AzureDevopsBuildAction::build_id),
              field("action", &AzureDevopsBuildAction::action),
              field("request_id", &AzureDevopsBuildAction::request_id));

struct AzureDevopsWorkItemAction {
  Uuid account_id{};
  std::string org{};
  std::uint64_t id{};
  protocol::AzureDevopsWorkItemAction action{};
  std::string request_id{};
  bool operator==(const AzureDevopsWorkItemAction&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemAction, "AzureDevopsWorkItemAction",
              field("account_id", &AzureDevopsWorkItemAction::account_id),
              field("org", &AzureDevopsWorkItemAction::org),
              field("id", &AzureDevopsWorkItemAction::id),
              field("action", &AzureDevopsWorkItemAction::action),
              field("request_id", &AzureDevopsWorkItemAction::request_id));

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

struct AzureDevopsAccounts {
  std::vector<protocol::AzureDevopsAccountConfig> accounts{};
  bool operator==(const AzureDevopsAccounts&) const = default;
};
MARNOX_RECORD(AzureDevopsAccounts, "AzureDevopsAccounts", field("accounts", &AzureDevopsAccounts::accounts));

struct AzureDevopsTokenSaved {
  Uuid account_id{};
  protocol::AzureDevopsAuth auth{};
  bool operator==(const AzureDevopsTokenSaved&) const = default;
};
MARNOX_RECORD(AzureDevopsTokenSaved, "AzureDevopsTokenSaved",
              field("account_id", &AzureDevopsTokenSaved::account_id),
              field("auth", &AzureDevopsTokenSaved::auth));

struct AzureDevopsSnapshot {
  protocol::AzureDevopsSnapshot snapshot{};
  bool operator==(const AzureDevopsSnapshot&) const = default;
};
MARNOX_RECORD(AzureDevopsSnapshot, "AzureDevopsSnapshot", field("snapshot", &AzureDevopsSnapshot::snapshot));

struct AzureDevopsPullDetail {
  protocol::AzureDevopsPullDetail detail{};
  bool operator==(const AzureDevopsPullDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsPullDetail, "AzureDevopsPullDetail", field("detail", &AzureDevopsPullDetail::detail));

struct AzureDevopsBuildDetail {
  protocol::AzureDevopsBuildDetail detail{};
  bool operator==(const AzureDevopsBuildDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildDetail, "AzureDevopsBuildDetail", field("detail", &AzureDevopsBuildDetail::detail));

struct AzureDevopsWorkItemDetail {
  protocol::AzureDevopsWorkItemDetail detail{};
  bool operator==(const AzureDevopsWorkItemDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemDetail, "AzureDevopsWorkItemDetail",
              field("detail", &AzureDevopsWorkItemDetail::detail));

}  // namespace marnox::protocol::server
