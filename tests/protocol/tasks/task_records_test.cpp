// Tasks, their executors, schedules, statuses and pauses, runs, moves and the notification
// feed, read as a node sends them (and, for the records a command takes, as arguments),
// written back in declaration order.
#include <gtest/gtest.h>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::protocol::task_records {
namespace {

using record_cases::check_cases;
using record_cases::check_messages;
using record_cases::RecordCase;
using namespace fixed_ids;

constexpr const char* kT = "2026-01-02T03:04:05Z";

const std::string kRequired = s(R"("id":")", kA, R"(","executor":{"kind":"shell","command_line":"make"},)")
                              + R"("working_dir":"/w","schedule":{"type":"one_shot"},"status":"pending","created_at":")" + kT + "\"";

// The task with the six required members only, as written back.
const std::string kMinimalOut =
    s(R"({"id":")", kA,
      R"(","project_id":null,"node_id":null,"name":null,"executor":{"kind":"shell","command_line":"make"},)"
      R"("working_dir":"/w","schedule":{"type":"one_shot"},"status":"pending","created_at":")",
      kT) +
    R"(","last_run_at":null,"next_run_at":null,"session_id":null,"last_exit_code":null,"env":{},)"
    R"("timeout_seconds":null,"max_retries":0,"retry_delay_seconds":0,"notify_on_success":false,)"
    R"("notify_on_failure":false,"pause":null})";

std::string task_with(const std::string& more) { return "{" + kRequired + more + "}"; }

std::string with_out(const std::string& from, const std::string& to) {
  std::string out = kMinimalOut;
  out.replace(out.find(from), from.size(), to);
  return out;
}

TEST(TaskRecord, ReadAndWritten) {
  const std::string array13 = s(R"([")", kA, R"(",null,null,null,["shell","make"],"/w",["one_shot"],"pending",")", kT) +
                              R"(",null,null,null,null)";
  check_cases<Task>({
      {task_with(""), kMinimalOut},
      {task_with(R"(,"unknown":{"a":[1]})"), kMinimalOut},
      {task_with(R"(,"max_retries":4294967295)"), with_out(R"("max_retries":0)", R"("max_retries":4294967295)")},
      {task_with(R"(,"max_retries":null)"), "!invalid type: null, expected u32"},
      {task_with(R"(,"max_retries":-1)"), "!invalid value: integer `-1`, expected u32"},
      {task_with(R"(,"max_retries":4294967296)"), "!invalid value: integer `4294967296`, expected u32"},
      {task_with(R"(,"last_exit_code":2147483648)"), "!invalid value: integer `2147483648`, expected i32"},
      {task_with(R"(,"env":{"b":"1","A":"2","a":"3"})"), with_out(R"("env":{})", R"("env":{"A":"2","a":"3","b":"1"})")},
      {task_with(R"(,"env":{"k":"1","k":"2"})"), with_out(R"("env":{})", R"("env":{"k":"2"})")},
      {task_with(R"(,"env":null)"), "!invalid type: null, expected a map"},
      {task_with(R"(,"pause":{"paused_at":"2026-01-02T05:04:05+02:00"})"),
       with_out(R"("pause":null)", s(R"("pause":{"paused_at":")", kT, R"(","until":null})"))},
      {task_with(R"(,"pause":{"until":"2026-01-02T03:04:05Z"})"), "!missing field `paused_at`"},
      {task_with(R"(,"id":"x")"), "!duplicate field `id`"},
      {s(R"({"id":")", kA, R"(","executor":{"kind":"shell","command_line":"m"},"schedule":{"type":"one_shot"},"status":"pending"})"),
       "!missing field `working_dir`"},
      {array13 + "]", kMinimalOut},
      {array13.substr(0, array13.rfind(',')) + "]", "!invalid length 12, expected struct Task with 20 elements"},
      {array13 + R"(,{},null,0,0,false,false,null,1])", "!invalid length 21, expected 20 elements in sequence"},
      {"5", "!invalid type: integer `5`, expected struct Task"},
  });
}

