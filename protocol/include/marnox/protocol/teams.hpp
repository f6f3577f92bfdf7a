#pragma once
// The agent teams records: teams, their agents, rosters, model catalogues and team chat;
// the requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Agents, permission modes and model tiers of a team's sessions

// The agent program a leader or worker runs. `args` none and an empty list are distinct
// values and are written differently (null against []). The known programs differ only in
// their record name; a custom program names its command instead of a model.
template <RecordName Name>
struct TeamAgentProgram {
  std::optional<std::vector<std::string>> args{};
  std::optional<std::string> model{};
  bool operator==(const TeamAgentProgram&) const = default;
};
template <RecordName Name>
constexpr auto marnox_describe(type_tag<TeamAgentProgram<Name>>) {
  return record<TeamAgentProgram<Name>>(Name.view(), field("args", &TeamAgentProgram<Name>::args, ArrayDefault),
                                        field("model", &TeamAgentProgram<Name>::model, ArrayDefault));
}
using TeamAgentClaude = TeamAgentProgram<"Claude">;
using TeamAgentCodex = TeamAgentProgram<"Codex">;
using TeamAgentOpenCode = TeamAgentProgram<"OpenCode">;
using TeamAgentOpenRouter = TeamAgentProgram<"OpenRouter">;
using TeamAgentCopilot = TeamAgentProgram<"Copilot">;
using TeamAgentLlama = TeamAgentProgram<"Llama">;
struct TeamAgentCustom {
  std::string command{};
  std::optional<std::vector<std::string>> args{};
  bool operator==(const TeamAgentCustom&) const = default;
};
MARNOX_RECORD(TeamAgentCustom, "Custom", field("command", &TeamAgentCustom::command),
              field("args", &TeamAgentCustom::args, ArrayDefault));

// The order is the variant index a node may send in place of the tag. The default is the
// agent a holder takes when its key is missing: Claude without arguments or model.
struct TeamAgent : std::variant<TeamAgentClaude, TeamAgentCodex, TeamAgentOpenCode, TeamAgentOpenRouter,
                                TeamAgentCopilot, TeamAgentLlama, TeamAgentCustom> {
  using variant::variant;
  bool operator==(const TeamAgent&) const = default;
};
MARNOX_TAGGED(TeamAgent, "TeamAgent", "kind",
              alt<TeamAgentClaude>("claude"),
              alt<TeamAgentCodex>("codex"),
              alt<TeamAgentOpenCode>("opencode"),
              alt<TeamAgentOpenRouter>("openrouter"),
              alt<TeamAgentCopilot>("copilot"),
              alt<TeamAgentLlama>("llama"),
              alt<TeamAgentCustom>("custom"));

enum class TeamPermissionMode : std::uint8_t { Bypass, AcceptEdits, Plan };
MARNOX_UNIT_ENUM(TeamPermissionMode, "TeamPermissionMode",
                 unit(TeamPermissionMode::Bypass, "bypass", "Bypass"),
                 unit(TeamPermissionMode::AcceptEdits, "accept_edits", "AcceptEdits"),
                 unit(TeamPermissionMode::Plan, "plan", "Plan"));

enum class ModelTier : std::uint8_t { Fast, Balanced, Deep };
MARNOX_UNIT_ENUM(ModelTier, "ModelTier",
                 unit(ModelTier::Fast, "fast", "Fast"),
                 unit(ModelTier::Balanced, "balanced", "Balanced"),
                 unit(ModelTier::Deep, "deep", "Deep"));

// The free text of the user interface as a permission mode: the whole text compared
// exactly (no trimming, no case folding), with the camelCase and kebab-case spellings of
// accept_edits as aliases. The wire itself knows only the three snake_case texts.
std::optional<TeamPermissionMode> parse_team_permission_mode(std::string_view text);
// The free text of the user interface as a tier: trimmed of Unicode white space, ASCII
// letters folded to lower case, then one of the names or their aliases. Blank is none.
std::optional<ModelTier> parse_model_tier(std::string_view text);

// ---------------------------------------------------------------------------------------
// The team record

enum class TeamStatus : std::uint8_t { Active, Inactive };
MARNOX_UNIT_ENUM(TeamStatus, "TeamStatus",
                 unit(TeamStatus::Active, "active", "Active"),
                 unit(TeamStatus::Inactive, "inactive", "Inactive"));

