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
                 unit<SessionMode::Pty>(),
                 unit<SessionMode::Sdk>(),
                 unit<SessionMode::Adopted>());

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
              field<&TerminalKindShell::command>(),
              field<&TerminalKindShell::args>(ArrayDefault));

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
              field<&ClientIdentity::device>(OmitWhenAbsent),
              field<&ClientIdentity::account>(OmitWhenAbsent),
              field<&ClientIdentity::user>(OmitWhenAbsent),
              field<&ClientIdentity::team_shared>(DefaultWhenMissing));

// Where a development server found in a session can be reached.
enum class DevServerUrlKind : std::uint8_t { Localhost, Lan, Tailnet };
MARNOX_UNIT_ENUM(DevServerUrlKind, "DevServerUrlKind",
                 unit<DevServerUrlKind::Localhost>(),
                 unit<DevServerUrlKind::Lan>(),
                 unit<DevServerUrlKind::Tailnet>());

struct DevServerUrl {
  DevServerUrlKind kind{};
  std::string url{};
  bool operator==(const DevServerUrl&) const = default;
};
MARNOX_RECORD(DevServerUrl, "DevServerUrl",
              field<&DevServerUrl::kind>(),
              field<&DevServerUrl::url>());

struct DevServerInfo {
  std::uint16_t port{};
  std::string bound_host{};
  std::vector<DevServerUrl> urls{};
  bool operator==(const DevServerInfo&) const = default;
};
MARNOX_RECORD(DevServerInfo, "DevServerInfo",
              field<&DevServerInfo::port>(),
              field<&DevServerInfo::bound_host>(),
              field<&DevServerInfo::urls>());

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
              field<&SessionInfo::id>(),
              field<&SessionInfo::name>(),
              field<&SessionInfo::mode>(),
              field<&SessionInfo::working_dir>(),
              field<&SessionInfo::model>(),
              field<&SessionInfo::created_at>(),
              field<&SessionInfo::last_active>(),
              field<&SessionInfo::attached_clients>(),
              field<&SessionInfo::adopted_pid>(OmitWhenAbsent | NoArrayDefault),
              field<&SessionInfo::project_id>(OmitWhenAbsent | NoArrayDefault),
              field<&SessionInfo::run_as_user>(OmitWhenAbsent),
              field<&SessionInfo::command>(OmitWhenAbsent),
              field<&SessionInfo::node_id>(OmitWhenAbsent),
              field<&SessionInfo::kind>(DefaultWhenMissing),
              field<&SessionInfo::provider>(DefaultWhenMissing),
              field<&SessionInfo::hidden>(DefaultWhenMissing),
              field<&SessionInfo::team_id>(OmitWhenAbsent | NoArrayDefault),
              field<&SessionInfo::is_team_leader>(DefaultWhenMissing),
              field<&SessionInfo::project_root>(OmitWhenAbsent),
              field<&SessionInfo::tags>(OmitWhenEmpty | DefaultWhenMissing),
              field<&SessionInfo::dev_server>(OmitWhenAbsent),
              field<&SessionInfo::claimed_by>(OmitWhenAbsent),
              field<&SessionInfo::claim_id>(OmitWhenAbsent),
              field<&SessionInfo::claim_holder>(OmitWhenAbsent),
              field<&SessionInfo::owner>(OmitWhenAbsent),
              field<&SessionInfo::pty_cols>(OmitWhenAbsent),
              field<&SessionInfo::pty_rows>(OmitWhenAbsent),
              field<&SessionInfo::terminal_title>(OmitWhenAbsent),
              field<&SessionInfo::agent_working>(DefaultWhenMissing),
              field<&SessionInfo::awaiting_input>(DefaultWhenMissing),
              field<&SessionInfo::attention_reason>(OmitWhenAbsent),
              field<&SessionInfo::attention_prompt>(OmitWhenAbsent));

// One operating-system user of a node. Absent values are written as null, never left out.
struct OsUserInfo {
  std::string username{};
  std::optional<std::uint32_t> uid{};
  bool is_system = false;
  std::optional<std::string> home_dir{};
  bool operator==(const OsUserInfo&) const = default;
};
MARNOX_RECORD(OsUserInfo, "OsUserInfo",
              field<&OsUserInfo::username>(),
              field<&OsUserInfo::uid>(ArrayDefault),
              field<&OsUserInfo::is_system>(DefaultWhenMissing),
              field<&OsUserInfo::home_dir>(ArrayDefault));

