#pragma once
// The sessions records: requests this client sends and what nodes answer, the session
// record a node keeps for every session it runs, the records it embeds (owner and claim
// holder, development server), the small records of the session answers (OS users,
// processes) and the events of agent runs.
//
// The client never builds a SessionInfo for a node: it reads the record out of node
// messages and writes it back only for the user interface, so the writer's omissions below
// are what the user interface sees.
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

// How a session runs. A node reports an adopted process as "adopted"; a client only ever
// asks for "pty" or "sdk".
enum class SessionMode : std::uint8_t { Pty, Sdk, Adopted };
MARNOX_UNIT_ENUM(SessionMode, "SessionMode",
                 unit(SessionMode::Pty, "pty", "Pty"),
                 unit(SessionMode::Sdk, "sdk", "Sdk"),
                 unit(SessionMode::Adopted, "adopted", "Adopted"));

// What runs in a session's terminal: the agent, or a shell command.
struct TerminalKindClaude {
  bool operator==(const TerminalKindClaude&) const = default;
};
MARNOX_RECORD(TerminalKindClaude, "Claude");

struct TerminalKindShell {
  std::string command{};
  std::optional<std::vector<std::string>> args{};
  bool operator==(const TerminalKindShell&) const = default;
};
MARNOX_RECORD(TerminalKindShell, "Shell",
              field("command", &TerminalKindShell::command),
              field("args", &TerminalKindShell::args, ArrayDefault));

struct TerminalKind : std::variant<TerminalKindClaude, TerminalKindShell> {
  using variant::variant;
};
MARNOX_TAGGED(TerminalKind, "TerminalKind", "type",
              alt<TerminalKindClaude>("claude"),
              alt<TerminalKindShell>("shell"));

// Who owns or holds a session (also the owner of a chat). Every member may be missing, so
// `{}` is an identity with nothing known and not shared with a team.
struct ClientIdentity {
  std::optional<std::string> device{};
  std::optional<std::string> account{};
  std::optional<std::string> user{};
  bool team_shared = false;
  bool operator==(const ClientIdentity&) const = default;
};
MARNOX_RECORD(ClientIdentity, "ClientIdentity",
              field("device", &ClientIdentity::device, OmitWhenAbsent),
              field("account", &ClientIdentity::account, OmitWhenAbsent),
              field("user", &ClientIdentity::user, OmitWhenAbsent),
              field("team_shared", &ClientIdentity::team_shared, DefaultWhenMissing));

// Where a development server found in a session can be reached.
enum class DevServerUrlKind : std::uint8_t { Localhost, Lan, Tailnet };
MARNOX_UNIT_ENUM(DevServerUrlKind, "DevServerUrlKind",
                 unit(DevServerUrlKind::Localhost, "localhost", "Localhost"),
                 unit(DevServerUrlKind::Lan, "lan", "Lan"),
                 unit(DevServerUrlKind::Tailnet, "tailnet", "Tailnet"));

struct DevServerUrl {
  DevServerUrlKind kind{};
  std::string url{};
  bool operator==(const DevServerUrl&) const = default;
};
MARNOX_RECORD(DevServerUrl, "DevServerUrl",
              field("kind", &DevServerUrl::kind),
              field("url", &DevServerUrl::url));

struct DevServerInfo {
  std::uint16_t port{};
  std::string bound_host{};
  std::vector<DevServerUrl> urls{};
  bool operator==(const DevServerInfo&) const = default;
};
MARNOX_RECORD(DevServerInfo, "DevServerInfo",
              field("port", &DevServerInfo::port),
              field("bound_host", &DevServerInfo::bound_host),
              field("urls", &DevServerInfo::urls));

