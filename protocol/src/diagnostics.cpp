// The diagnostics records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/diagnostics.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