// One process running on a node.
struct ProcessInfo {
  std::uint32_t pid{};
  std::optional<std::string> working_dir{};
  std::optional<std::string> cmdline{};
  bool operator==(const ProcessInfo&) const = default;
};
MARNOX_RECORD(ProcessInfo, "ProcessInfo",
              field<&ProcessInfo::pid>(),
              field<&ProcessInfo::working_dir>(ArrayDefault),
              field<&ProcessInfo::cmdline>(ArrayDefault));

// One step of an agent run: its start, tool calls, streamed text and reasoning, error
// output, and its end. Identifiers inside are free text, not UUIDs.
struct AgentEventInit {
  std::optional<std::string> session_id{};
  std::optional<std::string> model{};
  bool operator==(const AgentEventInit&) const = default;
};
MARNOX_RECORD(AgentEventInit, "Init",
              field<&AgentEventInit::session_id>(ArrayDefault),
              field<&AgentEventInit::model>(ArrayDefault));

struct AgentEventToolCallStarted {
  std::string id{};
  std::string name{};
  std::string input_summary{};
  bool operator==(const AgentEventToolCallStarted&) const = default;
};
MARNOX_RECORD(AgentEventToolCallStarted, "ToolCallStarted",
              field<&AgentEventToolCallStarted::id>(),
              field<&AgentEventToolCallStarted::name>(),
              field<&AgentEventToolCallStarted::input_summary>(DefaultWhenMissing));

struct AgentEventToolCallFinished {
  std::string id{};
  bool ok{};
  bool operator==(const AgentEventToolCallFinished&) const = default;
};
MARNOX_RECORD(AgentEventToolCallFinished, "ToolCallFinished",
              field<&AgentEventToolCallFinished::id>(),
              field<&AgentEventToolCallFinished::ok>());

struct AgentEventTextDelta {
  std::string text{};
  bool operator==(const AgentEventTextDelta&) const = default;
};
MARNOX_RECORD(AgentEventTextDelta, "TextDelta", field<&AgentEventTextDelta::text>());

struct AgentEventReasoning {
  std::string text{};
  bool operator==(const AgentEventReasoning&) const = default;
};
MARNOX_RECORD(AgentEventReasoning, "Reasoning", field<&AgentEventReasoning::text>());

struct AgentEventStderr {
  std::string line{};
  bool operator==(const AgentEventStderr&) const = default;
};
MARNOX_RECORD(AgentEventStderr, "Stderr", field<&AgentEventStderr::line>());

// `raw` keeps whatever the node sent; a null there is no value at all.
struct AgentEventResult {
  bool success{};
  std::string summary{};
  std::optional<JsonValue> raw{};
  bool operator==(const AgentEventResult&) const = default;
};
MARNOX_RECORD(AgentEventResult, "Result",
              field<&AgentEventResult::success>(),
              field<&AgentEventResult::summary>(DefaultWhenMissing),
              field<&AgentEventResult::raw>(ArrayDefault));

struct AgentEventError {
  std::string message{};
  bool operator==(const AgentEventError&) const = default;
};
MARNOX_RECORD(AgentEventError, "Error", field<&AgentEventError::message>());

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
MARNOX_RECORD(Attach, "Attach", field<&Attach::session_id>().on_page(PageIdText));

struct Detach {
  Uuid session_id{};
  bool operator==(const Detach&) const = default;
};
MARNOX_RECORD(Detach, "Detach", field<&Detach::session_id>().on_page(PageIdText));

struct OpenSession {
  Uuid session_id{};
  bool operator==(const OpenSession&) const = default;
};
MARNOX_RECORD(OpenSession, "OpenSession", field<&OpenSession::session_id>().on_page(PageIdText));

struct CloseSession {
  Uuid session_id{};
  bool operator==(const CloseSession&) const = default;
};
MARNOX_RECORD(CloseSession, "CloseSession", field<&CloseSession::session_id>().on_page(PageIdText));

