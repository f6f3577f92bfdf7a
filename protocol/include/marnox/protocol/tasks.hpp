#pragma once
// The tasks records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Tasks

// What a task runs.
struct TaskExecutorShell {
  std::string command_line{};
  bool operator==(const TaskExecutorShell&) const = default;
};
MARNOX_RECORD(TaskExecutorShell, "Shell", field("command_line", &TaskExecutorShell::command_line));
struct TaskExecutor : std::variant<TaskExecutorShell> {
  using variant::variant;
};
MARNOX_TAGGED(TaskExecutor, "TaskExecutor", "kind", alt<TaskExecutorShell>("shell"));

// When a task runs.
struct TaskScheduleOneShot {
  bool operator==(const TaskScheduleOneShot&) const = default;
};
MARNOX_RECORD(TaskScheduleOneShot, "OneShot");
struct TaskScheduleCron {
  std::string expression{};
  bool operator==(const TaskScheduleCron&) const = default;
};
MARNOX_RECORD(TaskScheduleCron, "Cron", field("expression", &TaskScheduleCron::expression));
struct TaskScheduleInterval {
  std::uint64_t seconds{};
  bool operator==(const TaskScheduleInterval&) const = default;
};
MARNOX_RECORD(TaskScheduleInterval, "Interval", field("seconds", &TaskScheduleInterval::seconds));
struct TaskSchedule : std::variant<TaskScheduleOneShot, TaskScheduleCron, TaskScheduleInterval> {
  using variant::variant;
};
MARNOX_TAGGED(TaskSchedule, "TaskSchedule", "type",
              alt<TaskScheduleOneShot>("one_shot"),
              alt<TaskScheduleCron>("cron"),
              alt<TaskScheduleInterval>("interval"));

enum class TaskStatus : std::uint8_t { Pending, Running, Completed, Failed, Cancelled };
MARNOX_UNIT_ENUM(TaskStatus, "TaskStatus",
                 unit(TaskStatus::Pending, "pending", "Pending"),
                 unit(TaskStatus::Running, "running", "Running"),
                 unit(TaskStatus::Completed, "completed", "Completed"),
                 unit(TaskStatus::Failed, "failed", "Failed"),
                 unit(TaskStatus::Cancelled, "cancelled", "Cancelled"));

// A task's pause as the node reports it; no `until` is a pause without end.
struct TaskPause {
  UtcTime paused_at{};
  std::optional<UtcTime> until{};
  bool operator==(const TaskPause&) const = default;
};
MARNOX_RECORD(TaskPause, "TaskPause",
              field("paused_at", &TaskPause::paused_at),
              field("until", &TaskPause::until));

// A request to pause (until a time, or without end) or resume a task.
struct TaskPauseChangePause {
  std::optional<UtcTime> until{};
  bool operator==(const TaskPauseChangePause&) const = default;
};
MARNOX_RECORD(TaskPauseChangePause, "Pause", field("until", &TaskPauseChangePause::until));
struct TaskPauseChangeResume {
  bool operator==(const TaskPauseChangeResume&) const = default;
};
MARNOX_RECORD(TaskPauseChangeResume, "Resume");
struct TaskPauseChange : std::variant<TaskPauseChangePause, TaskPauseChangeResume> {
  using variant::variant;
};
MARNOX_TAGGED(TaskPauseChange, "TaskPauseChange", "type",
              alt<TaskPauseChangePause>("pause"),
              alt<TaskPauseChangeResume>("resume"));

