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
  return record<TeamAgentProgram<Name>>(Name.view(), field<&TeamAgentProgram<Name>::args>(ArrayDefault),
                                        field<&TeamAgentProgram<Name>::model>(ArrayDefault));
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
MARNOX_RECORD(TeamAgentCustom, "Custom", field<&TeamAgentCustom::command>(),
              field<&TeamAgentCustom::args>(ArrayDefault));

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
                 unit<TeamPermissionMode::Bypass>(),
                 unit<TeamPermissionMode::AcceptEdits>(),
                 unit<TeamPermissionMode::Plan>());

enum class ModelTier : std::uint8_t { Fast, Balanced, Deep };
MARNOX_UNIT_ENUM(ModelTier, "ModelTier",
                 unit<ModelTier::Fast>(),
                 unit<ModelTier::Balanced>(),
                 unit<ModelTier::Deep>());

// The free text of the user interface as a permission mode: the whole text compared
// exactly (no trimming, no case folding), with the camelCase and kebab-case spellings of
// accept_edits as aliases. The wire itself knows only the three snake_case texts.
std::optional<TeamPermissionMode> parse_team_permission_mode(std::string_view text);
// The free text of the user interface as a tier: trimmed of Unicode white space, ASCII
// letters folded to lower case, then one of the names or their aliases. Blank is none.
std::optional<ModelTier> parse_model_tier(std::string_view text);

// The same texts as the page gives them to the team commands: none stays none, and so does
// a blank tier; a text that names nothing fails with "unknown permission mode: {text}" or
// "unknown model tier: {text}", the text as it came.
Expected<std::optional<TeamPermissionMode>> permission_mode_on_page(const std::optional<std::string>& text);
Expected<std::optional<ModelTier>> model_tier_on_page(const std::optional<std::string>& text);

// ---------------------------------------------------------------------------------------
// The team record

enum class TeamStatus : std::uint8_t { Active, Inactive };
MARNOX_UNIT_ENUM(TeamStatus, "TeamStatus",
                 unit<TeamStatus::Active>(),
                 unit<TeamStatus::Inactive>());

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
              field<&WorkerMeta::name>(ArrayDefault),
              field<&WorkerMeta::branch>(ArrayDefault),
              field<&WorkerMeta::working_dir>(ArrayDefault),
              field<&WorkerMeta::started_at>(),
              field<&WorkerMeta::index>(DefaultWhenMissing),
              field<&WorkerMeta::permission_mode>(DefaultWhenMissing));

struct WorkerResult {
  std::optional<bool> success{};  // none: the worker did not say
  std::optional<std::string> result{};
  UtcTime reported_at{};
  WorkerReportSource reported_via = WorkerReportSource::Explicit;
  bool operator==(const WorkerResult&) const = default;
};
MARNOX_RECORD(WorkerResult, "WorkerResult",
              field<&WorkerResult::success>(ArrayDefault),
              field<&WorkerResult::result>(ArrayDefault),
              field<&WorkerResult::reported_at>(),
              field<&WorkerResult::reported_via>(DefaultWhenMissing));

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
              field<&QueuedAssignment::id>(),
              field<&QueuedAssignment::prompt>(),
              field<&QueuedAssignment::name>(ArrayDefault),
              field<&QueuedAssignment::role>(ArrayDefault),
              field<&QueuedAssignment::agent>(ArrayDefault),
              field<&QueuedAssignment::tier>(ArrayDefault),
              field<&QueuedAssignment::permission_mode>(ArrayDefault),
              field<&QueuedAssignment::queued_at>());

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
              field<&Team::id>(),
              field<&Team::name>(),
              field<&Team::leader_session_id>(),
              field<&Team::worker_session_ids>(DefaultWhenMissing),
              field<&Team::status>(),
              field<&Team::created_at>(),
              field<&Team::last_active>(),
              field<&Team::updated_at>(DefaultWhenMissing),
              field<&Team::project_id>(ArrayDefault),
              field<&Team::worker_results>(DefaultWhenMissing),
              field<&Team::final_result>(ArrayDefault),
              field<&Team::leader_agent>(DefaultWhenMissing),
              field<&Team::worker_agents>(DefaultWhenMissing),
              field<&Team::headless>(DefaultWhenMissing),
              field<&Team::root_dir>(ArrayDefault),
              field<&Team::permission_mode>(DefaultWhenMissing),
              field<&Team::worker_roles>(DefaultWhenMissing),
              field<&Team::leader_instructions>(ArrayDefault),
              field<&Team::worker_instructions>(ArrayDefault),
              field<&Team::worker_meta>(DefaultWhenMissing),
              field<&Team::queued_assignments>(DefaultWhenMissing));