struct SendInput {
  Uuid session_id{};
  std::string input{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendInput&) const = default;
};
MARNOX_RECORD(SendInput, "SendInput",
              field<&SendInput::session_id>().on_page(PageIdText),
              field<&SendInput::input>(),
              field<&SendInput::connection_id>(OmitWhenAbsent).on_page(PageNotRead));

struct ListSessions {
  bool operator==(const ListSessions&) const = default;
};
MARNOX_RECORD(ListSessions, "ListSessions");

struct KillSession {
  Uuid session_id{};
  bool operator==(const KillSession&) const = default;
};
MARNOX_RECORD(KillSession, "KillSession", field<&KillSession::session_id>());

struct AdoptSession {
  std::uint32_t pid{};
  std::optional<std::string> name{};
  std::optional<std::string> working_dir{};
  bool operator==(const AdoptSession&) const = default;
};
MARNOX_RECORD(AdoptSession, "AdoptSession",
              field<&AdoptSession::pid>(),
              field<&AdoptSession::name>(),
              field<&AdoptSession::working_dir>());

struct ListDirectory {
  std::string path{};
  bool operator==(const ListDirectory&) const = default;
};
MARNOX_RECORD(ListDirectory, "ListDirectory", field<&ListDirectory::path>());

struct RenameSession {
  Uuid session_id{};
  std::string name{};
  bool operator==(const RenameSession&) const = default;
};
MARNOX_RECORD(RenameSession, "RenameSession",
              field<&RenameSession::session_id>().on_page(PageIdText),
              field<&RenameSession::name>());

struct TagSession {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const TagSession&) const = default;
};
MARNOX_RECORD(TagSession, "TagSession",
              field<&TagSession::session_id>().on_page(PageIdText),
              field<&TagSession::tags>());

struct SetSessionAttention {
  Uuid session_id{};
  bool waiting{};
  std::optional<std::string> reason{};
  std::optional<std::string> prompt{};
  bool operator==(const SetSessionAttention&) const = default;
};
MARNOX_RECORD(SetSessionAttention, "SetSessionAttention",
              field<&SetSessionAttention::session_id>(),
              field<&SetSessionAttention::waiting>(),
              field<&SetSessionAttention::reason>(),
              field<&SetSessionAttention::prompt>());

// Typed bytes travel as an array of numbers, not Base64; queued on the priority lane.
struct SendPtyInput {
  Uuid session_id{};
  std::vector<std::uint8_t> data{};
  std::optional<std::string> connection_id{};
  bool operator==(const SendPtyInput&) const = default;
};
MARNOX_RECORD(SendPtyInput, "SendPtyInput",
              field<&SendPtyInput::session_id>().on_page(PageIdText),
              field<&SendPtyInput::data>(),
              field<&SendPtyInput::connection_id>(OmitWhenAbsent).on_page(PageNotRead));

struct ResizePty {
  Uuid session_id{};
  Uuid request_id{};
  std::uint16_t rows{};
  std::uint16_t cols{};
  std::optional<std::string> connection_id{};
  bool operator==(const ResizePty&) const = default;
};
MARNOX_RECORD(ResizePty, "ResizePty",
              field<&ResizePty::session_id>().on_page(PageIdText),
              field<&ResizePty::request_id>().on_page(PageIdText),
              field<&ResizePty::rows>(),
              field<&ResizePty::cols>(),
              field<&ResizePty::connection_id>(OmitWhenAbsent).on_page(PageNotRead));

struct SubscribeOutput {
  Uuid session_id{};
  std::optional<std::uint64_t> from_seq{};
  bool operator==(const SubscribeOutput&) const = default;
};
MARNOX_RECORD(SubscribeOutput, "SubscribeOutput",
              field<&SubscribeOutput::session_id>().on_page(PageIdText),
              field<&SubscribeOutput::from_seq>());

struct UnsubscribeOutput {
  Uuid session_id{};
  bool operator==(const UnsubscribeOutput&) const = default;
};
MARNOX_RECORD(UnsubscribeOutput, "UnsubscribeOutput",
              field<&UnsubscribeOutput::session_id>().on_page(PageIdText));

