#pragma once
// The sessions records: requests this client sends and what nodes answer.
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
// Terminal and agent sessions

struct Attach {
  Uuid session_id{};
  bool operator==(const Attach&) const = default;
};
MARNOX_RECORD(Attach, "Attach", field("session_id", &Attach::session_id));

struct Detach {
  Uuid session_id{};
  bool operator==(const Detach&) const = default;
};
MARNOX_RECORD(Detach, "Detach", field("session_id", &Detach::session_id));

struct OpenSession {
  Uuid session_id{};
  bool operator==(const OpenSession&) const = default;
};
MARNOX_RECORD(OpenSession, "OpenSession", field("session_id", &OpenSession::session_id));

struct CloseSession {
  Uuid session_id{};
  bool operator==(const CloseSession&) const = default;
};
MARNOX_RECORD(CloseSession, "CloseSession", field("session_id", &CloseSession::session_id));

struct SendInput {
  Uuid session_id{};
  std::string input{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendInput&) const = default;
};
MARNOX_RECORD(SendInput, "SendInput",
              field("session_id", &SendInput::session_id),
              field("input", &SendInput::input),
              field("connection_id", &SendInput::connection_id, OmitWhenAbsent));

struct ListSessions {
  bool operator==(const ListSessions&) const = default;
};
MARNOX_RECORD(ListSessions, "ListSessions");

struct KillSession {
  Uuid session_id{};
  bool operator==(const KillSession&) const = default;
};
MARNOX_RECORD(KillSession, "KillSession", field("session_id", &KillSession::session_id));

struct AdoptSession {
  std::uint32_t pid{};
  std::optional<std::string> name{};
  std::optional<std::string> working_dir{};
  bool operator==(const AdoptSession&) const = default;
};
MARNOX_RECORD(AdoptSession, "AdoptSession",
              field("pid", &AdoptSession::pid),
              field("name", &AdoptSession::name),
              field("working_dir", &AdoptSession::working_dir));

struct ListDirectory {
  std::string path{};
  bool operator==(const ListDirectory&) const = default;
};
MARNOX_RECORD(ListDirectory, "ListDirectory", field("path", &ListDirectory::path));

struct RenameSession {
  Uuid session_id{};
  std::string name{};
  bool operator==(const RenameSession&) const = default;
};
MARNOX_RECORD(RenameSession, "RenameSession",
              field("session_id", &RenameSession::session_id),
              field("name", &RenameSession::name));

struct TagSession {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const TagSession&) const = default;
};
MARNOX_RECORD(TagSession, "TagSession",
              field("session_id", &TagSession::session_id),
              field("tags", &TagSession::tags));

struct SetSessionAttention {
  Uuid session_id{};
  bool waiting{};
  std::optional<std::string> reason{};
  std::optional<std::string> prompt{};
  bool operator==(const SetSessionAttention&) const = default;
};
MARNOX_RECORD(SetSessionAttention, "SetSessionAttention",
              field("session_id", &SetSessionAttention::session_id),
              field("waiting", &SetSessionAttention::waiting),
              field("reason", &SetSessionAttention::reason),
              field("prompt", &SetSessionAttention::prompt));

// Typed bytes travel as an array of numbers, not Base64; queued on the priority lane.
struct SendPtyInput {
  Uuid session_id{};
  std::vector<std::uint8_t> data{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendPtyInput&) const = default;
};
MARNOX_RECORD(SendPtyInput, "SendPtyInput",
              field("session_id", &SendPtyInput::session_id),
              field("data", &SendPtyInput::data),
              field("connection_id", &SendPtyInput::connection_id, OmitWhenAbsent));

struct ResizePty {
  Uuid session_id{};
  Uuid request_id{};
  std::uint16_t rows{};
  std::uint16_t cols{};
  std::optional<std::string> connection_id{};
  bool operator==(const ResizePty&) const = default;
};
MARNOX_RECORD(ResizePty, "ResizePty",
              field("session_id", &ResizePty::session_id),
              field("request_id", &ResizePty::request_id),
              field("rows", &ResizePty::rows),
              field("cols", &ResizePty::cols),
              field("connection_id", &ResizePty::connection_id, OmitWhenAbsent));

struct SubscribeOutput {
  Uuid session_id{};
  std::optional<std::uint64_t> from_seq{};
  bool operator==(const SubscribeOutput&) const = default;
};
MARNOX_RECORD(SubscribeOutput, "SubscribeOutput",
              field("session_id", &SubscribeOutput::session_id),
              field("from_seq", &SubscribeOutput::from_seq));