// ---------------------------------------------------------------------------------------
// Rosters and merge previews

enum class MemberState : std::uint8_t { Working, Idle, Exited, Unknown };
MARNOX_UNIT_ENUM(MemberState, "MemberState",
                 unit<MemberState::Working>(),
                 unit<MemberState::Idle>(),
                 unit<MemberState::Exited>(),
                 unit<MemberState::Unknown>());

enum class ContextWindowSource : std::uint8_t { Reported, Assumed };
MARNOX_UNIT_ENUM(ContextWindowSource, "ContextWindowSource",
                 unit<ContextWindowSource::Reported>(),
                 unit<ContextWindowSource::Assumed>());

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
              field<&MemberUsage::context_tokens>(),
              field<&MemberUsage::context_window>(ArrayDefault),
              field<&MemberUsage::context_window_source>(ArrayDefault),
              field<&MemberUsage::context_pct>(ArrayDefault),
              field<&MemberUsage::total_input_tokens>(),
              field<&MemberUsage::total_output_tokens>(),
              field<&MemberUsage::turns>());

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
              field<&TeamMember::session_id>(),
              field<&TeamMember::is_leader>(),
              field<&TeamMember::name>(ArrayDefault),
              field<&TeamMember::role>(ArrayDefault),
              field<&TeamMember::agent>(),
              field<&TeamMember::model>(ArrayDefault),
              field<&TeamMember::state>(),
              field<&TeamMember::branch>(ArrayDefault),
              field<&TeamMember::working_dir>(ArrayDefault),
              field<&TeamMember::started_at>(ArrayDefault),
              field<&TeamMember::last_activity>(ArrayDefault),
              field<&TeamMember::result>(ArrayDefault),
              field<&TeamMember::permission_mode>(DefaultWhenMissing),
              field<&TeamMember::usage>(ArrayDefault));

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
              field<&MergePreview::worker_session_id>(),
              field<&MergePreview::name>(ArrayDefault),
              field<&MergePreview::branch>(),
              field<&MergePreview::ahead_commits>(),
              field<&MergePreview::changed_files>(DefaultWhenMissing),
              field<&MergePreview::conflicts>(DefaultWhenMissing),
              field<&MergePreview::merged>(DefaultWhenMissing),
              field<&MergePreview::error>(ArrayDefault));

// ---------------------------------------------------------------------------------------
// The agent model catalogue

enum class ModelSource : std::uint8_t { Provider, OpenRouter, Config, Curated };
MARNOX_UNIT_ENUM(ModelSource, "ModelSource",
                 unit<ModelSource::Provider>(),
                 unit<ModelSource::OpenRouter>("openrouter"),
                 unit<ModelSource::Config>(),
                 unit<ModelSource::Curated>());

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
              field<&ModelInfo::provider>(),
              field<&ModelInfo::id>(),
              field<&ModelInfo::label>(),
              field<&ModelInfo::tier>(),
              field<&ModelInfo::context_window>(ArrayDefault),
              field<&ModelInfo::source>(),
              field<&ModelInfo::recommended>(DefaultWhenMissing));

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
              field<&TeamChatMessage::id>(),
              field<&TeamChatMessage::from_session_id>(),
              field<&TeamChatMessage::to_session_id>(ArrayDefault),
              field<&TeamChatMessage::payload>(),
              field<&TeamChatMessage::sent_at>());

// One message in one session's inbox; the inbox's session is the recipient.
struct InboxEntry {
  std::uint64_t seq{};
  Uuid from_session_id{};
  std::string payload{};
  UtcTime delivered_at{};
  bool operator==(const InboxEntry&) const = default;
};
MARNOX_RECORD(InboxEntry, "InboxEntry",
              field<&InboxEntry::seq>(),
              field<&InboxEntry::from_session_id>(),
              field<&InboxEntry::payload>(),
              field<&InboxEntry::delivered_at>());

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
              field<&ListAgentModels::provider>(),
              field<&ListAgentModels::refresh>().on_page(PageDefaultWhenMissing),
              field<&ListAgentModels::node_id>());

struct RelayTeamMessage {
  Uuid team_id{};
  Uuid from_session_id{};
  std::optional<Uuid> to_session_id{};
  std::string payload{};
  bool operator==(const RelayTeamMessage&) const = default;
};
MARNOX_RECORD(RelayTeamMessage, "RelayTeamMessage",
              field<&RelayTeamMessage::team_id>().on_page(PageIdText),
              field<&RelayTeamMessage::from_session_id>().on_page(PageIdText),
              field<&RelayTeamMessage::to_session_id>().on_page(PageIdText),
              field<&RelayTeamMessage::payload>());

