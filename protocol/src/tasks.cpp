// The tasks records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/tasks.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool TaskExecutorShell::operator==(const TaskExecutorShell&) const = default;
bool TaskScheduleCron::operator==(const TaskScheduleCron&) const = default;
bool TaskScheduleInterval::operator==(const TaskScheduleInterval&) const = default;
bool TaskPause::operator==(const TaskPause&) const = default;
bool TaskPauseChangePause::operator==(const TaskPauseChangePause&) const = default;
bool Task::operator==(const Task&) const = default;
bool TaskRun::operator==(const TaskRun&) const = default;
bool TaskMoveBundle::operator==(const TaskMoveBundle&) const = default;
bool TaskMoveStepPrepare::operator==(const TaskMoveStepPrepare&) const = default;
bool TaskMoveStepStage::operator==(const TaskMoveStepStage&) const = default;
bool TaskMoveStepCommitSource::operator==(const TaskMoveStepCommitSource&) const = default;
bool TaskMoveStepActivateTarget::operator==(const TaskMoveStepActivateTarget&) const = default;
bool TaskMoveStepFinalizeSource::operator==(const TaskMoveStepFinalizeSource&) const = default;
bool TaskMoveStepAbort::operator==(const TaskMoveStepAbort&) const = default;
bool NotificationRecord::operator==(const NotificationRecord&) const = default;
bool ReportAttachment::operator==(const ReportAttachment&) const = default;
bool Report::operator==(const Report&) const = default;
bool ReportFilter::operator==(const ReportFilter&) const = default;
bool client::GetNotifications::operator==(const GetNotifications&) const = default;
bool client::AddReportAttachment::operator==(const AddReportAttachment&) const = default;
bool client::ReadReportAttachmentChunk::operator==(const ReadReportAttachmentChunk&) const = default;
bool client::SetReportState::operator==(const SetReportState&) const = default;
bool client::DeleteReport::operator==(const DeleteReport&) const = default;
bool client::MoveTask::operator==(const MoveTask&) const = default;
bool client::AbortTaskMove::operator==(const AbortTaskMove&) const = default;
bool client::CreateTask::operator==(const CreateTask&) const = default;
bool client::UpdateTask::operator==(const UpdateTask&) const = default;
bool client::TaskMoveStep::operator==(const TaskMoveStep&) const = default;
bool client::PostReport::operator==(const PostReport&) const = default;
bool client::UpdateReport::operator==(const UpdateReport&) const = default;
bool client::ListReports::operator==(const ListReports&) const = default;
bool client::MarkReportsRead::operator==(const MarkReportsRead&) const = default;
bool server::TaskDeleted::operator==(const TaskDeleted&) const = default;
bool server::ReportDeleted::operator==(const ReportDeleted&) const = default;
bool server::ReportsRead::operator==(const ReportsRead&) const = default;
bool server::ReportTags::operator==(const ReportTags&) const = default;
bool server::ReportAttachmentChunk::operator==(const ReportAttachmentChunk&) const = default;
bool server::ReportAttachmentChunkError::operator==(const ReportAttachmentChunkError&) const = default;
bool server::TaskMoveFailed::operator==(const TaskMoveFailed&) const = default;
bool server::TaskMoveAborted::operator==(const TaskMoveAborted&) const = default;
bool server::TaskCreated::operator==(const TaskCreated&) const = default;
bool server::TaskList::operator==(const TaskList&) const = default;
bool server::TaskUpdated::operator==(const TaskUpdated&) const = default;
bool server::TaskRunList::operator==(const TaskRunList&) const = default;
bool server::TaskRunUpdated::operator==(const TaskRunUpdated&) const = default;
bool server::TaskMoveStepResult::operator==(const TaskMoveStepResult&) const = default;
bool server::TaskMoved::operator==(const TaskMoved&) const = default;
bool server::Notifications::operator==(const Notifications&) const = default;
bool server::ReportPosted::operator==(const ReportPosted&) const = default;
bool server::ReportUpserted::operator==(const ReportUpserted&) const = default;
bool server::ReportList::operator==(const ReportList&) const = default;

MARNOX_TASKS_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::ListTasks)
MARNOX_CLIENT_MESSAGE(client::GetNotifications)
MARNOX_CLIENT_MESSAGE(client::GetTask)
MARNOX_CLIENT_MESSAGE(client::ListTaskRuns)
MARNOX_CLIENT_MESSAGE(client::AddReportAttachment)
MARNOX_CLIENT_MESSAGE(client::ReadReportAttachmentChunk)
MARNOX_CLIENT_MESSAGE(client::SetReportState)
MARNOX_CLIENT_MESSAGE(client::ListReportTags)
MARNOX_CLIENT_MESSAGE(client::DeleteReport)
MARNOX_CLIENT_MESSAGE(client::DeleteTask)
MARNOX_CLIENT_MESSAGE(client::CancelTask)
MARNOX_CLIENT_MESSAGE(client::TriggerTask)
MARNOX_CLIENT_MESSAGE(client::ClearTaskRuns)
MARNOX_CLIENT_MESSAGE(client::MoveTask)
MARNOX_CLIENT_MESSAGE(client::AbortTaskMove)
MARNOX_CLIENT_MESSAGE(client::CreateTask)
MARNOX_CLIENT_MESSAGE(client::UpdateTask)
MARNOX_CLIENT_MESSAGE(client::TaskMoveStep)
MARNOX_CLIENT_MESSAGE(client::PostReport)
MARNOX_CLIENT_MESSAGE(client::UpdateReport)
MARNOX_CLIENT_MESSAGE(client::ListReports)
MARNOX_CLIENT_MESSAGE(client::MarkReportsRead)

MARNOX_SERVER_MESSAGE(server::TaskDeleted)
MARNOX_SERVER_MESSAGE(server::ReportDeleted)
MARNOX_SERVER_MESSAGE(server::ReportsRead)
MARNOX_SERVER_MESSAGE(server::ReportTags)
MARNOX_SERVER_MESSAGE(server::ReportAttachmentChunk)
MARNOX_SERVER_MESSAGE(server::ReportAttachmentChunkError)
MARNOX_SERVER_MESSAGE(server::TaskMoveFailed)
MARNOX_SERVER_MESSAGE(server::TaskMoveAborted)
MARNOX_SERVER_MESSAGE(server::TaskCreated)
MARNOX_SERVER_MESSAGE(server::TaskList)
MARNOX_SERVER_MESSAGE(server::TaskUpdated)
MARNOX_SERVER_MESSAGE(server::TaskRunList)
MARNOX_SERVER_MESSAGE(server::TaskRunUpdated)
MARNOX_SERVER_MESSAGE(server::TaskMoveStepResult)
MARNOX_SERVER_MESSAGE(server::TaskMoved)
MARNOX_SERVER_MESSAGE(server::Notifications)
MARNOX_SERVER_MESSAGE(server::ReportPosted)
MARNOX_SERVER_MESSAGE(server::ReportUpserted)
MARNOX_SERVER_MESSAGE(server::ReportList)

}  // namespace marnox::protocol
