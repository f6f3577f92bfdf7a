// Wire text of client messages: envelope, omission rules, value forms and the client's
// own kind, checked byte for byte.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <utility>

#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace messages_client_test {
namespace {

const Uuid kSession = Uuid::parse(marnox::testsupport::node_ids::kA).value();
const Uuid kProject = Uuid::parse(marnox::testsupport::kProjectId).value();
constexpr const char* kSessionText = marnox::testsupport::node_ids::kA;
constexpr const char* kProjectText = marnox::testsupport::kProjectId;

template <class M>
std::string text_of(M variant) {
  auto text = encode_client_message(ClientMessage(std::move(variant)));
  EXPECT_TRUE(text.has_value());
  return text.has_value() ? *text : std::string{};
}

struct WireCase {
  const char* name;
  std::string written;
  std::string wire;
};

template <class... Parts>
std::string s(const Parts&... parts) {
  return (std::string() + ... + parts);
}

class ClientWire : public testing::TestWithParam<WireCase> {};

TEST_P(ClientWire, WritesExactText) { EXPECT_EQ(GetParam().written, GetParam().wire); }

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ClientWire,
    testing::ValuesIn(std::vector<WireCase>{
        // Variants without fields are the tag alone.
        WireCase{"list_sessions", text_of(client::ListSessions{}), R"({"type":"list_sessions"})"},
        WireCase{"keepalive", text_of(client::Keepalive{}), R"({"type":"keepalive"})"},
        WireCase{"cluster_status", text_of(client::ClusterStatus{}), R"({"type":"cluster_status"})"},
        WireCase{"list_connected_clients", text_of(client::ListConnectedClients{}),
                 R"({"type":"list_connected_clients"})"},
        WireCase{"unknown", text_of(client::Unknown{}), R"({"type":"unknown"})"},

        // Left out when absent, but a present empty text is written.
        WireCase{"send_input_no_connection", text_of(client::SendInput{kSession, "ls\n", std::nullopt}),
                 s(R"({"type":"send_input","session_id":")", kSessionText, R"(","input":"ls\n"})")},
        WireCase{"send_input_empty_connection", text_of(client::SendInput{kSession, "x", std::string{}}),
                 s(R"({"type":"send_input","session_id":")", kSessionText,
                   R"(","input":"x","connection_id":""})")},
        WireCase{"app_log_response_no_error", text_of(client::AppLogResponse{kSession, {"a", "b"}, std::nullopt}),
                 s(R"({"type":"app_log_response","request_id":")", kSessionText, R"(","lines":["a","b"]})")},
        WireCase{"app_log_response_error", text_of(client::AppLogResponse{kSession, {}, "no log"}),
                 s(R"({"type":"app_log_response","request_id":")", kSessionText,
                   R"(","lines":[],"error":"no log"})")},
        WireCase{"write_project_file_no_base",
                 text_of(client::WriteProjectFile{kProject, "a.txt", "hi", std::nullopt}),
                 s(R"({"type":"write_project_file","project_id":")", kProjectText,
                   R"(","path":"a.txt","content":"hi"})")},
        WireCase{"write_project_file_base",
                 text_of(client::WriteProjectFile{kProject, "a.txt", "hi", "ab12"}),
                 s(R"({"type":"write_project_file","project_id":")", kProjectText,
                   R"(","path":"a.txt","content":"hi","base_sha256":"ab12"})")},
        WireCase{"create_worktree_no_base", text_of(client::CreateWorktree{kProject, "fix", std::nullopt}),
                 s(R"({"type":"create_worktree","project_id":")", kProjectText, R"(","short_desc":"fix"})")},

        // Plain optionals are written as null.
        WireCase{"update_project_nulls",
                 text_of(client::UpdateProject{kProject, "n", std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, std::nullopt}),
                 s(R"({"type":"update_project","project_id":")", kProjectText,
                   R"(","name":"n","description":null,"working_dir":null,"node_id":null,)",
                   R"("run_as_users":null,"default_shell":null})")},
        WireCase{"update_cluster_config_all_null", text_of(client::UpdateClusterConfig{}),
                 R"({"type":"update_cluster_config","peers":null,"advertise_addresses":null,)"
                 R"("default_pty_shell":null,"default_session_user":null,"keyboard_shortcuts":null,)"
                 R"("tunnel_enabled":null})"},
        WireCase{"cluster_self_update_no_url", text_of(client::ClusterSelfUpdateFromUrl{std::nullopt, std::nullopt, false}),
                 R"({"type":"cluster_self_update_from_url","manifest_url":null,"token":null,)"
                 R"("refresh_artifacts":false})"},
        WireCase{"team_wait_nulls", text_of(client::TeamWait{kProject, std::nullopt, std::nullopt, std::nullopt}),
                 s(R"({"type":"team_wait","team_id":")", kProjectText,
                   R"(","for_session_ids":null,"timeout_ms":null,"wait_id":null})")},
        WireCase{"pair_start_kind_null", text_of(client::PairStart{"n0", std::nullopt, std::nullopt}),
                 R"({"type":"pair_start","client_nonce":"n0","client_name":null,"client_kind":null})"},

        // Empty maps and lists are written unless the field is marked.
        WireCase{"create_project_no_users",
                 text_of(client::CreateProject{"p", std::nullopt, "/w", std::nullopt, {}, std::nullopt}),
                 R"({"type":"create_project","name":"p","description":null,"working_dir":"/w",)"
                 R"("node_id":null,"run_as_users":{},"default_shell":null})"},
        WireCase{"render_plugin_view_no_params", text_of(client::RenderPluginView{"pl", "v", std::nullopt, {}}),
                 R"({"type":"render_plugin_view","plugin_id":"pl","view_id":"v","node_id":null})"},
        WireCase{"render_plugin_view_sorted",
                 text_of(client::RenderPluginView{"pl", "v", std::nullopt, {{"zeta", "1"}, {"alpha", "2"}}}),
                 R"({"type":"render_plugin_view","plugin_id":"pl","view_id":"v","node_id":null,)"
                 R"("params":{"alpha":"2","zeta":"1"}})"},
        WireCase{"plugin_view_action_no_values", text_of(client::PluginViewAction{"pl", "v", std::nullopt, "go", {}}),
                 R"({"type":"plugin_view_action","plugin_id":"pl","view_id":"v","node_id":null,"action":"go"})"},
        WireCase{"plugin_view_action_values",
                 text_of(client::PluginViewAction{"pl", "v", std::nullopt, "go", {{"b", "2"}, {"a", "1"}}}),
                 R"({"type":"plugin_view_action","plugin_id":"pl","view_id":"v","node_id":null,"action":"go",)"
                 R"("values":{"a":"1","b":"2"}})"},
        WireCase{"feature_config_sorted",
                 text_of(client::SetClusterFeatureConfig{true, {{"y", false}, {"x", true}}}),
                 R"({"type":"set_cluster_feature_config","early_access":true,"overrides":{"x":true,"y":false}})"},

        // Bytes: numbers for terminal input, Base64 elsewhere.
        WireCase{"pty_input_bytes", text_of(client::SendPtyInput{kSession, {0, 255}, std::nullopt}),
                 s(R"({"type":"send_pty_input","session_id":")", kSessionText, R"(","data":[0,255]})")},
        WireCase{"pty_input_empty", text_of(client::SendPtyInput{kSession, {}, std::nullopt}),
                 s(R"({"type":"send_pty_input","session_id":")", kSessionText, R"(","data":[]})")},
        WireCase{"upload_note_empty", text_of(client::UploadNote{"n.md", Base64Bytes{}, "r1", std::nullopt}),
                 R"({"type":"upload_note","path":"n.md","data":"","request_id":"r1","node_id":null})"},
        WireCase{"fs_upload_base64",
                 text_of(client::FsUpload{"/f", Base64Bytes{{'h', 'i', '!', 0xff}}, "r", std::nullopt}),
                 R"({"type":"fs_upload","path":"/f","data":"aGkh/w==","request_id":"r","node_id":null})"},

        // Field order is the catalogue's, whatever the names suggest.
        WireCase{"resize_rows_then_cols", text_of(client::ResizePty{kSession, kProject, 24, 80, std::nullopt}),
                 s(R"({"type":"resize_pty","session_id":")", kSessionText, R"(","request_id":")",
                   kProjectText, R"(","rows":24,"cols":80})")},
        WireCase{"get_notifications_negative", text_of(client::GetNotifications{-5}),
                 R"({"type":"get_notifications","since_ms":-5})"},

        // Text escaping: short escapes, \u00xx for other controls, raw UTF-8 and solidus.
        WireCase{"escapes", text_of(client::ListDirectory{"a\"b\\c\nd\x01" "e/\x7f\xc3\xa9"}),
                 "{\"type\":\"list_directory\",\"path\":\"a\\\"b\\\\c\\nd\\u0001e/\x7f\xc3\xa9\"}"},

        // The client's own kind, in every auth.
        WireCase{"auth_with_own_kind", text_of(client::Auth{"tok", "desk", true, app_client_kind()}),
                 R"({"type":"auth","token":"tok","client_name":"desk","prefer_leader":true,)"
                 R"("client_kind":{"kind":"app","platform":"linux-x64","app_version":"1.15.6"}})"},
        WireCase{"auth_cli_without_platform", text_of(client::Auth{"tok", std::nullopt, false, ClientKind{ClientKindCli{}}}),
                 R"({"type":"auth","token":"tok","client_name":null,"prefer_leader":false,)"
                 R"("client_kind":{"kind":"cli","platform":null}})"}}),
    [](const testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST(ClientWire, UnorderedMapsHoldEveryEntry) {
  client::ApproveChatPermissions msg{kSession, {"r1"}, {{"r1", {{"q", "yes"}, {"p", "no"}}}}};
  const auto parsed = boost::json::parse(text_of(std::move(msg))).as_object();
  EXPECT_EQ(std::string_view(parsed.at("type").as_string()), "approve_chat_permissions");
  const auto& inner = parsed.at("answers").as_object().at("r1").as_object();
  EXPECT_EQ(inner.size(), 2u);
  EXPECT_EQ(std::string_view(inner.at("q").as_string()), "yes");
  EXPECT_EQ(std::string_view(inner.at("p").as_string()), "no");
}

TEST(ClientKindOwn, FreshAppValueWithPlatformAndVersion) {
  ClientKind kind = app_client_kind();
  ASSERT_TRUE(std::holds_alternative<ClientKindApp>(kind));
  const auto& app = std::get<ClientKindApp>(kind);
  EXPECT_EQ(app.platform, "linux-x64");
  EXPECT_EQ(app.app_version, "1.15.6");
  std::get<ClientKindApp>(kind).platform.reset();
  EXPECT_EQ(std::get<ClientKindApp>(app_client_kind()).platform, "linux-x64");
}

}  // namespace
}  // namespace messages_client_test
}  // namespace marnox::protocol
