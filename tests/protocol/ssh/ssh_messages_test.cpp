// The SSH requests as this client writes them (secrets and owner left out only when absent)
// and the eleven answers as nodes send them: object and array forms, the UUID text forms,
// the plain-text node id, and every reason a frame is dropped whole.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <utility>
#include <vector>

#include "../fixed_ids.hpp"
#include "../message_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/ssh.hpp"

namespace marnox::protocol {
namespace ssh_messages_test {
namespace {

using namespace fixed_ids;
using message_cases::client_text;

const std::string kTimes = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z")";
const std::string kConn = R"({"id":"$A","node_id":null,"name":"web","host":"h","port":22,"username":"u",)"
                          R"("auth":{"method":"password","password_set":true},"extra_args":[],)" + kTimes + "}";
const std::string kCred = R"({"id":"$B","node_id":null,"name":"k","kind":"key","passphrase_set":false,)" + kTimes + "}";

SshConnection connection() { return from_json<SshConnection>(sub(kConn)).value(); }
SshCredential credential() { return from_json<SshCredential>(sub(kCred)).value(); }

TEST(SshRequests, ExactText) {
  struct Case {
    std::string written;
    std::string want;
  };
  client::SaveSshConnection none{connection(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  client::SaveSshConnection all{connection(), "", "pp", "KEY", kIdB};
  client::SaveSshCredential cred_none{credential(), std::nullopt, std::nullopt, std::nullopt};
  client::SaveSshCredential cred_all{credential(), "", "pp", kIdB};
  const std::vector<Case> cases = {
      {client_text(client::ListSshConnections{}), R"({"type":"list_ssh_connections","node_id":null})"},
      {client_text(none), R"({"type":"save_ssh_connection","connection":)" + kConn + R"(,"node_id":null})"},
      {client_text(all), R"({"type":"save_ssh_connection","connection":)" + kConn +
                             R"(,"password":"","passphrase":"pp","private_key":"KEY","node_id":"$B"})"},
      {client_text(client::DeleteSshConnection{kIdA, kIdB}),
       R"({"type":"delete_ssh_connection","id":"$A","node_id":"$B"})"},
      {client_text(client::ConnectSsh{kIdA, std::nullopt, std::nullopt}),
       R"({"type":"connect_ssh","id":"$A","node_id":null})"},
      {client_text(client::ConnectSsh{kIdA, kIdB, ClientIdentity{"laptop", std::nullopt, "ann", false}}),
       R"({"type":"connect_ssh","id":"$A","node_id":"$B","owner":{"device":"laptop","user":"ann","team_shared":false}})"},
      {client_text(client::InstallSshKey{kIdA, "", std::nullopt}),
       R"({"type":"install_ssh_key","id":"$A","password":"","node_id":null})"},
      {client_text(client::ListSshCredentials{kIdB}), R"({"type":"list_ssh_credentials","node_id":"$B"})"},
      {client_text(cred_none), R"({"type":"save_ssh_credential","credential":)" + kCred + R"(,"node_id":null})"},
      {client_text(cred_all),
       R"({"type":"save_ssh_credential","credential":)" + kCred + R"(,"secret":"","passphrase":"pp","node_id":"$B"})"},
      {client_text(client::DeleteSshCredential{kIdB, std::nullopt}),
       R"({"type":"delete_ssh_credential","id":"$B","node_id":null})"},
      {client_text(client::MoveSshSecretToVault{kIdA, "vault key", std::nullopt}),
       R"({"type":"move_ssh_secret_to_vault","id":"$A","name":"vault key","node_id":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, sub(c.want));
}

TEST(SshRequests, SecretsAreMaskedInDiagnosticText) {
  client::SaveSshConnection save{connection(), "hunter2-pass", "phrase-77", "-----PRIVATE-9", std::nullopt};
  client::SaveSshCredential cred{credential(), "vault-secret-5", "phrase-88", std::nullopt};
  client::InstallSshKey install{kIdA, "install-pass-3", std::nullopt};
  for (const std::string& text :
       {debug_text(ClientMessage(save)), debug_text(ClientMessage(cred)), debug_text(ClientMessage(install))}) {
    for (const char* secret : {"hunter2-pass", "phrase-77", "-----PRIVATE-9", "vault-secret-5", "phrase-88", "install-pass-3"})
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

template <class T>
T decoded(const std::string& text) {
  auto m = decode_server_message(sub(text));
  EXPECT_TRUE(m.has_value()) << text << " -> " << (m ? "" : m.error().what());
  if (!m || !holds<T>(*m)) {
    ADD_FAILURE() << text << " did not decode as the expected message";
    return T{};
  }
  return get<T>(*m);
}

TEST(SshAnswers, ObjectForms) {
  const auto list = decoded<server::SshConnections>(
      R"({"node_id":"not-a-uuid","connections":[)" + kConn + "," + kConn + R"(],"type":"ssh_connections","newer":{}})");
  EXPECT_EQ(list.node_id, "not-a-uuid");
  EXPECT_EQ(list.connections.size(), 2u);
  EXPECT_TRUE(decoded<server::SshCredentials>(R"({"type":"ssh_credentials","node_id":"","credentials":[]})")
                  .credentials.empty());
  EXPECT_EQ(decoded<server::SshConnectionSaved>(R"({"type":"ssh_connection_saved","node_id":"n","connection":)" + kConn + "}")
                .connection,
            connection());
  EXPECT_EQ(decoded<server::SshCredentialSaved>(R"({"type":"ssh_credential_saved","node_id":"n","credential":)" + kCred + "}")
                .credential,
            credential());
  // Every UUID text form, either case, becomes the same id.
  for (const char* id : {"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB", "6f1c2d3e4a5b4c6d8e7f0123456789ab",
                         "{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab}", "urn:uuid:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"}) {
    const auto m = decoded<server::SshKeyInstalled>(std::string(R"({"type":"ssh_key_installed","node_id":"n","connection_id":")") +
                                                    id + R"("})");
    EXPECT_EQ(m.connection_id, kIdA) << id;
  }
  const auto failed = decoded<server::SshConnectFailed>(
      R"({"type":"ssh_connect_failed","node_id":"n","connection_id":"$A","reason":"auth_rejected","detail":"d","public_key":null})");
  EXPECT_EQ(failed.reason, SshFailureReason::AuthRejected);
  EXPECT_FALSE(failed.public_key.has_value());
  EXPECT_FALSE(failed.fingerprint.has_value());
  const auto moved = decoded<server::SshSecretMovedToVault>(R"({"type":"ssh_secret_moved_to_vault","reused":true,"node_id":"n","connection":)" +
                                                            kConn + R"(,"credential":)" + kCred + "}");
  EXPECT_TRUE(moved.reused);
}

TEST(SshAnswers, ArrayForms) {
  const auto connected = decoded<server::SshConnected>(R"(["ssh_connected","n","$A","$B"])");
  EXPECT_EQ(connected.session_id, kIdB);
  const auto failed = decoded<server::SshConnectFailed>(R"(["ssh_connect_failed","n","$A","unreachable","gone"])");
  EXPECT_EQ(failed.detail, "gone");
  EXPECT_EQ(decoded<server::SshError>(R"(["ssh_error","n","boom"])").message, "boom");
}

TEST(SshAnswers, DroppedWhole) {
  struct Case {
    std::string text;
    std::string error;  // exact, or its start when it ends in ": "
  };
  std::string bad_third = kConn;
  bad_third.replace(bad_third.find(R"("username":"u",)"), 15, "");
  const std::vector<Case> cases = {
      {R"({"type":"ssh_connections","node_id":"n","connections":[)" + kConn + "," + kConn + "," + bad_third + "]}",
       "missing field `username`"},
      {R"({"type":"ssh_connections","node_id":"n"})", "missing field `connections`"},
      {R"({"type":"ssh_connections","node_id":"n","connections":null})", "invalid type: null, expected a sequence"},
      {R"({"type":"ssh_error","message":"m"})", "missing field `node_id`"},
      {R"({"type":"ssh_error","node_id":"n"})", "missing field `message`"},
      {R"({"type":"ssh_error","node_id":"n","node_id":"m","message":"x"})", "duplicate field `node_id`"},
      {R"({"type":"ssh_error","node_id":null,"message":"x"})", "invalid type: null, expected a string"},
      {R"({"type":"ssh_connect_failed","node_id":"n","connection_id":"$A","reason":"timeout","detail":"d"})",
       "unknown variant `timeout`, expected one of `auth_rejected`, `host_key_changed`, `unreachable`"},
      {R"({"type":"ssh_connect_failed","node_id":"n","connection_id":"$A","reason":{"unreachable":null,"x":1},"detail":"d"})",
       "invalid value: map, expected map with a single key"},
      {R"({"type":"ssh_connection_deleted","node_id":"n","id":"$A-0"})", "UUID parsing failed: "},
      {R"({"type":"ssh_secret_moved_to_vault","node_id":"n","connection":)" + kConn + R"(,"credential":)" + kCred + "}",
       "missing field `reused`"},
      {R"({"type":"ssh_secret_moved_to_vault","node_id":"n","connection":)" + kConn + R"(,"credential":)" + kCred +
           R"(,"reused":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"(["ssh_connected","n","$A"])", "invalid length 2, expected struct variant ServerMessage::SshConnected with 3 elements"},
      {R"(["ssh_secret_moved_to_vault","n"])",
       "invalid length 1, expected struct variant ServerMessage::SshSecretMovedToVault with 4 elements"},
      {R"(["ssh_error","n","m","extra"])", "invalid length "},
  };
  for (const auto& c : cases) {
    auto m = decode_server_message(sub(c.text));
    ASSERT_FALSE(m.has_value()) << c.text;
    if (c.error.ends_with(" ") || c.error.ends_with(": ")) EXPECT_TRUE(m.error().text.starts_with(c.error)) << c.text << " -> " << m.error().text;
    else EXPECT_EQ(m.error().text, c.error) << c.text;
  }
}

TEST(SshAnswers, PayloadOfTheRule) {
  auto m = decode_server_message(sub(R"({"type":"ssh_connections","node_id":"n","connections":[)" + kConn + "]}"));
  ASSERT_TRUE(m.has_value());
  std::string payload;
  write_event_payload(*m, payload);
  EXPECT_EQ(payload, sub(R"({"connections":[{"auth":{"method":"password","password_set":true},"created_at":)"
                         R"("2026-01-02T03:04:05Z","extra_args":[],"host":"h","id":"$A","name":"web","node_id":null,)"
                         R"("port":22,"updated_at":"2026-01-02T03:04:06Z","username":"u"}],"node_id":"n"})"));
}

}  // namespace
}  // namespace ssh_messages_test
}  // namespace marnox::protocol
