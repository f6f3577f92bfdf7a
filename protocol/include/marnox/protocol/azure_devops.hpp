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
                 unit<AzureDevopsAuthSource::Pat>(),
                 unit<AzureDevopsAuthSource::AzCli>());

enum class AzureDevopsMergeStrategy { NoFastForward, Squash, Rebase, RebaseMerge };
MARNOX_UNIT_ENUM(AzureDevopsMergeStrategy, "AzureDevopsMergeStrategy",
                 unit<AzureDevopsMergeStrategy::NoFastForward>(),
                 unit<AzureDevopsMergeStrategy::Squash>(),
                 unit<AzureDevopsMergeStrategy::Rebase>(),
                 unit<AzureDevopsMergeStrategy::RebaseMerge>());

enum class AzureDevopsVote { Approved, ApprovedWithSuggestions, NoVote, WaitingForAuthor, Rejected };
MARNOX_UNIT_ENUM(AzureDevopsVote, "AzureDevopsVote",
                 unit<AzureDevopsVote::Approved>(),
                 unit<AzureDevopsVote::ApprovedWithSuggestions>(),
                 unit<AzureDevopsVote::NoVote>(),
                 unit<AzureDevopsVote::WaitingForAuthor>(),
                 unit<AzureDevopsVote::Rejected>());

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
              field<&AzureDevopsAccountConfig::id>(),
              field<&AzureDevopsAccountConfig::name>(),
              field<&AzureDevopsAccountConfig::host_node_id>(),
              field<&AzureDevopsAccountConfig::base_url>(DefaultWhenMissing),
              field<&AzureDevopsAccountConfig::organizations>(DefaultWhenMissing),
              field<&AzureDevopsAccountConfig::poll_interval_secs>(DefaultWhenMissing),
              field<&AzureDevopsAccountConfig::merge_strategy>(DefaultWhenMissing),
              field<&AzureDevopsAccountConfig::delete_source_branch>(DefaultWhenMissing),
              field<&AzureDevopsAccountConfig::pinned>(DefaultWhenMissing),
              field<&AzureDevopsAccountConfig::hidden>(DefaultWhenMissing));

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
              field<&AzureDevopsAuth::token_set>(),
              field<&AzureDevopsAuth::source>(ArrayDefault),
              field<&AzureDevopsAuth::display_name>(ArrayDefault),
              field<&AzureDevopsAuth::unique_name>(ArrayDefault),
              field<&AzureDevopsAuth::user_ids>(DefaultWhenMissing));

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
              field<&AzureDevopsRepo::key>(),
              field<&AzureDevopsRepo::id>(),
              field<&AzureDevopsRepo::org>(),
              field<&AzureDevopsRepo::project>(),
              field<&AzureDevopsRepo::name>(),
              field<&AzureDevopsRepo::default_branch>(ArrayDefault),
              field<&AzureDevopsRepo::disabled>(DefaultWhenMissing),
              field<&AzureDevopsRepo::open_pulls>(),
              field<&AzureDevopsRepo::default_checks>(DefaultWhenMissing),
              field<&AzureDevopsRepo::last_activity>(ArrayDefault),
              field<&AzureDevopsRepo::web_url>());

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
              field<&AzureDevopsReviewer::id>(),
              field<&AzureDevopsReviewer::display_name>(),
              field<&AzureDevopsReviewer::unique_name>(ArrayDefault),
              field<&AzureDevopsReviewer::vote>(),
              field<&AzureDevopsReviewer::is_required>(DefaultWhenMissing),
              field<&AzureDevopsReviewer::is_container>(DefaultWhenMissing));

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
              field<&AzureDevopsPull::repo>(),
              field<&AzureDevopsPull::id>(),
              field<&AzureDevopsPull::title>(),
              field<&AzureDevopsPull::author>(),
              field<&AzureDevopsPull::author_id>(),
              field<&AzureDevopsPull::draft>(),
              field<&AzureDevopsPull::created_at>(),
              field<&AzureDevopsPull::source_branch>(),
              field<&AzureDevopsPull::target_branch>(),
              field<&AzureDevopsPull::source_commit>(ArrayDefault),
              field<&AzureDevopsPull::merge_status>(ArrayDefault),
              field<&AzureDevopsPull::labels>(DefaultWhenMissing),
              field<&AzureDevopsPull::reviewers>(DefaultWhenMissing),
              field<&AzureDevopsPull::checks>(DefaultWhenMissing),
              field<&AzureDevopsPull::auto_complete>(DefaultWhenMissing),
              field<&AzureDevopsPull::web_url>());

