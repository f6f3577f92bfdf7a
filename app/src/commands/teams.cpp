// The team commands: each reads and converts its arguments, queues one message to the
// node and answers null. The node's answer comes back later as a team event; nothing here
// waits for it or keeps any team state.
#include <optional>
#include <string>
#include <vector>

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/teams.hpp"

namespace marnox::app::teams {
namespace {

namespace client = protocol::client;

// The UUID reader's own text is the whole failure of an id: these commands add no prefix.
// The permission mode and the tier are read by names of their own once the ids are
// converted, and fail with texts of their own (the messages' page rules).
constexpr auto kIds = &bare_id_fault;

const CommandRow kRows[] = {
    forward<client::ListTeams>("list_teams"),
    // `headless` is always false: the call has no say in it.
    forward<client::CreateTeam, kIds>("create_team"),
    // `permission_mode` is always null: a worker takes the team's.
    forward<client::SpawnWorker, kIds>("spawn_worker"),
    forward<client::DeleteTeam, kIds>("delete_team"),
    forward<client::GetTeamMessages, kIds>("get_team_messages"),
    forward<client::RelayTeamMessage, kIds>("relay_team_message"),
    forward<client::UpdateTeam, kIds>("update_team"),
    // The node id is text here and goes to the node unchecked.
    forward<client::ListAgentModels>("list_agent_models"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::teams
