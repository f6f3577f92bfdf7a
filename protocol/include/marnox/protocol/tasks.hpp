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
MARNOX_RECORD(TaskExecutorShell, "Shell", field<&TaskExecutorShell::command_line>());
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
MARNOX_RECORD(TaskScheduleCron, "Cron", field<&TaskScheduleCron::expression>());
struct TaskScheduleInterval {
  std::uint64_t seconds{};
  bool operator==(const TaskScheduleInterval&) const = default;
};
MARNOX_RECORD(TaskScheduleInterval, "Interval", field<&TaskScheduleInterval::seconds>());
struct TaskSchedule : std::variant<TaskScheduleOneShot, TaskScheduleCron, TaskScheduleInterval> {
  using variant::variant;
};
MARNOX_TAGGED(TaskSchedule, "TaskSchedule", "type",
              alt<TaskScheduleOneShot>("one_shot"),
              alt<TaskScheduleCron>("cron"),
              alt<TaskScheduleInterval>("interval"));

enum class TaskStatus : std::uint8_t { Pending, Running, Completed, Failed, Cancelled };
MARNOX_UNIT_ENUM(TaskStatus, "TaskStatus",
                 unit<TaskStatus::Pending>(),
                 unit<TaskStatus::Running>(),
                 unit<TaskStatus::Completed>(),
                 unit<TaskStatus::Failed>(),
                 unit<TaskStatus::Cancelled>());

// A task's pause as the node reports it; no `until` is a pause without end.
struct TaskPause {
  UtcTime paused_at{};
  std::optional<UtcTime> until{};
  bool operator==(const TaskPause&) const = default;
};
MARNOX_RECORD(TaskPause, "TaskPause",
              field<&TaskPause::paused_at>(),
              field<&TaskPause::until>());

// A request to pause (until a time, or without end) or resume a task.
struct TaskPauseChangePause {
  std::optional<UtcTime> until{};
  bool operator==(const TaskPauseChangePause&) const = default;
};
MARNOX_RECORD(TaskPauseChangePause, "Pause", field<&TaskPauseChangePause::until>());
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
              field<&Task::id>(),
              field<&Task::project_id>(),
              field<&Task::node_id>(),
              field<&Task::name>(),
              field<&Task::executor>(),
              field<&Task::working_dir>(),
              field<&Task::schedule>(),
              field<&Task::status>(),
              field<&Task::created_at>(),
              field<&Task::last_run_at>(),
              field<&Task::next_run_at>(),
              field<&Task::session_id>(),
              field<&Task::last_exit_code>(),
              field<&Task::env>(DefaultWhenMissing),
              field<&Task::timeout_seconds>(ArrayDefault),
              field<&Task::max_retries>(DefaultWhenMissing),
              field<&Task::retry_delay_seconds>(DefaultWhenMissing),
              field<&Task::notify_on_success>(DefaultWhenMissing),
              field<&Task::notify_on_failure>(DefaultWhenMissing),
              field<&Task::pause>(ArrayDefault));

enum class TaskRunStatus : std::uint8_t { Running, Completed, Failed, TimedOut, Cancelled, Interrupted };
MARNOX_UNIT_ENUM(TaskRunStatus, "TaskRunStatus",
                 unit<TaskRunStatus::Running>(),
                 unit<TaskRunStatus::Completed>(),
                 unit<TaskRunStatus::Failed>(),
                 unit<TaskRunStatus::TimedOut>(),
                 unit<TaskRunStatus::Cancelled>(),
                 unit<TaskRunStatus::Interrupted>());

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
              field<&TaskRun::id>(),
              field<&TaskRun::task_id>(),
              field<&TaskRun::session_id>(),
              field<&TaskRun::attempt>(),
              field<&TaskRun::status>(),
              field<&TaskRun::started_at>(),
              field<&TaskRun::finished_at>(),
              field<&TaskRun::exit_code>(),
              field<&TaskRun::output>());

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
              field<&TaskMoveBundle::operation_id>(),
              field<&TaskMoveBundle::source_node_id>(),
              field<&TaskMoveBundle::target_node_id>(),
              field<&TaskMoveBundle::destination_project_id>(),
              field<&TaskMoveBundle::destination_working_dir>(),
              field<&TaskMoveBundle::task>(),
              field<&TaskMoveBundle::runs>());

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
              field<&TaskMoveStepPrepare::operation_id>(),
              field<&TaskMoveStepPrepare::task_id>(),
              field<&TaskMoveStepPrepare::source_node_id>(),
              field<&TaskMoveStepPrepare::target_node_id>(),
              field<&TaskMoveStepPrepare::destination_project_id>(),
              field<&TaskMoveStepPrepare::destination_working_dir>());