struct AzureDevopsPolicy {
  std::string name{};
  std::string status{};
  bool is_blocking{};
  std::optional<std::uint64_t> build_id{};
  std::optional<std::string> web_url{};
  bool operator==(const AzureDevopsPolicy&) const = default;
};
MARNOX_RECORD(AzureDevopsPolicy, "AzureDevopsPolicy",
              field<&AzureDevopsPolicy::name>(),
              field<&AzureDevopsPolicy::status>(),
              field<&AzureDevopsPolicy::is_blocking>(),
              field<&AzureDevopsPolicy::build_id>(ArrayDefault),
              field<&AzureDevopsPolicy::web_url>(ArrayDefault));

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
              field<&AzureDevopsBuild::project>(),
              field<&AzureDevopsBuild::repo>(ArrayDefault),
              field<&AzureDevopsBuild::id>(),
              field<&AzureDevopsBuild::build_number>(),
              field<&AzureDevopsBuild::definition_id>(),
              field<&AzureDevopsBuild::definition_name>(),
              field<&AzureDevopsBuild::status>(),
              field<&AzureDevopsBuild::result>(ArrayDefault),
              field<&AzureDevopsBuild::source_branch>(),
              field<&AzureDevopsBuild::source_version>(ArrayDefault),
              field<&AzureDevopsBuild::reason>(),
              field<&AzureDevopsBuild::requested_for>(ArrayDefault),
              field<&AzureDevopsBuild::requested_for_id>(ArrayDefault),
              field<&AzureDevopsBuild::pull_id>(ArrayDefault),
              field<&AzureDevopsBuild::queued_at>(),
              field<&AzureDevopsBuild::started_at>(ArrayDefault),
              field<&AzureDevopsBuild::finished_at>(ArrayDefault),
              field<&AzureDevopsBuild::web_url>());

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
              field<&AzureDevopsWorkItem::org>(),
              field<&AzureDevopsWorkItem::project>(),
              field<&AzureDevopsWorkItem::id>(),
              field<&AzureDevopsWorkItem::title>(),
              field<&AzureDevopsWorkItem::work_item_type>(),
              field<&AzureDevopsWorkItem::state>(),
              field<&AzureDevopsWorkItem::assigned_to>(ArrayDefault),
              field<&AzureDevopsWorkItem::priority>(ArrayDefault),
              field<&AzureDevopsWorkItem::tags>(DefaultWhenMissing),
              field<&AzureDevopsWorkItem::iteration_path>(ArrayDefault),
              field<&AzureDevopsWorkItem::created_at>(),
              field<&AzureDevopsWorkItem::changed_at>(),
              field<&AzureDevopsWorkItem::web_url>());

// A pull request linked to a work item.
struct AzureDevopsLinkedPull {
  std::string repo{};
  std::uint64_t id{};
  bool operator==(const AzureDevopsLinkedPull&) const = default;
};
MARNOX_RECORD(AzureDevopsLinkedPull, "AzureDevopsLinkedPull",
              field<&AzureDevopsLinkedPull::repo>(),
              field<&AzureDevopsLinkedPull::id>());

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
              field<&AzureDevopsSnapshot::account_id>(),
              field<&AzureDevopsSnapshot::auth>(),
              field<&AzureDevopsSnapshot::organizations>(DefaultWhenMissing),
              field<&AzureDevopsSnapshot::repos>(),
              field<&AzureDevopsSnapshot::pulls>(),
              field<&AzureDevopsSnapshot::builds>(DefaultWhenMissing),
              field<&AzureDevopsSnapshot::work_items>(DefaultWhenMissing),
              field<&AzureDevopsSnapshot::fetched_at>(ArrayDefault),
              field<&AzureDevopsSnapshot::last_error>(ArrayDefault),
              field<&AzureDevopsSnapshot::fast>(DefaultWhenMissing));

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
              field<&AzureDevopsComment::id>(),
              field<&AzureDevopsComment::author>(),
              field<&AzureDevopsComment::content>(),
              field<&AzureDevopsComment::published_at>(),
              field<&AzureDevopsComment::comment_type>());

