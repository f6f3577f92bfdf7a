// The task and report commands: read the arguments, log the call, parse the ids, queue one
// request for the node and resolve once it is queued. Only update_task has a body: it turns
// its change flags into the keys it leaves out, clears or sets. The node's answers come back as
// events; nothing here waits for them or keeps state.
#include <boost/asio/awaitable.hpp>

#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/app_log.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"
#include "forward_row.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::app::tasks {
namespace {

namespace client = protocol::client;
namespace log = app_log;
using protocol::Uuid;
using Env = std::map<std::string, std::string>;

constexpr std::string_view kTarget = "marnox_app_lib::commands::tasks";

// ---- tasks -------------------------------------------------------------------------------------

// The log lines of the forwarding rows: the command and its arguments as the page gave them,
// the ids too when they are then refused.
void note_task(const ArgSource& src) { log::info(kTarget, src.command(), {{"task_id", src.text("taskId")}}); }
void note_create(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"name", src.text("name")}, {"working_dir", src.text("workingDir")}});
}
void note_move(const ArgSource& src) {
  log::info(kTarget, src.command(),
            {{"operation_id", src.text("operationId")},
             {"task_id", src.text("taskId")},
             {"source_node_id", src.text("sourceNodeId")},
             {"target_node_id", src.text("targetNodeId")}});
}
void note_abort_move(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"operation_id", src.text("operationId")}});
}

struct UpdateTaskArgs {
  Uuid task_id;
  std::optional<std::string> name;
  std::optional<protocol::TaskExecutor> executor;
  std::optional<std::string> working_dir;
  std::optional<protocol::TaskSchedule> schedule;
  // A given project id must parse even when the project is not to change (an empty text
  // included).
  std::optional<Uuid> project_id;
  bool change_project = false;
  std::optional<Env> env;
  std::optional<std::uint64_t> timeout_seconds;
  bool change_timeout = false;
  std::optional<std::uint32_t> max_retries;
  std::optional<std::uint64_t> retry_delay_seconds;
  std::optional<bool> notify_on_success;
  std::optional<bool> notify_on_failure;
  std::optional<protocol::TaskPauseChange> pause;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(UpdateTaskArgs, "UpdateTaskArgs", camel_case_keys,
              field<&UpdateTaskArgs::task_id>().on_page(PageIdText),
              field<&UpdateTaskArgs::name>(),
              field<&UpdateTaskArgs::executor>(),
              field<&UpdateTaskArgs::working_dir>(),
              field<&UpdateTaskArgs::schedule>(),
              field<&UpdateTaskArgs::project_id>().on_page(PageIdText),
              field<&UpdateTaskArgs::change_project>(),
              field<&UpdateTaskArgs::env>(),
              field<&UpdateTaskArgs::timeout_seconds>(),
              field<&UpdateTaskArgs::change_timeout>(),
              field<&UpdateTaskArgs::max_retries>(),
              field<&UpdateTaskArgs::retry_delay_seconds>(),
              field<&UpdateTaskArgs::notify_on_success>(),
              field<&UpdateTaskArgs::notify_on_failure>(),
              field<&UpdateTaskArgs::pause>(),
              field<&UpdateTaskArgs::node_id>());

// Leave, clear or set: the change flag decides whether the key goes out at all.
template <class T>
protocol::ThreeState<T> change(bool changing, const std::optional<T>& value) {
  if (!changing) return protocol::ThreeState<T>::keep();
  return value ? protocol::ThreeState<T>::set(*value) : protocol::ThreeState<T>::clear();
}

// Not a forwarding row: the change flags decide which keys go out, cleared or set.
Task<Status<>> update_task(CallContext& ctx, const UpdateTaskArgs& a) {
  client::UpdateTask m;
  m.task_id = a.task_id;
  m.name = a.name;
  m.executor = a.executor;
  m.working_dir = a.working_dir;
  m.schedule = a.schedule;
  m.project_id = change(a.change_project, a.project_id);
  m.env = a.env;
  m.timeout_seconds = change(a.change_timeout, a.timeout_seconds);
  m.max_retries = a.max_retries;
  m.retry_delay_seconds = a.retry_delay_seconds;
  m.notify_on_success = a.notify_on_success;
  m.notify_on_failure = a.notify_on_failure;
  m.pause = a.pause;
  m.node_id = a.node_id;
  auto task = ws::send(*ctx.state, protocol::ClientMessage{std::move(m)});
  co_return co_await std::move(task);
}

// The UUID reader's text is the whole failure of an id.
constexpr auto kIds = &bare_id_fault;
constexpr Lane kLane = Lane::Normal;

const CommandRow kRows[] = {
    forward<client::ListTasks>("list_tasks"),
    forward<client::ListTaskRuns, kIds, kLane, &note_task>("list_task_runs"),
    forward<client::CreateTask, kIds, kLane, &note_create>("create_task"),
    command<&update_task, kIds, &note_task>("update_task"),
    forward<client::DeleteTask, kIds, kLane, &note_task>("delete_task"),
    forward<client::CancelTask, kIds, kLane, &note_task>("cancel_task"),
    forward<client::TriggerTask, kIds, kLane, &note_task>("trigger_task"),
    forward<client::ClearTaskRuns, kIds, kLane, &note_task>("clear_task_runs"),
    forward<client::MoveTask, kIds, kLane, &note_move>("move_task"),
    forward<client::AbortTaskMove, kIds, kLane, &note_abort_move>("abort_task_move"),
    forward<client::ListReports>("list_reports"),
    forward<client::MarkReportsRead>("mark_reports_read"),
    forward<client::SetReportState, kIds>("set_report_state"),
    forward<client::ListReportTags>("list_report_tags"),
    forward<client::DeleteReport, kIds>("delete_report"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::tasks
