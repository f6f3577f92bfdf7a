// Every diagnostics message (the client's requests and answers, the node's requests,
// logs and notices), pinned by its exact text.
#include "marnox/protocol/diagnostics.hpp"

#include "../golden.hpp"

namespace marnox::protocol::golden {
namespace diagnostics_golden_test {
namespace {

const ClientRow kClientRows[] = {
    {"list_connected_clients", client::ListConnectedClients{}, R"({"type":"list_connected_clients"})"},
    {"get_app_log", client::GetAppLog{"c1", 50u}, R"({"type":"get_app_log","client_id":"c1","lines":50})"},
    {"get_frontend_diagnostics", client::GetFrontendDiagnostics{"c1", 50u},
     R"({"type":"get_frontend_diagnostics","client_id":"c1","lines":50})"},
    {"frontend_diagnostics_response", client::FrontendDiagnosticsResponse{uuid(), {"a", "b"}, std::string("e")},
     R"({"type":"frontend_diagnostics_response","request_id":"$U","lines":["a","b"],"error":"e"})"},
    {"app_log_response", client::AppLogResponse{uuid(), {"a", "b"}, std::string("e")},
     R"({"type":"app_log_response","request_id":"$U","lines":["a","b"],"error":"e"})"},
};

ServerMessage notice() {
  server::ClientNotice m;
  m.notice.level = ClientNoticeLevel::Warning;
  m.notice.code = ClientNoticeCode::OutputLagged;
  m.notice.message = "slow";
  m.notice.detail = "d";
  m.notice.session_id = uuid();
  return m;
}

ServerMessage clients() {
  server::ClientList m;
  ConnectedClientInfo c;
  c.connection_id = "c";
  c.kind = ClientKindApp{std::string("linux"), std::string("1")};
  c.name = "desk";
  c.peer = "p";
  c.connected_at = 12;
  m.clients.push_back(c);
  return m;
}

const ServerRow kServerRows[] = {
    {"client_notice", notice(),
     R"({"type":"client_notice","notice":{"level":"warning","code":"output_lagged","message":"slow","detail":"d","session_id":"$U"}})",
     std::nullopt},
    {"daemon_log", server::DaemonLog{"n", {"l1", "l2"}}, R"({"type":"daemon_log","node_id":"n","lines":["l1","l2"]})",
     R"({"lines":["l1","l2"],"node_id":"n"})"},
    {"client_list", clients(),
     R"({"type":"client_list","clients":[{"connection_id":"c","kind":{"kind":"app","platform":"linux","app_version":"1"},)"
     R"("name":"desk","peer":"p","connected_at":12}]})",
     R"({"clients":[{"connected_at":12,"connection_id":"c","kind":{"app_version":"1","kind":"app","platform":"linux"},)"
     R"("name":"desk","peer":"p"}]})"},
    {"app_log", server::AppLog{"c", {"x"}, std::string("e")}, R"({"type":"app_log","client_id":"c","lines":["x"],"error":"e"})",
     R"({"client_id":"c","error":"e","lines":["x"]})"},
    {"frontend_diagnostics", server::FrontendDiagnostics{"c", {"x"}, std::string("e")},
     R"({"type":"frontend_diagnostics","client_id":"c","lines":["x"],"error":"e"})",
     R"({"client_id":"c","error":"e","lines":["x"]})"},
    {"app_log_request", server::AppLogRequest{uuid(), 20u}, R"({"type":"app_log_request","request_id":"$U","lines":20})",
     std::nullopt},
    {"frontend_diagnostics_request", server::FrontendDiagnosticsRequest{uuid(), 20u},
     R"({"type":"frontend_diagnostics_request","request_id":"$U","lines":20})", std::nullopt},
};

using DiagnosticsClient = ClientRows;
TEST_P(DiagnosticsClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, DiagnosticsClient, testing::ValuesIn(kClientRows), row_name_of);

using DiagnosticsServer = ServerRows;
TEST_P(DiagnosticsServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, DiagnosticsServer, testing::ValuesIn(kServerRows), row_name_of);

// The value form leaves out an absent error; the text form and the payload carry it as null.
TEST(DiagnosticsValueForm, AbsentErrorIsLeftOut) {
  const ServerMessage msg = server::AppLog{"c", {}, std::nullopt};
  EXPECT_EQ(server_message_text(msg), R"({"type":"app_log","client_id":"c","lines":[],"error":null})");
  const auto value = server_message_to_value(msg);
  EXPECT_FALSE(value.as_object().contains("error"));
  std::string payload;
  write_event_payload(msg, payload);
  EXPECT_EQ(payload, R"({"client_id":"c","error":null,"lines":[]})");
}

}  // namespace
}  // namespace diagnostics_golden_test
}  // namespace marnox::protocol::golden