struct ListTeams {
  bool operator==(const ListTeams&) const = default;
};
MARNOX_RECORD(ListTeams, "ListTeams");

struct GetTeam {
  Uuid team_id{};
  bool operator==(const GetTeam&) const = default;
};
MARNOX_RECORD(GetTeam, "GetTeam", field<&GetTeam::team_id>());

struct GetTeamRoster {
  Uuid team_id{};
  bool operator==(const GetTeamRoster&) const = default;
};
MARNOX_RECORD(GetTeamRoster, "GetTeamRoster", field<&GetTeamRoster::team_id>());

struct GetTeamMessages {
  Uuid team_id{};
  bool operator==(const GetTeamMessages&) const = default;
};
MARNOX_RECORD(GetTeamMessages, "GetTeamMessages", field<&GetTeamMessages::team_id>().on_page(PageIdText));

struct DeleteTeam {
  Uuid team_id{};
  bool operator==(const DeleteTeam&) const = default;
};
MARNOX_RECORD(DeleteTeam, "DeleteTeam", field<&DeleteTeam::team_id>().on_page(PageIdText));

struct ReportWorkerResult {
  Uuid team_id{};
  Uuid worker_session_id{};
  std::optional<bool> success{};
  std::optional<std::string> result{};
  WorkerReportSource reported_via{};
  bool operator==(const ReportWorkerResult&) const = default;
};
MARNOX_RECORD(ReportWorkerResult, "ReportWorkerResult",
              field<&ReportWorkerResult::team_id>(),
              field<&ReportWorkerResult::worker_session_id>(),
              field<&ReportWorkerResult::success>(),
              field<&ReportWorkerResult::result>(),
              field<&ReportWorkerResult::reported_via>());

struct TeamMerge {
  Uuid team_id{};
  std::optional<std::vector<Uuid>> worker_session_ids{};
  std::optional<std::string> target_branch{};
  bool dry_run{};
  bool operator==(const TeamMerge&) const = default;
};
MARNOX_RECORD(TeamMerge, "TeamMerge",
              field<&TeamMerge::team_id>(),
              field<&TeamMerge::worker_session_ids>(),
              field<&TeamMerge::target_branch>(),
              field<&TeamMerge::dry_run>());

struct TeamWait {
  Uuid team_id{};
  std::optional<std::vector<Uuid>> for_session_ids{};
  std::optional<std::uint64_t> timeout_ms{};
  std::optional<Uuid> wait_id{};
  bool operator==(const TeamWait&) const = default;
};
MARNOX_RECORD(TeamWait, "TeamWait",
              field<&TeamWait::team_id>(),
              field<&TeamWait::for_session_ids>(),
              field<&TeamWait::timeout_ms>(),
              field<&TeamWait::wait_id>());

struct RefreshTeamLeader {
  Uuid team_id{};
  std::optional<std::string> carryover{};
  bool operator==(const RefreshTeamLeader&) const = default;
};
MARNOX_RECORD(RefreshTeamLeader, "RefreshTeamLeader",
              field<&RefreshTeamLeader::team_id>(),
              field<&RefreshTeamLeader::carryover>());

struct GetTeamInbox {
  Uuid team_id{};
  Uuid session_id{};
  std::optional<std::uint64_t> since_seq{};
  bool operator==(const GetTeamInbox&) const = default;
};
MARNOX_RECORD(GetTeamInbox, "GetTeamInbox",
              field<&GetTeamInbox::team_id>(),
              field<&GetTeamInbox::session_id>(),
              field<&GetTeamInbox::since_seq>());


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
              field<&CreateTeam::name>(),
              field<&CreateTeam::working_dir>(),
              field<&CreateTeam::arguments>(),
              // The ids are converted before the mode; the page has no say in `headless`.
              field<&CreateTeam::project_id>().on_page(PageIdText | PageConvertFirst),
              field<&CreateTeam::agent>(),
              field<&CreateTeam::headless>().on_page(PageNotRead),
              field<&CreateTeam::permission_mode>().on_page_as<std::optional<std::string>, &permission_mode_on_page>(),
              field<&CreateTeam::node_id>().on_page(PageIdText | PageConvertFirst));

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
              field<&SpawnWorker::team_id>().on_page(PageIdText),
              field<&SpawnWorker::working_dir>(),
              field<&SpawnWorker::arguments>(),
              field<&SpawnWorker::name>(),
              field<&SpawnWorker::agent>(),
              field<&SpawnWorker::role>(),
              field<&SpawnWorker::tier>().on_page_as<std::optional<std::string>, &model_tier_on_page>(),
              // A worker takes the team's.
              field<&SpawnWorker::permission_mode>().on_page(PageNotRead));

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
              field<&UpdateTeam::team_id>().on_page(PageIdText),
              field<&UpdateTeam::name>(),
              field<&UpdateTeam::leader_instructions>(),
              field<&UpdateTeam::worker_instructions>(),
              field<&UpdateTeam::permission_mode>().on_page_as<std::optional<std::string>, &permission_mode_on_page>(),
              field<&UpdateTeam::summary>());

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
              field<&Handoff::team_id>(),
              field<&Handoff::worker_name>(),
              field<&Handoff::working_dir>(),
              field<&Handoff::prompt>(),
              field<&Handoff::agent>(),
              field<&Handoff::role>(),
              field<&Handoff::tier>(),
              field<&Handoff::permission_mode>(),
              field<&Handoff::timeout_ms>());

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
              field<&Assign::team_id>(),
              field<&Assign::worker_name>(),
              field<&Assign::working_dir>(),
              field<&Assign::prompt>(),
              field<&Assign::agent>(),
              field<&Assign::role>(),
              field<&Assign::tier>(),
              field<&Assign::permission_mode>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Agent teams