// One terminal or agent session on a node. Six members are required; `name` and `model`
// are written as null when absent, the other optional members and an empty `tags` are
// left out. In the array form the first ten values and `team_id` (the 17th) must be
// there, which is why those optional members carry NoArrayDefault.
struct SessionInfo {
  Uuid id{};
  std::optional<std::string> name{};
  SessionMode mode{};
  std::string working_dir{};
  std::optional<std::string> model{};
  UtcTime created_at{};
  UtcTime last_active{};
  std::uint32_t attached_clients{};
  std::optional<std::uint32_t> adopted_pid{};
  std::optional<Uuid> project_id{};
  std::optional<std::string> run_as_user{};
  std::optional<std::string> command{};
  std::optional<Uuid> node_id{};
  TerminalKind kind{};
  AgentProvider provider = AgentProvider::Claude;
  bool hidden = false;
  std::optional<Uuid> team_id{};
  bool is_team_leader = false;
  std::optional<std::string> project_root{};
  std::vector<std::string> tags{};
  std::optional<DevServerInfo> dev_server{};
  std::optional<std::string> claimed_by{};
  std::optional<std::string> claim_id{};
  std::optional<ClientIdentity> claim_holder{};
  std::optional<ClientIdentity> owner{};
  std::optional<std::uint16_t> pty_cols{};
  std::optional<std::uint16_t> pty_rows{};
  std::optional<std::string> terminal_title{};
  bool agent_working = false;
  bool awaiting_input = false;
  std::optional<std::string> attention_reason{};
  std::optional<std::string> attention_prompt{};
  bool operator==(const SessionInfo&) const = default;
};
MARNOX_RECORD(SessionInfo, "SessionInfo",
              field("id", &SessionInfo::id),
              field("name", &SessionInfo::name),
              field("mode", &SessionInfo::mode),
              field("working_dir", &SessionInfo::working_dir),
              field("model", &SessionInfo::model),
              field("created_at", &SessionInfo::created_at),
              field("last_active", &SessionInfo::last_active),
              field("attached_clients", &SessionInfo::attached_clients),
              field("adopted_pid", &SessionInfo::adopted_pid, OmitWhenAbsent | NoArrayDefault),
              field("project_id", &SessionInfo::project_id, OmitWhenAbsent | NoArrayDefault),
              field("run_as_user", &SessionInfo::run_as_user, OmitWhenAbsent),
              field("command", &SessionInfo::command, OmitWhenAbsent),
              field("node_id", &SessionInfo::node_id, OmitWhenAbsent),
              field("kind", &SessionInfo::kind, DefaultWhenMissing),
              field("provider", &SessionInfo::provider, DefaultWhenMissing),
              field("hidden", &SessionInfo::hidden, DefaultWhenMissing),
              field("team_id", &SessionInfo::team_id, OmitWhenAbsent | NoArrayDefault),
              field("is_team_leader", &SessionInfo::is_team_leader, DefaultWhenMissing),
              field("project_root", &SessionInfo::project_root, OmitWhenAbsent),
              field("tags", &SessionInfo::tags, OmitWhenEmpty | DefaultWhenMissing),
              field("dev_server", &SessionInfo::dev_server, OmitWhenAbsent),
              field("claimed_by", &SessionInfo::claimed_by, OmitWhenAbsent),
              field("claim_id", &SessionInfo::claim_id, OmitWhenAbsent),
              field("claim_holder", &SessionInfo::claim_holder, OmitWhenAbsent),
              field("owner", &SessionInfo::owner, OmitWhenAbsent),
              field("pty_cols", &SessionInfo::pty_cols, OmitWhenAbsent),
              field("pty_rows", &SessionInfo::pty_rows, OmitWhenAbsent),
              field("terminal_title", &SessionInfo::terminal_title, OmitWhenAbsent),
              field("agent_working", &SessionInfo::agent_working, DefaultWhenMissing),
              field("awaiting_input", &SessionInfo::awaiting_input, DefaultWhenMissing),
              field("attention_reason", &SessionInfo::attention_reason, OmitWhenAbsent),
              field("attention_prompt", &SessionInfo::attention_prompt, OmitWhenAbsent));

// One operating-system user of a node. Absent values are written as null, never left out.
struct OsUserInfo {
  std::string username{};
  std::optional<std::uint32_t> uid{};
  bool is_system = false;
  std::optional<std::string> home_dir{};
  bool operator==(const OsUserInfo&) const = default;
};
MARNOX_RECORD(OsUserInfo, "OsUserInfo",
              field("username", &OsUserInfo::username),
              field("uid", &OsUserInfo::uid, ArrayDefault),
              field("is_system", &OsUserInfo::is_system, DefaultWhenMissing),
              field("home_dir", &OsUserInfo::home_dir, ArrayDefault));

// One process running on a node.
struct ProcessInfo {
  std::uint32_t pid{};
  std::optional<std::string> working_dir{};
  std::optional<std::string> cmdline{};
  bool operator==(const ProcessInfo&) const = default;
};
MARNOX_RECORD(ProcessInfo, "ProcessInfo",
              field("pid", &ProcessInfo::pid),
              field("working_dir", &ProcessInfo::working_dir, ArrayDefault),
              field("cmdline", &ProcessInfo::cmdline, ArrayDefault));