struct OpenTerminal {
  std::string working_dir{};
  std::string command{};
  std::optional<std::vector<std::string>> args{};
  std::optional<std::string> name{};
  bool operator==(const OpenTerminal&) const = default;
};
MARNOX_RECORD(OpenTerminal, "OpenTerminal",
              field<&OpenTerminal::working_dir>(),
              field<&OpenTerminal::command>(),
              field<&OpenTerminal::args>(),
              field<&OpenTerminal::name>());

struct ListProcesses {
  bool operator==(const ListProcesses&) const = default;
};
MARNOX_RECORD(ListProcesses, "ListProcesses");

struct ListOsUsers {
  std::optional<std::string> node_id{};
  bool operator==(const ListOsUsers&) const = default;
};
MARNOX_RECORD(ListOsUsers, "ListOsUsers", field<&ListOsUsers::node_id>());

struct GetSessionHistory {
  Uuid session_id{};
  Uuid request_id{};
  std::optional<std::uint64_t> limit{};
  std::optional<std::uint16_t> client_cols{};
  std::optional<std::uint32_t> tail_rows{};
  bool operator==(const GetSessionHistory&) const = default;
};
MARNOX_RECORD(GetSessionHistory, "GetSessionHistory",
              field<&GetSessionHistory::session_id>().on_page(PageIdText),
              field<&GetSessionHistory::request_id>(),
              // The page's limit is a u32: a larger one is refused.
              field<&GetSessionHistory::limit>().on_page_as<std::optional<std::uint32_t>>(),
              field<&GetSessionHistory::client_cols>(),
              field<&GetSessionHistory::tail_rows>());

struct GetSessionHistoryPage {
  Uuid session_id{};
  std::optional<std::uint16_t> client_cols{};
  std::uint64_t generation{};
  std::uint64_t before_row{};
  std::uint32_t max_rows{};
  bool operator==(const GetSessionHistoryPage&) const = default;
};
MARNOX_RECORD(GetSessionHistoryPage, "GetSessionHistoryPage",
              field<&GetSessionHistoryPage::session_id>().on_page(PageIdText),
              field<&GetSessionHistoryPage::client_cols>(),
              field<&GetSessionHistoryPage::generation>(),
              field<&GetSessionHistoryPage::before_row>(),
              field<&GetSessionHistoryPage::max_rows>());

struct ExportSession {
  Uuid session_id{};
  bool operator==(const ExportSession&) const = default;
};
MARNOX_RECORD(ExportSession, "ExportSession", field<&ExportSession::session_id>());

struct RunNodeCommand {
  std::string node_id{};
  std::string command_name{};
  bool operator==(const RunNodeCommand&) const = default;
};
MARNOX_RECORD(RunNodeCommand, "RunNodeCommand",
              field<&RunNodeCommand::node_id>(),
              field<&RunNodeCommand::command_name>());

struct GetDaemonLog {
  std::optional<std::uint32_t> lines{};
  std::optional<std::string> node_id{};
  bool operator==(const GetDaemonLog&) const = default;
};
MARNOX_RECORD(GetDaemonLog, "GetDaemonLog",
              field<&GetDaemonLog::lines>(),
              field<&GetDaemonLog::node_id>());

