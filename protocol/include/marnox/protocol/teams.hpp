#pragma once
// The teams records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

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
              field("refresh", &ListAgentModels::refresh),
              field("node_id", &ListAgentModels::node_id));

struct RelayTeamMessage {
  Uuid team_id{};
  Uuid from_session_id{};
  std::optional<Uuid> to_session_id{};
  std::string payload{};
  bool operator==(const RelayTeamMessage&) const = default;
};
MARNOX_RECORD(RelayTeamMessage, "RelayTeamMessage",
              field("team_id", &RelayTeamMessage::team_id),
              field("from_session_id", &RelayTeamMessage::from_session_id),
              field("to_session_id", &RelayTeamMessage::to_session_id),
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
MARNOX_RECORD(GetTeamMessages, "GetTeamMessages", field("team_id", &GetTeamMessages::team_id));

struct DeleteTeam {
  Uuid team_id{};
  bool operator==(const DeleteTeam&) const = default;
};
MARNOX_RECORD(DeleteTeam, "DeleteTeam", field("team_id", &DeleteTeam::team_id));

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
              field("success", &WorkerResultReceived::success),
              field("result", &WorkerResultReceived::result),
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
              field("success", &HandoffResult::success),
              field("result", &HandoffResult::result),
              field("reported_via", &HandoffResult::reported_via),
              field("completed", &HandoffResult::completed),
              field("wait_id", &HandoffResult::wait_id));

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
              field("worker_session_id", &WorkerAssigned::worker_session_id),
              field("queued", &WorkerAssigned::queued, DefaultWhenMissing),
              field("queue_position", &WorkerAssigned::queue_position),
              field("assignment_id", &WorkerAssigned::assignment_id));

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
              field("wait_id", &TeamWaitResult::wait_id));

}  // namespace marnox::protocol::server
