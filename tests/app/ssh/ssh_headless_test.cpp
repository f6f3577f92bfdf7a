// The SSH commands and feature flags through the whole back end against the simulated node:
// the exact frame each command queues, the argument and link failures, the event of every
// answer (object and array form, number tags), a broken frame dropped while the next one
// arrives, and the secrets kept out of every log line, event and error.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

#include "../route_expectations.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox::testsupport::e2e;

namespace ssh_headless_test {
namespace {

using namespace marnox::testsupport::node_ids;

const std::string kTimes = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z")";
// The connection as the user interface gives it (no port, no extra_args) and as it is sent.
const std::string kConnArg = R"({"id":"$A","name":"web","host":"h","username":"u","auth":{"method":"password"},)" + kTimes + "}";
const std::string kConnSent = R"({"id":"$A","node_id":null,"name":"web","host":"h","port":22,"username":"u",)"
                              R"("auth":{"method":"password","password_set":false},"extra_args":[],)" + kTimes + "}";
const std::string kCredArg = R"({"id":"$B","name":"k","kind":"key",)" + kTimes + "}";
const std::string kCredSent = R"({"id":"$B","node_id":null,"name":"k","kind":"key","passphrase_set":false,)" + kTimes + "}";

using Linked = WholeLinkHost;

TEST(SshHeadless, EachCommandQueuesItsFrame) {
  Linked l;
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"ssh_list", "{}", R"({"type":"list_ssh_connections","node_id":null})"},
      {"ssh_list", R"({"nodeId":""})", R"({"type":"list_ssh_connections","node_id":null})"},
      {"ssh_list", R"({"nodeId":null})", R"({"type":"list_ssh_connections","node_id":null})"},
      {"ssh_list", R"({"nodeId":"$B"})", R"({"type":"list_ssh_connections","node_id":"$B"})"},
      {"ssh_save", R"({"connection":)" + kConnArg + "}",
       R"({"type":"save_ssh_connection","connection":)" + kConnSent + R"(,"node_id":null})"},
      {"ssh_save", R"({"connection":)" + kConnArg + R"(,"password":"","passphrase":null,"privateKey":"PK","nodeId":"$B"})",
       R"({"type":"save_ssh_connection","connection":)" + kConnSent + R"(,"password":"","private_key":"PK","node_id":"$B"})"},
      {"ssh_connect", R"({"id":"$A"})", R"({"type":"connect_ssh","id":"$A","node_id":null})"},
      {"ssh_connect", R"({"id":"$A","owner":null})", R"({"type":"connect_ssh","id":"$A","node_id":null})"},
      {"ssh_connect", R"({"id":"$A","nodeId":"$B","owner":{"user":"ann","device":"laptop"}})",
       R"({"type":"connect_ssh","id":"$A","node_id":"$B","owner":{"device":"laptop","user":"ann","team_shared":false}})"},
      {"ssh_install_key", R"({"id":"$A","password":""})", R"({"type":"install_ssh_key","id":"$A","password":"","node_id":null})"},
      {"ssh_list_credentials", R"({"nodeId":"$B"})", R"({"type":"list_ssh_credentials","node_id":"$B"})"},
      {"ssh_save_credential", R"({"credential":)" + kCredArg + "}",
       R"({"type":"save_ssh_credential","credential":)" + kCredSent + R"(,"node_id":null})"},
      {"ssh_save_credential", R"({"credential":)" + kCredArg + R"(,"secret":"","passphrase":"pp"})",
       R"({"type":"save_ssh_credential","credential":)" + kCredSent + R"(,"secret":"","passphrase":"pp","node_id":null})"},
      {"ssh_move_secret_to_vault", R"({"id":"$A","name":"vault"})",
       R"({"type":"move_ssh_secret_to_vault","id":"$A","name":"vault","node_id":null})"},
      {"ssh_delete_credential", R"({"id":"$B"})", R"({"type":"delete_ssh_credential","id":"$B","node_id":null})"},
      {"ssh_delete", R"({"id":"6F1C2D3E4A5B4C6D8E7F0123456789AB"})",
       R"({"type":"delete_ssh_connection","id":"$A","node_id":null})"},
      {"set_cluster_feature_config", R"({"earlyAccess":true,"overrides":{"b":true,"a":false}})",
       R"({"type":"set_cluster_feature_config","early_access":true,"overrides":{"a":false,"b":true}})"},
      {"set_cluster_feature_config", R"({"earlyAccess":false,"overrides":{}})",
       R"({"type":"set_cluster_feature_config","early_access":false,"overrides":{}})"},
  };
  l.expect_requests(cases, expand);
}