struct SaveSessionFile {
  Uuid session_id{};
  std::string request_id{};
  std::string filename{};
  Base64Bytes data{};
  bool operator==(const SaveSessionFile&) const = default;
};
MARNOX_RECORD(SaveSessionFile, "SaveSessionFile",
              field<&SaveSessionFile::session_id>(),
              field<&SaveSessionFile::request_id>(),
              field<&SaveSessionFile::filename>(),
              field<&SaveSessionFile::data>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Terminal and agent sessions

struct Attached {
  Uuid session_id{};
  bool operator==(const Attached&) const = default;
};
MARNOX_RECORD(Attached, "Attached", field<&Attached::session_id>());

struct Detached {
  Uuid session_id{};
  bool operator==(const Detached&) const = default;
};
MARNOX_RECORD(Detached, "Detached", field<&Detached::session_id>());

// Terminal output in JSON form; `data` is plain text, not Base64.
struct Output {
  Uuid session_id{};
  std::uint64_t seq{};
  std::string data{};
  bool operator==(const Output&) const = default;
};
MARNOX_RECORD(Output, "Output",
              field<&Output::session_id>(),
              field<&Output::seq>(DefaultWhenMissing),
              field<&Output::data>());

struct PtyResizeBoundary {
  Uuid session_id{};
  std::uint64_t seq{};
  std::uint16_t cols{};
  std::uint16_t rows{};
  std::optional<Uuid> request_id{};
  bool operator==(const PtyResizeBoundary&) const = default;
};
MARNOX_RECORD(PtyResizeBoundary, "PtyResizeBoundary",
              field<&PtyResizeBoundary::session_id>(),
              field<&PtyResizeBoundary::seq>(),
              field<&PtyResizeBoundary::cols>(),
              field<&PtyResizeBoundary::rows>(),
              field<&PtyResizeBoundary::request_id>(ArrayDefault));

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
              field<&PtyResizeResult::session_id>(),
              field<&PtyResizeResult::request_id>(),
              field<&PtyResizeResult::status>(),
              field<&PtyResizeResult::cols>(),
              field<&PtyResizeResult::rows>(),
              field<&PtyResizeResult::message>(ArrayDefault));

struct ResyncRequired {
  Uuid session_id{};
  std::uint64_t last_seq{};
  bool operator==(const ResyncRequired&) const = default;
};
MARNOX_RECORD(ResyncRequired, "ResyncRequired",
              field<&ResyncRequired::session_id>(),
              field<&ResyncRequired::last_seq>());

struct SessionCompleted {
  Uuid session_id{};
  std::optional<std::int32_t> exit_code{};
  bool operator==(const SessionCompleted&) const = default;
};
MARNOX_RECORD(SessionCompleted, "SessionCompleted",
              field<&SessionCompleted::session_id>(),
              field<&SessionCompleted::exit_code>(ArrayDefault));

struct AgentAuthRequired {
  Uuid session_id{};
  std::optional<std::string> run_as_user{};
  std::string working_dir{};
  AgentProvider provider{};
  std::string detail{};
  bool operator==(const AgentAuthRequired&) const = default;
};
MARNOX_RECORD(AgentAuthRequired, "AgentAuthRequired",
              field<&AgentAuthRequired::session_id>(),
              field<&AgentAuthRequired::run_as_user>(ArrayDefault),
              field<&AgentAuthRequired::working_dir>(),
              field<&AgentAuthRequired::provider>(),
              field<&AgentAuthRequired::detail>());

struct AgentLoginPrompt {
  Uuid session_id{};
  AgentProvider provider{};
  std::string url{};
  std::optional<std::string> user_code{};
  bool needs_code{};
  bool operator==(const AgentLoginPrompt&) const = default;
};
MARNOX_RECORD(AgentLoginPrompt, "AgentLoginPrompt",
              field<&AgentLoginPrompt::session_id>(),
              field<&AgentLoginPrompt::provider>(),
              field<&AgentLoginPrompt::url>(),
              field<&AgentLoginPrompt::user_code>(ArrayDefault),
              field<&AgentLoginPrompt::needs_code>());

struct AgentLoginCompleted {
  Uuid session_id{};
  bool success{};
  std::optional<std::int32_t> exit_code{};
  bool operator==(const AgentLoginCompleted&) const = default;
};
MARNOX_RECORD(AgentLoginCompleted, "AgentLoginCompleted",
              field<&AgentLoginCompleted::session_id>(),
              field<&AgentLoginCompleted::success>(),
              field<&AgentLoginCompleted::exit_code>(ArrayDefault));

struct SessionKilled {
  Uuid session_id{};
  bool operator==(const SessionKilled&) const = default;
};
MARNOX_RECORD(SessionKilled, "SessionKilled", field<&SessionKilled::session_id>());

struct SessionUnknown {
  Uuid session_id{};
  bool operator==(const SessionUnknown&) const = default;
};
MARNOX_RECORD(SessionUnknown, "SessionUnknown", field<&SessionUnknown::session_id>());

struct SessionLost {
  Uuid session_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const SessionLost&) const = default;
};
MARNOX_RECORD(SessionLost, "SessionLost",
              field<&SessionLost::session_id>(),
              field<&SessionLost::node_id>());

