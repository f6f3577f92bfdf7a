// Writing node messages back: as text (for the messages handed to the user interface
// whole) and as JSON values; diagnostic text; the table of messages handed over whole.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <string>
#include <utility>

#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/messages/whole_events.hpp"
#include "server_message_cases.hpp"

namespace marnox::protocol::server_write {
namespace {

using server_message_cases::decoded;
using server_message_cases::kSession;
using server_message_cases::kSessionText;
using server_message_cases::with_session;

// ---- writing as text ---------------------------------------------------------------------

server::AuthResult auth_result(bool success, std::optional<std::string> cluster_token = std::nullopt) {
  server::AuthResult result;
  result.success = success;
  result.cluster_token = std::move(cluster_token);
  return result;
}

server::PairResult pair_refused(PairFailure failure) {
  server::PairResult result;
  result.failure = std::move(failure);
  return result;
}

struct TextCase {
  const char* name;
  ServerMessage msg;
  std::string text;
};

class ServerText : public testing::TestWithParam<TextCase> {};

TEST_P(ServerText, WritesExactTextThatReadsBack) {
  EXPECT_EQ(server_message_text(GetParam().msg), with_session(GetParam().text));
  const auto back = decode_server_message(with_session(GetParam().text));
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_TRUE(*back == GetParam().msg);
  std::string appended = "prefix";
  ASSERT_TRUE(write_server_message(GetParam().msg, appended).has_value());
  EXPECT_EQ(appended, "prefix" + with_session(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ServerText,
    testing::ValuesIn(std::vector<TextCase>{
        TextCase{"keepalive_ack", server::KeepaliveAck{}, R"({"type":"keepalive_ack"})"},
        TextCase{"notes_changed", server::NotesChanged{}, R"({"type":"notes_changed"})"},
        TextCase{"unknown", server::Unknown{}, R"({"type":"unknown"})"},
        TextCase{"auth_result_success_only", auth_result(true),
                 R"({"type":"auth_result","success":true,"message":null,"daemon_version":null,"platform":null})"},
        TextCase{"auth_result_full",
                 server::AuthResult{true, "ok", "1.2", "linux", "ct", "node", "2026", "c1"},
                 R"({"type":"auth_result","success":true,"message":"ok","daemon_version":"1.2","platform":"linux",)"
                 R"("cluster_token":"ct","node_name":"node","build_date":"2026","connection_id":"c1"})"},
        TextCase{"pair_result_locked", pair_refused(PairFailureLocked{42}),
                 R"({"type":"pair_result","success":false,"failure":{"kind":"locked","until_ms":42}})"},
        TextCase{"pair_result_expired", pair_refused(PairFailureExpired{}),
                 R"({"type":"pair_result","success":false,"failure":{"kind":"expired"}})"},
        TextCase{"pair_result_success", server::PairResult{true, std::nullopt, std::nullopt, std::nullopt, "t", std::nullopt},
                 R"({"type":"pair_result","success":true,"token":"t"})"},
        TextCase{"identity_proof_no_cluster", server::IdentityProof{"n", "p", std::nullopt},
                 R"({"type":"identity_proof","node_id":"n","node_proof":"p"})"},
        TextCase{"agent_idle_no_chat", server::AgentIdle{kSession, std::nullopt, std::nullopt, "/w", ""},
                 R"({"type":"agent_idle","session_id":"$S","session_name":null,"working_dir":"/w","detail":""})"},
        TextCase{"app_log_null_error", server::AppLog{"c", {}, std::nullopt},
                 R"({"type":"app_log","client_id":"c","lines":[],"error":null})"},
        TextCase{"report_chunk_base64", server::ReportAttachmentChunk{"r", 0, 1, "m", Base64Bytes{{7}}},
                 R"({"type":"report_attachment_chunk","request_id":"r","offset":0,"total":1,"mime":"m","data":"Bw=="})"},
        TextCase{"time_whole_second",
                 server::ChatContextFile{kSession, "p", "c", true, UtcTime::from_unix_seconds(1767348000)},
                 R"({"type":"chat_context_file","chat_id":"$S","path":"p","content":"c","stale":true,)"
                 R"("cached_at":"2026-01-02T10:00:00Z"})"},
        TextCase{"time_half_second",
                 server::ChatContextFile{kSession, "p", "c", true, UtcTime::from_unix_seconds(1767348000, 500000000)},
                 R"({"type":"chat_context_file","chat_id":"$S","path":"p","content":"c","stale":true,)"
                 R"("cached_at":"2026-01-02T10:00:00.500Z"})"},
        TextCase{"client_notice_minimal",
                 server::ClientNotice{{ClientNoticeLevel::Warning, ClientNoticeCode::OutputLagged, "slow"}},
                 R"({"type":"client_notice","notice":{"level":"warning","code":"output_lagged","message":"slow"}})"},
        TextCase{"client_list",
                 server::ClientList{{{"c1", std::nullopt, std::nullopt, "1.2.3.4:5", -7},
                                     {"c2", ClientKind{ClientKindCli{"mac"}}, "n", "p", 9}}},
                 R"({"type":"client_list","clients":[{"connection_id":"c1","kind":null,"name":null,"peer":"1.2.3.4:5",)"
                 R"("connected_at":-7},{"connection_id":"c2","kind":{"kind":"cli","platform":"mac"},"name":"n",)"
                 R"("peer":"p","connected_at":9}]})"}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(ServerText, RewrittenFromTheDecodedMessageNotTheFrame) {
  EXPECT_EQ(server_message_text(decoded(R"({"message":"m","plugin_id":"p","type":"plugin_error"})")),
            R"({"type":"plugin_error","plugin_id":"p","message":"m"})");
  EXPECT_EQ(server_message_text(decoded(R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t","x":1})")),
            R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t"})");
  // Plugin messages reach the user interface in this form: an absent plugin id is left out.
  EXPECT_EQ(server_message_text(decoded(R"({"type":"plugin_error","message":"m"})")),
            R"({"type":"plugin_error","message":"m"})");
}

// ---- writing as a JSON value -----------------------------------------------------------

struct ValueCase {
  const char* name;
  ServerMessage msg;
  std::string serialized;  // members in key order
};

class ServerValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ServerValue, BuildsSortedValueThatReadsBack) {
  const boost::json::value value = server_message_to_value(GetParam().msg);
  EXPECT_EQ(boost::json::serialize(value), with_session(GetParam().serialized));
  const auto back = decode_server_message(boost::json::serialize(value));
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_TRUE(*back == GetParam().msg);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ServerValue,
    testing::ValuesIn(std::vector<ValueCase>{
        ValueCase{"keepalive_ack", server::KeepaliveAck{}, R"({"type":"keepalive_ack"})"},
        ValueCase{"unknown", server::Unknown{}, R"({"type":"unknown"})"},
        ValueCase{"chat_deleted", server::ChatDeleted{kSession}, R"({"chat_id":"$S","type":"chat_deleted"})"},
        ValueCase{"auth_result_success_only", auth_result(true),
                  R"({"daemon_version":null,"message":null,"platform":null,"success":true,"type":"auth_result"})"},
        // The value form also leaves these absent optionals out.
        ValueCase{"app_log_no_error", server::AppLog{"c", {"l"}, std::nullopt},
                  R"({"client_id":"c","lines":["l"],"type":"app_log"})"},
        ValueCase{"app_log_error", server::AppLog{"c", {}, "e"},
                  R"({"client_id":"c","error":"e","lines":[],"type":"app_log"})"},
        ValueCase{"note_error_sparse", server::NoteError{std::nullopt, std::nullopt, std::nullopt, "m"},
                  R"({"message":"m","node_id":null,"type":"note_error"})"},
        ValueCase{"plugin_error_no_plugin", server::PluginError{std::nullopt, "m"},
                  R"({"message":"m","type":"plugin_error"})"},
        ValueCase{"ssh_connect_failed_no_key",
                  server::SshConnectFailed{"n", kSession, SshFailureReason::Unreachable, "d", std::nullopt,
                                           std::nullopt},
                  R"({"connection_id":"$S","detail":"d","node_id":"n","reason":"unreachable","type":"ssh_connect_failed"})"},
        ValueCase{"one_byte_base64", server::NoteBinary{std::nullopt, "p", Base64Bytes{{1}}, "m", "h"},
                  R"({"data":"AQ==","mime":"m","node_id":null,"path":"p","sha256":"h","type":"note_binary"})"},
        ValueCase{"notice_without_detail",
                  server::ClientNotice{{ClientNoticeLevel::Info, ClientNoticeCode::ClusterOwnerLookup, "m"}},
                  R"({"notice":{"code":"cluster_owner_lookup","level":"info","message":"m"},"type":"client_notice"})"}}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// ---- diagnostic text --------------------------------------------------------------------

TEST(ServerDebugText, NamesFieldsAndMasksCredentials) {
  EXPECT_EQ(debug_text(ServerMessage{server::KeepaliveAck{}}), "KeepaliveAck");
  EXPECT_EQ(debug_text(ServerMessage{server::Unknown{}}), "Unknown");
  EXPECT_EQ(debug_text(ServerMessage{server::AuthResult{}}),
            "AuthResult { success: false, message: None, daemon_version: None, platform: None, "
            "cluster_token: None, node_name: None, build_date: None, connection_id: None }");
  EXPECT_EQ(debug_text(ServerMessage{server::ProjectFileChunk{"r", Base64Bytes{{0, 10, 255}}, 1, 2, false}}),
            "ProjectFileChunk { request_id: \"r\", data: [0, 10, 255], offset: 1, total_size: 2, eof: false }");
  EXPECT_EQ(debug_text(ServerMessage{server::ClientNotice{
                {ClientNoticeLevel::Warning, ClientNoticeCode::OutputLagged, "m", std::nullopt, kSession}}}),
            std::string("ClientNotice { notice: ClientNotice { level: Warning, code: OutputLagged, message: \"m\", "
                        "detail: None, session_id: Some(") +
                kSessionText + ") } }");

  const std::string pair = debug_text(ServerMessage{server::PairResult{true, std::nullopt, "proof-visible",
                                                                       "node", "secret-token", "secret-cluster"}});
  EXPECT_NE(pair.find("server_proof: Some(\"proof-visible\")"), std::string::npos) << pair;
  EXPECT_EQ(pair.find("secret"), std::string::npos) << pair;
  EXPECT_NE(pair.find("token: Some("), std::string::npos) << pair;
  EXPECT_NE(pair.find("cluster_token: Some("), std::string::npos) << pair;

  const std::string auth = debug_text(ServerMessage{auth_result(true, "ct-secret")});
  EXPECT_EQ(auth.find("ct-secret"), std::string::npos) << auth;
}

// ---- messages handed over whole ---------------------------------------------------------

TEST(WholeMessageEvents, PluginMessagesOnly) {
  // Each event is "kolm:" and the tag in kebab case; only the rendered view is named shorter.
  const std::string tags[] = {"plugins", "plugin_inspected", "plugin_saved", "plugin_removed", "plugin_status",
                              "plugin_log", "plugin_view_rendered", "plugin_command_finished", "plugin_error"};
  for (const std::string& tag : tags) {
    std::string event = "kolm:" + tag;
    std::replace(event.begin(), event.end(), '_', '-');
    if (tag == "plugin_view_rendered") event = "kolm:plugin-view";
    EXPECT_EQ(whole_message_event(tag), event) << tag;
  }
  EXPECT_EQ(kWholeMessageEvents.size(), std::size(tags));
  for (const char* tag : {"plugin-view-rendered", "kolm:plugin-view", "error", "client_notice", "unknown", ""}) {
    EXPECT_FALSE(whole_message_event(tag).has_value()) << tag;
  }

  const ServerMessage removed = decoded(R"({"type":"plugin_removed","id":"my.plugin"})");
  EXPECT_EQ(whole_message_event(removed), "kolm:plugin-removed");
  EXPECT_EQ(server_message_text(removed), R"({"type":"plugin_removed","id":"my.plugin"})");
  EXPECT_FALSE(whole_message_event(ServerMessage{server::Error{"m"}}).has_value());
}

}  // namespace
}  // namespace marnox::protocol::server_write
