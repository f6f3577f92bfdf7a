// The sessions records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/sessions.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool TerminalKindShell::operator==(const TerminalKindShell&) const = default;
bool ClientIdentity::operator==(const ClientIdentity&) const = default;
bool DevServerUrl::operator==(const DevServerUrl&) const = default;
bool DevServerInfo::operator==(const DevServerInfo&) const = default;
bool SessionInfo::operator==(const SessionInfo&) const = default;
bool OsUserInfo::operator==(const OsUserInfo&) const = default;
bool ProcessInfo::operator==(const ProcessInfo&) const = default;
bool AgentEventInit::operator==(const AgentEventInit&) const = default;
bool AgentEventToolCallStarted::operator==(const AgentEventToolCallStarted&) const = default;
bool AgentEventToolCallFinished::operator==(const AgentEventToolCallFinished&) const = default;
bool AgentEventTextDelta::operator==(const AgentEventTextDelta&) const = default;
bool AgentEventReasoning::operator==(const AgentEventReasoning&) const = default;
bool AgentEventStderr::operator==(const AgentEventStderr&) const = default;
bool AgentEventResult::operator==(const AgentEventResult&) const = default;
bool AgentEventError::operator==(const AgentEventError&) const = default;
bool client::Attach::operator==(const Attach&) const = default;
bool client::Detach::operator==(const Detach&) const = default;
bool client::OpenSession::operator==(const OpenSession&) const = default;
bool client::CloseSession::operator==(const CloseSession&) const = default;
bool client::SendInput::operator==(const SendInput&) const = default;
bool client::KillSession::operator==(const KillSession&) const = default;
bool client::AdoptSession::operator==(const AdoptSession&) const = default;
bool client::ListDirectory::operator==(const ListDirectory&) const = default;
bool client::RenameSession::operator==(const RenameSession&) const = default;
bool client::TagSession::operator==(const TagSession&) const = default;
bool client::SetSessionAttention::operator==(const SetSessionAttention&) const = default;
bool client::SendPtyInput::operator==(const SendPtyInput&) const = default;
bool client::ResizePty::operator==(const ResizePty&) const = default;
bool client::SubscribeOutput::operator==(const SubscribeOutput&) const = default;
bool client::UnsubscribeOutput::operator==(const UnsubscribeOutput&) const = default;
bool client::OpenTerminal::operator==(const OpenTerminal&) const = default;
bool client::ListOsUsers::operator==(const ListOsUsers&) const = default;
bool client::GetSessionHistory::operator==(const GetSessionHistory&) const = default;
bool client::GetSessionHistoryPage::operator==(const GetSessionHistoryPage&) const = default;
bool client::ExportSession::operator==(const ExportSession&) const = default;
bool client::RunNodeCommand::operator==(const RunNodeCommand&) const = default;
bool client::GetDaemonLog::operator==(const GetDaemonLog&) const = default;
bool client::SaveSessionFile::operator==(const SaveSessionFile&) const = default;
bool server::Attached::operator==(const Attached&) const = default;
bool server::Detached::operator==(const Detached&) const = default;
bool server::Output::operator==(const Output&) const = default;
bool server::PtyResizeBoundary::operator==(const PtyResizeBoundary&) const = default;
bool server::PtyResizeResult::operator==(const PtyResizeResult&) const = default;
bool server::ResyncRequired::operator==(const ResyncRequired&) const = default;
bool server::SessionCompleted::operator==(const SessionCompleted&) const = default;
bool server::AgentAuthRequired::operator==(const AgentAuthRequired&) const = default;
bool server::AgentLoginPrompt::operator==(const AgentLoginPrompt&) const = default;
bool server::AgentLoginCompleted::operator==(const AgentLoginCompleted&) const = default;
bool server::SessionKilled::operator==(const SessionKilled&) const = default;
bool server::SessionUnknown::operator==(const SessionUnknown&) const = default;
bool server::SessionLost::operator==(const SessionLost&) const = default;
bool server::SessionTagsUpdated::operator==(const SessionTagsUpdated&) const = default;
bool server::AgentIdle::operator==(const AgentIdle&) const = default;
bool server::NodeCommandError::operator==(const NodeCommandError&) const = default;
bool server::SessionHistory::operator==(const SessionHistory&) const = default;
bool server::SessionHistoryPage::operator==(const SessionHistoryPage&) const = default;
bool server::SessionExport::operator==(const SessionExport&) const = default;
bool server::SessionFileSaved::operator==(const SessionFileSaved&) const = default;
bool server::SessionFileError::operator==(const SessionFileError&) const = default;
bool client::NewSession::operator==(const NewSession&) const = default;
bool client::ClaimSession::operator==(const ClaimSession&) const = default;
bool server::SessionCreated::operator==(const SessionCreated&) const = default;
bool server::SessionList::operator==(const SessionList&) const = default;
bool server::SessionUpdated::operator==(const SessionUpdated&) const = default;
bool server::SessionClaimed::operator==(const SessionClaimed&) const = default;
bool server::TerminalOpened::operator==(const TerminalOpened&) const = default;
bool server::NodeCommandStarted::operator==(const NodeCommandStarted&) const = default;
bool server::ProcessList::operator==(const ProcessList&) const = default;
bool server::OsUserList::operator==(const OsUserList&) const = default;
bool server::AgentEvent::operator==(const AgentEvent&) const = default;