struct WorkerMeta {
  std::optional<std::string> name{};
  std::optional<std::string> branch{};
  std::optional<std::string> working_dir{};
  UtcTime started_at{};
  std::uint32_t index{};
  TeamPermissionMode permission_mode = TeamPermissionMode::Bypass;
  bool operator==(const WorkerMeta&) const = default;
};
MARNOX_RECORD(WorkerMeta, "WorkerMeta",
              field("name", &WorkerMeta::name, ArrayDefault),
              field("branch", &WorkerMeta::branch, ArrayDefault),
              field("working_dir", &WorkerMeta::working_dir, ArrayDefault),
              field("started_at", &WorkerMeta::started_at),
              field("index", &WorkerMeta::index, DefaultWhenMissing),
              field("permission_mode", &WorkerMeta::permission_mode, DefaultWhenMissing));

struct WorkerResult {
  std::optional<bool> success{};  // none: the worker did not say
  std::optional<std::string> result{};
  UtcTime reported_at{};
  WorkerReportSource reported_via = WorkerReportSource::Explicit;
  bool operator==(const WorkerResult&) const = default;
};
MARNOX_RECORD(WorkerResult, "WorkerResult",
              field("success", &WorkerResult::success, ArrayDefault),
              field("result", &WorkerResult::result, ArrayDefault),
              field("reported_at", &WorkerResult::reported_at),
              field("reported_via", &WorkerResult::reported_via, DefaultWhenMissing));

// An assignment waiting for a free worker, with what it asks of that worker.
struct QueuedAssignment {
  Uuid id{};
  std::string prompt{};
  std::optional<std::string> name{};
  std::optional<std::string> role{};
  std::optional<TeamAgent> agent{};
  std::optional<ModelTier> tier{};
  std::optional<TeamPermissionMode> permission_mode{};
  UtcTime queued_at{};
  bool operator==(const QueuedAssignment&) const = default;
};
MARNOX_RECORD(QueuedAssignment, "QueuedAssignment",
              field("id", &QueuedAssignment::id),
              field("prompt", &QueuedAssignment::prompt),
              field("name", &QueuedAssignment::name, ArrayDefault),
              field("role", &QueuedAssignment::role, ArrayDefault),
              field("agent", &QueuedAssignment::agent, ArrayDefault),
              field("tier", &QueuedAssignment::tier, ArrayDefault),
              field("permission_mode", &QueuedAssignment::permission_mode, ArrayDefault),
              field("queued_at", &QueuedAssignment::queued_at));

// One leader session and its workers. The maps are keyed by the worker's session id as the
// node wrote it (passed through unchecked); they are sorted so that a team is always
// written the same way. A key repeated inside one map keeps its later entry.
struct Team {
  Uuid id{};
  std::string name{};
  Uuid leader_session_id{};  // nil when the team has no leader session
  std::vector<Uuid> worker_session_ids{};
  TeamStatus status{};
  UtcTime created_at{};
  UtcTime last_active{};
  UtcTime updated_at{};  // the epoch when the node did not say
  std::optional<Uuid> project_id{};
  std::map<std::string, WorkerResult> worker_results{};
  std::optional<std::string> final_result{};
  TeamAgent leader_agent{};
  std::map<std::string, TeamAgent> worker_agents{};
  bool headless{};
  std::optional<std::string> root_dir{};
  TeamPermissionMode permission_mode = TeamPermissionMode::Bypass;
  std::map<std::string, std::string> worker_roles{};
  std::optional<std::string> leader_instructions{};
  std::optional<std::string> worker_instructions{};
  std::map<std::string, WorkerMeta> worker_meta{};
  std::vector<QueuedAssignment> queued_assignments{};
  bool operator==(const Team&) const = default;
};
MARNOX_RECORD(Team, "Team",
              field("id", &Team::id),
              field("name", &Team::name),
              field("leader_session_id", &Team::leader_session_id),
              field("worker_session_ids", &Team::worker_session_ids, DefaultWhenMissing),
              field("status", &Team::status),
              field("created_at", &Team::created_at),
              field("last_active", &Team::last_active),
              field("updated_at", &Team::updated_at, DefaultWhenMissing),
              field("project_id", &Team::project_id, ArrayDefault),
              field("worker_results", &Team::worker_results, DefaultWhenMissing),
              field("final_result", &Team::final_result, ArrayDefault),
              field("leader_agent", &Team::leader_agent, DefaultWhenMissing),
              field("worker_agents", &Team::worker_agents, DefaultWhenMissing),
              field("headless", &Team::headless, DefaultWhenMissing),
              field("root_dir", &Team::root_dir, ArrayDefault),
              field("permission_mode", &Team::permission_mode, DefaultWhenMissing),
              field("worker_roles", &Team::worker_roles, DefaultWhenMissing),
              field("leader_instructions", &Team::leader_instructions, ArrayDefault),
              field("worker_instructions", &Team::worker_instructions, ArrayDefault),
              field("worker_meta", &Team::worker_meta, DefaultWhenMissing),
              field("queued_assignments", &Team::queued_assignments, DefaultWhenMissing));

