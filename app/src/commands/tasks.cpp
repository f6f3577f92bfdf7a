// The task and report commands: read the arguments, log the call, parse the ids, queue one
// request for the node and resolve once it is queued. The node's answers come back as
// events; nothing here waits for them or keeps state.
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


// An optional id: absent stays absent, present must parse (an empty text included).
Expected<std::optional<Uuid>> optional_id(const std::optional<std::string>& text) {
  if (!text) return std::optional<Uuid>{};
  auto id = Uuid::parse(*text);
  if (!id) return unexpected(id.error());
  return std::optional<Uuid>(*id);
}

// ---- tasks -------------------------------------------------------------------------------------

struct TaskIdArgs {
  std::string task_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(TaskIdArgs, "TaskIdArgs",
              field("taskId", &TaskIdArgs::task_id),
              field("nodeId", &TaskIdArgs::node_id));

// The five commands that name one task and its node; each is named as its message is.
template <class M>
Task<Status<>> by_task_id(CallContext& ctx, const TaskIdArgs& a) {
  log::info(kTarget, protocol::tag_of<M>(), {{"task_id", a.task_id}});
  auto id = Uuid::parse(a.task_id);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(*ctx.state, protocol::ClientMessage{M{*id, a.node_id}});
  co_return co_await std::move(task);
}

struct CreateTaskArgs {
  std::optional<std::string> name;
  protocol::TaskExecutor executor;
  std::string working_dir;
  protocol::TaskSchedule schedule;
  std::optional<std::string> project_id;
  std::optional<Env> env;
  std::optional<std::uint64_t> timeout_seconds;
  std::optional<std::uint32_t> max_retries;
  std::optional<std::uint64_t> retry_delay_seconds;
  std::optional<bool> notify_on_success;
  std::optional<bool> notify_on_failure;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(CreateTaskArgs, "CreateTaskArgs",
              field("name", &CreateTaskArgs::name),
              field("executor", &CreateTaskArgs::executor),
              field("workingDir", &CreateTaskArgs::working_dir),
              field("schedule", &CreateTaskArgs::schedule),
              field("projectId", &CreateTaskArgs::project_id),
              field("env", &CreateTaskArgs::env),
              field("timeoutSeconds", &CreateTaskArgs::timeout_seconds),
              field("maxRetries", &CreateTaskArgs::max_retries),
              field("retryDelaySeconds", &CreateTaskArgs::retry_delay_seconds),
              field("notifyOnSuccess", &CreateTaskArgs::notify_on_success),
              field("notifyOnFailure", &CreateTaskArgs::notify_on_failure),
              field("nodeId", &CreateTaskArgs::node_id));

Task<Status<>> create_task(CallContext& ctx, const CreateTaskArgs& a) {
  log::info(kTarget, "create_task", {{"name", a.name.value_or("")}, {"working_dir", a.working_dir}});
  auto project = optional_id(a.project_id);
  if (!project) co_return unexpected(project.error());
  client::CreateTask m;
  m.name = a.name;
  m.executor = a.executor;
  m.working_dir = a.working_dir;
  m.schedule = a.schedule;
  m.project_id = *project;
  m.env = a.env.value_or(Env{});
  m.timeout_seconds = a.timeout_seconds;
  m.max_retries = a.max_retries.value_or(0);
  m.retry_delay_seconds = a.retry_delay_seconds.value_or(0);
  m.notify_on_success = a.notify_on_success.value_or(false);
  m.notify_on_failure = a.notify_on_failure.value_or(false);
  m.node_id = a.node_id;
  auto task = ws::send(*ctx.state, protocol::ClientMessage{std::move(m)});
  co_return co_await std::move(task);
}

struct UpdateTaskArgs {
  std::string task_id;
  std::optional<std::string> name;
  std::optional<protocol::TaskExecutor> executor;
  std::optional<std::string> working_dir;
  std::optional<protocol::TaskSchedule> schedule;
  std::optional<std::string> project_id;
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
MARNOX_RECORD(UpdateTaskArgs, "UpdateTaskArgs",
              field("taskId", &UpdateTaskArgs::task_id),
              field("name", &UpdateTaskArgs::name),
              field("executor", &UpdateTaskArgs::executor),
              field("workingDir", &UpdateTaskArgs::working_dir),
              field("schedule", &UpdateTaskArgs::schedule),
              field("projectId", &UpdateTaskArgs::project_id),
              field("changeProject", &UpdateTaskArgs::change_project),
              field("env", &UpdateTaskArgs::env),
              field("timeoutSeconds", &UpdateTaskArgs::timeout_seconds),
              field("changeTimeout", &UpdateTaskArgs::change_timeout),
              field("maxRetries", &UpdateTaskArgs::max_retries),
              field("retryDelaySeconds", &UpdateTaskArgs::retry_delay_seconds),
              field("notifyOnSuccess", &UpdateTaskArgs::notify_on_success),
              field("notifyOnFailure", &UpdateTaskArgs::notify_on_failure),
              field("pause", &UpdateTaskArgs::pause),
              field("nodeId", &UpdateTaskArgs::node_id));

// Leave, clear or set: the change flag decides whether the key goes out at all.
template <class T>
protocol::ThreeState<T> change(bool changing, const std::optional<T>& value) {
  if (!changing) return protocol::ThreeState<T>::keep();
  return value ? protocol::ThreeState<T>::set(*value) : protocol::ThreeState<T>::clear();
}

Task<Status<>> update_task(CallContext& ctx, const UpdateTaskArgs& a) {
  log::info(kTarget, "update_task", {{"task_id", a.task_id}});
  auto id = Uuid::parse(a.task_id);
  if (!id) co_return unexpected(id.error());
  // A given project id must parse even when the project is not to change.
  auto project = optional_id(a.project_id);
  if (!project) co_return unexpected(project.error());
  client::UpdateTask m;
  m.task_id = *id;
  m.name = a.name;
  m.executor = a.executor;
  m.working_dir = a.working_dir;
  m.schedule = a.schedule;
  m.project_id = change(a.change_project, *project);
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

struct MoveTaskArgs {
  std::string operation_id;
  std::string task_id;
  std::string source_node_id;
  std::string target_node_id;
  std::optional<std::string> destination_project_id;
  std::string destination_working_dir;
};
MARNOX_RECORD(MoveTaskArgs, "MoveTaskArgs",
              field("operationId", &MoveTaskArgs::operation_id),
              field("taskId", &MoveTaskArgs::task_id),
              field("sourceNodeId", &MoveTaskArgs::source_node_id),
              field("targetNodeId", &MoveTaskArgs::target_node_id),
              field("destinationProjectId", &MoveTaskArgs::destination_project_id),
              field("destinationWorkingDir", &MoveTaskArgs::destination_working_dir));

Task<Status<>> move_task(CallContext& ctx, const MoveTaskArgs& a) {
  log::info(kTarget, "move_task",
            {{"operation_id", a.operation_id},
             {"task_id", a.task_id},
             {"source_node_id", a.source_node_id},
             {"target_node_id", a.target_node_id}});
  auto op = Uuid::parse(a.operation_id);
  if (!op) co_return unexpected(op.error());
  auto id = Uuid::parse(a.task_id);
  if (!id) co_return unexpected(id.error());
  auto project = optional_id(a.destination_project_id);
  if (!project) co_return unexpected(project.error());
  auto task = ws::send(*ctx.state, protocol::ClientMessage{client::MoveTask{*op, *id, a.source_node_id, a.target_node_id,
                                                                    *project, a.destination_working_dir}});
  co_return co_await std::move(task);
}

struct AbortMoveArgs {
  std::string operation_id;
  std::string source_node_id;
  std::string target_node_id;
};
MARNOX_RECORD(AbortMoveArgs, "AbortMoveArgs",
              field("operationId", &AbortMoveArgs::operation_id),
              field("sourceNodeId", &AbortMoveArgs::source_node_id),
              field("targetNodeId", &AbortMoveArgs::target_node_id));

Task<Status<>> abort_task_move(CallContext& ctx, const AbortMoveArgs& a) {
  log::info(kTarget, "abort_task_move", {{"operation_id", a.operation_id}});
  auto op = Uuid::parse(a.operation_id);
  if (!op) co_return unexpected(op.error());
  auto task = ws::send(*ctx.state, protocol::ClientMessage{client::AbortTaskMove{*op, a.source_node_id, a.target_node_id}});
  co_return co_await std::move(task);
}

// ---- reports ----------------------------------------------------------------------------------

struct ListReportsArgs {
  std::optional<protocol::ReportFilter> filter;
  std::optional<protocol::UtcTime> before;
  std::uint32_t limit = 0;
};
MARNOX_RECORD(ListReportsArgs, "ListReportsArgs",
              field("filter", &ListReportsArgs::filter),
              field("before", &ListReportsArgs::before),
              field("limit", &ListReportsArgs::limit));

Task<Status<>> list_reports(CallContext& ctx, const ListReportsArgs& a) {
  auto task = ws::send(*ctx.state, protocol::ClientMessage{client::ListReports{a.filter.value_or(protocol::ReportFilter{}),
                                                                       a.before, a.limit}});
  co_return co_await std::move(task);
}

struct FilterArgs {
  std::optional<protocol::ReportFilter> filter;
};
MARNOX_RECORD(FilterArgs, "FilterArgs", field("filter", &FilterArgs::filter));

Task<Status<>> mark_reports_read(CallContext& ctx, const FilterArgs& a) {
  auto task =
      ws::send(*ctx.state, protocol::ClientMessage{client::MarkReportsRead{a.filter.value_or(protocol::ReportFilter{})}});
  co_return co_await std::move(task);
}

struct ReportStateArgs {
  std::string report_id;
  std::optional<bool> read;
  std::optional<bool> pinned;
  std::optional<bool> archived;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> chat_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ReportStateArgs, "ReportStateArgs",
              field("reportId", &ReportStateArgs::report_id),
              field("read", &ReportStateArgs::read),
              field("pinned", &ReportStateArgs::pinned),
              field("archived", &ReportStateArgs::archived),
              field("tags", &ReportStateArgs::tags),
              field("chatId", &ReportStateArgs::chat_id),
              field("nodeId", &ReportStateArgs::node_id));

Task<Status<>> set_report_state(CallContext& ctx, const ReportStateArgs& a) {
  auto id = Uuid::parse(a.report_id);
  if (!id) co_return unexpected(id.error());
  auto chat = optional_id(a.chat_id);
  if (!chat) co_return unexpected(chat.error());
  auto task = ws::send(*ctx.state, protocol::ClientMessage{
                               client::SetReportState{*id, a.read, a.pinned, a.archived, a.tags, *chat, a.node_id}});
  co_return co_await std::move(task);
}

struct DeleteReportArgs {
  std::string report_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(DeleteReportArgs, "DeleteReportArgs",
              field("reportId", &DeleteReportArgs::report_id),
              field("nodeId", &DeleteReportArgs::node_id));

Task<Status<>> delete_report(CallContext& ctx, const DeleteReportArgs& a) {
  auto id = Uuid::parse(a.report_id);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(*ctx.state, protocol::ClientMessage{client::DeleteReport{*id, a.node_id}});
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    forward<client::ListTasks>("list_tasks"),
    command<&by_task_id<client::ListTaskRuns>>("list_task_runs"),
    command<&create_task>("create_task"),
    command<&update_task>("update_task"),
    command<&by_task_id<client::DeleteTask>>("delete_task"),
    command<&by_task_id<client::CancelTask>>("cancel_task"),
    command<&by_task_id<client::TriggerTask>>("trigger_task"),
    command<&by_task_id<client::ClearTaskRuns>>("clear_task_runs"),
    command<&move_task>("move_task"),
    command<&abort_task_move>("abort_task_move"),
    command<&list_reports>("list_reports"),
    command<&mark_reports_read>("mark_reports_read"),
    command<&set_report_state>("set_report_state"),
    forward<client::ListReportTags>("list_report_tags"),
    command<&delete_report>("delete_report"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::tasks
