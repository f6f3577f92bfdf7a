// The team record and what travels inside it: worker facts, results and queued
// assignments. Read as a node sends them, written back whole, refused as a whole.
#include <string>
#include <vector>

#include "../uuid_time_cases.hpp"
#include "marnox/protocol/teams.hpp"

namespace marnox::protocol {
namespace team_record_test {
namespace {

using namespace uuid_time_cases;

const std::string kMinimalTeam =
    R"({"id":"$A","name":"t","leader_session_id":"$B","status":"active","created_at":"$T","last_active":"$T"})";

// What kMinimalTeam is written back as: all 21 keys, every default in place.
const std::string kMinimalWritten =
    R"({"id":"$A","name":"t","leader_session_id":"$B","worker_session_ids":[],"status":"active",)"
    R"("created_at":"$T","last_active":"$T","updated_at":"1970-01-01T00:00:00Z","project_id":null,)"
    R"("worker_results":{},"final_result":null,"leader_agent":{"kind":"claude","args":null,"model":null},)"
    R"("worker_agents":{},"headless":false,"root_dir":null,"permission_mode":"bypass","worker_roles":{},)"
    R"("leader_instructions":null,"worker_instructions":null,"worker_meta":{},"queued_assignments":[]})";

// kMinimalWritten with the member `from` (a defaulted one) replaced by `to`.
std::string written_with(const std::string& from, const std::string& to) {
  std::string w = kMinimalWritten;
  w.replace(w.find(from), from.size(), to);
  return w;
}

// kMinimalTeam with `members` spliced in before its closing brace.
std::string team_with(const std::string& members) {
  return kMinimalTeam.substr(0, kMinimalTeam.size() - 1) + "," + members + "}";
}

TEST(TeamRecord, MissingKeysTakeTheirDefaultsAndAllTwentyOneAreWritten) {
  expect_round_trips<Team>({
      {kMinimalTeam, kMinimalWritten},
      // A key the record does not have is skipped whatever it holds; a null optional is none.
      {team_with(R"("future":{"deep":[1,{"x":null}]},"project_id":null,"Name":"other")"), kMinimalWritten},
      // Positional: the six required values and nothing else.
      {R"(["$A","t","$B",[],"active","$T","$T"])", kMinimalWritten},
  });
}

TEST(TeamRecord, EveryKeySetIsWrittenInTableOrderAndTheMapsSorted) {
  const std::string full =
      R"({"queued_assignments":[{"id":"$C","prompt":"p","queued_at":"$T"}],)"
      R"("worker_meta":{"$C":{"started_at":"$T","index":2,"permission_mode":"plan"}},)"
      R"("worker_instructions":"wi","leader_instructions":"li",)"
      R"("worker_roles":{"$C":"tester","$B":"reviewer"},"permission_mode":"accept_edits","root_dir":"/r",)"
      R"("headless":true,"worker_agents":{"$C":{"kind":"codex"}},"leader_agent":{"kind":"custom","command":"c"},)"
      R"("final_result":"done","worker_results":{"$C":{"success":true,"result":"ok","reported_at":"$T"}},)"
      R"("project_id":"$C","updated_at":"2026-03-04T07:06:07+02:00","last_active":"$T","created_at":"$T",)"
      R"("status":"inactive","worker_session_ids":["$C"],"leader_session_id":"$B","name":"t","id":"$A"})";
  const std::string written =
      R"({"id":"$A","name":"t","leader_session_id":"$B","worker_session_ids":["$C"],"status":"inactive",)"
      R"("created_at":"$T","last_active":"$T","updated_at":"$T","project_id":"$C",)"
      R"("worker_results":{"$C":{"success":true,"result":"ok","reported_at":"$T","reported_via":"explicit"}},)"
      R"("final_result":"done","leader_agent":{"kind":"custom","command":"c","args":null},)"
      R"("worker_agents":{"$C":{"kind":"codex","args":null,"model":null}},"headless":true,"root_dir":"/r",)"
      R"("permission_mode":"accept_edits","worker_roles":{"$B":"reviewer","$C":"tester"},)"
      R"("leader_instructions":"li","worker_instructions":"wi",)"
      R"("worker_meta":{"$C":{"name":null,"branch":null,"working_dir":null,"started_at":"$T","index":2,)"
      R"("permission_mode":"plan"}},)"
      R"("queued_assignments":[{"id":"$C","prompt":"p","name":null,"role":null,"agent":null,"tier":null,)"
      R"("permission_mode":null,"queued_at":"$T"}]})";
  expect_round_trips<Team>({{full, written}});
}

TEST(TeamRecord, ARepeatedMapKeyKeepsTheLaterEntryWhileARepeatedRecordKeyFails) {
  expect_round_trips<Team>({
      {team_with(R"("worker_roles":{"$C":"first","$C":"second"})"),
       written_with(R"("worker_roles":{})", R"("worker_roles":{"$C":"second"})")},
      {team_with(R"("worker_agents":{"$C":{"kind":"llama"},"$C":{"kind":"codex","model":"m"}})"),
       written_with(R"("worker_agents":{})", R"("worker_agents":{"$C":{"kind":"codex","args":null,"model":"m"}})")},
  });
  expect_refused<Team>({
      {team_with(R"("name":"again")"), "duplicate field `name`"},
      {team_with(R"("worker_roles":{},"worker_roles":{})"), "duplicate field `worker_roles`"},
  });
}

TEST(TeamRecord, RefusalsNameTheFirstFault) {
  expect_refused<Team>({
      {R"({"id":"$A","name":"t","leader_session_id":"$B","created_at":"$T","last_active":"$T"})",
       "missing field `status`"},
      {R"({"name":"t"})", "missing field `id`"},
      {team_with(R"("status":"inactive")"), "duplicate field `status`"},
      {R"({"id":"$A","name":"t","leader_session_id":"$B","status":"Active","created_at":"$T","last_active":"$T"})",
       "unknown variant `Active`, expected `active` or `inactive`"},
      // A defaulted key takes its default only when absent: null is a type error.
      {team_with(R"("worker_results":null)"), "invalid type: null, expected a map"},
      {team_with(R"("worker_session_ids":null)"), "invalid type: null, expected a sequence"},
      {team_with(R"("updated_at":null)"),
       "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {team_with(R"("headless":null)"), "invalid type: null, expected a boolean"},
      {team_with(R"("leader_agent":null)"), "invalid type: null, expected internally tagged enum TeamAgent"},
      {team_with(R"("permission_mode":null)"), "invalid type: null, expected string or map"},
      {team_with(R"("worker_meta":null)"), "invalid type: null, expected a map"},
      {team_with(R"("queued_assignments":null)"), "invalid type: null, expected a sequence"},
      // A bad value deep inside a map fails the whole team.
      {team_with(R"("worker_meta":{"$C":{"started_at":"$T","index":-1}})"),
       "invalid value: integer `-1`, expected u32"},
      {team_with(R"("worker_agents":{"$C":"claude"})"),
       "invalid type: string \"claude\", expected internally tagged enum TeamAgent"},
      {team_with(R"("permission_mode":"acceptEdits")"),
       "unknown variant `acceptEdits`, expected one of `bypass`, `accept_edits`, `plan`"},
      {R"("team")", "invalid type: string \"team\", expected struct Team"},
      // Positional: the place of the first required value that is missing.
      {R"(["$A","t","$B",[]])", "invalid length 4, expected struct Team with 21 elements"},
      {R"(["$A","t","$B"])", "invalid length 4, expected struct Team with 21 elements"},
      {R"(["$A","t","$B",[],"active","$T"])", "invalid length 6, expected struct Team with 21 elements"},
      {R"(["$A"])", "invalid length 1, expected struct Team with 21 elements"},
      {R"(["$A","t","$B",[],"active","$T","$T","$T",null,{},null,["claude"],{},false,null,"bypass",{},null,null,{},[],1])",
       "invalid length 22, expected 21 elements in sequence"},
  });
}

TEST(TeamInnerRecords, DefaultsAndRefusals) {
  expect_round_trips<WorkerMeta>({
      {R"({"started_at":"$T"})",
       R"({"name":null,"branch":null,"working_dir":null,"started_at":"$T","index":0,"permission_mode":"bypass"})"},
      {R"({"started_at":"$T","index":4294967295,"branch":"b"})",
       R"({"name":null,"branch":"b","working_dir":null,"started_at":"$T","index":4294967295,"permission_mode":"bypass"})"},
      {R"([null,null,"/w","$T"])",
       R"({"name":null,"branch":null,"working_dir":"/w","started_at":"$T","index":0,"permission_mode":"bypass"})"},
  });
  expect_refused<WorkerMeta>({
      {R"({"index":1})", "missing field `started_at`"},
      {R"({"started_at":"$T","index":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"started_at":"$T","index":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"started_at":"$T","index":null})", "invalid type: null, expected u32"},
      {R"([null,null,null])", "invalid length 3, expected struct WorkerMeta with 6 elements"},
  });
  expect_round_trips<WorkerResult>({
      {R"({"reported_at":"$T"})", R"({"success":null,"result":null,"reported_at":"$T","reported_via":"explicit"})"},
      {R"({"success":null,"reported_at":"$T","reported_via":"stop_hook_fallback"})",
       R"({"success":null,"result":null,"reported_at":"$T","reported_via":"stop_hook_fallback"})"},
      {R"([false,"r","$T"])", R"({"success":false,"result":"r","reported_at":"$T","reported_via":"explicit"})"},
  });
  expect_refused<WorkerResult>({
      {R"({"success":true})", "missing field `reported_at`"},
      {R"({"reported_at":"$T","reported_via":null})", "invalid type: null, expected string or map"},
      {R"({"reported_at":"$T","reported_via":"Explicit"})",
       "unknown variant `Explicit`, expected `explicit` or `stop_hook_fallback`"},
      {R"({"reported_at":"yesterday"})",
       "invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string"},
      {R"([true])", "invalid length 2, expected struct WorkerResult with 4 elements"},
  });
  expect_round_trips<QueuedAssignment>({
      {R"({"id":"$A","prompt":"p","queued_at":"$T"})",
       R"({"id":"$A","prompt":"p","name":null,"role":null,"agent":null,"tier":null,"permission_mode":null,"queued_at":"$T"})"},
      {R"({"id":"$A","prompt":"p","queued_at":"$T","agent":{"kind":1},"tier":"deep","permission_mode":"plan"})",
       R"({"id":"$A","prompt":"p","name":null,"role":null,"agent":{"kind":"codex","args":null,"model":null},)"
       R"("tier":"deep","permission_mode":"plan","queued_at":"$T"})"},
  });
  expect_refused<QueuedAssignment>({
      {R"({"id":"$A","queued_at":"$T"})", "missing field `prompt`"},
      {R"({"id":"$A","prompt":"p","queued_at":"$T","tier":"smart"})",
       "unknown variant `smart`, expected one of `fast`, `balanced`, `deep`"},
      {R"(["$A","p"])", "invalid length 7, expected struct QueuedAssignment with 8 elements"},
      {R"({"id":"1234-5678-9abc","prompt":"p","queued_at":"$T"})",
       "UUID parsing failed: invalid group count: expected 5, found 3"},
  });
}

}  // namespace
}  // namespace team_record_test
}  // namespace marnox::protocol