// ---------------------------------------------------------------------------------------
// Rosters and merge previews

enum class MemberState : std::uint8_t { Working, Idle, Exited, Unknown };
MARNOX_UNIT_ENUM(MemberState, "MemberState",
                 unit(MemberState::Working, "working", "Working"),
                 unit(MemberState::Idle, "idle", "Idle"),
                 unit(MemberState::Exited, "exited", "Exited"),
                 unit(MemberState::Unknown, "unknown", "Unknown"));

enum class ContextWindowSource : std::uint8_t { Reported, Assumed };
MARNOX_UNIT_ENUM(ContextWindowSource, "ContextWindowSource",
                 unit(ContextWindowSource::Reported, "reported", "Reported"),
                 unit(ContextWindowSource::Assumed, "assumed", "Assumed"));

struct MemberUsage {
  std::uint64_t context_tokens{};
  std::optional<std::uint32_t> context_window{};
  std::optional<ContextWindowSource> context_window_source{};
  std::optional<std::uint8_t> context_pct{};  // whole percent, 0 to 255
  std::uint64_t total_input_tokens{};
  std::uint64_t total_output_tokens{};
  std::uint64_t turns{};
  bool operator==(const MemberUsage&) const = default;
};
MARNOX_RECORD(MemberUsage, "MemberUsage",
              field("context_tokens", &MemberUsage::context_tokens),
              field("context_window", &MemberUsage::context_window, ArrayDefault),
              field("context_window_source", &MemberUsage::context_window_source, ArrayDefault),
              field("context_pct", &MemberUsage::context_pct, ArrayDefault),
              field("total_input_tokens", &MemberUsage::total_input_tokens),
              field("total_output_tokens", &MemberUsage::total_output_tokens),
              field("turns", &MemberUsage::turns));

struct TeamMember {
  Uuid session_id{};
  bool is_leader{};
  std::optional<std::string> name{};
  std::optional<std::string> role{};
  TeamAgent agent{};
  std::optional<std::string> model{};
  MemberState state{};
  std::optional<std::string> branch{};
  std::optional<std::string> working_dir{};
  std::optional<UtcTime> started_at{};
  std::optional<UtcTime> last_activity{};
  std::optional<WorkerResult> result{};
  TeamPermissionMode permission_mode = TeamPermissionMode::Bypass;
  std::optional<MemberUsage> usage{};
  bool operator==(const TeamMember&) const = default;
};
MARNOX_RECORD(TeamMember, "TeamMember",
              field("session_id", &TeamMember::session_id),
              field("is_leader", &TeamMember::is_leader),
              field("name", &TeamMember::name, ArrayDefault),
              field("role", &TeamMember::role, ArrayDefault),
              field("agent", &TeamMember::agent),
              field("model", &TeamMember::model, ArrayDefault),
              field("state", &TeamMember::state),
              field("branch", &TeamMember::branch, ArrayDefault),
              field("working_dir", &TeamMember::working_dir, ArrayDefault),
              field("started_at", &TeamMember::started_at, ArrayDefault),
              field("last_activity", &TeamMember::last_activity, ArrayDefault),
              field("result", &TeamMember::result, ArrayDefault),
              field("permission_mode", &TeamMember::permission_mode, DefaultWhenMissing),
              field("usage", &TeamMember::usage, ArrayDefault));

