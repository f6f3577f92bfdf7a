#pragma once
// The diagnostics records: requests this client sends and what nodes answer.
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
// Application shell and diagnostics

struct ListConnectedClients {
  bool operator==(const ListConnectedClients&) const = default;
};
MARNOX_RECORD(ListConnectedClients, "ListConnectedClients");

struct GetAppLog {
  std::string client_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const GetAppLog&) const = default;
};
MARNOX_RECORD(GetAppLog, "GetAppLog",
              field<&GetAppLog::client_id>(),
              field<&GetAppLog::lines>());

struct GetFrontendDiagnostics {
  std::string client_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const GetFrontendDiagnostics&) const = default;
};
MARNOX_RECORD(GetFrontendDiagnostics, "GetFrontendDiagnostics",
              field<&GetFrontendDiagnostics::client_id>(),
              field<&GetFrontendDiagnostics::lines>());

// Answers the node's frontend_diagnostics_request with its request id.
struct FrontendDiagnosticsResponse {
  Uuid request_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const FrontendDiagnosticsResponse&) const = default;
};
MARNOX_RECORD(FrontendDiagnosticsResponse, "FrontendDiagnosticsResponse",
              field<&FrontendDiagnosticsResponse::request_id>().on_page(PageIdText),
              field<&FrontendDiagnosticsResponse::lines>(),
              field<&FrontendDiagnosticsResponse::error>(OmitWhenAbsent));

// ---------------------------------------------------------------------------------------
// Diagnostics requests and notices

// Answers the node's app_log_request with its request id.
struct AppLogResponse {
  Uuid request_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const AppLogResponse&) const = default;
};
MARNOX_RECORD(AppLogResponse, "AppLogResponse",
              field<&AppLogResponse::request_id>(),
              field<&AppLogResponse::lines>(),
              field<&AppLogResponse::error>(OmitWhenAbsent));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Diagnostics requests and notices

struct ClientNotice {
  protocol::ClientNotice notice{};
  bool operator==(const ClientNotice&) const = default;
};
MARNOX_RECORD(ClientNotice, "ClientNotice", field<&ClientNotice::notice>());

struct DaemonLog {
  std::string node_id{};
  std::vector<std::string> lines{};
  bool operator==(const DaemonLog&) const = default;
};
MARNOX_RECORD(DaemonLog, "DaemonLog",
              field<&DaemonLog::node_id>(),
              field<&DaemonLog::lines>());

struct ClientList {
  std::vector<ConnectedClientInfo> clients{};
  bool operator==(const ClientList&) const = default;
};
MARNOX_RECORD(ClientList, "ClientList", field<&ClientList::clients>());

struct AppLog {
  std::string client_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const AppLog&) const = default;
};
MARNOX_RECORD(AppLog, "AppLog",
              field<&AppLog::client_id>(),
              field<&AppLog::lines>(DefaultWhenMissing),
              field<&AppLog::error>(ValueOmitWhenAbsent));

struct FrontendDiagnostics {
  std::string client_id{};
  std::vector<std::string> lines{};
  std::optional<std::string> error{};
  bool operator==(const FrontendDiagnostics&) const = default;
};
MARNOX_RECORD(FrontendDiagnostics, "FrontendDiagnostics",
              field<&FrontendDiagnostics::client_id>(),
              field<&FrontendDiagnostics::lines>(DefaultWhenMissing),
              field<&FrontendDiagnostics::error>(ValueOmitWhenAbsent));

// A request from the node for this client's log.
struct AppLogRequest {
  Uuid request_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const AppLogRequest&) const = default;
};
MARNOX_RECORD(AppLogRequest, "AppLogRequest",
              field<&AppLogRequest::request_id>(),
              field<&AppLogRequest::lines>());

// A request from the node for the user interface's diagnostics.
struct FrontendDiagnosticsRequest {
  Uuid request_id{};
  std::optional<std::uint32_t> lines{};
  bool operator==(const FrontendDiagnosticsRequest&) const = default;
};
MARNOX_RECORD(FrontendDiagnosticsRequest, "FrontendDiagnosticsRequest",
              field<&FrontendDiagnosticsRequest::request_id>(),
              field<&FrontendDiagnosticsRequest::lines>());

}  // namespace marnox::protocol::server
