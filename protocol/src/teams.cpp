// The teams records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/teams.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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

MARNOX_SERVER_MESSAGE(server::TeamDeleted)
MARNOX_SERVER_MESSAGE(server::WorkerResultReceived)
MARNOX_SERVER_MESSAGE(server::HandoffResult)
MARNOX_SERVER_MESSAGE(server::WorkerAssigned)
MARNOX_SERVER_MESSAGE(server::TeamMessageDelivery)
MARNOX_SERVER_MESSAGE(server::TeamLeaderRefreshScheduled)
MARNOX_SERVER_MESSAGE(server::TeamWaitResult)

}  // namespace marnox::protocol