struct TeamDeleted {
  Uuid team_id{};
  bool operator==(const TeamDeleted&) const = default;
};
MARNOX_RECORD(TeamDeleted, "TeamDeleted", field<&TeamDeleted::team_id>());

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
              field<&WorkerResultReceived::team_id>(),
              field<&WorkerResultReceived::worker_session_id>(),
              field<&WorkerResultReceived::success>(ArrayDefault),
              field<&WorkerResultReceived::result>(ArrayDefault),
              field<&WorkerResultReceived::reported_via>(DefaultWhenMissing),
              field<&WorkerResultReceived::reported_count>(),
              field<&WorkerResultReceived::total_workers>());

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
              field<&HandoffResult::team_id>(),
              field<&HandoffResult::worker_session_id>(),
              field<&HandoffResult::success>(ArrayDefault),
              field<&HandoffResult::result>(ArrayDefault),
              field<&HandoffResult::reported_via>(ArrayDefault),
              field<&HandoffResult::completed>(),
              field<&HandoffResult::wait_id>(ArrayDefault));

struct WorkerAssigned {
  Uuid team_id{};
  std::optional<Uuid> worker_session_id{};
  bool queued{};
  std::optional<std::uint64_t> queue_position{};
  std::optional<Uuid> assignment_id{};
  bool operator==(const WorkerAssigned&) const = default;
};
MARNOX_RECORD(WorkerAssigned, "WorkerAssigned",
              field<&WorkerAssigned::team_id>(),
              field<&WorkerAssigned::worker_session_id>(ArrayDefault),
              field<&WorkerAssigned::queued>(DefaultWhenMissing),
              field<&WorkerAssigned::queue_position>(ArrayDefault),
              field<&WorkerAssigned::assignment_id>(ArrayDefault));

struct TeamMessageDelivery {
  Uuid team_id{};
  Uuid message_id{};
  std::vector<Uuid> delivered{};
  std::vector<Uuid> undelivered{};
  bool operator==(const TeamMessageDelivery&) const = default;
};
MARNOX_RECORD(TeamMessageDelivery, "TeamMessageDelivery",
              field<&TeamMessageDelivery::team_id>(),
              field<&TeamMessageDelivery::message_id>(),
              field<&TeamMessageDelivery::delivered>(),
              field<&TeamMessageDelivery::undelivered>());

struct TeamLeaderRefreshScheduled {
  Uuid team_id{};
  Uuid leader_session_id{};
  std::uint64_t delay_ms{};  // a duration
  bool operator==(const TeamLeaderRefreshScheduled&) const = default;
};
MARNOX_RECORD(TeamLeaderRefreshScheduled, "TeamLeaderRefreshScheduled",
              field<&TeamLeaderRefreshScheduled::team_id>(),
              field<&TeamLeaderRefreshScheduled::leader_session_id>(),
              field<&TeamLeaderRefreshScheduled::delay_ms>());

struct TeamWaitResult {
  Uuid team_id{};
  std::vector<Uuid> completed_workers{};
  std::vector<Uuid> pending_workers{};
  bool timed_out{};
  std::optional<Uuid> wait_id{};
  bool operator==(const TeamWaitResult&) const = default;
};
MARNOX_RECORD(TeamWaitResult, "TeamWaitResult",
              field<&TeamWaitResult::team_id>(),
              field<&TeamWaitResult::completed_workers>(),
              field<&TeamWaitResult::pending_workers>(),
              field<&TeamWaitResult::timed_out>(),
              field<&TeamWaitResult::wait_id>(ArrayDefault));


