# The messages whose records live in marnox/protocol/diagnostics.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(diagnostics
  CLIENT
    104 ListConnectedClients list_connected_clients
    105 GetAppLog get_app_log
    106 GetFrontendDiagnostics get_frontend_diagnostics
    107 AppLogResponse app_log_response
    108 FrontendDiagnosticsResponse frontend_diagnostics_response
  SERVER
    39 ClientNotice client_notice
    75 DaemonLog daemon_log
    76 ClientList client_list
    77 AppLog app_log
    78 FrontendDiagnostics frontend_diagnostics
    79 AppLogRequest app_log_request
    80 FrontendDiagnosticsRequest frontend_diagnostics_request)
