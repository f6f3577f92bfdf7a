// The tasks records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/tasks.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
