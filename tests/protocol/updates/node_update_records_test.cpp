// The update records of the node protocol: the settings record and the offered-installer
// record as both directions read and write them, the messages that carry them, and the
// conversions to and from a manifest's artefact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../record_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/updates.hpp"

namespace marnox::protocol {
namespace {

using record_cases::check_cases;
using record_cases::check_messages;
using record_cases::RecordCase;

constexpr const char* kDefaults =
    R"({"manifest_url":null,"token":null,"auto_check":true,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900})";

TEST(RemoteUpdateSettingsRead, Table) {
  const std::vector<RecordCase> cases = {
      {"{}", kDefaults},
      {R"({"auto_check":false})",
       R"({"manifest_url":null,"token":null,"auto_check":false,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900})"},
      {R"({"flags_interval_secs":1,"token":"t","manifest_url":"https://u/m.json","other":[1]})",
       R"({"manifest_url":"https://u/m.json","token":"t","auto_check":true,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":1})"},
      {R"({"manifest_url":null,"token":null})", kDefaults},
      {R"(["https://u",null,false])",
       R"({"manifest_url":"https://u","token":null,"auto_check":false,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900})"},
      {"[]", kDefaults},
      {R"(["u","t",true,1,false,2])",
       R"({"manifest_url":"u","token":"t","auto_check":true,"interval_secs":1,"fetch_flags":false,"flags_interval_secs":2})"},
      {R"({"token":"a","token":"b"})", "!duplicate field `token`"},
      {R"({"interval_secs":-1})", "!invalid value: integer `-1`, expected u64"},
      {R"({"interval_secs":1.5})", "!invalid type: floating point `1.5`, expected u64"},
      {R"({"interval_secs":null})", "!invalid type: null, expected u64"},
      {R"({"auto_check":null})", "!invalid type: null, expected a boolean"},
      {R"({"manifest_url":5})", "!invalid type: integer `5`, expected a string"},
      {R"("text")", "!invalid type: string \"text\", expected struct RemoteUpdateSettings"},
  };
  check_cases<RemoteUpdateSettings>(cases);
  check_cases<RemoteUpdateSettings>(cases, /*as_argument=*/true);
  // More than six values: refused (the wording of the length error is the codec's own).
  auto seven = from_json<RemoteUpdateSettings>(R"(["u","t",true,1,false,2,3])");
  ASSERT_FALSE(seven.has_value());
  EXPECT_TRUE(seven.error().text.starts_with("invalid length 7, expected ")) << seven.error().text;
}

constexpr const char* kInfo =
    R"({"kind":"app_installer","platform":"linux-x64","version":"1.16.0","sha256":"ab","size":10,"build_date":"","filename":"m.AppImage","signatures":[{"key_id":"k","sig":"s"}]})";

TEST(ClientArtifactInfoRead, Table) {
  const std::vector<RecordCase> cases = {
      {R"({"kind":"app_installer","platform":"linux-x64","version":"1.16.0","sha256":"ab","size":10,"filename":"m.AppImage","signatures":[{"key_id":"k","sig":"s"}]})",
       kInfo},
      // camelCase is no alias: an unlisted key, ignored.
      {R"({"buildDate":"2026","kind":"app_installer","platform":"linux-x64","version":"1.16.0","sha256":"ab","size":10,"filename":"m.AppImage","signatures":[{"key_id":"k","sig":"s"}]})",
       kInfo},
      {R"(["app_installer","linux-x64","1.16.0","ab",10,"","m.AppImage",[{"key_id":"k","sig":"s"}]])", kInfo},
      {R"({"kind":{"app_installer":null},"platform":"linux-x64","version":"1.16.0","sha256":"ab","size":10,"filename":"m.AppImage","signatures":[{"key_id":"k","sig":"s"}]})",
       kInfo},
      {R"(["app_installer","linux-x64","1.16.0","ab",10,"","m.AppImage"])",
       "!invalid length 7, expected struct ClientArtifactInfo with 8 elements"},
      {R"({"kind":"daemon","platform":"p","version":"v","sha256":"s","size":1,"filename":"f","signatures":[]})",
       "!unknown variant `daemon`, expected one of `cli`, `app_installer`, `android_apk`"},
      {R"({"kind":"cli","platform":"p","version":"v","sha256":"s","size":1,"filename":"f"})",
       "!missing field `signatures`"},
      {R"({"kind":"cli","platform":"p","version":"v","sha256":"s","size":1,"build_date":null,"filename":"f","signatures":[]})",
       "!invalid type: null, expected a string"},
      {R"({"kind":"cli","kind":"cli"})", "!duplicate field `kind`"},
      {"7", "!invalid type: integer `7`, expected struct ClientArtifactInfo"},
  };
  check_cases<ClientArtifactInfo>(cases);
  check_cases<ClientArtifactInfo>(cases, /*as_argument=*/true);
}

TEST(UpdateMessages, NodeMessagesRead) {
  const std::string info_in =
      R"({"kind":"cli","platform":"linux-x64","version":"1.0.0","sha256":"ab","size":3,"filename":"c","signatures":[]})";
  const std::string info_out =
      R"({"kind":"cli","platform":"linux-x64","version":"1.0.0","sha256":"ab","size":3,"build_date":"","filename":"c","signatures":[]})";
  const std::vector<RecordCase> cases = {
      {R"({"type":"remote_update_settings","settings":{"auto_check":false}})",
       R"({"type":"remote_update_settings","settings":{"manifest_url":null,"token":null,"auto_check":false,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900}})"},
      {R"({"type":"remote_update_settings"})", "!missing field `settings`"},
      {R"({"type":"remote_update_settings","settings":{},"settings":{}})", "!duplicate field `settings`"},
      {R"(["remote_update_settings"])",
       "!invalid length 0, expected struct variant ServerMessage::RemoteUpdateSettings with 1 element"},
      {R"({"type":"remote_update_settings","settings":{"interval_secs":-1}})", "!invalid value: "},
      {R"({"type":"client_artifact_list","entries":[)" + info_in + "]}",
       R"({"type":"client_artifact_list","entries":[)" + info_out + "]}"},
      {R"({"type":"client_artifact_list","entries":[{"kind":"daemon","platform":"p","version":"v","sha256":"s","size":1,"filename":"f","signatures":[]}]})",
       "!unknown variant `daemon`, expected one of `cli`, `app_installer`, `android_apk`"},
      {R"({"type":"client_artifact_list"})", "!missing field `entries`"},
      {R"({"type":"daemon_update_ack","ok":true,"message":"m"})",
       R"({"type":"daemon_update_ack","node_id":null,"ok":true,"message":"m"})"},
      {R"({"type":"remote_update_available","manifest_url":"u","manifest_version":"1.0.0","daemon_version":"0.9.0"})",
       R"({"type":"remote_update_available","manifest_url":"u","manifest_version":"1.0.0","manifest_build_date":"","daemon_version":"0.9.0"})"},
      {R"({"type":"client_artifact_chunk","kind":"app_installer","platform":"p","version":"v","sha256":"s","filename":"f","total_size":3,"offset":0,"data":"YWJj"})",
       "!missing field `last`"},
      {R"({"type":"client_artifact_chunk","kind":"app_installer","platform":"p","version":"v","sha256":"s","filename":"f","total_size":3,"offset":0,"data":"YWJj","last":true})",
       R"({"type":"client_artifact_chunk","kind":"app_installer","platform":"p","version":"v","sha256":"s","filename":"f","total_size":3,"offset":0,"data":"YWJj","last":true})"},
      {R"({"type":"client_artifact_error","kind":"app_installer","platform":"p"})", "!missing field `message`"},
  };
  check_messages(cases);
}

TEST(UpdateMessages, ClientMessagesWrite) {
  struct Case {
    ClientMessage msg;
    std::string json;
  };
  const Case cases[] = {
      {client::GetRemoteUpdateSettings{}, R"({"type":"get_remote_update_settings"})"},
      {client::SetRemoteUpdateSettings{},
       std::string(R"({"type":"set_remote_update_settings","settings":)") + kDefaults + "}"},
      {client::ClusterSelfUpdateFromUrl{std::nullopt, std::nullopt, false},
       R"({"type":"cluster_self_update_from_url","manifest_url":null,"token":null,"refresh_artifacts":false})"},
      {client::DaemonSelfUpdateFromUrl{"u", "", true},
       R"({"type":"daemon_self_update_from_url","manifest_url":"u","token":"","refresh_artifacts":true})"},
      {client::RelayDaemonSelfUpdateFromUrl{"n", "u", std::nullopt, false},
       R"({"type":"relay_daemon_self_update_from_url","target_node_id":"n","manifest_url":"u","token":null,"refresh_artifacts":false})"},
      {client::ListClientArtifacts{}, R"({"type":"list_client_artifacts"})"},
      {client::DownloadClientArtifact{ClientArtifactKind::AppInstaller, "linux-x64"},
       R"({"type":"download_client_artifact","kind":"app_installer","platform":"linux-x64"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.msg), c.json);
}

TEST(UpdateMessages, SettingsTokenIsMaskedInDiagnostics) {
  server::RemoteUpdateSettings m;
  m.settings.token = "very-secret-token";
  const std::string text = debug_text(ServerMessage(m));
  EXPECT_EQ(text.find("very-secret-token"), std::string::npos) << text;
  EXPECT_NE(server_message_text(ServerMessage(m)).find("very-secret-token"), std::string::npos);
}

TEST(ClientArtifactInfoConversions, RoundTripAndDaemon) {
  RemoteArtifact a;
  a.kind = RemoteArtifactKind::AndroidApk;
  a.platform = "android";
  a.filename = "m.apk";
  a.sha256 = "ab";
  a.size = 9;
  a.url = "https://example.invalid/m.apk";
  a.build_date = "2026-01-01T00:00:00Z";
  a.version = "1.2.3";
  a.signatures = {{"k", "s"}};
  auto info = ClientArtifactInfo::from_remote(a);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, ClientArtifactKind::AndroidApk);
  RemoteArtifact back = info->to_remote_artifact();
  EXPECT_EQ(back.url, "");
  back.url = a.url;
  EXPECT_EQ(back, a);
  a.kind = RemoteArtifactKind::Daemon;
  EXPECT_FALSE(ClientArtifactInfo::from_remote(a));
}

}  // namespace
}  // namespace marnox::protocol
