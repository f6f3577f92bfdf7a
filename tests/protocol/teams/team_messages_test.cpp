// The team messages: the exact frames of the requests, and the node's messages read as a
// whole (or refused as a whole) with the payloads of their events.
#include <optional>
#include <string>
#include <vector>

#include "../message_cases.hpp"
#include "marnox/protocol/teams.hpp"

namespace marnox::protocol {
namespace team_messages_test {
namespace {

using namespace uuid_time_cases;
using namespace message_cases;

const std::string kTeam =
    R"({"id":"$A","name":"t","leader_session_id":"$B","status":"active","created_at":"$T","last_active":"$T"})";
// kTeam as an event payload shows it: every key, in byte order, nested records too.
const std::string kTeamPayload =
    R"({"created_at":"$T","final_result":null,"headless":false,"id":"$A","last_active":"$T",)"
    R"("leader_agent":{"args":null,"kind":"claude","model":null},"leader_instructions":null,)"
    R"("leader_session_id":"$B","name":"t","permission_mode":"bypass","project_id":null,"queued_assignments":[],)"
    R"("root_dir":null,"status":"active","updated_at":"1970-01-01T00:00:00Z","worker_agents":{},)"
    R"("worker_instructions":null,"worker_meta":{},"worker_results":{},"worker_roles":{},"worker_session_ids":[]})";

TEST(TeamRequests, FramesHoldEveryFieldInOrderWithNullForNone) {
  namespace c = client;
  const TeamAgent codex{TeamAgentCodex{std::vector<std::string>{}, "o3"}};
  expect_frames({
      {"list_teams", c::ListTeams{}, R"({"type":"list_teams"})"},
      {"create_team bare", c::CreateTeam{"t", "/w"},
       R"({"type":"create_team","name":"t","working_dir":"/w","arguments":null,"project_id":null,"agent":null,)"
       R"("headless":false,"permission_mode":null,"node_id":null})"},
      {"create_team full",
       c::CreateTeam{"t", "/w", std::vector<std::string>{}, id(kA), codex, false, TeamPermissionMode::AcceptEdits, id(kB)},
       R"({"type":"create_team","name":"t","working_dir":"/w","arguments":[],"project_id":"$A",)"
       R"("agent":{"kind":"codex","args":[],"model":"o3"},"headless":false,"permission_mode":"accept_edits",)"
       R"("node_id":"$B"})"},
      {"spawn_worker",
       c::SpawnWorker{id(kA), "", std::nullopt, "w", TeamAgent{TeamAgentCustom{"aider", std::nullopt}}, "r",
                      ModelTier::Deep, std::nullopt},
       R"({"type":"spawn_worker","team_id":"$A","working_dir":"","arguments":null,"name":"w",)"
       R"("agent":{"kind":"custom","command":"aider","args":null},"role":"r","tier":"deep","permission_mode":null})"},
      {"update_team", c::UpdateTeam{id(kA)},
       R"({"type":"update_team","team_id":"$A","name":null,"leader_instructions":null,"worker_instructions":null,)"
       R"("permission_mode":null,"summary":null})"},
      {"delete_team", c::DeleteTeam{id(kA)}, R"({"type":"delete_team","team_id":"$A"})"},
      {"get_team_messages", c::GetTeamMessages{id(kA)}, R"({"type":"get_team_messages","team_id":"$A"})"},
      {"relay_team_message", c::RelayTeamMessage{id(kA), id(kB), std::nullopt, ""},
       R"({"type":"relay_team_message","team_id":"$A","from_session_id":"$B","to_session_id":null,"payload":""})"},
      {"list_agent_models", c::ListAgentModels{std::nullopt, false, "not-a-uuid"},
       R"({"type":"list_agent_models","provider":null,"refresh":false,"node_id":"not-a-uuid"})"},
      {"handoff", c::Handoff{id(kA), std::nullopt, std::nullopt, "p"},
       R"({"type":"handoff","team_id":"$A","worker_name":null,"working_dir":null,"prompt":"p","agent":null,)"
       R"("role":null,"tier":null,"permission_mode":null,"timeout_ms":null})"},
      {"assign", c::Assign{id(kA), "w", "/w", "p", codex, std::nullopt, ModelTier::Fast, TeamPermissionMode::Plan},
       R"({"type":"assign","team_id":"$A","worker_name":"w","working_dir":"/w","prompt":"p",)"
       R"("agent":{"kind":"codex","args":[],"model":"o3"},"role":null,"tier":"fast","permission_mode":"plan"})"},
      {"team_wait", c::TeamWait{id(kA)},
       R"({"type":"team_wait","team_id":"$A","for_session_ids":null,"timeout_ms":null,"wait_id":null})"},
      {"report_worker_result", c::ReportWorkerResult{id(kA), id(kB), std::nullopt, std::nullopt, WorkerReportSource::StopHookFallback},
       R"({"type":"report_worker_result","team_id":"$A","worker_session_id":"$B","success":null,"result":null,)"
       R"("reported_via":"stop_hook_fallback"})"},
  });
}

TEST(TeamLifecycleMessages, EachReadsIntoItsPayloadWithSortedKeys) {
  const std::string chat = R"({"id":"$C","from_session_id":"$B","payload":"hi","sent_at":"$T"})";
  const std::string chat_payload = R"({"from_session_id":"$B","id":"$C","payload":"hi","sent_at":"$T","to_session_id":null})";
  const std::string model = R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"config"})";
  const std::string model_payload =
      R"({"context_window":null,"id":"m","label":"M","provider":"p","recommended":false,"source":"config","tier":"fast"})";
  expect_payloads({
      {"team_created without leader", R"({"type":"team_created","team":)" + kTeam + "}",
       R"({"leader_session":null,"team":)" + kTeamPayload + "}"},
      {"team_created with null leader", R"({"leader_session":null,"team":)" + kTeam + R"(,"type":"team_created"})",
       R"({"leader_session":null,"team":)" + kTeamPayload + "}"},
      {"team_created as an array", R"(["team_created",)" + kTeam + "]",
       R"({"leader_session":null,"team":)" + kTeamPayload + "}"},
      {"team_message", R"({"type":"team_message","team_id":"$A","message":)" + chat + "}",
       R"({"message":)" + chat_payload + R"(,"team_id":"$A"})"},
      {"team_list empty", R"({"type":"team_list","teams":[]})", R"({"teams":[]})"},
      {"team_list", R"({"type":"team_list","teams":[)" + kTeam + "]}", R"({"teams":[)" + kTeamPayload + "]}"},
      {"team_message_history empty", R"({"type":"team_message_history","team_id":"$A","messages":[]})",
       R"({"messages":[],"team_id":"$A"})"},
      {"team_updated with a key it does not have",
       R"({"type":"team_updated","team":)" + kTeam + R"(,"future":{"team":1}})", R"({"team":)" + kTeamPayload + "}"},
      {"team_deleted in capitals", R"({"type":"team_deleted","team_id":"11111111-1111-4111-8111-11111111111F"})",
       R"({"team_id":"11111111-1111-4111-8111-11111111111f"})"},
      {"worker_result_received bare",
       R"({"type":"worker_result_received","team_id":"$A","worker_session_id":"$B","reported_count":1,"total_workers":2})",
       R"({"reported_count":1,"reported_via":"explicit","result":null,"success":null,"team_id":"$A","total_workers":2,"worker_session_id":"$B"})"},
      {"worker_result_received at the widest count",
       R"(["worker_result_received","$A","$B",false,"r","stop_hook_fallback",18446744073709551615,0])",
       R"({"reported_count":18446744073709551615,"reported_via":"stop_hook_fallback","result":"r","success":false,"team_id":"$A","total_workers":0,"worker_session_id":"$B"})"},
      {"agent_model_list without error",
       R"({"type":"agent_model_list","models":[)" + model + R"(],"fetched_at":"2026-03-04T12:00:00+02:00"})",
       R"({"error":null,"fetched_at":"2026-03-04T10:00:00Z","models":[)" + model_payload +
           R"(],"node_id":null,"provider":null})"},
      {"agent_model_list with an error",
       R"({"type":"agent_model_list","provider":"p","node_id":"n","models":[],"fetched_at":"$T","error":"e"})",
       R"({"error":"e","fetched_at":"$T","models":[],"node_id":"n","provider":"p"})"},
  });
}

TEST(TeamLifecycleMessages, ABadFrameIsRefusedWhole) {
  expect_refused_frames({
      {"worker_spawned without its session", R"({"type":"worker_spawned","team":)" + kTeam + "}",
       "missing field `worker_session`"},
      {"reported_via null",
       R"({"type":"worker_result_received","team_id":"$A","worker_session_id":"$B","reported_via":null,"reported_count":1,"total_workers":1})",
       "invalid type: null, expected string or map"},
      {"negative count",
       R"({"type":"worker_result_received","team_id":"$A","worker_session_id":"$B","reported_count":-1,"total_workers":1})",
       "invalid value: integer `-1`, expected u64"},
      {"fractional count",
       R"({"type":"worker_result_received","team_id":"$A","worker_session_id":"$B","reported_count":1.5,"total_workers":1})",
       "invalid type: floating point `1.5`, expected u64"},
      {"first missing in field order", R"({"type":"worker_result_received","worker_session_id":"$B","total_workers":1})",
       "missing field `team_id`"},
      {"models and fetched_at missing", R"({"type":"agent_model_list","provider":"p"})", "missing field `models`"},
      {"a bad entry fails the catalogue",
       R"({"type":"agent_model_list","models":[{"provider":"p","id":"m","label":"M","tier":"fast","source":"x"}],"fetched_at":"$T"})",
       "unknown variant `x`, expected one of `provider`, `openrouter`, `config`, `curated`"},
      {"team twice", R"({"type":"team_updated","team":)" + kTeam + R"(,"team":)" + kTeam + "}", "duplicate field `team`"},
      {"Team is another key", R"({"type":"team_updated","Team":)" + kTeam + "}", "missing field `team`"},
      {"team_deleted without a UUID", R"({"type":"team_deleted","team_id":"team-1"})",
       "UUID parsing failed: invalid character: found `t` at 0"},
      {"one bad team fails the list",
       R"({"type":"team_list","teams":[)" + kTeam + R"(,{"id":"$C","name":"u","leader_session_id":"$B","status":"gone","created_at":"$T","last_active":"$T"}]})",
       "unknown variant `gone`, expected `active` or `inactive`"},
      {"a message without its sent_at",
       R"({"type":"team_message","team_id":"$A","message":{"id":"$C","from_session_id":"$B","payload":"hi"}})",
       "missing field `sent_at`"},
      {"worker_spawned array short", R"(["worker_spawned",)" + kTeam + "]",
       "invalid length 1, expected struct variant ServerMessage::WorkerSpawned with 2 elements"},
      {"team_deleted array long", R"(["team_deleted","$A","$B"])", "invalid length 2, expected 1 element in sequence"},
      {"team_list array empty", R"(["team_list"])",
       "invalid length 0, expected struct variant ServerMessage::TeamList with 1 element"},
      {"worker_result_received array short", R"(["worker_result_received","$A","$B"])",
       "invalid length 5, expected struct variant ServerMessage::WorkerResultReceived with 7 elements"},
      {"agent_model_list array short", R"(["agent_model_list","p","n"])",
       "invalid length 2, expected struct variant ServerMessage::AgentModelList with 5 elements"},
  });
}

TEST(TeamOrchestrationMessages, ReadWithTheirDefaults) {
  expect_payloads({
      {"team_message_delivery with empty lists",
       R"({"type":"team_message_delivery","team_id":"$A","message_id":"$B","delivered":[],"undelivered":[]})",
       R"({"delivered":[],"message_id":"$B","team_id":"$A","undelivered":[]})"},
      {"team_message_delivery in order received",
       R"({"type":"team_message_delivery","team_id":"$A","message_id":"$B","delivered":["$C","$A"],"undelivered":["$B"],"Team_id":1})",
       R"({"delivered":["$C","$A"],"message_id":"$B","team_id":"$A","undelivered":["$B"]})"},
      {"worker_assigned bare", R"({"type":"worker_assigned","team_id":"$A"})",
       R"({"assignment_id":null,"queue_position":null,"queued":false,"team_id":"$A","worker_session_id":null})"},
      {"team_roster without queued assignments",
       R"({"type":"team_roster","team_id":"$A","members":[]})",
       R"({"members":[],"queued_assignments":[],"team_id":"$A"})"},
      {"handoff_result with null success",
       R"({"type":"handoff_result","team_id":"$A","worker_session_id":"$B","success":null,"completed":true})",
       R"({"completed":true,"reported_via":null,"result":null,"success":null,"team_id":"$A","wait_id":null,"worker_session_id":"$B"})"},
      {"team_leader_refresh_scheduled at zero",
       R"({"type":"team_leader_refresh_scheduled","team_id":"$A","leader_session_id":"$B","delay_ms":0})",
       R"({"delay_ms":0,"leader_session_id":"$B","team_id":"$A"})"},
      {"team_inbox", R"({"type":"team_inbox","team_id":"$A","session_id":"$B","messages":[{"seq":0,"from_session_id":"$C","payload":"p","delivered_at":"$T"}],"next_seq":1})",
       R"({"messages":[{"delivered_at":"$T","from_session_id":"$C","payload":"p","seq":0}],"next_seq":1,"session_id":"$B","team_id":"$A"})"},
      {"team_merge_result", R"(["team_merge_result","$A","main",true,[]])",
       R"({"dry_run":true,"entries":[],"target_branch":"main","team_id":"$A"})"},
      {"team_wait_result", R"(["team_wait_result","$A",["$B"],[],false])",
       R"({"completed_workers":["$B"],"pending_workers":[],"team_id":"$A","timed_out":false,"wait_id":null})"},
  });
  expect_refused_frames({
      {"queued null", R"({"type":"worker_assigned","team_id":"$A","queued":null})",
       "invalid type: null, expected a boolean"},
      {"roster without members", R"({"type":"team_roster","team_id":"$A"})", "missing field `members`"},
      {"roster with a null list", R"({"type":"team_roster","team_id":"$A","members":[],"queued_assignments":null})",
       "invalid type: null, expected a sequence"},
      {"one bad member fails the roster",
       R"({"type":"team_roster","team_id":"$A","members":[{"session_id":"$B","is_leader":true,"agent":{"kind":"claude"},"state":"gone"}]})",
       "unknown variant `gone`, expected one of `working`, `idle`, `exited`, `unknown`"},
      {"merge result with only the team", R"({"type":"team_merge_result","team_id":"$A"})",
       "missing field `target_branch`"},
      {"delivered null",
       R"({"type":"team_message_delivery","team_id":"$A","message_id":"$B","delivered":null,"undelivered":[]})",
       "invalid type: null, expected a sequence"},
      {"handoff without completed",
       R"({"type":"handoff_result","team_id":"$A","worker_session_id":"$B","success":true,"result":"r","reported_via":"explicit","wait_id":"$C"})",
       "missing field `completed`"},
      {"negative delay", R"({"type":"team_leader_refresh_scheduled","team_id":"$A","leader_session_id":"$B","delay_ms":-1})",
       "invalid value: integer `-1`, expected u64"},
      {"fractional delay",
       R"({"type":"team_leader_refresh_scheduled","team_id":"$A","leader_session_id":"$B","delay_ms":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {"team_id twice", R"({"type":"team_wait_result","team_id":"$A","team_id":"$A"})", "duplicate field `team_id`"},
      {"inbox entry with a negative seq",
       R"({"type":"team_inbox","team_id":"$A","session_id":"$B","messages":[{"seq":-1,"from_session_id":"$C","payload":"p","delivered_at":"$T"}],"next_seq":1})",
       "invalid value: integer `-1`, expected u64"},
      {"handoff_result array short", R"(["handoff_result","$A","$B"])",
       "invalid length 5, expected struct variant ServerMessage::HandoffResult with 7 elements"},
      {"team_merge_result array long", R"(["team_merge_result","$A","main",true,[],1])",
       "invalid length 5, expected 4 elements in sequence"},
  });
}

}  // namespace
}  // namespace team_messages_test
}  // namespace marnox::protocol
