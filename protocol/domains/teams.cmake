# The messages whose records live in marnox/protocol/teams.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(teams
  CLIENT
    81 ListAgentModels list_agent_models
    82 RelayTeamMessage relay_team_message
    83 ListTeams list_teams
    84 GetTeam get_team
    85 GetTeamRoster get_team_roster
    86 GetTeamMessages get_team_messages
    87 DeleteTeam delete_team
    88 ReportWorkerResult report_worker_result
    89 TeamMerge team_merge
    90 TeamWait team_wait
    91 RefreshTeamLeader refresh_team_leader
    92 GetTeamInbox get_team_inbox
    244 CreateTeam create_team
    245 SpawnWorker spawn_worker
    246 UpdateTeam update_team
    247 Handoff handoff
    248 Assign assign
  SERVER
    62 TeamDeleted team_deleted
    63 WorkerResultReceived worker_result_received
    64 HandoffResult handoff_result
    65 WorkerAssigned worker_assigned
    66 TeamMessageDelivery team_message_delivery
    67 TeamLeaderRefreshScheduled team_leader_refresh_scheduled
    68 TeamWaitResult team_wait_result
    171 TeamCreated team_created
    172 WorkerSpawned worker_spawned
    173 TeamMessage team_message
    174 TeamList team_list
    175 TeamMessageHistory team_message_history
    176 TeamUpdated team_updated
    177 AgentModelList agent_model_list
    178 TeamRoster team_roster
    179 TeamMergeResult team_merge_result
    180 TeamInbox team_inbox)