struct TaskMoveStepStage {
  TaskMoveBundle bundle{};
  bool operator==(const TaskMoveStepStage&) const = default;
};
MARNOX_RECORD(TaskMoveStepStage, "Stage", field<&TaskMoveStepStage::bundle>());
struct TaskMoveStepCommitSource {
  Uuid operation_id{};
  bool operator==(const TaskMoveStepCommitSource&) const = default;
};
MARNOX_RECORD(TaskMoveStepCommitSource, "CommitSource", field<&TaskMoveStepCommitSource::operation_id>());
struct TaskMoveStepActivateTarget {
  Uuid operation_id{};
  bool operator==(const TaskMoveStepActivateTarget&) const = default;
};
MARNOX_RECORD(TaskMoveStepActivateTarget, "ActivateTarget",
              field<&TaskMoveStepActivateTarget::operation_id>());
struct TaskMoveStepFinalizeSource {
  Uuid operation_id{};
  bool operator==(const TaskMoveStepFinalizeSource&) const = default;
};
MARNOX_RECORD(TaskMoveStepFinalizeSource, "FinalizeSource",
              field<&TaskMoveStepFinalizeSource::operation_id>());
struct TaskMoveStepAbort {
  Uuid operation_id{};
  std::string reason{};
  bool operator==(const TaskMoveStepAbort&) const = default;
};
MARNOX_RECORD(TaskMoveStepAbort, "Abort",
              field<&TaskMoveStepAbort::operation_id>(),
              field<&TaskMoveStepAbort::reason>());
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
              field<&NotificationRecord::id>(),
              field<&NotificationRecord::created_at_ms>(),
              field<&NotificationRecord::kind>(),
              field<&NotificationRecord::session_id>(OmitWhenAbsent | NoArrayDefault),
              field<&NotificationRecord::node_id>(OmitWhenAbsent | NoArrayDefault),
              field<&NotificationRecord::title>(),
              field<&NotificationRecord::body>(),
              field<&NotificationRecord::project_id>(OmitWhenAbsent | NoArrayDefault),
              field<&NotificationRecord::level>(OmitWhenAbsent | NoArrayDefault));

// ---------------------------------------------------------------------------------------
// Reports

enum class ReportLevel : std::uint8_t { Info, Success, Warning, Error };
MARNOX_UNIT_ENUM(ReportLevel, "ReportLevel",
                 unit<ReportLevel::Info>(),
                 unit<ReportLevel::Success>(),
                 unit<ReportLevel::Warning>(),
                 unit<ReportLevel::Error>());

enum class ReportSource : std::uint8_t { Agent, System };
MARNOX_UNIT_ENUM(ReportSource, "ReportSource",
                 unit<ReportSource::Agent>(),
                 unit<ReportSource::System>());

struct ReportAttachment {
  Uuid id{};
  std::string name{};
  std::string mime{};
  std::uint64_t size{};
  bool operator==(const ReportAttachment&) const = default;
};
MARNOX_RECORD(ReportAttachment, "ReportAttachment",
              field<&ReportAttachment::id>(),
              field<&ReportAttachment::name>(),
              field<&ReportAttachment::mime>(),
              field<&ReportAttachment::size>());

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
              field<&Report::id>(),
              field<&Report::node_id>(),
              field<&Report::project_id>(),
              field<&Report::task_id>(),
              field<&Report::task_name>(),
              field<&Report::run_id>(),
              field<&Report::session_id>(),
              field<&Report::source>(),
              field<&Report::level>(),
              field<&Report::title>(),
              field<&Report::body>(),
              field<&Report::attachments>(),
              field<&Report::tags>(DefaultWhenMissing | NoArrayDefault),
              field<&Report::created_at>(),
              field<&Report::updated_at>(),
              field<&Report::read>(),
              field<&Report::pinned>(),
              field<&Report::archived>(DefaultWhenMissing | NoArrayDefault),
              field<&Report::chat_id>());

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
              field<&ReportFilter::task_id>(ArrayDefault),
              field<&ReportFilter::project_id>(ArrayDefault),
              field<&ReportFilter::node_id>(ArrayDefault),
              field<&ReportFilter::levels>(DefaultWhenMissing),
              field<&ReportFilter::source>(ArrayDefault),
              field<&ReportFilter::tag>(ArrayDefault),
              field<&ReportFilter::query>(ArrayDefault),
              field<&ReportFilter::since>(ArrayDefault),
              field<&ReportFilter::unread_only>(DefaultWhenMissing),
              field<&ReportFilter::pinned_only>(DefaultWhenMissing),
              field<&ReportFilter::archived>(DefaultWhenMissing));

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
  return record<TaskOnNode<Name>>(Name.view(), field<&TaskOnNode<Name>::task_id>().on_page(PageIdText),
                                  field<&TaskOnNode<Name>::node_id>());
}

