// The diagnostics records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/diagnostics.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool client::GetAppLog::operator==(const GetAppLog&) const = default;
bool client::GetFrontendDiagnostics::operator==(const GetFrontendDiagnostics&) const = default;
bool client::FrontendDiagnosticsResponse::operator==(const FrontendDiagnosticsResponse&) const = default;
bool client::AppLogResponse::operator==(const AppLogResponse&) const = default;
bool server::ClientNotice::operator==(const ClientNotice&) const = default;
bool server::DaemonLog::operator==(const DaemonLog&) const = default;
bool server::ClientList::operator==(const ClientList&) const = default;
bool server::AppLog::operator==(const AppLog&) const = default;
bool server::FrontendDiagnostics::operator==(const FrontendDiagnostics&) const = default;
bool server::AppLogRequest::operator==(const AppLogRequest&) const = default;
bool server::FrontendDiagnosticsRequest::operator==(const FrontendDiagnosticsRequest&) const = default;

MARNOX_CLIENT_MESSAGE(client::ListConnectedClients)
MARNOX_CLIENT_MESSAGE(client::GetAppLog)
MARNOX_CLIENT_MESSAGE(client::GetFrontendDiagnostics)
MARNOX_CLIENT_MESSAGE(client::AppLogResponse)
MARNOX_CLIENT_MESSAGE(client::FrontendDiagnosticsResponse)

MARNOX_SERVER_MESSAGE(server::ClientNotice)
MARNOX_SERVER_MESSAGE(server::DaemonLog)
MARNOX_SERVER_MESSAGE(server::ClientList)
MARNOX_SERVER_MESSAGE(server::AppLog)
MARNOX_SERVER_MESSAGE(server::FrontendDiagnostics)
MARNOX_SERVER_MESSAGE(server::AppLogRequest)
MARNOX_SERVER_MESSAGE(server::FrontendDiagnosticsRequest)

}  // namespace marnox::protocol