// A scheduled task on a node. By position the first 13 fields are needed; the last seven
// take their defaults when the array ends early.
struct Task {
  Uuid id{};
  std::optional<Uuid> project_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> name{};
  TaskExecutor executor{};
  std::string working_dir{};
  TaskSchedule schedule{};
  TaskStatus status{};
  UtcTime created_at{};
  std::optional<UtcTime> last_run_at{};
  std::optional<UtcTime> next_run_at{};
  std::optional<Uuid> session_id{};
  std::optional<std::int32_t> last_exit_code{};
  std::map<std::string, std::string> env{};
  std::optional<std::uint64_t> timeout_seconds{};
  std::uint32_t max_retries{};
  std::uint64_t retry_delay_seconds{};
  bool notify_on_success{};
  bool notify_on_failure{};
  std::optional<TaskPause> pause{};
  bool operator==(const Task&) const = default;
};
MARNOX_RECORD(Task, "Task",
              field("id", &Task::id),
              field("project_id", &Task::project_id),
              field("node_id", &Task::node_id),
              field("name", &Task::name),
              field("executor", &Task::executor),
              field("working_dir", &Task::working_dir),
              field("schedule", &Task::schedule),
              field("status", &Task::status),
              field("created_at", &Task::created_at),
              field("last_run_at", &Task::last_run_at),
              field("next_run_at", &Task::next_run_at),
              field("session_id", &Task::session_id),
              field("last_exit_code", &Task::last_exit_code),
              field("env", &Task::env, DefaultWhenMissing),
              field("timeout_seconds", &Task::timeout_seconds, ArrayDefault),
              field("max_retries", &Task::max_retries, DefaultWhenMissing),
              field("retry_delay_seconds", &Task::retry_delay_seconds, DefaultWhenMissing),
              field("notify_on_success", &Task::notify_on_success, DefaultWhenMissing),
              field("notify_on_failure", &Task::notify_on_failure, DefaultWhenMissing),
              field("pause", &Task::pause, ArrayDefault));

enum class TaskRunStatus : std::uint8_t { Running, Completed, Failed, TimedOut, Cancelled, Interrupted };
MARNOX_UNIT_ENUM(TaskRunStatus, "TaskRunStatus",
                 unit(TaskRunStatus::Running, "running", "Running"),
                 unit(TaskRunStatus::Completed, "completed", "Completed"),
                 unit(TaskRunStatus::Failed, "failed", "Failed"),
                 unit(TaskRunStatus::TimedOut, "timed_out", "TimedOut"),
                 unit(TaskRunStatus::Cancelled, "cancelled", "Cancelled"),
                 unit(TaskRunStatus::Interrupted, "interrupted", "Interrupted"));

// One execution attempt of a task.
struct TaskRun {
  Uuid id{};
  Uuid task_id{};
  std::optional<Uuid> session_id{};
  std::uint32_t attempt{};
  TaskRunStatus status{};
  UtcTime started_at{};
  std::optional<UtcTime> finished_at{};
  std::optional<std::int32_t> exit_code{};
  std::optional<std::string> output{};
  bool operator==(const TaskRun&) const = default;
};
MARNOX_RECORD(TaskRun, "TaskRun",
              field("id", &TaskRun::id),
              field("task_id", &TaskRun::task_id),
              field("session_id", &TaskRun::session_id),
              field("attempt", &TaskRun::attempt),
              field("status", &TaskRun::status),
              field("started_at", &TaskRun::started_at),
              field("finished_at", &TaskRun::finished_at),
              field("exit_code", &TaskRun::exit_code),
              field("output", &TaskRun::output));

// A task with its runs, as handed to the node it moves to.
struct TaskMoveBundle {
  Uuid operation_id{};
  Uuid source_node_id{};
  Uuid target_node_id{};
  std::optional<Uuid> destination_project_id{};
  std::string destination_working_dir{};
  Task task{};
  std::vector<TaskRun> runs{};
  bool operator==(const TaskMoveBundle&) const = default;
};
MARNOX_RECORD(TaskMoveBundle, "TaskMoveBundle",
              field("operation_id", &TaskMoveBundle::operation_id),
              field("source_node_id", &TaskMoveBundle::source_node_id),
              field("target_node_id", &TaskMoveBundle::target_node_id),
              field("destination_project_id", &TaskMoveBundle::destination_project_id),
              field("destination_working_dir", &TaskMoveBundle::destination_working_dir),
              field("task", &TaskMoveBundle::task),
              field("runs", &TaskMoveBundle::runs));

// One step of a move between nodes; the nodes drive it, this client only writes it.
struct TaskMoveStepPrepare {
  Uuid operation_id{};
  Uuid task_id{};
  Uuid source_node_id{};
  Uuid target_node_id{};
  std::optional<Uuid> destination_project_id{};
  std::string destination_working_dir{};
  bool operator==(const TaskMoveStepPrepare&) const = default;
};
MARNOX_RECORD(TaskMoveStepPrepare, "Prepare",
              field("operation_id", &TaskMoveStepPrepare::operation_id),
              field("task_id", &TaskMoveStepPrepare::task_id),
              field("source_node_id", &TaskMoveStepPrepare::source_node_id),
              field("target_node_id", &TaskMoveStepPrepare::target_node_id),
              field("destination_project_id", &TaskMoveStepPrepare::destination_project_id),
              field("destination_working_dir", &TaskMoveStepPrepare::destination_working_dir));