struct ListTasks {
  bool operator==(const ListTasks&) const = default;
};
MARNOX_RECORD(ListTasks, "ListTasks");

struct GetNotifications {
  std::int64_t since_ms{};  // ms since the epoch
  bool operator==(const GetNotifications&) const = default;
};
MARNOX_RECORD(GetNotifications, "GetNotifications", field<&GetNotifications::since_ms>());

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
              field<&AddReportAttachment::report_id>(),
              field<&AddReportAttachment::name>(),
              field<&AddReportAttachment::mime>(),
              field<&AddReportAttachment::data>(),
              field<&AddReportAttachment::node_id>());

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
              field<&ReadReportAttachmentChunk::request_id>(),
              field<&ReadReportAttachmentChunk::report_id>(),
              field<&ReadReportAttachmentChunk::attachment_id>(),
              field<&ReadReportAttachmentChunk::offset>(),
              field<&ReadReportAttachmentChunk::len>(),
              field<&ReadReportAttachmentChunk::node_id>());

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
              field<&SetReportState::report_id>().on_page(PageIdText),
              field<&SetReportState::read>(),
              field<&SetReportState::pinned>(),
              field<&SetReportState::archived>(),
              field<&SetReportState::tags>(),
              field<&SetReportState::chat_id>().on_page(PageIdText),
              field<&SetReportState::node_id>());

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
              field<&DeleteReport::report_id>().on_page(PageIdText),
              field<&DeleteReport::node_id>());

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
              field<&MoveTask::operation_id>().on_page(PageIdText),
              field<&MoveTask::task_id>().on_page(PageIdText),
              field<&MoveTask::source_node_id>(),
              field<&MoveTask::target_node_id>(),
              field<&MoveTask::destination_project_id>().on_page(PageIdText),
              field<&MoveTask::destination_working_dir>());

struct AbortTaskMove {
  Uuid operation_id{};
  std::string source_node_id{};
  std::string target_node_id{};
  bool operator==(const AbortTaskMove&) const = default;
};
MARNOX_RECORD(AbortTaskMove, "AbortTaskMove",
              field<&AbortTaskMove::operation_id>().on_page(PageIdText),
              field<&AbortTaskMove::source_node_id>(),
              field<&AbortTaskMove::target_node_id>());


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
              field<&CreateTask::name>(),
              field<&CreateTask::executor>(),
              field<&CreateTask::working_dir>(),
              field<&CreateTask::schedule>(),
              field<&CreateTask::project_id>().on_page(PageIdText),
              field<&CreateTask::env>().on_page(PageDefaultWhenMissing),
              field<&CreateTask::timeout_seconds>(),
              field<&CreateTask::max_retries>().on_page(PageDefaultWhenMissing),
              field<&CreateTask::retry_delay_seconds>().on_page(PageDefaultWhenMissing),
              field<&CreateTask::notify_on_success>().on_page(PageDefaultWhenMissing),
              field<&CreateTask::notify_on_failure>().on_page(PageDefaultWhenMissing),
              field<&CreateTask::node_id>());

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
              field<&UpdateTask::task_id>(),
              field<&UpdateTask::name>(),
              field<&UpdateTask::executor>(),
              field<&UpdateTask::working_dir>(),
              field<&UpdateTask::schedule>(),
              field<&UpdateTask::project_id>(),
              field<&UpdateTask::env>(),
              field<&UpdateTask::timeout_seconds>(),
              field<&UpdateTask::max_retries>(),
              field<&UpdateTask::retry_delay_seconds>(),
              field<&UpdateTask::notify_on_success>(),
              field<&UpdateTask::notify_on_failure>(),
              field<&UpdateTask::pause>(),
              field<&UpdateTask::node_id>());