// What merging one worker's branch did, or would do.
struct MergePreview {
  Uuid worker_session_id{};
  std::optional<std::string> name{};
  std::string branch{};
  std::uint64_t ahead_commits{};
  std::vector<std::string> changed_files{};
  std::vector<std::string> conflicts{};
  bool merged{};
  std::optional<std::string> error{};
  bool operator==(const MergePreview&) const = default;
};
MARNOX_RECORD(MergePreview, "MergePreview",
              field("worker_session_id", &MergePreview::worker_session_id),
              field("name", &MergePreview::name, ArrayDefault),
              field("branch", &MergePreview::branch),
              field("ahead_commits", &MergePreview::ahead_commits),
              field("changed_files", &MergePreview::changed_files, DefaultWhenMissing),
              field("conflicts", &MergePreview::conflicts, DefaultWhenMissing),
              field("merged", &MergePreview::merged, DefaultWhenMissing),
              field("error", &MergePreview::error, ArrayDefault));

// ---------------------------------------------------------------------------------------
// The agent model catalogue

enum class ModelSource : std::uint8_t { Provider, OpenRouter, Config, Curated };
MARNOX_UNIT_ENUM(ModelSource, "ModelSource",
                 unit(ModelSource::Provider, "provider", "Provider"),
                 unit(ModelSource::OpenRouter, "openrouter", "OpenRouter"),
                 unit(ModelSource::Config, "config", "Config"),
                 unit(ModelSource::Curated, "curated", "Curated"));

struct ModelInfo {
  std::string provider{};
  std::string id{};
  std::string label{};
  ModelTier tier{};
  std::optional<std::uint32_t> context_window{};
  ModelSource source{};
  bool recommended{};
  bool operator==(const ModelInfo&) const = default;
};
MARNOX_RECORD(ModelInfo, "ModelInfo",
              field("provider", &ModelInfo::provider),
              field("id", &ModelInfo::id),
              field("label", &ModelInfo::label),
              field("tier", &ModelInfo::tier),
              field("context_window", &ModelInfo::context_window, ArrayDefault),
              field("source", &ModelInfo::source),
              field("recommended", &ModelInfo::recommended, DefaultWhenMissing));

// ---------------------------------------------------------------------------------------
// Team chat and inboxes

struct TeamChatMessage {
  Uuid id{};
  Uuid from_session_id{};
  std::optional<Uuid> to_session_id{};  // none: to the whole team
  std::string payload{};
  UtcTime sent_at{};
  bool operator==(const TeamChatMessage&) const = default;
};
MARNOX_RECORD(TeamChatMessage, "TeamChatMessage",
              field("id", &TeamChatMessage::id),
              field("from_session_id", &TeamChatMessage::from_session_id),
              field("to_session_id", &TeamChatMessage::to_session_id, ArrayDefault),
              field("payload", &TeamChatMessage::payload),
              field("sent_at", &TeamChatMessage::sent_at));

// One message in one session's inbox; the inbox's session is the recipient.
struct InboxEntry {
  std::uint64_t seq{};
  Uuid from_session_id{};
  std::string payload{};
  UtcTime delivered_at{};
  bool operator==(const InboxEntry&) const = default;
};
MARNOX_RECORD(InboxEntry, "InboxEntry",
              field("seq", &InboxEntry::seq),
              field("from_session_id", &InboxEntry::from_session_id),
              field("payload", &InboxEntry::payload),
              field("delivered_at", &InboxEntry::delivered_at));

MARNOX_CODEC_EXTERN(TeamAgent)
MARNOX_CODEC_EXTERN(TeamPermissionMode)
MARNOX_CODEC_EXTERN(ModelTier)
MARNOX_CODEC_EXTERN(TeamStatus)
MARNOX_CODEC_EXTERN(WorkerMeta)
MARNOX_CODEC_EXTERN(WorkerResult)
MARNOX_CODEC_EXTERN(QueuedAssignment)
MARNOX_CODEC_EXTERN(Team)
MARNOX_CODEC_EXTERN(MemberState)
MARNOX_CODEC_EXTERN(ContextWindowSource)
MARNOX_CODEC_EXTERN(MemberUsage)
MARNOX_CODEC_EXTERN(TeamMember)
MARNOX_CODEC_EXTERN(MergePreview)
MARNOX_CODEC_EXTERN(ModelSource)
MARNOX_CODEC_EXTERN(ModelInfo)
MARNOX_CODEC_EXTERN(TeamChatMessage)
MARNOX_CODEC_EXTERN(InboxEntry)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Agent teams

