// The teams records, compiled once: their codecs, the two parse operations of the user
// interface's free text, and the catalogue rows that reach them.
#include "marnox/protocol/teams.hpp"

#include <array>
#include <utility>

#include "marnox/base/utf8.hpp"
#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool TeamAgentCustom::operator==(const TeamAgentCustom&) const = default;
bool TeamAgent::operator==(const TeamAgent&) const = default;
bool WorkerMeta::operator==(const WorkerMeta&) const = default;
bool WorkerResult::operator==(const WorkerResult&) const = default;
bool QueuedAssignment::operator==(const QueuedAssignment&) const = default;
bool Team::operator==(const Team&) const = default;
bool MemberUsage::operator==(const MemberUsage&) const = default;
bool TeamMember::operator==(const TeamMember&) const = default;
bool MergePreview::operator==(const MergePreview&) const = default;
bool ModelInfo::operator==(const ModelInfo&) const = default;
bool TeamChatMessage::operator==(const TeamChatMessage&) const = default;
bool InboxEntry::operator==(const InboxEntry&) const = default;
bool client::ListAgentModels::operator==(const ListAgentModels&) const = default;
bool client::RelayTeamMessage::operator==(const RelayTeamMessage&) const = default;
bool client::GetTeam::operator==(const GetTeam&) const = default;
bool client::GetTeamRoster::operator==(const GetTeamRoster&) const = default;
bool client::GetTeamMessages::operator==(const GetTeamMessages&) const = default;
bool client::DeleteTeam::operator==(const DeleteTeam&) const = default;
bool client::ReportWorkerResult::operator==(const ReportWorkerResult&) const = default;
bool client::TeamMerge::operator==(const TeamMerge&) const = default;
bool client::TeamWait::operator==(const TeamWait&) const = default;
bool client::RefreshTeamLeader::operator==(const RefreshTeamLeader&) const = default;
bool client::GetTeamInbox::operator==(const GetTeamInbox&) const = default;
bool client::CreateTeam::operator==(const CreateTeam&) const = default;
bool client::SpawnWorker::operator==(const SpawnWorker&) const = default;
bool client::UpdateTeam::operator==(const UpdateTeam&) const = default;
bool client::Handoff::operator==(const Handoff&) const = default;
bool client::Assign::operator==(const Assign&) const = default;
bool server::TeamDeleted::operator==(const TeamDeleted&) const = default;
bool server::WorkerResultReceived::operator==(const WorkerResultReceived&) const = default;
bool server::HandoffResult::operator==(const HandoffResult&) const = default;
bool server::WorkerAssigned::operator==(const WorkerAssigned&) const = default;
bool server::TeamMessageDelivery::operator==(const TeamMessageDelivery&) const = default;
bool server::TeamLeaderRefreshScheduled::operator==(const TeamLeaderRefreshScheduled&) const = default;
bool server::TeamWaitResult::operator==(const TeamWaitResult&) const = default;
bool server::TeamCreated::operator==(const TeamCreated&) const = default;
bool server::WorkerSpawned::operator==(const WorkerSpawned&) const = default;
bool server::TeamMessage::operator==(const TeamMessage&) const = default;
bool server::TeamList::operator==(const TeamList&) const = default;
bool server::TeamMessageHistory::operator==(const TeamMessageHistory&) const = default;
bool server::TeamUpdated::operator==(const TeamUpdated&) const = default;
bool server::AgentModelList::operator==(const AgentModelList&) const = default;
bool server::TeamRoster::operator==(const TeamRoster&) const = default;
bool server::TeamMergeResult::operator==(const TeamMergeResult&) const = default;
bool server::TeamInbox::operator==(const TeamInbox&) const = default;

MARNOX_TEAMS_CODECS(MARNOX_CODEC_INSTANTIATE)

std::optional<TeamPermissionMode> parse_team_permission_mode(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, TeamPermissionMode>, 5> kTexts = {{
      {"bypass", TeamPermissionMode::Bypass},
      {"acceptEdits", TeamPermissionMode::AcceptEdits},
      {"accept_edits", TeamPermissionMode::AcceptEdits},
      {"accept-edits", TeamPermissionMode::AcceptEdits},
      {"plan", TeamPermissionMode::Plan},
  }};
  for (const auto& [t, mode] : kTexts)
    if (t == text) return mode;
  return std::nullopt;
}