// One step of an agent run: its start, tool calls, streamed text and reasoning, error
// output, and its end. Identifiers inside are free text, not UUIDs.
struct AgentEventInit {
  std::optional<std::string> session_id{};
  std::optional<std::string> model{};
  bool operator==(const AgentEventInit&) const = default;
};
MARNOX_RECORD(AgentEventInit, "Init",
              field("session_id", &AgentEventInit::session_id, ArrayDefault),
              field("model", &AgentEventInit::model, ArrayDefault));

struct AgentEventToolCallStarted {
  std::string id{};
  std::string name{};
  std::string input_summary{};
  bool operator==(const AgentEventToolCallStarted&) const = default;
};
MARNOX_RECORD(AgentEventToolCallStarted, "ToolCallStarted",
              field("id", &AgentEventToolCallStarted::id),
              field("name", &AgentEventToolCallStarted::name),
              field("input_summary", &AgentEventToolCallStarted::input_summary, DefaultWhenMissing));

struct AgentEventToolCallFinished {
  std::string id{};
  bool ok{};
  bool operator==(const AgentEventToolCallFinished&) const = default;
};
MARNOX_RECORD(AgentEventToolCallFinished, "ToolCallFinished",
              field("id", &AgentEventToolCallFinished::id),
              field("ok", &AgentEventToolCallFinished::ok));

struct AgentEventTextDelta {
  std::string text{};
  bool operator==(const AgentEventTextDelta&) const = default;
};
MARNOX_RECORD(AgentEventTextDelta, "TextDelta", field("text", &AgentEventTextDelta::text));

struct AgentEventReasoning {
  std::string text{};
  bool operator==(const AgentEventReasoning&) const = default;
};
MARNOX_RECORD(AgentEventReasoning, "Reasoning", field("text", &AgentEventReasoning::text));

struct AgentEventStderr {
  std::string line{};
  bool operator==(const AgentEventStderr&) const = default;
};
MARNOX_RECORD(AgentEventStderr, "Stderr", field("line", &AgentEventStderr::line));

// `raw` keeps whatever the node sent; a null there is no value at all.
struct AgentEventResult {
  bool success{};
  std::string summary{};
  std::optional<JsonValue> raw{};
  bool operator==(const AgentEventResult&) const = default;
};
MARNOX_RECORD(AgentEventResult, "Result",
              field("success", &AgentEventResult::success),
              field("summary", &AgentEventResult::summary, DefaultWhenMissing),
              field("raw", &AgentEventResult::raw, ArrayDefault));

struct AgentEventError {
  std::string message{};
  bool operator==(const AgentEventError&) const = default;
};
MARNOX_RECORD(AgentEventError, "Error", field("message", &AgentEventError::message));

struct AgentEvent : std::variant<AgentEventInit, AgentEventToolCallStarted, AgentEventToolCallFinished,
                                 AgentEventTextDelta, AgentEventReasoning, AgentEventStderr, AgentEventResult,
                                 AgentEventError> {
  using variant::variant;
};
MARNOX_TAGGED(AgentEvent, "AgentEvent", "type",
              alt<AgentEventInit>("init"),
              alt<AgentEventToolCallStarted>("tool_call_started"),
              alt<AgentEventToolCallFinished>("tool_call_finished"),
              alt<AgentEventTextDelta>("text_delta"),
              alt<AgentEventReasoning>("reasoning"),
              alt<AgentEventStderr>("stderr"),
              alt<AgentEventResult>("result"),
              alt<AgentEventError>("error"));

MARNOX_CODEC_EXTERN(SessionMode)
MARNOX_CODEC_EXTERN(TerminalKind)
MARNOX_CODEC_EXTERN(ClientIdentity)
MARNOX_CODEC_EXTERN(DevServerUrlKind)
MARNOX_CODEC_EXTERN(DevServerUrl)
MARNOX_CODEC_EXTERN(DevServerInfo)
MARNOX_CODEC_EXTERN(SessionInfo)
MARNOX_CODEC_EXTERN(OsUserInfo)
MARNOX_CODEC_EXTERN(ProcessInfo)
MARNOX_CODEC_EXTERN(AgentEvent)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Terminal and agent sessions

struct Attach {
  Uuid session_id{};
  bool operator==(const Attach&) const = default;
};
MARNOX_RECORD(Attach, "Attach", field("session_id", &Attach::session_id).on_page(PageIdText));