struct UnsubscribeOutput {
  Uuid session_id{};
  bool operator==(const UnsubscribeOutput&) const = default;
};
MARNOX_RECORD(UnsubscribeOutput, "UnsubscribeOutput",
              field("session_id", &UnsubscribeOutput::session_id));

struct OpenTerminal {
  std::string working_dir{};
  std::string command{};
  std::optional<std::vector<std::string>> args{};
  std::optional<std::string> name{};
  bool operator==(const OpenTerminal&) const = default;
};
MARNOX_RECORD(OpenTerminal, "OpenTerminal",
              field("working_dir", &OpenTerminal::working_dir),
              field("command", &OpenTerminal::command),
              field("args", &OpenTerminal::args),
              field("name", &OpenTerminal::name));

struct ListProcesses {
  bool operator==(const ListProcesses&) const = default;
};
MARNOX_RECORD(ListProcesses, "ListProcesses");

struct ListOsUsers {
  std::optional<std::string> node_id{};
  bool operator==(const ListOsUsers&) const = default;
};
MARNOX_RECORD(ListOsUsers, "ListOsUsers", field("node_id", &ListOsUsers::node_id));

struct GetSessionHistory {
  Uuid session_id{};
  Uuid request_id{};
  std::optional<std::uint64_t> limit{};
  std::optional<std::uint16_t> client_cols{};
  std::optional<std::uint32_t> tail_rows{};
  bool operator==(const GetSessionHistory&) const = default;
};
MARNOX_RECORD(GetSessionHistory, "GetSessionHistory",
              field("session_id", &GetSessionHistory::session_id),
              field("request_id", &GetSessionHistory::request_id),
              field("limit", &GetSessionHistory::limit),
              field("client_cols", &GetSessionHistory::client_cols),
              field("tail_rows", &GetSessionHistory::tail_rows));

struct GetSessionHistoryPage {
  Uuid session_id{};
  std::optional<std::uint16_t> client_cols{};
  std::uint64_t generation{};
  std::uint64_t before_row{};
  std::uint32_t max_rows{};
  bool operator==(const GetSessionHistoryPage&) const = default;
};
MARNOX_RECORD(GetSessionHistoryPage, "GetSessionHistoryPage",
              field("session_id", &GetSessionHistoryPage::session_id),
              field("client_cols", &GetSessionHistoryPage::client_cols),
              field("generation", &GetSessionHistoryPage::generation),
              field("before_row", &GetSessionHistoryPage::before_row),
              field("max_rows", &GetSessionHistoryPage::max_rows));

struct ExportSession {
  Uuid session_id{};
  bool operator==(const ExportSession&) const = default;
};
MARNOX_RECORD(ExportSession, "ExportSession", field("session_id", &ExportSession::session_id));

struct RunNodeCommand {
  std::string node_id{};
  std::string command_name{};
  bool operator==(const RunNodeCommand&) const = default;
};
MARNOX_RECORD(RunNodeCommand, "RunNodeCommand",
              field("node_id", &RunNodeCommand::node_id),
              field("command_name", &RunNodeCommand::command_name));

struct GetDaemonLog {
  std::optional<std::uint32_t> lines{};
  std::optional<std::string> node_id{};
  bool operator==(const GetDaemonLog&) const = default;
};
MARNOX_RECORD(GetDaemonLog, "GetDaemonLog",
              field("lines", &GetDaemonLog::lines),
              field("node_id", &GetDaemonLog::node_id));

struct SaveSessionFile {
  Uuid session_id{};
  std::string request_id{};
  std::string filename{};
  Base64Bytes data{};
  bool operator==(const SaveSessionFile&) const = default;
};
MARNOX_RECORD(SaveSessionFile, "SaveSessionFile",
              field("session_id", &SaveSessionFile::session_id),
              field("request_id", &SaveSessionFile::request_id),
              field("filename", &SaveSessionFile::filename),
              field("data", &SaveSessionFile::data));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Terminal and agent sessions

struct Attached {
  Uuid session_id{};
  bool operator==(const Attached&) const = default;
};
MARNOX_RECORD(Attached, "Attached", field("session_id", &Attached::session_id));

struct Detached {
  Uuid session_id{};
  bool operator==(const Detached&) const = default;
};
MARNOX_RECORD(Detached, "Detached", field("session_id", &Detached::session_id));