struct SessionTagsUpdated {
  Uuid session_id{};
  std::vector<std::string> tags{};
  bool operator==(const SessionTagsUpdated&) const = default;
};
MARNOX_RECORD(SessionTagsUpdated, "SessionTagsUpdated",
              field<&SessionTagsUpdated::session_id>(),
              field<&SessionTagsUpdated::tags>());

struct AgentIdle {
  Uuid session_id{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> session_name{};
  std::string working_dir{};
  std::string detail{};
  bool operator==(const AgentIdle&) const = default;
};
MARNOX_RECORD(AgentIdle, "AgentIdle",
              field<&AgentIdle::session_id>(),
              field<&AgentIdle::chat_id>(OmitWhenAbsent),
              field<&AgentIdle::session_name>(ArrayDefault),
              field<&AgentIdle::working_dir>(),
              field<&AgentIdle::detail>(DefaultWhenMissing));

struct NodeCommandError {
  std::string node_id{};
  std::string command_name{};
  std::string message{};
  bool operator==(const NodeCommandError&) const = default;
};
MARNOX_RECORD(NodeCommandError, "NodeCommandError",
              field<&NodeCommandError::node_id>(),
              field<&NodeCommandError::command_name>(),
              field<&NodeCommandError::message>());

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
              field<&SessionHistory::session_id>(),
              field<&SessionHistory::request_id>(),
              field<&SessionHistory::snapshot_cols>(),
              field<&SessionHistory::snapshot_rows>(),
              field<&SessionHistory::last_seq>(DefaultWhenMissing),
              field<&SessionHistory::lines>(),
              field<&SessionHistory::more>(DefaultWhenMissing),
              field<&SessionHistory::total_rows>(),
              field<&SessionHistory::start_row>(),
              field<&SessionHistory::generation>(),
              field<&SessionHistory::terminal_modes>());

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
              field<&SessionHistoryPage::session_id>(),
              field<&SessionHistoryPage::generation>(),
              field<&SessionHistoryPage::start_row>(),
              field<&SessionHistoryPage::total_rows>(),
              field<&SessionHistoryPage::lines>(),
              field<&SessionHistoryPage::stale>());

struct SessionExport {
  Uuid session_id{};
  std::string filename{};
  std::string content{};
  bool operator==(const SessionExport&) const = default;
};
MARNOX_RECORD(SessionExport, "SessionExport",
              field<&SessionExport::session_id>(),
              field<&SessionExport::filename>(),
              field<&SessionExport::content>());

struct SessionFileSaved {
  Uuid session_id{};
  std::string request_id{};
  std::string path{};
  bool operator==(const SessionFileSaved&) const = default;
};
MARNOX_RECORD(SessionFileSaved, "SessionFileSaved",
              field<&SessionFileSaved::session_id>(),
              field<&SessionFileSaved::request_id>(),
              field<&SessionFileSaved::path>());

struct SessionFileError {
  Uuid session_id{};
  std::string request_id{};
  std::string message{};
  bool operator==(const SessionFileError&) const = default;
};
MARNOX_RECORD(SessionFileError, "SessionFileError",
              field<&SessionFileError::session_id>(),
              field<&SessionFileError::request_id>(),
              field<&SessionFileError::message>());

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
              field<&NewSession::working_dir>(),
              field<&NewSession::mode>(),
              field<&NewSession::name>(),
              field<&NewSession::arguments>(),
              field<&NewSession::command>(),
              field<&NewSession::project_id>(),
              field<&NewSession::run_as_user>(),
              field<&NewSession::node_id>(),
              field<&NewSession::cols>(),
              field<&NewSession::rows>(),
              field<&NewSession::provider>(),
              field<&NewSession::resume_id>(),
              field<&NewSession::hidden>(),
              field<&NewSession::tags>(),
              field<&NewSession::owner>(OmitWhenAbsent));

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
              // The page gives the force before the connections to reclaim.
              field<&ClaimSession::session_id>().on_page(PageIdText | PageReadFirst),
              // The link names this client, not the page.
              field<&ClaimSession::client_name>().on_page(PageNotRead),
              field<&ClaimSession::connection_id>(OmitWhenAbsent).on_page(PageNotRead),
              field<&ClaimSession::reclaim_connection_ids>(),
              field<&ClaimSession::force>().on_page(PageReadFirst),
              field<&ClaimSession::holder>(OmitWhenAbsent));

}  // namespace marnox::protocol::client

