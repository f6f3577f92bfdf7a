// The team commands: each checks and converts its arguments, queues one message to the
// node and answers null. The node's answer comes back later as a team event; nothing here
// waits for it or keeps any team state.
#include <optional>
#include <string>
#include <vector>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/teams.hpp"
#include "forward_row.hpp"
#include "marnox/app/link.hpp"

namespace marnox::app::teams {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

// The UUID reader's own text is the whole failure of an id: these commands add no prefix.
constexpr auto kIds = &bare_id_fault;

Expected<std::optional<protocol::TeamPermissionMode>> permission_mode_of(const std::optional<std::string>& text) {
  if (!text) return std::optional<protocol::TeamPermissionMode>{};
  auto mode = protocol::parse_team_permission_mode(*text);
  if (!mode) return unexpected("unknown permission mode: " + *text);
  return mode;
}
// Blank (white space alone) is no tier; anything else must name one, and the failure
// quotes the text as it came, blanks included.
Expected<std::optional<protocol::ModelTier>> tier_of(const std::optional<std::string>& text) {
  if (!text || base::utf8::trim_white_space(*text).empty()) return std::optional<protocol::ModelTier>{};
  auto tier = protocol::parse_model_tier(*text);
  if (!tier) return unexpected("unknown model tier: " + *text);
  return tier;
}

struct CreateTeamArgs {
  std::string name;
  std::string working_dir;
  std::optional<std::vector<std::string>> arguments;
  std::optional<Uuid> project_id;
  std::optional<protocol::TeamAgent> agent;
  std::optional<std::string> permission_mode;
  std::optional<Uuid> node_id;
};
MARNOX_RECORD(CreateTeamArgs, "CreateTeamArgs", camel_case_keys,
              field<&CreateTeamArgs::name>(),
              field<&CreateTeamArgs::working_dir>(),
              field<&CreateTeamArgs::arguments>(),
              field<&CreateTeamArgs::project_id>().on_page(PageIdText),
              field<&CreateTeamArgs::agent>(),
              field<&CreateTeamArgs::permission_mode>(),
              field<&CreateTeamArgs::node_id>().on_page(PageIdText));

// Not forwarding rows: the permission mode and the tier are read by names of their own,
// after the ids, and fail with texts of their own.

// `headless` is always false: the call has no say in it.
Task<Status<>> create_team(CallContext& ctx, const CreateTeamArgs& a) {
  auto mode = permission_mode_of(a.permission_mode);
  if (!mode) co_return unexpected(std::move(mode.error()));
  client::CreateTeam m{a.name, a.working_dir, a.arguments, a.project_id, a.agent, false, *mode, a.node_id};
  auto task = ws::send(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

struct SpawnWorkerArgs {
  Uuid team_id;
  std::string working_dir;
  std::optional<std::vector<std::string>> arguments;
  std::optional<std::string> name;
  std::optional<protocol::TeamAgent> agent;
  std::optional<std::string> role;
  std::optional<std::string> tier;
};
MARNOX_RECORD(SpawnWorkerArgs, "SpawnWorkerArgs", camel_case_keys,
              field<&SpawnWorkerArgs::team_id>().on_page(PageIdText),
              field<&SpawnWorkerArgs::working_dir>(),
              field<&SpawnWorkerArgs::arguments>(),
              field<&SpawnWorkerArgs::name>(),
              field<&SpawnWorkerArgs::agent>(),
              field<&SpawnWorkerArgs::role>(),
              field<&SpawnWorkerArgs::tier>());

// `permission_mode` is always null: a worker takes the team's.
Task<Status<>> spawn_worker(CallContext& ctx, const SpawnWorkerArgs& a) {
  auto tier = tier_of(a.tier);
  if (!tier) co_return unexpected(std::move(tier.error()));
  client::SpawnWorker m{a.team_id, a.working_dir, a.arguments, a.name, a.agent, a.role, *tier, std::nullopt};
  auto task = ws::send(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

struct UpdateTeamArgs {
  Uuid team_id;
  std::optional<std::string> name;
  std::optional<std::string> leader_instructions;
  std::optional<std::string> worker_instructions;
  std::optional<std::string> permission_mode;
  std::optional<std::string> summary;
};
MARNOX_RECORD(UpdateTeamArgs, "UpdateTeamArgs", camel_case_keys,
              field<&UpdateTeamArgs::team_id>().on_page(PageIdText),
              field<&UpdateTeamArgs::name>(),
              field<&UpdateTeamArgs::leader_instructions>(),
              field<&UpdateTeamArgs::worker_instructions>(),
              field<&UpdateTeamArgs::permission_mode>(),
              field<&UpdateTeamArgs::summary>());

Task<Status<>> update_team(CallContext& ctx, const UpdateTeamArgs& a) {
  auto mode = permission_mode_of(a.permission_mode);
  if (!mode) co_return unexpected(std::move(mode.error()));
  client::UpdateTeam m{a.team_id, a.name, a.leader_instructions, a.worker_instructions, *mode, a.summary};
  auto task = ws::send(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    forward<client::ListTeams>("list_teams"),
    command<&create_team, kIds>("create_team"),
    command<&spawn_worker, kIds>("spawn_worker"),
    forward<client::DeleteTeam, kIds>("delete_team"),
    forward<client::GetTeamMessages, kIds>("get_team_messages"),
    forward<client::RelayTeamMessage, kIds>("relay_team_message"),
    command<&update_team, kIds>("update_team"),
    // The node id is text here and goes to the node unchecked.
    forward<client::ListAgentModels>("list_agent_models"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::teams