struct AzureDevopsThread {
  std::uint64_t id{};
  std::optional<std::string> status{};
  std::optional<std::string> file_path{};
  std::optional<std::uint64_t> line{};
  std::vector<AzureDevopsComment> comments{};
  bool operator==(const AzureDevopsThread&) const = default;
};
MARNOX_RECORD(AzureDevopsThread, "AzureDevopsThread",
              field<&AzureDevopsThread::id>(),
              field<&AzureDevopsThread::status>(ArrayDefault),
              field<&AzureDevopsThread::file_path>(ArrayDefault),
              field<&AzureDevopsThread::line>(ArrayDefault),
              field<&AzureDevopsThread::comments>());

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
              field<&AzureDevopsPullDetail::account_id>(),
              field<&AzureDevopsPullDetail::pull>(),
              field<&AzureDevopsPullDetail::description>(DefaultWhenMissing),
              field<&AzureDevopsPullDetail::status>(),
              field<&AzureDevopsPullDetail::policies>(),
              field<&AzureDevopsPullDetail::threads>(),
              field<&AzureDevopsPullDetail::files>(),
              field<&AzureDevopsPullDetail::files_truncated>(DefaultWhenMissing),
              field<&AzureDevopsPullDetail::work_item_ids>(DefaultWhenMissing));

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
              field<&AzureDevopsTimelineRecord::id>(),
              field<&AzureDevopsTimelineRecord::parent_id>(ArrayDefault),
              field<&AzureDevopsTimelineRecord::record_type>(),
              field<&AzureDevopsTimelineRecord::name>(),
              field<&AzureDevopsTimelineRecord::state>(),
              field<&AzureDevopsTimelineRecord::result>(ArrayDefault),
              field<&AzureDevopsTimelineRecord::log_id>(ArrayDefault),
              field<&AzureDevopsTimelineRecord::started_at>(ArrayDefault),
              field<&AzureDevopsTimelineRecord::finished_at>(ArrayDefault),
              field<&AzureDevopsTimelineRecord::error_count>(DefaultWhenMissing),
              field<&AzureDevopsTimelineRecord::issues>(DefaultWhenMissing));

struct AzureDevopsBuildDetail {
  Uuid account_id{};
  AzureDevopsBuild build{};
  std::vector<AzureDevopsTimelineRecord> records{};
  bool operator==(const AzureDevopsBuildDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildDetail, "AzureDevopsBuildDetail",
              field<&AzureDevopsBuildDetail::account_id>(),
              field<&AzureDevopsBuildDetail::build>(),
              field<&AzureDevopsBuildDetail::records>());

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
              field<&AzureDevopsWorkItemDetail::account_id>(),
              field<&AzureDevopsWorkItemDetail::work_item>(),
              field<&AzureDevopsWorkItemDetail::description_html>(DefaultWhenMissing),
              field<&AzureDevopsWorkItemDetail::details_html>(DefaultWhenMissing),
              field<&AzureDevopsWorkItemDetail::comments>(),
              field<&AzureDevopsWorkItemDetail::allowed_states>(DefaultWhenMissing),
              field<&AzureDevopsWorkItemDetail::pull_requests>(DefaultWhenMissing));

// ---- actions: what the user runs on a pull request, a build or a work item --------------
// The node carries them out; the client checks their shape and sends them on whole.

struct AzureDevopsPullVote {
  AzureDevopsVote vote{};
  bool operator==(const AzureDevopsPullVote&) const = default;
};
MARNOX_RECORD(AzureDevopsPullVote, "Vote", field<&AzureDevopsPullVote::vote>());

struct AzureDevopsPullComment {
  std::string body{};
  bool operator==(const AzureDevopsPullComment&) const = default;
};
MARNOX_RECORD(AzureDevopsPullComment, "Comment", field<&AzureDevopsPullComment::body>());

struct AzureDevopsPullReply {
  std::uint64_t thread_id{};
  std::string body{};
  bool operator==(const AzureDevopsPullReply&) const = default;
};
MARNOX_RECORD(AzureDevopsPullReply, "Reply", field<&AzureDevopsPullReply::thread_id>(),
              field<&AzureDevopsPullReply::body>());