std::optional<ModelTier> parse_model_tier(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, ModelTier>, 10> kTexts = {{
      {"fast", ModelTier::Fast},
      {"cheap", ModelTier::Fast},
      {"small", ModelTier::Fast},
      {"balanced", ModelTier::Balanced},
      {"medium", ModelTier::Balanced},
      {"default", ModelTier::Balanced},
      {"deep", ModelTier::Deep},
      {"max", ModelTier::Deep},
      {"large", ModelTier::Deep},
      {"smart", ModelTier::Deep},
  }};
  const std::string_view trimmed = base::utf8::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  // Only ASCII letters fold; any other byte stays, so a non-ASCII letter never matches.
  std::string folded(trimmed);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [t, tier] : kTexts)
    if (t == folded) return tier;
  return std::nullopt;
}

Expected<std::optional<TeamPermissionMode>> permission_mode_on_page(const std::optional<std::string>& text) {
  if (!text) return std::optional<TeamPermissionMode>{};
  auto mode = parse_team_permission_mode(*text);
  if (!mode) return unexpected("unknown permission mode: " + *text);
  return mode;
}

Expected<std::optional<ModelTier>> model_tier_on_page(const std::optional<std::string>& text) {
  if (!text || base::utf8::trim_white_space(*text).empty()) return std::optional<ModelTier>{};
  auto tier = parse_model_tier(*text);
  if (!tier) return unexpected("unknown model tier: " + *text);
  return tier;
}

MARNOX_CLIENT_MESSAGE(client::ListAgentModels)
MARNOX_CLIENT_MESSAGE(client::RelayTeamMessage)
MARNOX_CLIENT_MESSAGE(client::ListTeams)
MARNOX_CLIENT_MESSAGE(client::GetTeam)
MARNOX_CLIENT_MESSAGE(client::GetTeamRoster)
MARNOX_CLIENT_MESSAGE(client::GetTeamMessages)
MARNOX_CLIENT_MESSAGE(client::DeleteTeam)
MARNOX_CLIENT_MESSAGE(client::ReportWorkerResult)
MARNOX_CLIENT_MESSAGE(client::TeamMerge)
MARNOX_CLIENT_MESSAGE(client::TeamWait)
MARNOX_CLIENT_MESSAGE(client::RefreshTeamLeader)
MARNOX_CLIENT_MESSAGE(client::GetTeamInbox)
MARNOX_CLIENT_MESSAGE(client::CreateTeam)
MARNOX_CLIENT_MESSAGE(client::SpawnWorker)
MARNOX_CLIENT_MESSAGE(client::UpdateTeam)
MARNOX_CLIENT_MESSAGE(client::Handoff)
MARNOX_CLIENT_MESSAGE(client::Assign)

MARNOX_SERVER_MESSAGE(server::TeamDeleted)
MARNOX_SERVER_MESSAGE(server::WorkerResultReceived)
MARNOX_SERVER_MESSAGE(server::HandoffResult)
MARNOX_SERVER_MESSAGE(server::WorkerAssigned)
MARNOX_SERVER_MESSAGE(server::TeamMessageDelivery)
MARNOX_SERVER_MESSAGE(server::TeamLeaderRefreshScheduled)
MARNOX_SERVER_MESSAGE(server::TeamWaitResult)
MARNOX_SERVER_MESSAGE(server::TeamCreated)
MARNOX_SERVER_MESSAGE(server::WorkerSpawned)
MARNOX_SERVER_MESSAGE(server::TeamMessage)
MARNOX_SERVER_MESSAGE(server::TeamList)
MARNOX_SERVER_MESSAGE(server::TeamMessageHistory)
MARNOX_SERVER_MESSAGE(server::TeamUpdated)
MARNOX_SERVER_MESSAGE(server::AgentModelList)
MARNOX_SERVER_MESSAGE(server::TeamRoster)
MARNOX_SERVER_MESSAGE(server::TeamMergeResult)
MARNOX_SERVER_MESSAGE(server::TeamInbox)

}  // namespace marnox::protocol