TEST(SshHeadless, RefusedBeforeAnythingIsSent) {
  Linked l;
  auto framework = [](const std::string& key, const std::string& cmd, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
  };
  std::string no_id = kConnArg;
  no_id.replace(no_id.find(R"("id":"$A",)"), 10, "");
  const std::vector<marnox::testsupport::RefusalCase> cases = {
      {"ssh_delete", R"({"id":"x","nodeId":"y"})", "invalid id: "},
      {"ssh_connect", R"({"id":" $A"})", "invalid id: "},
      {"ssh_list", R"({"nodeId":" "})", "invalid node_id: "},
      {"ssh_delete_credential", R"({"id":"$B","nodeId":"$B "})", "invalid node_id: "},
      {"ssh_install_key", R"({"id":"$A"})",
       framework("password", "ssh_install_key", "command ssh_install_key missing required key password")},
      {"ssh_move_secret_to_vault", R"({"name":"n"})",
       framework("id", "ssh_move_secret_to_vault", "command ssh_move_secret_to_vault missing required key id")},
      {"ssh_save", R"({"connection":)" + no_id + "}", framework("connection", "ssh_save", "missing field `id`")},
      // A secret's argument error never shows what was given.
      {"ssh_save", R"({"connection":)" + kConnArg + R"(,"password":5})",
       framework("password", "ssh_save", "invalid type: integer, expected a string")},
      {"ssh_save", R"({"connection":)" + kConnArg + R"(,"passphrase":true})",
       framework("passphrase", "ssh_save", "invalid type: boolean, expected a string")},
      {"ssh_save", R"({"connection":)" + kConnArg + R"(,"privateKey":1.5})",
       framework("privateKey", "ssh_save", "invalid type: floating point, expected a string")},
      {"ssh_install_key", R"({"id":"$A","password":123456})",
       framework("password", "ssh_install_key", "invalid type: integer, expected a string")},
      {"ssh_save_credential", R"({"credential":)" + kCredArg + R"(,"secret":987654321})",
       framework("secret", "ssh_save_credential", "invalid type: integer, expected a string")},
      {"ssh_save_credential", R"({"credential":)" + kCredArg + R"(,"passphrase":987654321})",
       framework("passphrase", "ssh_save_credential", "invalid type: integer, expected a string")},
      {"ssh_save_credential", R"({"credential":{"id":"$B","name":"k","kind":{"key":{}},)" + kTimes + "}}",
       framework("credential", "ssh_save_credential", "invalid type: map, expected unit variant")},
      {"ssh_connect", R"({"id":"$A","owner":5})",
       framework("owner", "ssh_connect", "invalid type: integer `5`, expected struct ClientIdentity")},
      {"set_cluster_feature_config", R"({"overrides":{}})",
       framework("earlyAccess", "set_cluster_feature_config",
                 "command set_cluster_feature_config missing required key earlyAccess")},
      {"set_cluster_feature_config", R"({"earlyAccess":null,"overrides":"on"})",
       framework("earlyAccess", "set_cluster_feature_config", "invalid type: null, expected a boolean")},
      {"set_cluster_feature_config", R"({"earlyAccess":true,"overrides":"on"})",
       framework("overrides", "set_cluster_feature_config", "invalid type: string \"on\", expected a map")},
  };
  const std::size_t before = l.node.received().size();
  l.expect_refusals(cases, expand);
  // The id is reported, not the node id, when both are wrong.
  EXPECT_EQ(l.run("ssh_delete", R"({"id":"x","nodeId":"y"})").find("node_id"), std::string::npos);
  EXPECT_EQ(l.node.received().size(), before);
}

TEST(SshHeadless, WithoutALink) {
  HeadlessHost host;
  marnox::testsupport::expect_refusals(host,
                                       {{"ssh_list", "{}", "not connected to daemon"},
                                        {"ssh_delete", R"({"id":"$A"})", "not connected to daemon"},
                                        {"set_cluster_feature_config", R"({"earlyAccess":true,"overrides":{}})", "not connected to daemon"}},
                                       expand);
}