struct TaskMoveStepStage {
  TaskMoveBundle bundle{};
  bool operator==(const TaskMoveStepStage&) const = default;
};
MARNOX_RECORD(TaskMoveStepStage, "Stage", field("bundle", &TaskMoveStepStage::bundle));
struct TaskMoveStepCommitSource {
  Uuid operation_id{};
  bool operator==(const TaskMoveStepCommitSource&) const = default;
};
MARNOX_RECORD(TaskMoveStepCommitSource, "CommitSource", field("operation_id", &TaskMoveStepCommitSource::operation_id));
struct TaskMoveStepActivateTarget {
  Uuid operation_id{};
  bool operator==(const TaskMoveStepActivateTarget&) const = default;
};
MARNOX_RECORD(TaskMoveStepActivateTarget, "ActivateTarget",
              field("operation_id", &TaskMoveStepActivateTarget::operation_id));
struct TaskMoveStepFinalizeSource {
  Uuid operation_id{};
  bool operator==(const TaskMoveStepFinalizeSource&) const = default;
};
MARNOX_RECORD(TaskMoveStepFinalizeSource, "FinalizeSource",
              field("operation_id", &TaskMoveStepFinalizeSource::operation_id));
struct TaskMoveStepAbort {
  Uuid operation_id{};
  std::string reason{};
  bool operator==(const TaskMoveStepAbort&) const = default;
};
MARNOX_RECORD(TaskMoveStepAbort, "Abort",
              field("operation_id", &TaskMoveStepAbort::operation_id),
              field("reason", &TaskMoveStepAbort::reason));
struct TaskMoveStep : std::variant<TaskMoveStepPrepare, TaskMoveStepStage, TaskMoveStepCommitSource,
                                   TaskMoveStepActivateTarget, TaskMoveStepFinalizeSource, TaskMoveStepAbort> {
  using variant::variant;
};
MARNOX_TAGGED(TaskMoveStep, "TaskMoveStep", "type",
              alt<TaskMoveStepPrepare>("prepare"),
              alt<TaskMoveStepStage>("stage"),
              alt<TaskMoveStepCommitSource>("commit_source"),
              alt<TaskMoveStepActivateTarget>("activate_target"),
              alt<TaskMoveStepFinalizeSource>("finalize_source"),
              alt<TaskMoveStepAbort>("abort"));

// ---------------------------------------------------------------------------------------
// The node's notification feed. Ids, kind and level are the node's free text.

struct NotificationRecord {
  std::string id{};
  std::int64_t created_at_ms{};
  std::string kind{};
  std::optional<std::string> session_id{};
  std::optional<std::string> node_id{};
  std::string title{};
  std::string body{};
  std::optional<std::string> project_id{};
  std::optional<std::string> level{};
  bool operator==(const NotificationRecord&) const = default;
};
MARNOX_RECORD(NotificationRecord, "NotificationRecord",
              field("id", &NotificationRecord::id),
              field("created_at_ms", &NotificationRecord::created_at_ms),
              field("kind", &NotificationRecord::kind),
              field("session_id", &NotificationRecord::session_id, OmitWhenAbsent | NoArrayDefault),
              field("node_id", &NotificationRecord::node_id, OmitWhenAbsent | NoArrayDefault),
              field("title", &NotificationRecord::title),
              field("body", &NotificationRecord::body),
              field("project_id", &NotificationRecord::project_id, OmitWhenAbsent | NoArrayDefault),
              field("level", &NotificationRecord::level, OmitWhenAbsent | NoArrayDefault));

// ---------------------------------------------------------------------------------------
// Reports

enum class ReportLevel : std::uint8_t { Info, Success, Warning, Error };
MARNOX_UNIT_ENUM(ReportLevel, "ReportLevel",
                 unit(ReportLevel::Info, "info", "Info"),
                 unit(ReportLevel::Success, "success", "Success"),
                 unit(ReportLevel::Warning, "warning", "Warning"),
                 unit(ReportLevel::Error, "error", "Error"));