struct ListAgentModels {
  std::optional<std::string> provider{};
  bool refresh{};
  std::optional<std::string> node_id{};
  bool operator==(const ListAgentModels&) const = default;
};
MARNOX_RECORD(ListAgentModels, "ListAgentModels",
              field("provider", &ListAgentModels::provider),
              field("refresh", &ListAgentModels::refresh).on_page(PageDefaultWhenMissing),
              field("node_id", &ListAgentModels::node_id));

struct RelayTeamMessage {
  Uuid team_id{};
  Uuid from_session_id{};
  std::optional<Uuid> to_session_id{};
  std::string payload{};
  bool operator==(const RelayTeamMessage&) const = default;
};
MARNOX_RECORD(RelayTeamMessage, "RelayTeamMessage",
              field("team_id", &RelayTeamMessage::team_id).on_page(PageIdText),
              field("from_session_id", &RelayTeamMessage::from_session_id).on_page(PageIdText),
              field("to_session_id", &RelayTeamMessage::to_session_id).on_page(PageIdText),
              field("payload", &RelayTeamMessage::payload));

struct ListTeams {
  bool operator==(const ListTeams&) const = default;
};
MARNOX_RECORD(ListTeams, "ListTeams");

struct GetTeam {
  Uuid team_id{};
  bool operator==(const GetTeam&) const = default;
};
MARNOX_RECORD(GetTeam, "GetTeam", field("team_id", &GetTeam::team_id));

struct GetTeamRoster {
  Uuid team_id{};
  bool operator==(const GetTeamRoster&) const = default;
};
MARNOX_RECORD(GetTeamRoster, "GetTeamRoster", field("team_id", &GetTeamRoster::team_id));

struct GetTeamMessages {
  Uuid team_id{};
  bool operator==(const GetTeamMessages&) const = default;
};
MARNOX_RECORD(GetTeamMessages, "GetTeamMessages", field("team_id", &GetTeamMessages::team_id).on_page(PageIdText));

struct DeleteTeam {
  Uuid team_id{};
  bool operator==(const DeleteTeam&) const = default;
};
MARNOX_RECORD(DeleteTeam, "DeleteTeam", field("team_id", &DeleteTeam::team_id).on_page(PageIdText));

struct ReportWorkerResult {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  WorkerReportSource reported_via{};
  bool operator==(const ReportWorkerResult&) const = default;
};
MARNOX_RECORD(ReportWorkerResult, "ReportWorkerResult",
              field("team_id", &ReportWorkerResult::team_id),
              field("worker_session_id", &ReportWorkerResult::worker_session_id),
              field("success", &ReportWorkerResult::success),
              field("result", &ReportWorkerResult::result),
              field("reported_via", &ReportWorkerResult::reported_via));

struct TeamMerge {
  Uuid team_id{};
  std::optional<std::vector<Uuid>> worker_session_ids{};
  std::optional<std::string> target_branch{};
  bool dry_run{};
  bool operator==(const TeamMerge&) const = default;
};
MARNOX_RECORD(TeamMerge, "TeamMerge",
              field("team_id", &TeamMerge::team_id),
              field("worker_session_ids", &TeamMerge::worker_session_ids),
              field("target_branch", &TeamMerge::target_branch),
              field("dry_run", &TeamMerge::dry_run));

struct TeamWait {
  Uuid team_id{};
  std::optional<std::vector<Uuid>> for_session_ids{};
  std::optional<std::uint64_t> timeout_ms{};
  std::optional<Uuid> wait_id{};
  bool operator==(const TeamWait&) const = default;
};
MARNOX_RECORD(TeamWait, "TeamWait",
              field("team_id", &TeamWait::team_id),
              field("for_session_ids", &TeamWait::for_session_ids),
              field("timeout_ms", &TeamWait::timeout_ms),
              field("wait_id", &TeamWait::wait_id));

struct RefreshTeamLeader {
  Uuid team_id{};
  std::optional<std::string> carryover{};
  bool operator==(const RefreshTeamLeader&) const = default;
};
MARNOX_RECORD(RefreshTeamLeader, "RefreshTeamLeader",
              field("team_id", &RefreshTeamLeader::team_id),
              field("carryover", &RefreshTeamLeader::carryover));