// The tag splitters: the tag anywhere, by name; by number only inside node messages.
TEST(TaskRecord, ExecutorsAndSchedules) {
  check_cases<TaskExecutor>({
      {R"({"command_line":"make","kind":"shell"})", R"({"kind":"shell","command_line":"make"})"},
      {R"({"kind":0,"command_line":"make"})", R"({"kind":"shell","command_line":"make"})"},
      {R"({"kind":1,"command_line":"make"})", "!invalid value: integer `1`, expected variant index 0 <= i < 1"},
      {R"({"kind":"Shell","command_line":"make"})", "!unknown variant `Shell`, expected `shell`"},
      {R"({"kind":"shell"})", "!missing field `command_line`"},
      {R"({"kind":"shell","kind":"shell","command_line":"m"})", "!duplicate field `kind`"},
      {R"({"command_line":"m"})", "!missing field `kind`"},
      {R"(["shell"])", "!invalid length 0, expected struct variant TaskExecutor::Shell with 1 element"},
      {R"(["shell","m","x"])", "!invalid length 2, expected 1 element in sequence"},
      {R"([])", "!missing field `kind`"},
      {R"("shell")", "!invalid type: string \"shell\", expected internally tagged enum TaskExecutor"},
  });
  check_cases<TaskExecutor>(
      {
          {R"({"kind":0,"command_line":"make"})", "!invalid type: integer `0`, expected variant identifier"},
          {R"({"command_line":"make","kind":"shell","extra":1})", R"({"kind":"shell","command_line":"make"})"},
      },
      /*as_argument=*/true);
  check_cases<TaskSchedule>({
      {R"({"type":"one_shot","seconds":5})", R"({"type":"one_shot"})"},
      {R"({"expression":"* * * * *","type":"cron"})", R"({"type":"cron","expression":"* * * * *"})"},
      {R"({"type":2,"seconds":30})", R"({"type":"interval","seconds":30})"},
      {R"(["interval",30])", R"({"type":"interval","seconds":30})"},
      {R"({"type":3})", "!invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"type":"interval"})", "!missing field `seconds`"},
      {R"({"type":"interval","seconds":-1})", "!invalid value: integer `-1`, expected u64"},
      {R"({"type":"weekly"})", "!unknown variant `weekly`, expected one of `one_shot`, `cron`, `interval`"},
      {R"(["one_shot",1])", "!invalid length 1, expected 0 elements in sequence"},
      {"null", "!invalid type: null, expected internally tagged enum TaskSchedule"},
  });
  check_cases<TaskStatus>({
      {R"({"running":null})", R"("running")"},
      {R"("Running")", "!unknown variant `Running`, expected one of `pending`, `running`, `completed`, `failed`, `cancelled`"},
      {"0", "!invalid type: integer `0`, expected string or map"},
  });
}