struct Detach {
  Uuid session_id{};
  bool operator==(const Detach&) const = default;
};
MARNOX_RECORD(Detach, "Detach", field("session_id", &Detach::session_id).on_page(PageIdText));

struct OpenSession {
  Uuid session_id{};
  bool operator==(const OpenSession&) const = default;
};
MARNOX_RECORD(OpenSession, "OpenSession", field("session_id", &OpenSession::session_id).on_page(PageIdText));

struct CloseSession {
  Uuid session_id{};
  bool operator==(const CloseSession&) const = default;
};
MARNOX_RECORD(CloseSession, "CloseSession", field("session_id", &CloseSession::session_id).on_page(PageIdText));

struct SendInput {
  Uuid session_id{};
  std::string input{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendInput&) const = default;
};
MARNOX_RECORD(SendInput, "SendInput",
              field("session_id", &SendInput::session_id).on_page(PageIdText),
              field("input", &SendInput::input),
              field("connection_id", &SendInput::connection_id, OmitWhenAbsent).on_page(PageNotRead));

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
              field("session_id", &RenameSession::session_id).on_page(PageIdText),
              field("name", &RenameSession::name));

struct TagSession {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const TagSession&) const = default;
};
MARNOX_RECORD(TagSession, "TagSession",
              field("session_id", &TagSession::session_id).on_page(PageIdText),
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
              field("session_id", &SendPtyInput::session_id).on_page(PageIdText),
              field("data", &SendPtyInput::data),
              field("connection_id", &SendPtyInput::connection_id, OmitWhenAbsent).on_page(PageNotRead));

struct ResizePty {
  Uuid session_id{};
  Uuid request_id{};
  std::uint16_t rows{};
  std::uint16_t cols{};
  std::optional<std::string> connection_id{};
  bool operator==(const ResizePty&) const = default;
};
MARNOX_RECORD(ResizePty, "ResizePty",
              field("session_id", &ResizePty::session_id).on_page(PageIdText),
              field("request_id", &ResizePty::request_id).on_page(PageIdText),
              field("rows", &ResizePty::rows),
              field("cols", &ResizePty::cols),
              field("connection_id", &ResizePty::connection_id, OmitWhenAbsent).on_page(PageNotRead));

struct SubscribeOutput {
  Uuid session_id{};
  std::optional<std::uint64_t> from_seq{};
  bool operator==(const SubscribeOutput&) const = default;
};
MARNOX_RECORD(SubscribeOutput, "SubscribeOutput",
              field("session_id", &SubscribeOutput::session_id).on_page(PageIdText),
              field("from_seq", &SubscribeOutput::from_seq));

struct UnsubscribeOutput {
  Uuid session_id{};
  bool operator==(const UnsubscribeOutput&) const = default;
};
MARNOX_RECORD(UnsubscribeOutput, "UnsubscribeOutput",
              field("session_id", &UnsubscribeOutput::session_id).on_page(PageIdText));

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
              field("session_id", &GetSessionHistoryPage::session_id).on_page(PageIdText),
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
              field("request_id", &PtyResizeBoundary::request_id, ArrayDefault));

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
              field("message", &PtyResizeResult::message, ArrayDefault));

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
              field("exit_code", &SessionCompleted::exit_code, ArrayDefault));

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
              field("run_as_user", &AgentAuthRequired::run_as_user, ArrayDefault),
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
              field("user_code", &AgentLoginPrompt::user_code, ArrayDefault),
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
              field("exit_code", &AgentLoginCompleted::exit_code, ArrayDefault));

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

// ---------------------------------------------------------------------------------------
// Session requests whose fields are the records above.