// Terminal output in JSON form; `data` is plain text, not Base64.
struct Output {
  Uuid session_id{};
  std::uint64_t seq{};
  std::string data{};
  bool operator==(const Output&) const = default;
};
MARNOX_RECORD(Output, "Output",
              field("session_id", &Output::session_id),
              field("seq", &Output::seq, DefaultWhenMissing),
              field("data", &Output::data));

struct PtyResizeBoundary {
  Uuid session_id{};
  std::uint64_t seq{};
  std::uint16_t cols{};
  std::uint16_t rows{};
  std::optional<Uuid> request_id{};
  bool operator==(const PtyResizeBoundary&) const = default;
};
MARNOX_RECORD(PtyResizeBoundary, "PtyResizeBoundary",
              field("session_id", &PtyResizeBoundary::session_id),
              field("seq", &PtyResizeBoundary::seq),
              field("cols", &PtyResizeBoundary::cols),
              field("rows", &PtyResizeBoundary::rows),
              field("request_id", &PtyResizeBoundary::request_id));

struct PtyResizeResult {
  Uuid session_id{};
  Uuid request_id{};
  PtyResizeStatus status{};
  std::uint16_t cols{};
  std::uint16_t rows{};
  std::optional<std::string> message{};
  bool operator==(const PtyResizeResult&) const = default;
};
MARNOX_RECORD(PtyResizeResult, "PtyResizeResult",
              field("session_id", &PtyResizeResult::session_id),
              field("request_id", &PtyResizeResult::request_id),
              field("status", &PtyResizeResult::status),
              field("cols", &PtyResizeResult::cols),
              field("rows", &PtyResizeResult::rows),
              field("message", &PtyResizeResult::message));

struct ResyncRequired {
  Uuid session_id{};
  std::uint64_t last_seq{};
  bool operator==(const ResyncRequired&) const = default;
};
MARNOX_RECORD(ResyncRequired, "ResyncRequired",
              field("session_id", &ResyncRequired::session_id),
              field("last_seq", &ResyncRequired::last_seq));

struct SessionCompleted {
  Uuid session_id{};
  std::optional<std::int32_t> exit_code{};
  bool operator==(const SessionCompleted&) const = default;
};
MARNOX_RECORD(SessionCompleted, "SessionCompleted",
              field("session_id", &SessionCompleted::session_id),
              field("exit_code", &SessionCompleted::exit_code));

struct AgentAuthRequired {
  Uuid session_id{};
  std::optional<std::string> run_as_user{};
  std::string working_dir{};
  AgentProvider provider{};
  std::string detail{};
  bool operator==(const AgentAuthRequired&) const = default;
};
MARNOX_RECORD(AgentAuthRequired, "AgentAuthRequired",
              field("session_id", &AgentAuthRequired::session_id),
              field("run_as_user", &AgentAuthRequired::run_as_user),
              field("working_dir", &AgentAuthRequired::working_dir),
              field("provider", &AgentAuthRequired::provider),
              field("detail", &AgentAuthRequired::detail));

struct AgentLoginPrompt {
  Uuid session_id{};
  AgentProvider provider{};
  std::string url{};
  std::optional<std::string> user_code{};
  bool needs_code{};
  bool operator==(const AgentLoginPrompt&) const = default;
};
MARNOX_RECORD(AgentLoginPrompt, "AgentLoginPrompt",
              field("session_id", &AgentLoginPrompt::session_id),
              field("provider", &AgentLoginPrompt::provider),
              field("url", &AgentLoginPrompt::url),
              field("user_code", &AgentLoginPrompt::user_code),
              field("needs_code", &AgentLoginPrompt::needs_code));

struct AgentLoginCompleted {
  Uuid session_id{};
  bool success{};
  std::optional<std::int32_t> exit_code{};
  bool operator==(const AgentLoginCompleted&) const = default;
};
MARNOX_RECORD(AgentLoginCompleted, "AgentLoginCompleted",
              field("session_id", &AgentLoginCompleted::session_id),
              field("success", &AgentLoginCompleted::success),
              field("exit_code", &AgentLoginCompleted::exit_code));

struct SessionKilled {
  Uuid session_id{};
  bool operator==(const SessionKilled&) const = default;
};
MARNOX_RECORD(SessionKilled, "SessionKilled", field("session_id", &SessionKilled::session_id));

struct SessionUnknown {
  Uuid session_id{};
  bool operator==(const SessionUnknown&) const = default;
};
MARNOX_RECORD(SessionUnknown, "SessionUnknown", field("session_id", &SessionUnknown::session_id));