TEST(TaskRecord, PauseAndPauseChange) {
  check_cases<TaskPause>({
      {s(R"({"paused_at":")", kT, R"("})"), s(R"({"paused_at":")", kT, R"(","until":null})")},
      {s(R"([")", kT, R"(",null])"), s(R"({"paused_at":")", kT, R"(","until":null})")},
      {s(R"([")", kT, R"("])"), "!invalid length 1, expected struct TaskPause with 2 elements"},
      {s(R"([")", kT, R"(",null,1])"), "!invalid length 3, expected 2 elements in sequence"},
      {R"({"paused_at":5})", "!invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {"true", "!invalid type: boolean `true`, expected struct TaskPause"},
  });
  // As the `pause` argument of update_task.
  check_cases<TaskPauseChange>(
      {
          {R"({"type":"pause"})", R"({"type":"pause","until":null})"},
          {s(R"({"until":"2026-01-02T05:04:05+02:00","type":"pause"})"), s(R"({"type":"pause","until":")", kT, R"("})")},
          {s(R"({"type":"resume","until":")", kT, R"("})"), R"({"type":"resume"})"},
          {s(R"(["pause",")", kT, R"("])"), s(R"({"type":"pause","until":")", kT, R"("})")},
          {R"(["pause"])", "!invalid length 0, expected struct variant TaskPauseChange::Pause with 1 element"},
          {R"(["resume",1])", "!invalid length 1, expected fewer elements in array"},
          {R"([])", "!missing field `type`"},
          {R"({"type":"stop"})", "!unknown variant `stop`, expected `pause` or `resume`"},
          {R"({"type":1})", "!invalid type: integer `1`, expected variant identifier"},
          {R"("pause")", "!invalid type: string \"pause\", expected internally tagged enum TaskPauseChange"},
      },
      /*as_argument=*/true);
}

TEST(TaskRecord, Runs) {
  const std::string req = s(R"("id":")", kA, R"(","task_id":")", kA) + R"(","attempt":1,"status":"failed","started_at":")" + kT + "\"";
  const std::string out = s(R"({"id":")", kA, R"(","task_id":")", kA) +
                          R"(","session_id":null,"attempt":1,"status":"failed","started_at":")" + kT +
                          R"(","finished_at":null,"exit_code":null,"output":null})";
  auto out_with = [&](const std::string& from, const std::string& to) {
    std::string o = out;
    o.replace(o.find(from), from.size(), to);
    return o;
  };
  check_cases<TaskRun>({
      {"{" + req + R"(,"node_id":"n"})", out},
      {"{" + req + R"(,"exit_code":-1,"status":{"failed":null}})", "!duplicate field `status`"},
      {"{" + req + R"(,"exit_code":-1})", out_with(R"("exit_code":null)", R"("exit_code":-1)")},
      {s(R"({"id":")", kA, R"(","attempt":1,"started_at":")", kT) + "\"}", "!missing field `task_id`"},
      {s(R"({"id":")", kA, R"(","task_id":")", kA) + R"(","attempt":-1,"status":"failed","started_at":")" + kT + "\"}",
       "!invalid value: integer `-1`, expected u32"},
      {s(R"({"id":")", kA, R"(","task_id":")", kA) + R"(","attempt":4294967296,"status":"failed","started_at":")" + kT + "\"}",
       "!invalid value: integer `4294967296`, expected u32"},
      {s(R"({"id":")", kA, R"(","task_id":")", kA) + R"(","attempt":1,"status":"timed_out","started_at":")" + kT + "\"}",
       out_with(R"("status":"failed")", R"("status":"timed_out")")},
      {s(R"({"id":")", kA, R"(","task_id":")", kA) + R"(","attempt":1,"status":"TimedOut","started_at":")" + kT + "\"}",
       "!unknown variant `TimedOut`, expected one of `running`, `completed`, `failed`, `timed_out`, `cancelled`, `interrupted`"},
      {s(R"([")", kA, R"(",")", kA) + R"(",null,1,"failed",")" + kT + R"(",null,null,null])", out},
      {s(R"([")", kA, R"(",")", kA) + R"(",null,1,"failed",")" + kT + R"(",null,null])",
       "!invalid length 8, expected struct TaskRun with 9 elements"},
  });
}

TEST(TaskMessages, TasksRunsAndMoves) {
  const std::string task = task_with("");
  const std::string id = s(R"(")", kA, R"(")");
  check_messages({
      {R"({"type":"task_list","tasks":[]})", R"({"type":"task_list","tasks":[]})"},
      {R"({"type":"task_list"})", "!missing field `tasks`"},
      {R"({"type":"task_run_list","runs":[]})", "!missing field `task_id`"},
      {R"({"type":"task_updated","task":null})", "!invalid type: null, expected struct Task"},
      {R"({"type":"task_list","tasks":null})", "!invalid type: null, expected a sequence"},
      {R"({"type":"task_deleted","task_id":null})", "!invalid type: null, expected a formatted UUID string"},
      {R"({"type":"task_deleted","task_id":"6F1C2D3E4A5B4C6D8E7F0123456789AB","node_id":"n"})",
       s(R"({"type":"task_deleted","task_id":)", id, "}")},
      {s(R"(["task_deleted",)", id, "]"), s(R"({"type":"task_deleted","task_id":)", id, "}")},
      {s(R"(["task_run_list",)", id, "]"), "!invalid length 1, expected struct variant ServerMessage::TaskRunList with 2 elements"},
      {s(R"({"type":"task_created","task":)", task, R"(,"task":)", task + "}"), "!duplicate field `task`"},
      {R"({"type":"task_created","task":5})", "!invalid type: integer `5`, expected struct Task"},
      {R"({"type":"task_list","tasks":5})", "!invalid type: integer `5`, expected a sequence"},
      {R"({"type":"task_created"})", "!missing field `task`"},
      {s(R"({"type":"task_move_step_result","operation_id":)", id, R"(,"phase":"source_committed","bundle":null})"),
       s(R"({"type":"task_move_step_result","operation_id":)", id, R"(,"phase":"source_committed"})")},
      {s(R"({"type":"task_move_step_result","operation_id":)", id, R"(,"phase":"SourceCommitted"})"),
       "!unknown variant `SourceCommitted`, expected one of `prepared`, `staged`, `aborting`, `source_committed`, "
       "`activated`, `complete`, `aborted`"},
      {s(R"({"type":"task_move_step_result","operation_id":)", id,
         R"(,"phase":"staged","bundle":{"operation_id":)", id) +
           s(R"(,"source_node_id":)", id, R"(,"target_node_id":)", id) + R"(,"destination_working_dir":"/d","task":)" + task + "}}",
       "!missing field `runs`"},
      {s(R"({"type":"task_move_failed","operation_id":)", id, R"(,"task_id":)", id) + R"(,"message":"m"})",
       "!missing field `recoverable`"},
      {s(R"({"type":"task_move_failed","operation_id":)", id, R"(,"task_id":)", id) + R"(,"message":"m","recoverable":"true"})",
       "!invalid type: string \"true\", expected a boolean"},
      {R"({"type":"task_moved"})", "!missing field `operation_id`"},
      {s(R"({"type":"task_moved","operation_id":)", id, R"(,"operation_id":)", id + "}"), "!duplicate field `operation_id`"},
      {s(R"({"type":"task_move_aborted","operation_id":)", id, R"(,"task_id":)", id) + R"(,"x":[]})",
       s(R"({"type":"task_move_aborted","operation_id":)", id, R"(,"task_id":)", id) + "}"},
      {R"({"type":"notifications","items":[],"now_ms":5})", "!missing field `active_clients`"},
      {R"({"type":"notifications","items":[],"now_ms":5,"active_clients":-1})", "!invalid value: integer `-1`, expected u32"},
      {R"({"type":"notifications","items":[],"now_ms":5,"active_clients":4294967296})",
       "!invalid value: integer `4294967296`, expected u32"},
      {R"(["notifications",[],5])", "!invalid length 2, expected struct variant ServerMessage::Notifications with 3 elements"},
  });
}

TEST(TaskRecord, BundleWrittenWithNullProject) {
  const std::string id = s(R"(")", kA, R"(")");
  check_cases<TaskMoveBundle>({
      {s(R"({"operation_id":)", id, R"(,"source_node_id":)", id) + s(R"(,"target_node_id":)", id) +
           R"(,"destination_working_dir":"/d","task":)" + task_with("") + R"(,"runs":[]})",
       s(R"({"operation_id":)", id, R"(,"source_node_id":)", id) + s(R"(,"target_node_id":)", id) +
           R"(,"destination_project_id":null,"destination_working_dir":"/d","task":)" + kMinimalOut + R"(,"runs":[]})"},
      {"[1]", "!invalid type: integer `1`, expected a formatted UUID string"},
      {s("[", id, "]"), "!invalid length 1, expected struct TaskMoveBundle with 7 elements"},
  });
}

// Steps are only written: each with its tag first, the six variants' fields in order.
TEST(TaskRecord, MoveStepsAsWritten) {
  const Uuid op = Uuid::parse(kA).value();
  const std::string id = s(R"(")", kA, R"(")");
  const std::vector<std::pair<TaskMoveStep, std::string>> cases = {
      {TaskMoveStepCommitSource{op}, s(R"({"type":"commit_source","operation_id":)", id, "}")},
      {TaskMoveStepActivateTarget{op}, s(R"({"type":"activate_target","operation_id":)", id, "}")},
      {TaskMoveStepFinalizeSource{op}, s(R"({"type":"finalize_source","operation_id":)", id, "}")},
      {TaskMoveStepAbort{op, "user"}, s(R"({"type":"abort","operation_id":)", id, R"(,"reason":"user"})")},
      {TaskMoveStepPrepare{op, op, op, op, std::nullopt, "/d"},
       s(R"({"type":"prepare","operation_id":)", id, R"(,"task_id":)", id) + s(R"(,"source_node_id":)", id) +
           s(R"(,"target_node_id":)", id, R"(,"destination_project_id":null,"destination_working_dir":"/d"})")},
  };
  for (const auto& [step, text] : cases) {
    EXPECT_EQ(to_json(step), text);
    EXPECT_EQ(encode_client_message(ClientMessage(client::TaskMoveStep{step})).value(),
              R"({"type":"task_move_step","step":)" + text + "}");
  }
}

TEST(NotificationRecord, ReadAndWritten) {
  check_cases<NotificationRecord>({
      {R"({"id":"n1","created_at_ms":5,"kind":"k","title":"t","body":"b"})",
       R"({"id":"n1","created_at_ms":5,"kind":"k","title":"t","body":"b"})"},
      {R"({"id":"n1","created_at_ms":5,"kind":"k","session_id":null,"node_id":null,"title":"t","body":"b","project_id":null,"level":null})",
       R"({"id":"n1","created_at_ms":5,"kind":"k","title":"t","body":"b"})"},
      {R"({"level":"warn","project_id":"p","id":"n1","created_at_ms":-5,"kind":"k","title":"t","body":"b","x":1})",
       R"({"id":"n1","created_at_ms":-5,"kind":"k","title":"t","body":"b","project_id":"p","level":"warn"})"},
      {R"({"id":"n1","created_at_ms":5,"title":"t","body":"b"})", "!missing field `kind`"},
      {R"({"created_at_ms":5,"kind":"k","body":"b"})", "!missing field `id`"},
      {R"({"id":"n1","created_at_ms":1.5,"kind":"k","title":"t","body":"b"})",
       "!invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"n1","created_at_ms":"5","kind":"k","title":"t","body":"b"})", "!invalid type: string \"5\", expected i64"},
      {R"({"id":"n1","created_at_ms":9223372036854775808,"kind":"k","title":"t","body":"b"})",
       "!invalid value: integer `9223372036854775808`, expected i64"},
      {R"(["n1",5,"k",null,null,"t","b",null,null])", R"({"id":"n1","created_at_ms":5,"kind":"k","title":"t","body":"b"})"},
      {R"(["n1",5,"k",null,null,"t","b",null])", "!invalid length 8, expected struct NotificationRecord with 9 elements"},
  });
}

}  // namespace
}  // namespace marnox::protocol::task_records