struct GetTeamInbox {
  Uuid team_id{};
  Uuid session_id{};
  std::optional<std::uint64_t> since_seq{};
  bool operator==(const GetTeamInbox&) const = default;
};
MARNOX_RECORD(GetTeamInbox, "GetTeamInbox",
              field("team_id", &GetTeamInbox::team_id),
              field("session_id", &GetTeamInbox::session_id),
              field("since_seq", &GetTeamInbox::since_seq));


// `headless` is false whenever this client creates a team; the node decides the rest.
struct CreateTeam {
  std::string name{};
  std::string working_dir{};
  std::optional<std::vector<std::string>> arguments{};
  std::optional<Uuid> project_id{};
  std::optional<TeamAgent> agent{};
  bool headless{};
  std::optional<TeamPermissionMode> permission_mode{};
  std::optional<Uuid> node_id{};
  bool operator==(const CreateTeam&) const = default;
};
MARNOX_RECORD(CreateTeam, "CreateTeam",
              field("name", &CreateTeam::name),
              field("working_dir", &CreateTeam::working_dir),
              field("arguments", &CreateTeam::arguments),
              field("project_id", &CreateTeam::project_id),
              field("agent", &CreateTeam::agent),
              field("headless", &CreateTeam::headless),
              field("permission_mode", &CreateTeam::permission_mode),
              field("node_id", &CreateTeam::node_id));

struct SpawnWorker {
  Uuid team_id{};
  std::string working_dir{};
  std::optional<std::vector<std::string>> arguments{};
  std::optional<std::string> name{};
  std::optional<TeamAgent> agent{};
  std::optional<std::string> role{};
  std::optional<ModelTier> tier{};
  std::optional<TeamPermissionMode> permission_mode{};
  bool operator==(const SpawnWorker&) const = default;
};
MARNOX_RECORD(SpawnWorker, "SpawnWorker",
              field("team_id", &SpawnWorker::team_id),
              field("working_dir", &SpawnWorker::working_dir),
              field("arguments", &SpawnWorker::arguments),
              field("name", &SpawnWorker::name),
              field("agent", &SpawnWorker::agent),
              field("role", &SpawnWorker::role),
              field("tier", &SpawnWorker::tier),
              field("permission_mode", &SpawnWorker::permission_mode));

struct UpdateTeam {
  Uuid team_id{};
  std::optional<std::string> name{};
  std::optional<std::string> leader_instructions{};
  std::optional<std::string> worker_instructions{};
  std::optional<TeamPermissionMode> permission_mode{};
  std::optional<std::string> summary{};
  bool operator==(const UpdateTeam&) const = default;
};
MARNOX_RECORD(UpdateTeam, "UpdateTeam",
              field("team_id", &UpdateTeam::team_id),
              field("name", &UpdateTeam::name),
              field("leader_instructions", &UpdateTeam::leader_instructions),
              field("worker_instructions", &UpdateTeam::worker_instructions),
              field("permission_mode", &UpdateTeam::permission_mode),
              field("summary", &UpdateTeam::summary));

// Hands a prompt to a new or free worker and waits up to `timeout_ms` for its result.
struct Handoff {
  Uuid team_id{};
  std::optional<std::string> worker_name{};
  std::optional<std::string> working_dir{};
  std::string prompt{};
  std::optional<TeamAgent> agent{};
  std::optional<std::string> role{};
  std::optional<ModelTier> tier{};
  std::optional<TeamPermissionMode> permission_mode{};
  std::optional<std::uint64_t> timeout_ms{};
  bool operator==(const Handoff&) const = default;
};
MARNOX_RECORD(Handoff, "Handoff",
              field("team_id", &Handoff::team_id),
              field("worker_name", &Handoff::worker_name),
              field("working_dir", &Handoff::working_dir),
              field("prompt", &Handoff::prompt),
              field("agent", &Handoff::agent),
              field("role", &Handoff::role),
              field("tier", &Handoff::tier),
              field("permission_mode", &Handoff::permission_mode),
              field("timeout_ms", &Handoff::timeout_ms));

struct Assign {
  Uuid team_id{};
  std::optional<std::string> worker_name{};
  std::optional<std::string> working_dir{};
  std::string prompt{};
  std::optional<TeamAgent> agent{};
  std::optional<std::string> role{};
  std::optional<ModelTier> tier{};
  std::optional<TeamPermissionMode> permission_mode{};
  bool operator==(const Assign&) const = default;
};
MARNOX_RECORD(Assign, "Assign",
              field("team_id", &Assign::team_id),
              field("worker_name", &Assign::worker_name),
              field("working_dir", &Assign::working_dir),
              field("prompt", &Assign::prompt),
              field("agent", &Assign::agent),
              field("role", &Assign::role),
              field("tier", &Assign::tier),
              field("permission_mode", &Assign::permission_mode));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Agent teams

