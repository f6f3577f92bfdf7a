#pragma once
// The tasks records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Tasks, reports and notifications

struct ListTasks {
  bool operator==(const ListTasks&) const = default;
};
MARNOX_RECORD(ListTasks, "ListTasks");

struct GetNotifications {
  std::int64_t since_ms{};  // ms since the epoch
  bool operator==(const GetNotifications&) const = default;
};
MARNOX_RECORD(GetNotifications, "GetNotifications", field("since_ms", &GetNotifications::since_ms));

struct GetTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const GetTask&) const = default;
};
MARNOX_RECORD(GetTask, "GetTask",
              field("task_id", &GetTask::task_id),
              field("node_id", &GetTask::node_id));

struct ListTaskRuns {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const ListTaskRuns&) const = default;
};
MARNOX_RECORD(ListTaskRuns, "ListTaskRuns",
              field("task_id", &ListTaskRuns::task_id),
              field("node_id", &ListTaskRuns::node_id));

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
              field("report_id", &SetReportState::report_id),
              field("read", &SetReportState::read),
              field("pinned", &SetReportState::pinned),
              field("archived", &SetReportState::archived),
              field("tags", &SetReportState::tags),
              field("chat_id", &SetReportState::chat_id),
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
              field("report_id", &DeleteReport::report_id),
              field("node_id", &DeleteReport::node_id));

struct DeleteTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const DeleteTask&) const = default;
};
MARNOX_RECORD(DeleteTask, "DeleteTask",
              field("task_id", &DeleteTask::task_id),
              field("node_id", &DeleteTask::node_id));

struct CancelTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const CancelTask&) const = default;
};
MARNOX_RECORD(CancelTask, "CancelTask",
              field("task_id", &CancelTask::task_id),
              field("node_id", &CancelTask::node_id));

struct TriggerTask {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const TriggerTask&) const = default;
};
MARNOX_RECORD(TriggerTask, "TriggerTask",
              field("task_id", &TriggerTask::task_id),
              field("node_id", &TriggerTask::node_id));

struct ClearTaskRuns {
  Uuid task_id{};
  std::optional<std::string> node_id{};
  bool operator==(const ClearTaskRuns&) const = default;
};
MARNOX_RECORD(ClearTaskRuns, "ClearTaskRuns",
              field("task_id", &ClearTaskRuns::task_id),
              field("node_id", &ClearTaskRuns::node_id));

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
              field("operation_id", &MoveTask::operation_id),
              field("task_id", &MoveTask::task_id),
              field("source_node_id", &MoveTask::source_node_id),
              field("target_node_id", &MoveTask::target_node_id),
              field("destination_project_id", &MoveTask::destination_project_id),
              field("destination_working_dir", &MoveTask::destination_working_dir));

struct AbortTaskMove {
  Uuid operation_id{};
  std::string source_node_id{};
  std::string target_node_id{};
  bool operator==(const AbortTaskMove&) const = default;
};
MARNOX_RECORD(AbortTaskMove, "AbortTaskMove",
              field("operation_id", &AbortTaskMove::operation_id),
              field("source_node_id", &AbortTaskMove::source_node_id),
              field("target_node_id", &AbortTaskMove::target_node_id));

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

}  // namespace marnox::protocol::server