namespace marnox::protocol::client {

// The owner is left out when none was given; every other absent value is written as null.
struct NewSession {
  std::string working_dir{};
  SessionMode mode{};
  std::optional<std::string> name{};
  std::optional<std::vector<std::string>> arguments{};
  std::optional<std::string> command{};
  std::optional<Uuid> project_id{};
  std::optional<std::string> run_as_user{};
  std::optional<Uuid> node_id{};
  std::optional<std::uint16_t> cols{};
  std::optional<std::uint16_t> rows{};
  AgentProvider provider = AgentProvider::Claude;
  std::optional<std::string> resume_id{};
  bool hidden = false;
  std::vector<std::string> tags{};
  std::optional<ClientIdentity> owner{};
  bool operator==(const NewSession&) const = default;
};
MARNOX_RECORD(NewSession, "NewSession",
              field("working_dir", &NewSession::working_dir),
              field("mode", &NewSession::mode),
              field("name", &NewSession::name),
              field("arguments", &NewSession::arguments),
              field("command", &NewSession::command),
              field("project_id", &NewSession::project_id),
              field("run_as_user", &NewSession::run_as_user),
              field("node_id", &NewSession::node_id),
              field("cols", &NewSession::cols),
              field("rows", &NewSession::rows),
              field("provider", &NewSession::provider),
              field("resume_id", &NewSession::resume_id),
              field("hidden", &NewSession::hidden),
              field("tags", &NewSession::tags),
              field("owner", &NewSession::owner, OmitWhenAbsent));

struct ClaimSession {
  Uuid session_id{};
  std::optional<std::string> client_name{};
  std::optional<std::string> connection_id{};
  std::vector<std::string> reclaim_connection_ids{};
  bool force{};
  std::optional<ClientIdentity> holder{};
  bool operator==(const ClaimSession&) const = default;
};
MARNOX_RECORD(ClaimSession, "ClaimSession",
              field("session_id", &ClaimSession::session_id),
              field("client_name", &ClaimSession::client_name),
              field("connection_id", &ClaimSession::connection_id, OmitWhenAbsent),
              field("reclaim_connection_ids", &ClaimSession::reclaim_connection_ids),
              field("force", &ClaimSession::force),
              field("holder", &ClaimSession::holder, OmitWhenAbsent));

}  // namespace marnox::protocol::client

// ---------------------------------------------------------------------------------------
// Node messages whose fields are the records above.

namespace marnox::protocol::server {

struct SessionCreated {
  SessionInfo session{};
  bool operator==(const SessionCreated&) const = default;
};
MARNOX_RECORD(SessionCreated, "SessionCreated", field("session", &SessionCreated::session));

struct SessionList {
  std::vector<SessionInfo> sessions{};
  bool operator==(const SessionList&) const = default;
};
MARNOX_RECORD(SessionList, "SessionList", field("sessions", &SessionList::sessions));

struct SessionUpdated {
  SessionInfo session{};
  bool operator==(const SessionUpdated&) const = default;
};
MARNOX_RECORD(SessionUpdated, "SessionUpdated", field("session", &SessionUpdated::session));

// A value the message lacks clears the one the client knew: absent means "no claim".
struct SessionClaimed {
  Uuid session_id{};
  std::optional<std::string> claimed_by{};
  std::optional<std::string> claim_id{};
  std::optional<ClientIdentity> claim_holder{};
  bool operator==(const SessionClaimed&) const = default;
};
MARNOX_RECORD(SessionClaimed, "SessionClaimed",
              field("session_id", &SessionClaimed::session_id),
              field("claimed_by", &SessionClaimed::claimed_by, ArrayDefault),
              field("claim_id", &SessionClaimed::claim_id, OmitWhenAbsent),
              field("claim_holder", &SessionClaimed::claim_holder, OmitWhenAbsent));

struct TerminalOpened {
  SessionInfo session{};
  bool operator==(const TerminalOpened&) const = default;
};
MARNOX_RECORD(TerminalOpened, "TerminalOpened", field("session", &TerminalOpened::session));

// `node_id` is the node's own text here, not read as a UUID.
struct NodeCommandStarted {
  std::string node_id{};
  std::string command_name{};
  SessionInfo session{};
  bool operator==(const NodeCommandStarted&) const = default;
};
MARNOX_RECORD(NodeCommandStarted, "NodeCommandStarted",
              field("node_id", &NodeCommandStarted::node_id),
              field("command_name", &NodeCommandStarted::command_name),
              field("session", &NodeCommandStarted::session));

struct ProcessList {
  std::vector<ProcessInfo> processes{};
  bool operator==(const ProcessList&) const = default;
};
MARNOX_RECORD(ProcessList, "ProcessList", field("processes", &ProcessList::processes));

struct OsUserList {
  std::string node_id{};
  std::vector<OsUserInfo> users{};
  bool operator==(const OsUserList&) const = default;
};
MARNOX_RECORD(OsUserList, "OsUserList",
              field("node_id", &OsUserList::node_id),
              field("users", &OsUserList::users));

struct AgentEvent {
  Uuid run_id{};
  protocol::AgentEvent event{};
  bool operator==(const AgentEvent&) const = default;
};
MARNOX_RECORD(AgentEvent, "AgentEvent",
              field("run_id", &AgentEvent::run_id),
              field("event", &AgentEvent::event));

}  // namespace marnox::protocol::server