struct AzureDevopsPullSetThreadStatus {
  std::uint64_t thread_id{};
  std::string status{};
  bool operator==(const AzureDevopsPullSetThreadStatus&) const = default;
};
MARNOX_RECORD(AzureDevopsPullSetThreadStatus, "SetThreadStatus",
              field<&AzureDevopsPullSetThreadStatus::thread_id>(),
              field<&AzureDevopsPullSetThreadStatus::status>());

// None of a strategy or a deletion choice leaves it to the node: nothing is filled in here.
struct AzureDevopsPullComplete {
  std::optional<AzureDevopsMergeStrategy> strategy{};
  std::optional<bool> delete_source_branch{};
  bool transition_work_items = false;
  bool operator==(const AzureDevopsPullComplete&) const = default;
};
MARNOX_RECORD(AzureDevopsPullComplete, "Complete",
              field<&AzureDevopsPullComplete::strategy>(ArrayDefault),
              field<&AzureDevopsPullComplete::delete_source_branch>(ArrayDefault),
              field<&AzureDevopsPullComplete::transition_work_items>(DefaultWhenMissing));

struct AzureDevopsPullSetAutoComplete {
  bool enabled{};
  std::optional<AzureDevopsMergeStrategy> strategy{};
  std::optional<bool> delete_source_branch{};
  bool operator==(const AzureDevopsPullSetAutoComplete&) const = default;
};
MARNOX_RECORD(AzureDevopsPullSetAutoComplete, "SetAutoComplete",
              field<&AzureDevopsPullSetAutoComplete::enabled>(),
              field<&AzureDevopsPullSetAutoComplete::strategy>(ArrayDefault),
              field<&AzureDevopsPullSetAutoComplete::delete_source_branch>(ArrayDefault));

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
MARNOX_RECORD(AzureDevopsWorkItemComment, "Comment", field<&AzureDevopsWorkItemComment::body>());

struct AzureDevopsWorkItemSetState {
  std::string state{};
  bool operator==(const AzureDevopsWorkItemSetState&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemSetState, "SetState", field<&AzureDevopsWorkItemSetState::state>());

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
              field<&DeleteAzureDevopsAccount::id>());

struct SetAzureDevopsToken {
  Uuid account_id{};
  std::string token{};
  bool operator==(const SetAzureDevopsToken&) const = default;
};
MARNOX_RECORD(SetAzureDevopsToken, "SetAzureDevopsToken",
              field<&SetAzureDevopsToken::account_id>(),
              field<&SetAzureDevopsToken::token>(Masked));

struct UseAzureDevopsAzCli {
  Uuid account_id{};
  std::optional<std::string> run_as_user{};
  bool operator==(const UseAzureDevopsAzCli&) const = default;
};
MARNOX_RECORD(UseAzureDevopsAzCli, "UseAzureDevopsAzCli",
              field<&UseAzureDevopsAzCli::account_id>(),
              field<&UseAzureDevopsAzCli::run_as_user>());

struct GetAzureDevopsSnapshot {
  Uuid account_id{};
  bool operator==(const GetAzureDevopsSnapshot&) const = default;
};
MARNOX_RECORD(GetAzureDevopsSnapshot, "GetAzureDevopsSnapshot",
              field<&GetAzureDevopsSnapshot::account_id>());

struct RefreshAzureDevops {
  Uuid account_id{};
  bool operator==(const RefreshAzureDevops&) const = default;
};
MARNOX_RECORD(RefreshAzureDevops, "RefreshAzureDevops",
              field<&RefreshAzureDevops::account_id>());

struct GetAzureDevopsPull {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t pull_id{};
  bool operator==(const GetAzureDevopsPull&) const = default;
};
MARNOX_RECORD(GetAzureDevopsPull, "GetAzureDevopsPull",
              field<&GetAzureDevopsPull::account_id>(),
              field<&GetAzureDevopsPull::repo>(),
              field<&GetAzureDevopsPull::pull_id>());