MARNOX_SESSIONS_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::NewSession)
MARNOX_CLIENT_MESSAGE(client::ClaimSession)
MARNOX_CLIENT_MESSAGE(client::Attach)
MARNOX_CLIENT_MESSAGE(client::Detach)
MARNOX_CLIENT_MESSAGE(client::OpenSession)
MARNOX_CLIENT_MESSAGE(client::CloseSession)
MARNOX_CLIENT_MESSAGE(client::SendInput)
MARNOX_CLIENT_MESSAGE(client::ListSessions)
MARNOX_CLIENT_MESSAGE(client::KillSession)
MARNOX_CLIENT_MESSAGE(client::AdoptSession)
MARNOX_CLIENT_MESSAGE(client::ListDirectory)
MARNOX_CLIENT_MESSAGE(client::RenameSession)
MARNOX_CLIENT_MESSAGE(client::TagSession)
MARNOX_CLIENT_MESSAGE(client::SetSessionAttention)
MARNOX_CLIENT_MESSAGE(client::SendPtyInput)
MARNOX_CLIENT_MESSAGE(client::ResizePty)
MARNOX_CLIENT_MESSAGE(client::SubscribeOutput)
MARNOX_CLIENT_MESSAGE(client::UnsubscribeOutput)
MARNOX_CLIENT_MESSAGE(client::OpenTerminal)
MARNOX_CLIENT_MESSAGE(client::ListProcesses)
MARNOX_CLIENT_MESSAGE(client::ListOsUsers)
MARNOX_CLIENT_MESSAGE(client::GetSessionHistory)
MARNOX_CLIENT_MESSAGE(client::GetSessionHistoryPage)
MARNOX_CLIENT_MESSAGE(client::ExportSession)
MARNOX_CLIENT_MESSAGE(client::RunNodeCommand)
MARNOX_CLIENT_MESSAGE(client::GetDaemonLog)
MARNOX_CLIENT_MESSAGE(client::SaveSessionFile)

MARNOX_SERVER_MESSAGE(server::Attached)
MARNOX_SERVER_MESSAGE(server::Detached)
MARNOX_SERVER_MESSAGE(server::Output)
MARNOX_SERVER_MESSAGE(server::PtyResizeBoundary)
MARNOX_SERVER_MESSAGE(server::PtyResizeResult)
MARNOX_SERVER_MESSAGE(server::ResyncRequired)
MARNOX_SERVER_MESSAGE(server::SessionCompleted)
MARNOX_SERVER_MESSAGE(server::AgentAuthRequired)
MARNOX_SERVER_MESSAGE(server::AgentLoginPrompt)
MARNOX_SERVER_MESSAGE(server::AgentLoginCompleted)
MARNOX_SERVER_MESSAGE(server::SessionKilled)
MARNOX_SERVER_MESSAGE(server::SessionUnknown)
MARNOX_SERVER_MESSAGE(server::SessionLost)
MARNOX_SERVER_MESSAGE(server::SessionTagsUpdated)
MARNOX_SERVER_MESSAGE(server::AgentIdle)
MARNOX_SERVER_MESSAGE(server::NodeCommandError)
MARNOX_SERVER_MESSAGE(server::SessionHistory)
MARNOX_SERVER_MESSAGE(server::SessionHistoryPage)
MARNOX_SERVER_MESSAGE(server::SessionExport)
MARNOX_SERVER_MESSAGE(server::SessionFileSaved)
MARNOX_SERVER_MESSAGE(server::SessionFileError)
MARNOX_SERVER_MESSAGE(server::SessionCreated)
MARNOX_SERVER_MESSAGE(server::SessionList)
MARNOX_SERVER_MESSAGE(server::SessionUpdated)
MARNOX_SERVER_MESSAGE(server::SessionClaimed)
MARNOX_SERVER_MESSAGE(server::TerminalOpened)
MARNOX_SERVER_MESSAGE(server::NodeCommandStarted)
MARNOX_SERVER_MESSAGE(server::ProcessList)
MARNOX_SERVER_MESSAGE(server::OsUserList)
MARNOX_SERVER_MESSAGE(server::AgentEvent)

}  // namespace marnox::protocol