struct TeamCreated {
  Team team{};
  std::optional<SessionInfo> leader_session{};
  bool operator==(const TeamCreated&) const = default;
};
MARNOX_RECORD(TeamCreated, "TeamCreated",
              field<&TeamCreated::team>(),
              field<&TeamCreated::leader_session>(ArrayDefault));

struct WorkerSpawned {
  Team team{};
  SessionInfo worker_session{};
  bool operator==(const WorkerSpawned&) const = default;
};
MARNOX_RECORD(WorkerSpawned, "WorkerSpawned",
              field<&WorkerSpawned::team>(),
              field<&WorkerSpawned::worker_session>());

struct TeamMessage {
  Uuid team_id{};
  TeamChatMessage message{};
  bool operator==(const TeamMessage&) const = default;
};
MARNOX_RECORD(TeamMessage, "TeamMessage",
              field<&TeamMessage::team_id>(),
              field<&TeamMessage::message>());

struct TeamList {
  std::vector<Team> teams{};
  bool operator==(const TeamList&) const = default;
};
MARNOX_RECORD(TeamList, "TeamList", field<&TeamList::teams>());

struct TeamMessageHistory {
  Uuid team_id{};
  std::vector<TeamChatMessage> messages{};
  bool operator==(const TeamMessageHistory&) const = default;
};
MARNOX_RECORD(TeamMessageHistory, "TeamMessageHistory",
              field<&TeamMessageHistory::team_id>(),
              field<&TeamMessageHistory::messages>());

struct TeamUpdated {
  Team team{};
  bool operator==(const TeamUpdated&) const = default;
};
MARNOX_RECORD(TeamUpdated, "TeamUpdated", field<&TeamUpdated::team>());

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
              field<&AgentModelList::provider>(ArrayDefault),
              field<&AgentModelList::node_id>(ArrayDefault),
              field<&AgentModelList::models>(),
              field<&AgentModelList::fetched_at>(),
              field<&AgentModelList::error>(OmitWhenAbsent));

struct TeamRoster {
  Uuid team_id{};
  std::vector<TeamMember> members{};
  std::vector<QueuedAssignment> queued_assignments{};
  bool operator==(const TeamRoster&) const = default;
};
MARNOX_RECORD(TeamRoster, "TeamRoster",
              field<&TeamRoster::team_id>(),
              field<&TeamRoster::members>(),
              field<&TeamRoster::queued_assignments>(DefaultWhenMissing));

struct TeamMergeResult {
  Uuid team_id{};
  std::string target_branch{};
  bool dry_run{};
  std::vector<MergePreview> entries{};
  bool operator==(const TeamMergeResult&) const = default;
};
MARNOX_RECORD(TeamMergeResult, "TeamMergeResult",
              field<&TeamMergeResult::team_id>(),
              field<&TeamMergeResult::target_branch>(),
              field<&TeamMergeResult::dry_run>(),
              field<&TeamMergeResult::entries>());

struct TeamInbox {
  Uuid team_id{};
  Uuid session_id{};
  std::vector<InboxEntry> messages{};
  std::uint64_t next_seq{};
  bool operator==(const TeamInbox&) const = default;
};
MARNOX_RECORD(TeamInbox, "TeamInbox",
              field<&TeamInbox::team_id>(),
              field<&TeamInbox::session_id>(),
              field<&TeamInbox::messages>(),
              field<&TeamInbox::next_seq>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in teams.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_TEAMS_CODECS(X) \
  X(TeamAgent)                 \
  X(TeamPermissionMode)        \
  X(ModelTier)                 \
  X(TeamStatus)                \
  X(WorkerMeta)                \
  X(WorkerResult)              \
  X(QueuedAssignment)          \
  X(Team)                      \
  X(MemberState)               \
  X(ContextWindowSource)       \
  X(MemberUsage)               \
  X(TeamMember)                \
  X(MergePreview)              \
  X(ModelSource)               \
  X(ModelInfo)                 \
  X(TeamChatMessage)           \
  X(InboxEntry)                \
  X(TeamAgentClaude)           \
  X(TeamAgentCodex)            \
  X(TeamAgentOpenCode)         \
  X(TeamAgentOpenRouter)       \
  X(TeamAgentCopilot)          \
  X(TeamAgentLlama)            \
  X(TeamAgentCustom)
namespace marnox::protocol {
MARNOX_TEAMS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