struct GetAzureDevopsBuild {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  bool operator==(const GetAzureDevopsBuild&) const = default;
};
MARNOX_RECORD(GetAzureDevopsBuild, "GetAzureDevopsBuild",
              field<&GetAzureDevopsBuild::account_id>(),
              field<&GetAzureDevopsBuild::project>(),
              field<&GetAzureDevopsBuild::build_id>());

struct GetAzureDevopsBuildLog {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  std::uint64_t log_id{};
  bool operator==(const GetAzureDevopsBuildLog&) const = default;
};
MARNOX_RECORD(GetAzureDevopsBuildLog, "GetAzureDevopsBuildLog",
              field<&GetAzureDevopsBuildLog::account_id>(),
              field<&GetAzureDevopsBuildLog::project>(),
              field<&GetAzureDevopsBuildLog::build_id>(),
              field<&GetAzureDevopsBuildLog::log_id>());

struct GetAzureDevopsWorkItem {
  Uuid account_id{};
  std::string org{};
  std::uint64_t id{};
  bool operator==(const GetAzureDevopsWorkItem&) const = default;
};
MARNOX_RECORD(GetAzureDevopsWorkItem, "GetAzureDevopsWorkItem",
              field<&GetAzureDevopsWorkItem::account_id>(),
              field<&GetAzureDevopsWorkItem::org>(),
              field<&GetAzureDevopsWorkItem::id>());

struct SaveAzureDevopsAccount {
  protocol::AzureDevopsAccountConfig account{};
  bool operator==(const SaveAzureDevopsAccount&) const = default;
};
MARNOX_RECORD(SaveAzureDevopsAccount, "SaveAzureDevopsAccount",
              field<&SaveAzureDevopsAccount::account>());

struct AzureDevopsPullAction {
  Uuid account_id{};
  std::string repo{};
  std::uint64_t pull_id{};
  protocol::AzureDevopsPullAction action{};
  std::string request_id{};
  bool operator==(const AzureDevopsPullAction&) const = default;
};
MARNOX_RECORD(AzureDevopsPullAction, "AzureDevopsPullAction",
              field<&AzureDevopsPullAction::account_id>(),
              field<&AzureDevopsPullAction::repo>(),
              field<&AzureDevopsPullAction::pull_id>(),
              field<&AzureDevopsPullAction::action>(),
              field<&AzureDevopsPullAction::request_id>());

struct AzureDevopsBuildAction {
  Uuid account_id{};
  std::string project{};
  std::uint64_t build_id{};
  protocol::AzureDevopsBuildAction action{};
  std::string request_id{};
  bool operator==(const AzureDevopsBuildAction&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildAction, "AzureDevopsBuildAction",
              field<&AzureDevopsBuildAction::account_id>(),
              field<&AzureDevopsBuildAction::project>(),
              field<&AzureDevopsBuildAction::build_id>(),
              field<&AzureDevopsBuildAction::action>(),
              field<&AzureDevopsBuildAction::request_id>());

struct AzureDevopsWorkItemAction {
  Uuid account_id{};
  std::string org{};
  std::uint64_t id{};
  protocol::AzureDevopsWorkItemAction action{};
  std::string request_id{};
  bool operator==(const AzureDevopsWorkItemAction&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemAction, "AzureDevopsWorkItemAction",
              field<&AzureDevopsWorkItemAction::account_id>(),
              field<&AzureDevopsWorkItemAction::org>(),
              field<&AzureDevopsWorkItemAction::id>(),
              field<&AzureDevopsWorkItemAction::action>(),
              field<&AzureDevopsWorkItemAction::request_id>());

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
              field<&AzureDevopsBuildLog::account_id>(),
              field<&AzureDevopsBuildLog::project>(),
              field<&AzureDevopsBuildLog::build_id>(),
              field<&AzureDevopsBuildLog::log_id>(),
              field<&AzureDevopsBuildLog::log>(),
              field<&AzureDevopsBuildLog::truncated>());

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
              field<&AzureDevopsActionResult::request_id>(),
              field<&AzureDevopsActionResult::account_id>(),
              field<&AzureDevopsActionResult::target>(),
              field<&AzureDevopsActionResult::id>(),
              field<&AzureDevopsActionResult::ok>(),
              field<&AzureDevopsActionResult::message>());