struct TeamDeleted {
  Uuid team_id{};
  bool operator==(const TeamDeleted&) const = default;
};
MARNOX_RECORD(TeamDeleted, "TeamDeleted", field("team_id", &TeamDeleted::team_id));

struct WorkerResultReceived {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  WorkerReportSource reported_via = WorkerReportSource::Explicit;
  std::uint64_t reported_count{};
  std::uint64_t total_workers{};
  bool operator==(const WorkerResultReceived&) const = default;
};
MARNOX_RECORD(WorkerResultReceived, "WorkerResultReceived",
              field("team_id", &WorkerResultReceived::team_id),
              field("worker_session_id", &WorkerResultReceived::worker_session_id),
              field("success", &WorkerResultReceived::success, ArrayDefault),
              field("result", &WorkerResultReceived::result, ArrayDefault),
              field("reported_via", &WorkerResultReceived::reported_via, DefaultWhenMissing),
              field("reported_count", &WorkerResultReceived::reported_count),
              field("total_workers", &WorkerResultReceived::total_workers));

struct HandoffResult {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  std::optional<WorkerReportSource> reported_via{};
  bool completed{};
  std::optional<Uuid> wait_id{};
  bool operator==(const HandoffResult&) const = default;
};
MARNOX_RECORD(HandoffResult, "HandoffResult",
              field("team_id", &HandoffResult::team_id),
              field("worker_session_id", &HandoffResult::worker_session_id),
              field("success", &HandoffResult::success, ArrayDefault),
              field("result", &HandoffResult::result, ArrayDefault),
              field("reported_via", &HandoffResult::reported_via, ArrayDefault),
              field("completed", &HandoffResult::completed),
              field("wait_id", &HandoffResult::wait_id, ArrayDefault));

struct WorkerAssigned {
  Uuid team_id{};
  std::optional<Uuid> worker_session_id{};
  bool queued{};
  std::optional<std::uint64_t> queue_position{};
  std::optional<Uuid> assignment_id{};
  bool operator==(const WorkerAssigned&) const = default;
};
MARNOX_RECORD(WorkerAssigned, "WorkerAssigned",
              field("team_id", &WorkerAssigned::team_id),
              field("worker_session_id", &WorkerAssigned::worker_session_id, ArrayDefault),
              field("queued", &WorkerAssigned::queued, DefaultWhenMissing),
              field("queue_position", &WorkerAssigned::queue_position, ArrayDefault),
              field("assignment_id", &WorkerAssigned::assignment_id, ArrayDefault));

struct TeamMessageDelivery {
  Uuid team_id{};
  Uuid message_id{};
  std::vector<Uuid> delivered{};
  std::vector<Uuid> undelivered{};
  bool operator==(const TeamMessageDelivery&) const = default;
};
MARNOX_RECORD(TeamMessageDelivery, "TeamMessageDelivery",
              field("team_id", &TeamMessageDelivery::team_id),
              field("message_id", &TeamMessageDelivery::message_id),
              field("delivered", &TeamMessageDelivery::delivered),
              field("undelivered", &TeamMessageDelivery::undelivered));

struct TeamLeaderRefreshScheduled {
  Uuid team_id{};
  Uuid leader_session_id{};
  std::uint64_t delay_ms{};  // a duration
  bool operator==(const TeamLeaderRefreshScheduled&) const = default;
};
MARNOX_RECORD(TeamLeaderRefreshScheduled, "TeamLeaderRefreshScheduled",
              field("team_id", &TeamLeaderRefreshScheduled::team_id),
              field("leader_session_id", &TeamLeaderRefreshScheduled::leader_session_id),
              field("delay_ms", &TeamLeaderRefreshScheduled::delay_ms));