TEST(SshHeadless, EveryAnswerBecomesItsEvent) {
  for (bool array_form : {false, true}) {
    SCOPED_TRACE(array_form ? "array form" : "object form");
    Linked l;
    const std::size_t n = 1;
    l.node.ssh().set_array_form(array_form);
    l.node.ssh().set_connect_failure(std::nullopt);
    const std::string conn_event = R"({"auth":{"method":"password","password_set":true},"created_at":"2026-01-02T03:04:05Z",)"
                                   R"("extra_args":[],"host":"h","id":"$A","name":"web","node_id":null,"port":22,)"
                                   R"("updated_at":"2026-01-02T03:04:06Z","username":"u"})";
    l.run("ssh_save", R"({"connection":)" + kConnArg + R"(,"password":"pw"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-connection-saved", n), expand(R"({"connection":)" + conn_event + R"(,"node_id":"sim-node"})"));
    l.run("ssh_list", R"({"nodeId":"$B"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-connections", n), expand(R"({"connections":[)" + conn_event + R"(],"node_id":"$B"})"));
    l.run("ssh_connect", R"({"id":"$A"})");
    ASSERT_TRUE(l.host.wait_event("kolm:ssh-connected", n));
    const json::value connected = json::parse(l.last_payload("kolm:ssh-connected"));
    EXPECT_EQ(connected.at("connection_id"), kA);
    EXPECT_EQ(connected.at("node_id"), "sim-node");
    EXPECT_EQ(connected.at("session_id").as_string().size(), 36u);
    l.node.ssh().set_connect_failure(
        marnox::testsupport::SimSsh::ConnectFailure{marnox::protocol::SshFailureReason::HostKeyChanged, "key changed",
                                                    std::nullopt, std::nullopt});
    l.run("ssh_connect", R"({"id":"$A"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-connect-failed", 2 * n - 1),
              expand(R"({"connection_id":"$A","detail":"key changed","fingerprint":null,"node_id":"sim-node",)"
                     R"("public_key":null,"reason":"host_key_changed"})"));
    l.node.ssh().set_connect_failure(marnox::testsupport::SimSsh::ConnectFailure{
        marnox::protocol::SshFailureReason::AuthRejected, "no", "ssh-ed25519 AAAA", "SHA256:xyz"});
    l.run("ssh_connect", R"({"id":"$A"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-connect-failed", 2 * n),
              expand(R"({"connection_id":"$A","detail":"no","fingerprint":"SHA256:xyz","node_id":"sim-node",)"
                     R"("public_key":"ssh-ed25519 AAAA","reason":"auth_rejected"})"));
    l.run("ssh_install_key", R"({"id":"$A","password":"pw"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-key-installed", n), expand(R"({"connection_id":"$A","node_id":"sim-node"})"));
    l.run("ssh_save_credential", R"({"credential":)" + kCredArg + R"(,"passphrase":"pp"})");
    const std::string cred_event = R"({"created_at":"2026-01-02T03:04:05Z","id":"$B","kind":"key","name":"k","node_id":null,)"
                                   R"("passphrase_set":true,"updated_at":"2026-01-02T03:04:06Z"})";
    EXPECT_EQ(l.last_payload("kolm:ssh-credential-saved", n), expand(R"({"credential":)" + cred_event + R"(,"node_id":"sim-node"})"));
    l.run("ssh_list_credentials", "{}");
    EXPECT_EQ(l.last_payload("kolm:ssh-credentials", n), expand(R"({"credentials":[)" + cred_event + R"(],"node_id":"sim-node"})"));
    l.run("ssh_delete_credential", R"({"id":"$B"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-credential-deleted", n), expand(R"({"id":"$B","node_id":"sim-node"})"));
    l.run("ssh_move_secret_to_vault", R"({"id":"$A","name":"vaulted"})");
    ASSERT_TRUE(l.host.wait_event("kolm:ssh-secret-moved-to-vault", n));
    const json::value moved = json::parse(l.last_payload("kolm:ssh-secret-moved-to-vault"));
    EXPECT_EQ(moved.at("connection").at("auth").at("method"), "saved_password");
    EXPECT_EQ(moved.at("connection").at("auth").at("credential_id"), moved.at("credential").at("id"));
    EXPECT_EQ(moved.at("credential").at("name"), "vaulted");
    EXPECT_EQ(moved.at("reused"), false);
    l.run("ssh_delete", R"({"id":"$A"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-connection-deleted", n), expand(R"({"id":"$A","node_id":"sim-node"})"));
    l.run("ssh_delete", R"({"id":"$A"})");
    EXPECT_EQ(l.last_payload("kolm:ssh-error", n), expand(R"({"message":"no such connection $A","node_id":"sim-node"})"));
  }
}