struct TaskMoveStep {
  ::marnox::protocol::TaskMoveStep step{};
  bool operator==(const TaskMoveStep&) const = default;
};
MARNOX_RECORD(TaskMoveStep, "TaskMoveStep", field<&TaskMoveStep::step>());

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
              field<&PostReport::title>(),
              field<&PostReport::body>(),
              field<&PostReport::level>(),
              field<&PostReport::task_id>(),
              field<&PostReport::run_id>(),
              field<&PostReport::session_id>(),
              field<&PostReport::project_id>(),
              field<&PostReport::tags>());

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
              field<&UpdateReport::report_id>(),
              field<&UpdateReport::title>(),
              field<&UpdateReport::body>(),
              field<&UpdateReport::level>(),
              field<&UpdateReport::tags>(),
              field<&UpdateReport::node_id>());

struct ListReports {
  ReportFilter filter{};
  std::optional<UtcTime> before{};
  std::uint32_t limit{};
  bool operator==(const ListReports&) const = default;
};
MARNOX_RECORD(ListReports, "ListReports",
              field<&ListReports::filter>().on_page(PageDefaultWhenMissing),
              field<&ListReports::before>(),
              field<&ListReports::limit>());

struct MarkReportsRead {
  ReportFilter filter{};
  bool operator==(const MarkReportsRead&) const = default;
};
MARNOX_RECORD(MarkReportsRead, "MarkReportsRead", field<&MarkReportsRead::filter>().on_page(PageDefaultWhenMissing));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Tasks, reports and notifications

struct TaskDeleted {
  Uuid task_id{};
  bool operator==(const TaskDeleted&) const = default;
};
MARNOX_RECORD(TaskDeleted, "TaskDeleted", field<&TaskDeleted::task_id>());

struct ReportDeleted {
  Uuid report_id{};
  bool operator==(const ReportDeleted&) const = default;
};
MARNOX_RECORD(ReportDeleted, "ReportDeleted", field<&ReportDeleted::report_id>());

struct ReportsRead {
  std::optional<Uuid> node_id{};
  std::vector<Uuid> report_ids{};
  bool operator==(const ReportsRead&) const = default;
};
MARNOX_RECORD(ReportsRead, "ReportsRead",
              field<&ReportsRead::node_id>(),
              field<&ReportsRead::report_ids>());

struct ReportTags {
  std::vector<std::string> tags{};
  bool operator==(const ReportTags&) const = default;
};
MARNOX_RECORD(ReportTags, "ReportTags", field<&ReportTags::tags>());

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
              field<&ReportAttachmentChunk::request_id>(),
              field<&ReportAttachmentChunk::offset>(),
              field<&ReportAttachmentChunk::total>(),
              field<&ReportAttachmentChunk::mime>(),
              field<&ReportAttachmentChunk::data>());

struct ReportAttachmentChunkError {
  std::string request_id{};
  std::string message{};
  bool operator==(const ReportAttachmentChunkError&) const = default;
};
MARNOX_RECORD(ReportAttachmentChunkError, "ReportAttachmentChunkError",
              field<&ReportAttachmentChunkError::request_id>(),
              field<&ReportAttachmentChunkError::message>());

struct TaskMoveFailed {
  Uuid operation_id{};
  Uuid task_id{};
  std::string message{};
  bool recoverable{};
  bool operator==(const TaskMoveFailed&) const = default;
};
MARNOX_RECORD(TaskMoveFailed, "TaskMoveFailed",
              field<&TaskMoveFailed::operation_id>(),
              field<&TaskMoveFailed::task_id>(),
              field<&TaskMoveFailed::message>(),
              field<&TaskMoveFailed::recoverable>());

struct TaskMoveAborted {
  Uuid operation_id{};
  Uuid task_id{};
  bool operator==(const TaskMoveAborted&) const = default;
};
MARNOX_RECORD(TaskMoveAborted, "TaskMoveAborted",
              field<&TaskMoveAborted::operation_id>(),
              field<&TaskMoveAborted::task_id>());

