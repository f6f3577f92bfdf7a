// The teams records: their codecs, the two parse operations of the user
// interface's free text, and the catalogue rows that reach them.
#include "marnox/protocol/teams.hpp"

#include <array>
#include <utility>

#include "marnox/base/utf8.hpp"
#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