// ---------------------------------------------------------------------------------------
// Node messages whose fields are the records above.

namespace marnox::protocol::server {

struct SessionCreated {
  SessionInfo session{};
  bool operator==(const SessionCreated&) const = default;
};
MARNOX_RECORD(SessionCreated, "SessionCreated", field<&SessionCreated::session>());

struct SessionList {
  std::vector<SessionInfo> sessions{};
  bool operator==(const SessionList&) const = default;
};
MARNOX_RECORD(SessionList, "SessionList", field<&SessionList::sessions>());

struct SessionUpdated {
  SessionInfo session{};
  bool operator==(const SessionUpdated&) const = default;
};
MARNOX_RECORD(SessionUpdated, "SessionUpdated", field<&SessionUpdated::session>());

// A value the message lacks clears the one the client knew: absent means "no claim".
struct SessionClaimed {
  Uuid session_id{};
  std::optional<std::string> claimed_by{};
  std::optional<std::string> claim_id{};
  std::optional<ClientIdentity> claim_holder{};
  bool operator==(const SessionClaimed&) const = default;
};
MARNOX_RECORD(SessionClaimed, "SessionClaimed",
              field<&SessionClaimed::session_id>(),
              field<&SessionClaimed::claimed_by>(ArrayDefault),
              field<&SessionClaimed::claim_id>(OmitWhenAbsent),
              field<&SessionClaimed::claim_holder>(OmitWhenAbsent));

struct TerminalOpened {
  SessionInfo session{};
  bool operator==(const TerminalOpened&) const = default;
};
MARNOX_RECORD(TerminalOpened, "TerminalOpened", field<&TerminalOpened::session>());

// `node_id` is the node's own text here, not read as a UUID.
struct NodeCommandStarted {
  std::string node_id{};
  std::string command_name{};
  SessionInfo session{};
  bool operator==(const NodeCommandStarted&) const = default;
};
MARNOX_RECORD(NodeCommandStarted, "NodeCommandStarted",
              field<&NodeCommandStarted::node_id>(),
              field<&NodeCommandStarted::command_name>(),
              field<&NodeCommandStarted::session>());

struct ProcessList {
  std::vector<ProcessInfo> processes{};
  bool operator==(const ProcessList&) const = default;
};
MARNOX_RECORD(ProcessList, "ProcessList", field<&ProcessList::processes>());

struct OsUserList {
  std::string node_id{};
  std::vector<OsUserInfo> users{};
  bool operator==(const OsUserList&) const = default;
};
MARNOX_RECORD(OsUserList, "OsUserList",
              field<&OsUserList::node_id>(),
              field<&OsUserList::users>());

struct AgentEvent {
  Uuid run_id{};
  protocol::AgentEvent event{};
  bool operator==(const AgentEvent&) const = default;
};
MARNOX_RECORD(AgentEvent, "AgentEvent",
              field<&AgentEvent::run_id>(),
              field<&AgentEvent::event>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in sessions.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_SESSIONS_CODECS(X) \
  X(SessionMode)                  \
  X(TerminalKind)                 \
  X(ClientIdentity)               \
  X(DevServerUrlKind)             \
  X(DevServerUrl)                 \
  X(DevServerInfo)                \
  X(SessionInfo)                  \
  X(OsUserInfo)                   \
  X(ProcessInfo)                  \
  X(AgentEvent)                   \
  X(TerminalKindClaude)           \
  X(TerminalKindShell)            \
  X(AgentEventInit)               \
  X(AgentEventToolCallStarted)    \
  X(AgentEventToolCallFinished)   \
  X(AgentEventTextDelta)          \
  X(AgentEventReasoning)          \
  X(AgentEventStderr)             \
  X(AgentEventResult)             \
  X(AgentEventError)
namespace marnox::protocol {
MARNOX_SESSIONS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
