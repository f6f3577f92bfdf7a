# The messages whose records live in marnox/protocol/tasks.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(tasks
  CLIENT
    51 ListTasks list_tasks
    52 GetNotifications get_notifications
    53 GetTask get_task
    54 ListTaskRuns list_task_runs
    55 AddReportAttachment add_report_attachment
    56 ReadReportAttachmentChunk read_report_attachment_chunk
    57 SetReportState set_report_state
    58 ListReportTags list_report_tags
    59 DeleteReport delete_report
    60 DeleteTask delete_task
    61 CancelTask cancel_task
    62 TriggerTask trigger_task
    63 ClearTaskRuns clear_task_runs
    64 MoveTask move_task
    65 AbortTaskMove abort_task_move
    249 CreateTask create_task
    250 UpdateTask update_task
    251 TaskMoveStep task_move_step
    252 PostReport post_report
    253 UpdateReport update_report
    254 ListReports list_reports
    255 MarkReportsRead mark_reports_read
  SERVER
    43 TaskDeleted task_deleted
    44 ReportDeleted report_deleted
    45 ReportsRead reports_read
    46 ReportTags report_tags
    47 ReportAttachmentChunk report_attachment_chunk
    48 ReportAttachmentChunkError report_attachment_chunk_error
    49 TaskMoveFailed task_move_failed
    50 TaskMoveAborted task_move_aborted
    190 TaskCreated task_created
    191 TaskList task_list
    192 TaskUpdated task_updated
    193 TaskRunList task_run_list
    194 TaskRunUpdated task_run_updated
    195 TaskMoveStepResult task_move_step_result
    196 TaskMoved task_moved
    197 Notifications notifications
    198 ReportPosted report_posted
    199 ReportUpserted report_upserted
    200 ReportList report_list)