TEST(SshHeadless, FeatureFlagsBothForms) {
  Linked l;
  l.node.push_text(l.node.ssh().feature_flags_text());
  const std::string unset =
      R"({"cluster":{"early_access":false,"overrides":{},"updated_at":0},"flags":[)"
      R"({"enabled":true,"id":"terminal_tabs","source":"default"},)"
      R"({"enabled":false,"id":"ssh_vault","remote":{"state":"beta"},"source":"remote"},)"
      R"({"enabled":false,"id":"new_editor","remote":{"percent":25,"state":"rollout"},"source":"remote"}]})";
  EXPECT_EQ(l.last_payload("kolm:feature-flags", 1), unset);
  l.node.ssh().set_array_form(true);
  l.node.push_text(l.node.ssh().feature_flags_text());
  EXPECT_EQ(l.last_payload("kolm:feature-flags", 2), unset);
  l.run("set_cluster_feature_config", R"({"earlyAccess":true,"overrides":{"terminal_tabs":false}})");
  ASSERT_TRUE(l.host.wait_event("kolm:feature-flags", 3));
  const json::value v = json::parse(l.last_payload("kolm:feature-flags"));
  const auto& flags = v.at("flags").as_array();
  EXPECT_EQ(flags[0].at("source"), "cluster");
  EXPECT_EQ(flags[0].at("enabled"), false);
  EXPECT_EQ(flags[1].at("source"), "early_access");
  EXPECT_EQ(v.at("cluster").at("overrides"), json::parse(R"({"terminal_tabs":false})"));
  EXPECT_GT(v.at("cluster").at("updated_at").as_int64(), 0);
}

TEST(SshHeadless, BadFrameIsDroppedAndTheNextArrives) {
  Linked l;
  std::string bad_third = kConnSent;
  bad_third.replace(bad_third.find(R"("username":"u",)"), 15, "");
  l.node.push_text(expand(R"({"type":"ssh_connections","node_id":"n","connections":[)" + kConnSent + "," + kConnSent + "," +
                          bad_third + "]}"));
  l.node.push_text(R"({"type":"feature_flags","flags":[{"id":"a","enabled":true,"source":"node","remote":{"state":"rollout","percent":300}}],"cluster":{}})");
  l.node.push_text(R"({"type":"ssh_error","node_id":"n","message":"after"})");
  ASSERT_TRUE(l.host.wait_event("kolm:ssh-error"));
  EXPECT_EQ(l.last_payload("kolm:ssh-error"), R"({"message":"after","node_id":"n"})");
  EXPECT_EQ(l.host.count_events("kolm:ssh-connections"), 0u);
  EXPECT_EQ(l.host.count_events("kolm:feature-flags"), 0u);
  ASSERT_TRUE(l.connected());
  const std::string logs = l.log_after_exit();
  EXPECT_NE(logs.find("ws reader: invalid server message"), std::string::npos);
  EXPECT_NE(logs.find("missing field `username`"), std::string::npos);
  EXPECT_NE(logs.find("invalid value: integer `300`, expected u8"), std::string::npos);
}

TEST(SshHeadless, SecretsStayOutOfLogsEventsAndErrors) {
  Linked l;
  const std::vector<std::string> secrets = {"pw-Quartz-1", "pp-Quartz-2", "pk-Quartz-3", "sec-Quartz-4", "inst-Quartz-5"};
  l.run("ssh_save", R"({"connection":)" + kConnArg + R"(,"password":"pw-Quartz-1","passphrase":"pp-Quartz-2","privateKey":"pk-Quartz-3"})");
  l.run("ssh_save_credential", R"({"credential":)" + kCredArg + R"(,"secret":"sec-Quartz-4","passphrase":"pp-Quartz-2"})");
  l.run("ssh_install_key", R"({"id":"$A","password":"inst-Quartz-5"})");
  // A refused invocation does not echo the secret either.
  auto refused = l.host.call("ssh_install_key", json::parse(R"({"id":"bad","password":"inst-Quartz-5"})"));
  ASSERT_FALSE(refused.ok);
  ASSERT_TRUE(l.host.wait_event("kolm:ssh-key-installed"));
  // The node did get them.
  const auto got = l.node.ssh().secrets_received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].values.at("private_key"), "pk-Quartz-3");
  EXPECT_EQ(got[2].values.at("password"), "inst-Quartz-5");
  std::string seen = refused.error;
  for (const auto& t : texts_after_exit(l.host)) seen += t;
  ASSERT_EQ(l.host.wait_exit(), 0);
  for (const auto& s : secrets) EXPECT_EQ(seen.find(s), std::string::npos) << s;
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kSshSpecialRoutes{
    // The host key and fingerprint reach the page as null when the node sent none.
    {"ssh_connect_failed", marnox::tables::Kind::Custom},
};
}  // namespace
}  // namespace ssh_headless_test