struct AzureDevopsError {
  std::optional<Uuid> account_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const AzureDevopsError&) const = default;
};
MARNOX_RECORD(AzureDevopsError, "AzureDevopsError",
              field<&AzureDevopsError::account_id>(),
              field<&AzureDevopsError::request_id>(),
              field<&AzureDevopsError::message>());

struct AzureDevopsAccounts {
  std::vector<protocol::AzureDevopsAccountConfig> accounts{};
  bool operator==(const AzureDevopsAccounts&) const = default;
};
MARNOX_RECORD(AzureDevopsAccounts, "AzureDevopsAccounts", field<&AzureDevopsAccounts::accounts>());

struct AzureDevopsTokenSaved {
  Uuid account_id{};
  protocol::AzureDevopsAuth auth{};
  bool operator==(const AzureDevopsTokenSaved&) const = default;
};
MARNOX_RECORD(AzureDevopsTokenSaved, "AzureDevopsTokenSaved",
              field<&AzureDevopsTokenSaved::account_id>(),
              field<&AzureDevopsTokenSaved::auth>());

struct AzureDevopsSnapshot {
  protocol::AzureDevopsSnapshot snapshot{};
  bool operator==(const AzureDevopsSnapshot&) const = default;
};
MARNOX_RECORD(AzureDevopsSnapshot, "AzureDevopsSnapshot", field<&AzureDevopsSnapshot::snapshot>());

struct AzureDevopsPullDetail {
  protocol::AzureDevopsPullDetail detail{};
  bool operator==(const AzureDevopsPullDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsPullDetail, "AzureDevopsPullDetail", field<&AzureDevopsPullDetail::detail>());

struct AzureDevopsBuildDetail {
  protocol::AzureDevopsBuildDetail detail{};
  bool operator==(const AzureDevopsBuildDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsBuildDetail, "AzureDevopsBuildDetail", field<&AzureDevopsBuildDetail::detail>());

struct AzureDevopsWorkItemDetail {
  protocol::AzureDevopsWorkItemDetail detail{};
  bool operator==(const AzureDevopsWorkItemDetail&) const = default;
};
MARNOX_RECORD(AzureDevopsWorkItemDetail, "AzureDevopsWorkItemDetail",
              field<&AzureDevopsWorkItemDetail::detail>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in azure_devops.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_AZURE_DEVOPS_CODECS(X) \
  X(AzureDevopsAuthSource)            \
  X(AzureDevopsMergeStrategy)         \
  X(AzureDevopsVote)                  \
  X(AzureDevopsAccountConfig)         \
  X(AzureDevopsAuth)                  \
  X(AzureDevopsRepo)                  \
  X(AzureDevopsReviewer)              \
  X(AzureDevopsPull)                  \
  X(AzureDevopsPolicy)                \
  X(AzureDevopsBuild)                 \
  X(AzureDevopsWorkItem)              \
  X(AzureDevopsLinkedPull)            \
  X(AzureDevopsSnapshot)              \
  X(AzureDevopsComment)               \
  X(AzureDevopsThread)                \
  X(AzureDevopsPullDetail)            \
  X(AzureDevopsTimelineRecord)        \
  X(AzureDevopsBuildDetail)           \
  X(AzureDevopsWorkItemDetail)        \
  X(AzureDevopsPullAction)            \
  X(AzureDevopsBuildAction)           \
  X(AzureDevopsWorkItemAction)        \
  X(AzureDevopsPullVote)              \
  X(AzureDevopsPullComment)           \
  X(AzureDevopsPullReply)             \
  X(AzureDevopsPullSetThreadStatus)   \
  X(AzureDevopsPullComplete)          \
  X(AzureDevopsPullSetAutoComplete)   \
  X(AzureDevopsPullAbandon)           \
  X(AzureDevopsPullReactivate)        \
  X(AzureDevopsPullMarkReady)         \
  X(AzureDevopsPullRequeueChecks)     \
  X(AzureDevopsBuildRetryFailed)      \
  X(AzureDevopsBuildRerun)            \
  X(AzureDevopsBuildCancel)           \
  X(AzureDevopsWorkItemComment)       \
  X(AzureDevopsWorkItemSetState)      \
  X(AzureDevopsWorkItemAssignMe)
namespace marnox::protocol {
MARNOX_AZURE_DEVOPS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