enum class ReportSource : std::uint8_t { Agent, System };
MARNOX_UNIT_ENUM(ReportSource, "ReportSource",
                 unit(ReportSource::Agent, "agent", "Agent"),
                 unit(ReportSource::System, "system", "System"));

struct ReportAttachment {
  Uuid id{};
  std::string name{};
  std::string mime{};
  std::uint64_t size{};
  bool operator==(const ReportAttachment&) const = default;
};
MARNOX_RECORD(ReportAttachment, "ReportAttachment",
              field("id", &ReportAttachment::id),
              field("name", &ReportAttachment::name),
              field("mime", &ReportAttachment::mime),
              field("size", &ReportAttachment::size));

// A missing `tags` or `archived` takes its default, a missing `attachments`, `read` or
// `pinned` does not; by position all 19 are needed.
struct Report {
  Uuid id{};
  std::optional<Uuid> node_id{};
  std::optional<Uuid> project_id{};
  std::optional<Uuid> task_id{};
  std::optional<std::string> task_name{};
  std::optional<Uuid> run_id{};
  std::optional<Uuid> session_id{};
  ReportSource source{};
  ReportLevel level{};
  std::string title{};
  std::string body{};
  std::vector<ReportAttachment> attachments{};
  std::vector<std::string> tags{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool read{};
  bool pinned{};
  bool archived{};
  std::optional<Uuid> chat_id{};
  bool operator==(const Report&) const = default;
};
MARNOX_RECORD(Report, "Report",
              field("id", &Report::id),
              field("node_id", &Report::node_id),
              field("project_id", &Report::project_id),
              field("task_id", &Report::task_id),
              field("task_name", &Report::task_name),
              field("run_id", &Report::run_id),
              field("session_id", &Report::session_id),
              field("source", &Report::source),
              field("level", &Report::level),
              field("title", &Report::title),
              field("body", &Report::body),
              field("attachments", &Report::attachments),
              field("tags", &Report::tags, DefaultWhenMissing | NoArrayDefault),
              field("created_at", &Report::created_at),
              field("updated_at", &Report::updated_at),
              field("read", &Report::read),
              field("pinned", &Report::pinned),
              field("archived", &Report::archived, DefaultWhenMissing | NoArrayDefault),
              field("chat_id", &Report::chat_id));

// Which reports a listing or a mark-as-read applies to. Read from the user interface with
// every key optional (by position too); always written with all eleven keys.
struct ReportFilter {
  std::optional<Uuid> task_id{};
  std::optional<Uuid> project_id{};
  std::optional<Uuid> node_id{};
  std::vector<ReportLevel> levels{};
  std::optional<ReportSource> source{};
  std::optional<std::string> tag{};
  std::optional<std::string> query{};
  std::optional<UtcTime> since{};
  bool unread_only{};
  bool pinned_only{};
  bool archived{};
  bool operator==(const ReportFilter&) const = default;
};
MARNOX_RECORD(ReportFilter, "ReportFilter",
              field("task_id", &ReportFilter::task_id, ArrayDefault),
              field("project_id", &ReportFilter::project_id, ArrayDefault),
              field("node_id", &ReportFilter::node_id, ArrayDefault),
              field("levels", &ReportFilter::levels, DefaultWhenMissing),
              field("source", &ReportFilter::source, ArrayDefault),
              field("tag", &ReportFilter::tag, ArrayDefault),
              field("query", &ReportFilter::query, ArrayDefault),
              field("since", &ReportFilter::since, ArrayDefault),
              field("unread_only", &ReportFilter::unread_only, DefaultWhenMissing),
              field("pinned_only", &ReportFilter::pinned_only, DefaultWhenMissing),
              field("archived", &ReportFilter::archived, DefaultWhenMissing));

MARNOX_CODEC_EXTERN(TaskExecutor)
MARNOX_CODEC_EXTERN(TaskSchedule)
MARNOX_CODEC_EXTERN(TaskStatus)
MARNOX_CODEC_EXTERN(TaskPause)
MARNOX_CODEC_EXTERN(TaskPauseChange)
MARNOX_CODEC_EXTERN(Task)
MARNOX_CODEC_EXTERN(TaskRunStatus)
MARNOX_CODEC_EXTERN(TaskRun)
MARNOX_CODEC_EXTERN(TaskMoveBundle)
MARNOX_CODEC_EXTERN(TaskMoveStep)
MARNOX_CODEC_EXTERN(NotificationRecord)
MARNOX_CODEC_EXTERN(ReportLevel)
MARNOX_CODEC_EXTERN(ReportSource)
MARNOX_CODEC_EXTERN(ReportAttachment)
MARNOX_CODEC_EXTERN(Report)
MARNOX_CODEC_EXTERN(ReportFilter)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Tasks, reports and notifications

// The requests that name one task and the node that holds it (none: the connected node).
template <RecordName Name>
struct TaskOnNode {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  using shared_record = TaskOnNode;
  bool operator==(const TaskOnNode&) const = default;
};
template <RecordName Name>
constexpr auto marnox_describe(type_tag<TaskOnNode<Name>>) {
  return record<TaskOnNode<Name>>(Name.view(), field("task_id", &TaskOnNode<Name>::task_id).on_page(PageIdText),
                                  field("node_id", &TaskOnNode<Name>::node_id));
}

struct ListTasks {
  bool operator==(const ListTasks&) const = default;
};
MARNOX_RECORD(ListTasks, "ListTasks");

struct GetNotifications {
  std::int64_t since_ms{};  // ms since the epoch
  bool operator==(const GetNotifications&) const = default;
};
MARNOX_RECORD(GetNotifications, "GetNotifications", field("since_ms", &GetNotifications::since_ms));

struct GetTask : TaskOnNode<"GetTask"> {};
struct ListTaskRuns : TaskOnNode<"ListTaskRuns"> {};

struct AddReportAttachment {
  Uuid report_id{};
  std::string name{};
  std::string mime{};
  Base64Bytes data{};
  std::optional<std::string> node_id{};
  bool operator==(const AddReportAttachment&) const = default;
};
MARNOX_RECORD(AddReportAttachment, "AddReportAttachment",
              field("report_id", &AddReportAttachment::report_id),
              field("name", &AddReportAttachment::name),
              field("mime", &AddReportAttachment::mime),
              field("data", &AddReportAttachment::data),
              field("node_id", &AddReportAttachment::node_id));

struct ReadReportAttachmentChunk {
  std::string request_id{};
  Uuid report_id{};
  Uuid attachment_id{};
  std::uint64_t offset{};
  std::uint32_t len{};
  std::optional<std::string> node_id{};
  bool operator==(const ReadReportAttachmentChunk&) const = default;
};
MARNOX_RECORD(ReadReportAttachmentChunk, "ReadReportAttachmentChunk",
              field("request_id", &ReadReportAttachmentChunk::request_id),
              field("report_id", &ReadReportAttachmentChunk::report_id),
              field("attachment_id", &ReadReportAttachmentChunk::attachment_id),
              field("offset", &ReadReportAttachmentChunk::offset),
              field("len", &ReadReportAttachmentChunk::len),
              field("node_id", &ReadReportAttachmentChunk::node_id));

struct SetReportState {
  Uuid report_id{};
  std::optional<bool> read{};
  std::optional<bool> pinned{};
  std::optional<bool> archived{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> node_id{};
  bool operator==(const SetReportState&) const = default;
};
MARNOX_RECORD(SetReportState, "SetReportState",
              field("report_id", &SetReportState::report_id).on_page(PageIdText),
              field("read", &SetReportState::read),
              field("pinned", &SetReportState::pinned),
              field("archived", &SetReportState::archived),
              field("tags", &SetReportState::tags),
              field("chat_id", &SetReportState::chat_id).on_page(PageIdText),
              field("node_id", &SetReportState::node_id));

struct ListReportTags {
  bool operator==(const ListReportTags&) const = default;
};
MARNOX_RECORD(ListReportTags, "ListReportTags");

struct DeleteReport {
  Uuid report_id{};
  std::optional<std::string> node_id{};
  bool operator==(const DeleteReport&) const = default;
};
MARNOX_RECORD(DeleteReport, "DeleteReport",
              field("report_id", &DeleteReport::report_id).on_page(PageIdText),
              field("node_id", &DeleteReport::node_id));

struct DeleteTask : TaskOnNode<"DeleteTask"> {};
struct CancelTask : TaskOnNode<"CancelTask"> {};
struct TriggerTask : TaskOnNode<"TriggerTask"> {};
struct ClearTaskRuns : TaskOnNode<"ClearTaskRuns"> {};

struct MoveTask {
  Uuid operation_id{};
  Uuid task_id{};
  std::string source_node_id{};
  std::string target_node_id{};
  std::optional<Uuid> destination_project_id{};
  std::string destination_working_dir{};
  bool operator==(const MoveTask&) const = default;
};
MARNOX_RECORD(MoveTask, "MoveTask",
              field("operation_id", &MoveTask::operation_id).on_page(PageIdText),
              field("task_id", &MoveTask::task_id).on_page(PageIdText),
              field("source_node_id", &MoveTask::source_node_id),
              field("target_node_id", &MoveTask::target_node_id),
              field("destination_project_id", &MoveTask::destination_project_id).on_page(PageIdText),
              field("destination_working_dir", &MoveTask::destination_working_dir));

struct AbortTaskMove {
  Uuid operation_id{};
  std::string source_node_id{};
  std::string target_node_id{};
  bool operator==(const AbortTaskMove&) const = default;
};
MARNOX_RECORD(AbortTaskMove, "AbortTaskMove",
              field("operation_id", &AbortTaskMove::operation_id).on_page(PageIdText),
              field("source_node_id", &AbortTaskMove::source_node_id),
              field("target_node_id", &AbortTaskMove::target_node_id));


struct CreateTask {
  std::optional<std::string> name{};
  TaskExecutor executor{};
  std::string working_dir{};
  TaskSchedule schedule{};
  std::optional<Uuid> project_id{};
  std::map<std::string, std::string> env{};
  std::optional<std::uint64_t> timeout_seconds{};
  std::uint32_t max_retries{};
  std::uint64_t retry_delay_seconds{};
  bool notify_on_success{};
  bool notify_on_failure{};
  std::optional<std::string> node_id{};
  bool operator==(const CreateTask&) const = default;
};
MARNOX_RECORD(CreateTask, "CreateTask",
              field("name", &CreateTask::name),
              field("executor", &CreateTask::executor),
              field("working_dir", &CreateTask::working_dir),
              field("schedule", &CreateTask::schedule),
              field("project_id", &CreateTask::project_id).on_page(PageIdText),
              field("env", &CreateTask::env).on_page(PageDefaultWhenMissing),
              field("timeout_seconds", &CreateTask::timeout_seconds),
              field("max_retries", &CreateTask::max_retries).on_page(PageDefaultWhenMissing),
              field("retry_delay_seconds", &CreateTask::retry_delay_seconds).on_page(PageDefaultWhenMissing),
              field("notify_on_success", &CreateTask::notify_on_success).on_page(PageDefaultWhenMissing),
              field("notify_on_failure", &CreateTask::notify_on_failure).on_page(PageDefaultWhenMissing),
              field("node_id", &CreateTask::node_id));

// Null leaves a setting as it is; `project_id` and `timeout_seconds` can also be cleared,
// so their key is left out when they are to stay.
struct UpdateTask {
  Uuid task_id{};
  std::optional<std::string> name{};
  std::optional<TaskExecutor> executor{};
  std::optional<std::string> working_dir{};
  std::optional<TaskSchedule> schedule{};
  ThreeState<Uuid> project_id{};
  std::optional<std::map<std::string, std::string>> env{};
  ThreeState<std::uint64_t> timeout_seconds{};
  std::optional<std::uint32_t> max_retries{};
  std::optional<std::uint64_t> retry_delay_seconds{};
  std::optional<bool> notify_on_success{};
  std::optional<bool> notify_on_failure{};
  std::optional<TaskPauseChange> pause{};
  std::optional<std::string> node_id{};
  bool operator==(const UpdateTask&) const = default;
};
MARNOX_RECORD(UpdateTask, "UpdateTask",
              field("task_id", &UpdateTask::task_id),
              field("name", &UpdateTask::name),
              field("executor", &UpdateTask::executor),
              field("working_dir", &UpdateTask::working_dir),
              field("schedule", &UpdateTask::schedule),
              field("project_id", &UpdateTask::project_id),
              field("env", &UpdateTask::env),
              field("timeout_seconds", &UpdateTask::timeout_seconds),
              field("max_retries", &UpdateTask::max_retries),
              field("retry_delay_seconds", &UpdateTask::retry_delay_seconds),
              field("notify_on_success", &UpdateTask::notify_on_success),
              field("notify_on_failure", &UpdateTask::notify_on_failure),
              field("pause", &UpdateTask::pause),
              field("node_id", &UpdateTask::node_id));

struct TaskMoveStep {
  ::marnox::protocol::TaskMoveStep step{};
  bool operator==(const TaskMoveStep&) const = default;
};
MARNOX_RECORD(TaskMoveStep, "TaskMoveStep", field("step", &TaskMoveStep::step));

struct PostReport {
  std::string title{};
  std::string body{};
  ReportLevel level{};
  std::optional<Uuid> task_id{};
  std::optional<Uuid> run_id{};
  std::optional<Uuid> session_id{};
  std::optional<Uuid> project_id{};
  std::vector<std::string> tags{};
  bool operator==(const PostReport&) const = default;
};
MARNOX_RECORD(PostReport, "PostReport",
              field("title", &PostReport::title),
              field("body", &PostReport::body),
              field("level", &PostReport::level),
              field("task_id", &PostReport::task_id),
              field("run_id", &PostReport::run_id),
              field("session_id", &PostReport::session_id),
              field("project_id", &PostReport::project_id),
              field("tags", &PostReport::tags));

struct UpdateReport {
  Uuid report_id{};
  std::optional<std::string> title{};
  std::optional<std::string> body{};
  std::optional<ReportLevel> level{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<std::string> node_id{};
  bool operator==(const UpdateReport&) const = default;
};
MARNOX_RECORD(UpdateReport, "UpdateReport",
              field("report_id", &UpdateReport::report_id),
              field("title", &UpdateReport::title),
              field("body", &UpdateReport::body),
              field("level", &UpdateReport::level),
              field("tags", &UpdateReport::tags),
              field("node_id", &UpdateReport::node_id));

struct ListReports {
  ReportFilter filter{};
  std::optional<UtcTime> before{};
  std::uint32_t limit{};
  bool operator==(const ListReports&) const = default;
};
MARNOX_RECORD(ListReports, "ListReports",
              field("filter", &ListReports::filter).on_page(PageDefaultWhenMissing),
              field("before", &ListReports::before),
              field("limit", &ListReports::limit));

struct MarkReportsRead {
  ReportFilter filter{};
  bool operator==(const MarkReportsRead&) const = default;
};
MARNOX_RECORD(MarkReportsRead, "MarkReportsRead", field("filter", &MarkReportsRead::filter).on_page(PageDefaultWhenMissing));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Tasks, reports and notifications

struct TaskDeleted {
  Uuid task_id{};
  bool operator==(const TaskDeleted&) const = default;
};
MARNOX_RECORD(TaskDeleted, "TaskDeleted", field("task_id", &TaskDeleted::task_id));

struct ReportDeleted {
  Uuid report_id{};
  bool operator==(const ReportDeleted&) const = default;
};
MARNOX_RECORD(ReportDeleted, "ReportDeleted", field("report_id", &ReportDeleted::report_id));

struct ReportsRead {
  std::optional<Uuid> node_id{};
  std::vector<Uuid> report_ids{};
  bool operator==(const ReportsRead&) const = default;
};
MARNOX_RECORD(ReportsRead, "ReportsRead",
              field("node_id", &ReportsRead::node_id),
              field("report_ids", &ReportsRead::report_ids));

struct ReportTags {
  std::vector<std::string> tags{};
  bool operator==(const ReportTags&) const = default;
};
MARNOX_RECORD(ReportTags, "ReportTags", field("tags", &ReportTags::tags));

// No end flag; `data` comes last.
struct ReportAttachmentChunk {
  std::string request_id{};
  std::uint64_t offset{};
  std::uint64_t total{};
  std::string mime{};
  Base64Bytes data{};
  bool operator==(const ReportAttachmentChunk&) const = default;
};
MARNOX_RECORD(ReportAttachmentChunk, "ReportAttachmentChunk",
              field("request_id", &ReportAttachmentChunk::request_id),
              field("offset", &ReportAttachmentChunk::offset),
              field("total", &ReportAttachmentChunk::total),
              field("mime", &ReportAttachmentChunk::mime),
              field("data", &ReportAttachmentChunk::data));

struct ReportAttachmentChunkError {
  std::string request_id{};
  std::string message{};
  bool operator==(const ReportAttachmentChunkError&) const = default;
};
MARNOX_RECORD(ReportAttachmentChunkError, "ReportAttachmentChunkError",
              field("request_id", &ReportAttachmentChunkError::request_id),
              field("message", &ReportAttachmentChunkError::message));

struct TaskMoveFailed {
  Uuid operation_id{};
  Uuid task_id{};
  std::string message{};
  bool recoverable{};
  bool operator==(const TaskMoveFailed&) const = default;
};
MARNOX_RECORD(TaskMoveFailed, "TaskMoveFailed",
              field("operation_id", &TaskMoveFailed::operation_id),
              field("task_id", &TaskMoveFailed::task_id),
              field("message", &TaskMoveFailed::message),
              field("recoverable", &TaskMoveFailed::recoverable));

struct TaskMoveAborted {
  Uuid operation_id{};
  Uuid task_id{};
  bool operator==(const TaskMoveAborted&) const = default;
};
MARNOX_RECORD(TaskMoveAborted, "TaskMoveAborted",
              field("operation_id", &TaskMoveAborted::operation_id),
              field("task_id", &TaskMoveAborted::task_id));

struct TaskCreated {
  Task task{};
  bool operator==(const TaskCreated&) const = default;
};
MARNOX_RECORD(TaskCreated, "TaskCreated", field("task", &TaskCreated::task));

struct TaskList {
  std::vector<Task> tasks{};
  bool operator==(const TaskList&) const = default;
};
MARNOX_RECORD(TaskList, "TaskList", field("tasks", &TaskList::tasks));

struct TaskUpdated {
  Task task{};
  bool operator==(const TaskUpdated&) const = default;
};
MARNOX_RECORD(TaskUpdated, "TaskUpdated", field("task", &TaskUpdated::task));

struct TaskRunList {
  Uuid task_id{};
  std::vector<TaskRun> runs{};
  bool operator==(const TaskRunList&) const = default;
};
MARNOX_RECORD(TaskRunList, "TaskRunList",
              field("task_id", &TaskRunList::task_id),
              field("runs", &TaskRunList::runs));

struct TaskRunUpdated {
  TaskRun run{};
  bool operator==(const TaskRunUpdated&) const = default;
};
MARNOX_RECORD(TaskRunUpdated, "TaskRunUpdated", field("run", &TaskRunUpdated::run));

// `bundle` and `task` are left out when none; by position all four are needed.
struct TaskMoveStepResult {
  Uuid operation_id{};
  TaskMovePhase phase{};
  std::optional<TaskMoveBundle> bundle{};
  std::optional<Task> task{};
  bool operator==(const TaskMoveStepResult&) const = default;
};
MARNOX_RECORD(TaskMoveStepResult, "TaskMoveStepResult",
              field("operation_id", &TaskMoveStepResult::operation_id),
              field("phase", &TaskMoveStepResult::phase),
              field("bundle", &TaskMoveStepResult::bundle, OmitWhenAbsent | NoArrayDefault),
              field("task", &TaskMoveStepResult::task, OmitWhenAbsent | NoArrayDefault));

struct TaskMoved {
  Uuid operation_id{};
  Task task{};
  bool operator==(const TaskMoved&) const = default;
};
MARNOX_RECORD(TaskMoved, "TaskMoved",
              field("operation_id", &TaskMoved::operation_id),
              field("task", &TaskMoved::task));

struct Notifications {
  std::vector<NotificationRecord> items{};
  std::int64_t now_ms{};
  std::uint32_t active_clients{};
  bool operator==(const Notifications&) const = default;
};
MARNOX_RECORD(Notifications, "Notifications",
              field("items", &Notifications::items),
              field("now_ms", &Notifications::now_ms),
              field("active_clients", &Notifications::active_clients));

struct ReportPosted {
  Report report{};
  bool operator==(const ReportPosted&) const = default;
};
MARNOX_RECORD(ReportPosted, "ReportPosted", field("report", &ReportPosted::report));

struct ReportUpserted {
  Report report{};
  bool operator==(const ReportUpserted&) const = default;
};
MARNOX_RECORD(ReportUpserted, "ReportUpserted", field("report", &ReportUpserted::report));

struct ReportList {
  std::vector<Report> reports{};
  std::uint32_t unread_count{};
  bool operator==(const ReportList&) const = default;
};
MARNOX_RECORD(ReportList, "ReportList",
              field("reports", &ReportList::reports),
              field("unread_count", &ReportList::unread_count));

}  // namespace marnox::protocol::server