struct TaskCreated {
  Task task{};
  bool operator==(const TaskCreated&) const = default;
};
MARNOX_RECORD(TaskCreated, "TaskCreated", field<&TaskCreated::task>());

struct TaskList {
  std::vector<Task> tasks{};
  bool operator==(const TaskList&) const = default;
};
MARNOX_RECORD(TaskList, "TaskList", field<&TaskList::tasks>());

struct TaskUpdated {
  Task task{};
  bool operator==(const TaskUpdated&) const = default;
};
MARNOX_RECORD(TaskUpdated, "TaskUpdated", field<&TaskUpdated::task>());

struct TaskRunList {
  Uuid task_id{};
  std::vector<TaskRun> runs{};
  bool operator==(const TaskRunList&) const = default;
};
MARNOX_RECORD(TaskRunList, "TaskRunList",
              field<&TaskRunList::task_id>(),
              field<&TaskRunList::runs>());

struct TaskRunUpdated {
  TaskRun run{};
  bool operator==(const TaskRunUpdated&) const = default;
};
MARNOX_RECORD(TaskRunUpdated, "TaskRunUpdated", field<&TaskRunUpdated::run>());

// `bundle` and `task` are left out when none; by position all four are needed.
struct TaskMoveStepResult {
  Uuid operation_id{};
  TaskMovePhase phase{};
  std::optional<TaskMoveBundle> bundle{};
  std::optional<Task> task{};
  bool operator==(const TaskMoveStepResult&) const = default;
};
MARNOX_RECORD(TaskMoveStepResult, "TaskMoveStepResult",
              field<&TaskMoveStepResult::operation_id>(),
              field<&TaskMoveStepResult::phase>(),
              field<&TaskMoveStepResult::bundle>(OmitWhenAbsent | NoArrayDefault),
              field<&TaskMoveStepResult::task>(OmitWhenAbsent | NoArrayDefault));

struct TaskMoved {
  Uuid operation_id{};
  Task task{};
  bool operator==(const TaskMoved&) const = default;
};
MARNOX_RECORD(TaskMoved, "TaskMoved",
              field<&TaskMoved::operation_id>(),
              field<&TaskMoved::task>());

struct Notifications {
  std::vector<NotificationRecord> items{};
  std::int64_t now_ms{};
  std::uint32_t active_clients{};
  bool operator==(const Notifications&) const = default;
};
MARNOX_RECORD(Notifications, "Notifications",
              field<&Notifications::items>(),
              field<&Notifications::now_ms>(),
              field<&Notifications::active_clients>());

struct ReportPosted {
  Report report{};
  bool operator==(const ReportPosted&) const = default;
};
MARNOX_RECORD(ReportPosted, "ReportPosted", field<&ReportPosted::report>());

struct ReportUpserted {
  Report report{};
  bool operator==(const ReportUpserted&) const = default;
};
MARNOX_RECORD(ReportUpserted, "ReportUpserted", field<&ReportUpserted::report>());

struct ReportList {
  std::vector<Report> reports{};
  std::uint32_t unread_count{};
  bool operator==(const ReportList&) const = default;
};
MARNOX_RECORD(ReportList, "ReportList",
              field<&ReportList::reports>(),
              field<&ReportList::unread_count>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in tasks.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_TASKS_CODECS(X)  \
  X(TaskExecutor)               \
  X(TaskSchedule)               \
  X(TaskStatus)                 \
  X(TaskPause)                  \
  X(TaskPauseChange)            \
  X(Task)                       \
  X(TaskRunStatus)              \
  X(TaskRun)                    \
  X(TaskMoveBundle)             \
  X(TaskMoveStep)               \
  X(NotificationRecord)         \
  X(ReportLevel)                \
  X(ReportSource)               \
  X(ReportAttachment)           \
  X(Report)                     \
  X(ReportFilter)               \
  X(TaskExecutorShell)          \
  X(TaskScheduleOneShot)        \
  X(TaskScheduleCron)           \
  X(TaskScheduleInterval)       \
  X(TaskPauseChangePause)       \
  X(TaskPauseChangeResume)      \
  X(TaskMoveStepPrepare)        \
  X(TaskMoveStepStage)          \
  X(TaskMoveStepCommitSource)   \
  X(TaskMoveStepActivateTarget) \
  X(TaskMoveStepFinalizeSource) \
  X(TaskMoveStepAbort)
namespace marnox::protocol {
MARNOX_TASKS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
