// Node updates, node administration and the client's identity through the whole back end
// (marnox-headless) against the simulated node: the exact frame each forwarding command
// sends, its argument errors and the texts without a link, and the events that the node's
// acknowledgements, settings and installer lists become.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "../route_expectations.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/traced_host.hpp"

using marnox::testsupport::HeadlessHost;
using marnox::testsupport::LinkedHost;
using marnox::testsupport::SimNode;
namespace json = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace node_updates_headless_test {
namespace {

using marnox::testsupport::Await;

constexpr const char* kDefaultSettings =
    R"("settings":{"manifest_url":null,"token":null,"auto_check":true,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900})";

TEST(NodeUpdatesHeadless, EachCommandSendsItsExactFrame) {
  const std::string empty_settings = std::string(R"({"type":"set_remote_update_settings",)") + kDefaultSettings + "}";
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"request_remote_update_settings", "{}", R"({"type":"get_remote_update_settings"})"},
      {"save_remote_update_settings", R"({"settings":{}})", empty_settings},
      {"save_remote_update_settings",
       R"({"settings":{"extra":1,"token":"tok","manifest_url":"https://u/m.json","interval_secs":60}})",
       R"({"type":"set_remote_update_settings","settings":{"manifest_url":"https://u/m.json","token":"tok","auto_check":true,"interval_secs":60,"fetch_flags":true,"flags_interval_secs":900}})"},
      {"save_remote_update_settings", R"({"settings":["https://u",null,false]})",
       R"({"type":"set_remote_update_settings","settings":{"manifest_url":"https://u","token":null,"auto_check":false,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900}})"},
      {"daemon_update_from_url", R"({"manifestUrl":" https://u ","token":"","refreshArtifacts":false})",
       R"({"type":"daemon_self_update_from_url","manifest_url":" https://u ","token":"","refresh_artifacts":false})"},
      {"daemon_update_from_url", R"({"manifestUrl":"https://u","refreshArtifacts":true})",
       R"({"type":"daemon_self_update_from_url","manifest_url":"https://u","token":null,"refresh_artifacts":true})"},
      {"relay_daemon_self_update_from_url",
       R"({"targetNodeId":"not-a-uuid","manifestUrl":"u","token":"t","refreshArtifacts":false})",
       R"({"type":"relay_daemon_self_update_from_url","target_node_id":"not-a-uuid","manifest_url":"u","token":"t","refresh_artifacts":false})"},
      {"cluster_update_all_from_url", R"({"manifestUrl":null,"refreshArtifacts":false})",
       R"({"type":"cluster_self_update_from_url","manifest_url":null,"token":null,"refresh_artifacts":false})"},
      {"cluster_update_all_from_url", R"({"manifestUrl":"","token":null,"refreshArtifacts":true})",
       R"({"type":"cluster_self_update_from_url","manifest_url":"","token":null,"refresh_artifacts":true})"},
      {"relay_daemon_restart", R"({"targetNodeId":"n-1"})", R"({"type":"relay_daemon_restart","target_node_id":"n-1"})"},
      {"relay_enable_tls", R"({"targetNodeId":"n"})",
       R"({"type":"relay_enable_tls","target_node_id":"n","tailscale_name":null})"},
      {"relay_enable_tls", R"({"targetNodeId":"n","tailscaleName":null})",
       R"({"type":"relay_enable_tls","target_node_id":"n","tailscale_name":null})"},
      {"relay_enable_tls", R"({"targetNodeId":"n","tailscaleName":" "})",
       R"({"type":"relay_enable_tls","target_node_id":"n","tailscale_name":" "})"},
      {"relay_tunnel_enable", R"({"enabled":false})", R"({"type":"relay_tunnel_enable","enabled":false})"},
      {"request_client_artifact_list", "{}", R"({"type":"list_client_artifacts"})"},
  };
  LinkedHost l({.connect = Await::Connected});
  // The connect's own requests may still be arriving: count frames of each type only.
  l.expect_requests(cases, {}, marnox::testsupport::Among::ItsType);
}

TEST(NodeUpdatesHeadless, ArgumentErrorsSendNothing) {
  const std::pair<const char*, const char*> settings_cases[] = {
      {R"({"interval_secs":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"interval_secs":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"interval_secs":null})", "invalid type: null, expected u64"},
  };
  LinkedHost l({.connect = Await::Connected});
  auto ours = [&] {
    std::size_t n = 0;
    for (const char* t : {"set_remote_update_settings", "daemon_self_update_from_url", "relay_tunnel_enable",
                          "relay_daemon_restart"})
      n += l.frames_of_type(t).size();
    return n;
  };
  for (const auto& [settings, why] : settings_cases) {
    auto r = l.host.call("save_remote_update_settings", json::parse(std::string(R"({"settings":)") + settings + "}"));
    ASSERT_FALSE(r.ok) << settings;
    EXPECT_EQ(r.error, std::string("invalid args `settings` for command `save_remote_update_settings`: ") + why);
  }
  // A key given twice inside the record (sent as raw text: a JSON parser would merge it).
  l.host.send_line(R"({"id":9001,"cmd":"save_remote_update_settings","args":{"settings":{"token":"a","token":"b"}}})");
  auto twice = l.host.wait_answer(9001);
  EXPECT_EQ(twice.error,
            "invalid args `settings` for command `save_remote_update_settings`: duplicate field `token`");
  auto seven = l.host.call("save_remote_update_settings", json::parse(R"({"settings":[null,null,true,1,true,1,7]})"));
  EXPECT_FALSE(seven.ok);
  auto r = l.host.call("daemon_update_from_url", json::parse(R"({"manifestUrl":"u"})"));
  EXPECT_EQ(r.error, "invalid args `refreshArtifacts` for command `daemon_update_from_url`: command "
                     "daemon_update_from_url missing required key refreshArtifacts");
  r = l.host.call("relay_tunnel_enable", json::parse(R"({"enabled":"yes"})"));
  EXPECT_EQ(r.error, "invalid args `enabled` for command `relay_tunnel_enable`: invalid type: string \"yes\", "
                     "expected a boolean");
  r = l.host.call("relay_tunnel_enable", json::object{});
  EXPECT_FALSE(r.ok);
  r = l.host.call("relay_daemon_restart", json::parse(R"({"targetNodeId":5})"));
  EXPECT_FALSE(r.ok);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ours(), 0u);
}

TEST(NodeUpdatesHeadless, WithoutALinkEveryForwardingCommandSaysSo) {
  HeadlessHost host;
  const std::pair<const char*, const char*> cases[] = {
      {"request_remote_update_settings", "{}"},
      {"save_remote_update_settings", R"({"settings":{}})"},
      {"daemon_update_from_url", R"({"manifestUrl":"u","refreshArtifacts":false})"},
      {"relay_daemon_self_update_from_url", R"({"targetNodeId":"n","manifestUrl":"u","refreshArtifacts":false})"},
      {"cluster_update_all_from_url", R"({"refreshArtifacts":false})"},
      {"relay_daemon_restart", R"({"targetNodeId":"n"})"},
      {"relay_enable_tls", R"({"targetNodeId":"n"})"},
      {"relay_tunnel_enable", R"({"enabled":true})"},
      {"request_client_artifact_list", "{}"},
  };
  for (const auto& [cmd, args] : cases) {
    auto r = host.call(cmd, json::parse(args));
    EXPECT_FALSE(r.ok) << cmd;
    EXPECT_EQ(r.error, "not connected to daemon") << cmd;
  }
  auto info = host.call("get_active_connection_info");
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_TRUE(info.value.is_null());
}

TEST(NodeUpdatesHeadless, AcknowledgementsBecomeEvents) {
  LinkedHost l({.connect = Await::Connected});
  l.node.updates().set_ack(false, "manifest unreachable");
  ASSERT_TRUE(l.host.call("daemon_update_from_url", json::parse(R"({"manifestUrl":"u","refreshArtifacts":false})")).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:daemon-update-ack"));
  ASSERT_TRUE(l.host.wait_event("kolm:cluster-action-ack"));
  EXPECT_EQ(l.events_named("kolm:daemon-update-ack").back().payload,
            json::parse(R"({"node_id":"node-1","ok":false,"message":"manifest unreachable"})"));
  EXPECT_EQ(l.events_named("kolm:cluster-action-ack").back().payload,
            json::parse(R"({"action":"update_node_daemon","node_id":"node-1","ok":false,"message":"manifest unreachable"})"));

  l.node.updates().set_ack(true, "done");
  ASSERT_TRUE(l.host.call("cluster_update_all_from_url", json::parse(R"({"refreshArtifacts":false})")).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:daemon-update-ack", 2));
  ASSERT_TRUE(l.host.wait_event("kolm:cluster-action-ack", 2));
  EXPECT_EQ(l.events_named("kolm:daemon-update-ack").back().payload,
            json::parse(R"({"node_id":null,"ok":true,"message":"done"})"));
  EXPECT_EQ(l.events_named("kolm:cluster-action-ack").back().payload,
            json::parse(R"({"action":"update_node_daemon","node_id":null,"ok":true,"message":"done"})"));

  const std::pair<const char*, const char*> admin[] = {
      {"relay_daemon_restart", R"({"action":"restart_node_daemon","node_id":"n2","ok":true,"message":"done"})"},
      {"relay_enable_tls", R"({"action":"enable_tls","node_id":"n2","ok":true,"message":"done"})"},
      {"relay_tunnel_enable", R"({"action":"enable_tunnel_cluster","ok":true,"message":"done"})"},
  };
  std::size_t acks = 2;
  for (const auto& [cmd, want] : admin) {
    auto r = l.host.call(cmd, json::parse(R"({"targetNodeId":"n2","enabled":true})"));
    ASSERT_TRUE(r.ok) << cmd << ": " << r.error;
    ASSERT_TRUE(l.host.wait_event("kolm:cluster-action-ack", ++acks)) << cmd;
    EXPECT_EQ(l.events_named("kolm:cluster-action-ack").back().payload, json::parse(want)) << cmd;
  }
  // A restart acknowledgement without a node id still names it, as null.
  l.node.push_text(R"({"type":"daemon_restart_ack","ok":false,"message":"m"})");
  ASSERT_TRUE(l.host.wait_event("kolm:cluster-action-ack", ++acks));
  EXPECT_EQ(l.events_named("kolm:cluster-action-ack").back().payload,
            json::parse(R"({"action":"restart_node_daemon","node_id":null,"ok":false,"message":"m"})"));
  EXPECT_EQ(l.events_named("kolm:daemon-update-ack").size(), 2u);
}

TEST(NodeUpdatesHeadless, SettingsComeBackWithTheirTokenWhichNeverReachesTheLog) {
  LinkedHost l({.host = marnox::testsupport::traced_host(), .connect = Await::Connected});
  const std::string secret = "update-token-5f1e9a";
  auto r = l.host.call("save_remote_update_settings",
                       json::parse(R"({"settings":{"manifest_url":"https://u/m.json","token":")" + secret + R"("}})"));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(l.node.wait_for_type("set_remote_update_settings"));
  ASSERT_TRUE(l.host.call("request_remote_update_settings").ok);
  ASSERT_TRUE(l.host.wait_event("kolm:remote-update-settings"));
  EXPECT_EQ(l.events_named("kolm:remote-update-settings").back().payload,
            json::parse(R"({"settings":{"manifest_url":"https://u/m.json","token":")" + secret +
                        R"(","auto_check":true,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900}})"));

  // Whenever it arrives, the node's record becomes the event with all six keys.
  l.node.push_text(R"({"type":"remote_update_settings","settings":{"auto_check":false}})");
  ASSERT_TRUE(l.host.wait_event("kolm:remote-update-settings", 2));
  EXPECT_EQ(l.events_named("kolm:remote-update-settings").back().payload,
            json::parse(R"({"settings":{"manifest_url":null,"token":null,"auto_check":false,"interval_secs":21600,"fetch_flags":true,"flags_interval_secs":900}})"));
  // A record that does not read drops the whole message.
  l.node.push_text(R"({"type":"remote_update_settings","settings":{"interval_secs":-1}})");
  l.node.push_text(R"({"type":"remote_update_available","manifest_url":"u","manifest_version":"1.16.0","daemon_version":"1.15.6"})");
  ASSERT_TRUE(l.host.wait_event("kolm:remote-update-available"));
  EXPECT_EQ(l.host.count_events("kolm:remote-update-settings"), 2u);
  EXPECT_EQ(l.events_named("kolm:remote-update-available").back().payload,
            json::parse(R"({"manifest_url":"u","manifest_version":"1.16.0","manifest_build_date":"","daemon_version":"1.15.6"})"));

  l.host.close_stdin();
  l.host.wait_exit();
  std::size_t logs = 0;
  for (const auto& e : fs::recursive_directory_iterator(l.host.log_dir())) {
    if (!e.is_regular_file()) continue;
    ++logs;
    std::ifstream in(e.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find(secret), std::string::npos) << e.path();
  }
  EXPECT_GT(logs, 0u);
}

TEST(NodeUpdatesHeadless, ArtifactListEvent) {
  LinkedHost l({.connect = Await::Connected});
  marnox::protocol::ClientArtifactInfo a;
  a.kind = marnox::protocol::ClientArtifactKind::AppInstaller;
  a.platform = "linux-x64-tar";
  a.version = "1.16.0";
  a.sha256 = std::string(64, 'a');
  a.size = 3;
  a.filename = "marnox-1.16.0.tar.gz";
  a.signatures = {{"k", "s"}};
  l.node.updates().offer(a, "abc");
  ASSERT_TRUE(l.host.call("request_client_artifact_list").ok);
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-list"));
  EXPECT_EQ(l.events_named("kolm:client-artifact-list").back().payload,
            json::parse(R"({"entries":[{"kind":"app_installer","platform":"linux-x64-tar","version":"1.16.0","sha256":")" +
                        std::string(64, 'a') +
                        R"(","size":3,"build_date":"","filename":"marnox-1.16.0.tar.gz","signatures":[{"key_id":"k","sig":"s"}]}]})"));
  // One entry of an unknown kind loses the whole list.
  l.node.push_text(R"({"type":"client_artifact_list","entries":[{"kind":"daemon","platform":"p","version":"v","sha256":"s","size":1,"filename":"f","signatures":[]}]})");
  l.node.push_text(R"({"type":"client_artifact_list","entries":[]})");
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-list", 2));
  EXPECT_EQ(l.events_named("kolm:client-artifact-list").back().payload, json::parse(R"({"entries":[]})"));
}

TEST(NodeUpdatesHeadless, IdentityAndConnectionInfo) {
  LinkedHost l({.connect = Await::Connected});
  const std::pair<const char*, const char*> cases[] = {
      {"get_app_version", "1.15.6"},
      {"get_app_build_date", "2026-10-13T02:12:31Z"},
      {"get_app_artifact_kind", "app_installer"},
      // The headless host runs from the build tree: an unpacked tarball.
      {"get_app_platform", "linux-x64-tar"},
  };
  for (const auto& [cmd, want] : cases) {
    auto r = l.host.call(cmd);
    ASSERT_TRUE(r.ok) << cmd << ": " << r.error;
    EXPECT_EQ(r.value, json::value(want)) << cmd;
  }
  auto info = l.host.call("get_active_connection_info");
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.value, json::parse(R"({"address":")" + l.node.plain_address() + R"(","token":"node-token","route":"plain","http_base":"http://)" +
                                    l.node.plain_address() + R"("})"));
}

}  // namespace

}  // namespace node_updates_headless_test

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kUpdatesSpecialRoutes{
    // Raised under another name, or with another payload.
    {"daemon_update_ack", marnox::tables::Kind::Custom},
    // State, reply slots, log records.
    {"client_artifact_chunk", marnox::tables::Kind::Custom},
    {"client_artifact_error", marnox::tables::Kind::Custom, "kolm:client-artifact-error"},
};
}  // namespace