struct TeamWaitResult {
  Uuid team_id{};
  std::vector<Uuid> completed_workers{};
  std::vector<Uuid> pending_workers{};
  bool timed_out{};
  std::optional<Uuid> wait_id{};
  bool operator==(const TeamWaitResult&) const = default;
};
MARNOX_RECORD(TeamWaitResult, "TeamWaitResult",
              field("team_id", &TeamWaitResult::team_id),
              field("completed_workers", &TeamWaitResult::completed_workers),
              field("pending_workers", &TeamWaitResult::pending_workers),
              field("timed_out", &TeamWaitResult::timed_out),
              field("wait_id", &TeamWaitResult::wait_id, ArrayDefault));


struct TeamCreated {
  Team team{};
  std::optional<SessionInfo> leader_session{};
  bool operator==(const TeamCreated&) const = default;
};
MARNOX_RECORD(TeamCreated, "TeamCreated",
              field("team", &TeamCreated::team),
              field("leader_session", &TeamCreated::leader_session, ArrayDefault));

struct WorkerSpawned {
  Team team{};
  SessionInfo worker_session{};
  bool operator==(const WorkerSpawned&) const = default;
};
MARNOX_RECORD(WorkerSpawned, "WorkerSpawned",
              field("team", &WorkerSpawned::team),
              field("worker_session", &WorkerSpawned::worker_session));

struct TeamMessage {
  Uuid team_id{};
  TeamChatMessage message{};
  bool operator==(const TeamMessage&) const = default;
};
MARNOX_RECORD(TeamMessage, "TeamMessage",
              field("team_id", &TeamMessage::team_id),
              field("message", &TeamMessage::message));

struct TeamList {
  std::vector<Team> teams{};
  bool operator==(const TeamList&) const = default;
};
MARNOX_RECORD(TeamList, "TeamList", field("teams", &TeamList::teams));

struct TeamMessageHistory {
  Uuid team_id{};
  std::vector<TeamChatMessage> messages{};
  bool operator==(const TeamMessageHistory&) const = default;
};
MARNOX_RECORD(TeamMessageHistory, "TeamMessageHistory",
              field("team_id", &TeamMessageHistory::team_id),
              field("messages", &TeamMessageHistory::messages));

struct TeamUpdated {
  Team team{};
  bool operator==(const TeamUpdated&) const = default;
};
MARNOX_RECORD(TeamUpdated, "TeamUpdated", field("team", &TeamUpdated::team));

// The node leaves `error` out when there is none; the user interface sees null.
struct AgentModelList {
  std::optional<std::string> provider{};
  std::optional<std::string> node_id{};  // text, as the node names itself
  std::vector<ModelInfo> models{};
  UtcTime fetched_at{};
  std::optional<std::string> error{};
  bool operator==(const AgentModelList&) const = default;
};
MARNOX_RECORD(AgentModelList, "AgentModelList",
              field("provider", &AgentModelList::provider, ArrayDefault),
              field("node_id", &AgentModelList::node_id, ArrayDefault),
              field("models", &AgentModelList::models),
              field("fetched_at", &AgentModelList::fetched_at),
              field("error", &AgentModelList::error, OmitWhenAbsent));

struct TeamRoster {
  Uuid team_id{};
  std::vector<TeamMember> members{};
  std::vector<QueuedAssignment> queued_assignments{};
  bool operator==(const TeamRoster&) const = default;
};
MARNOX_RECORD(TeamRoster, "TeamRoster",
              field("team_id", &TeamRoster::team_id),
              field("members", &TeamRoster::members),
              field("queued_assignments", &TeamRoster::queued_assignments, DefaultWhenMissing));

struct TeamMergeResult {
  Uuid team_id{};
  std::string target_branch{};
  bool dry_run{};
  std::vector<MergePreview> entries{};
  bool operator==(const TeamMergeResult&) const = default;
};
MARNOX_RECORD(TeamMergeResult, "TeamMergeResult",
              field("team_id", &TeamMergeResult::team_id),
              field("target_branch", &TeamMergeResult::target_branch),
              field("dry_run", &TeamMergeResult::dry_run),
              field("entries", &TeamMergeResult::entries));

struct TeamInbox {
  Uuid team_id{};
  Uuid session_id{};
  std::vector<InboxEntry> messages{};
  std::uint64_t next_seq{};
  bool operator==(const TeamInbox&) const = default;
};
MARNOX_RECORD(TeamInbox, "TeamInbox",
              field("team_id", &TeamInbox::team_id),
              field("session_id", &TeamInbox::session_id),
              field("messages", &TeamInbox::messages),
              field("next_seq", &TeamInbox::next_seq));

}  // namespace marnox::protocol::server