struct SessionLost {
  Uuid session_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const SessionLost&) const = default;
};
MARNOX_RECORD(SessionLost, "SessionLost",
              field("session_id", &SessionLost::session_id),
              field("node_id", &SessionLost::node_id));

struct SessionTagsUpdated {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const SessionTagsUpdated&) const = default;
};
MARNOX_RECORD(SessionTagsUpdated, "SessionTagsUpdated",
              field("session_id", &SessionTagsUpdated::session_id),
              field("tags", &SessionTagsUpdated::tags));

struct AgentIdle {
  Uuid session_id{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> session_name{};
  std::string working_dir{};
  std::string detail{};
  bool operator==(const AgentIdle&) const = default;
};
MARNOX_RECORD(AgentIdle, "AgentIdle",
              field("session_id", &AgentIdle::session_id),
              field("chat_id", &AgentIdle::chat_id, OmitWhenAbsent),
              field("session_name", &AgentIdle::session_name, ArrayDefault),
              field("working_dir", &AgentIdle::working_dir),
              field("detail", &AgentIdle::detail, DefaultWhenMissing));

struct NodeCommandError {
  std::string node_id{};
  std::string command_name{};
  std::string message{};
  bool operator==(const NodeCommandError&) const = default;
};
MARNOX_RECORD(NodeCommandError, "NodeCommandError",
              field("node_id", &NodeCommandError::node_id),
              field("command_name", &NodeCommandError::command_name),
              field("message", &NodeCommandError::message));

struct SessionHistory {
  Uuid session_id{};
  Uuid request_id{};
  std::optional<std::uint16_t> snapshot_cols{};
  std::optional<std::uint16_t> snapshot_rows{};
  std::uint64_t last_seq{};
  std::vector<std::string> lines{};
  bool more{};
  std::optional<std::uint64_t> total_rows{};
  std::optional<std::uint64_t> start_row{};
  std::optional<std::uint64_t> generation{};
  std::optional<std::string> terminal_modes{};
  bool operator==(const SessionHistory&) const = default;
};
MARNOX_RECORD(SessionHistory, "SessionHistory",
              field("session_id", &SessionHistory::session_id),
              field("request_id", &SessionHistory::request_id),
              field("snapshot_cols", &SessionHistory::snapshot_cols),
              field("snapshot_rows", &SessionHistory::snapshot_rows),
              field("last_seq", &SessionHistory::last_seq, DefaultWhenMissing),
              field("lines", &SessionHistory::lines),
              field("more", &SessionHistory::more, DefaultWhenMissing),
              field("total_rows", &SessionHistory::total_rows),
              field("start_row", &SessionHistory::start_row),
              field("generation", &SessionHistory::generation),
              field("terminal_modes", &SessionHistory::terminal_modes));

// Unlike session_history, the row counts here are always present.
struct SessionHistoryPage {
  Uuid session_id{};
  std::uint64_t generation{};
  std::uint64_t start_row{};
  std::uint64_t total_rows{};
  std::vector<std::string> lines{};
  bool stale{};
  bool operator==(const SessionHistoryPage&) const = default;
};
MARNOX_RECORD(SessionHistoryPage, "SessionHistoryPage",
              field("session_id", &SessionHistoryPage::session_id),
              field("generation", &SessionHistoryPage::generation),
              field("start_row", &SessionHistoryPage::start_row),
              field("total_rows", &SessionHistoryPage::total_rows),
              field("lines", &SessionHistoryPage::lines),
              field("stale", &SessionHistoryPage::stale));

struct SessionExport {
  Uuid session_id{};
  std::string filename{};
  std::string content{};
  bool operator==(const SessionExport&) const = default;
};
MARNOX_RECORD(SessionExport, "SessionExport",
              field("session_id", &SessionExport::session_id),
              field("filename", &SessionExport::filename),
              field("content", &SessionExport::content));

struct SessionFileSaved {
  Uuid session_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const SessionFileSaved&) const = default;
};
MARNOX_RECORD(SessionFileSaved, "SessionFileSaved",
              field("session_id", &SessionFileSaved::session_id),
              field("request_id", &SessionFileSaved::request_id),
              field("path", &SessionFileSaved::path));

struct SessionFileError {
  Uuid session_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const SessionFileError&) const = default;
};
MARNOX_RECORD(SessionFileError, "SessionFileError",
              field("session_id", &SessionFileError::session_id),
              field("request_id", &SessionFileError::request_id),
              field("message", &SessionFileError::message));

}  // namespace marnox::protocol::server
