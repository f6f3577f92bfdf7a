// Every connection, authentication and pairing message, pinned by its exact text.
#include "marnox/protocol/connection.hpp"

#include "../golden.hpp"

namespace marnox::protocol::golden {
namespace connection_golden_test {
namespace {

ClientKind app_kind() { return ClientKindApp{std::string("linux-x64"), std::string("1.15.6")}; }

ClientMessage auth() {
  client::Auth m;
  m.token = "t0k";
  m.client_name = "desk";
  m.prefer_leader = true;
  m.client_kind = app_kind();
  return m;
}

ClientMessage pair_start() {
  client::PairStart m;
  m.client_nonce = "cn";
  m.client_name = "desk";
  m.client_kind = ClientKindCli{std::string("linux")};
  return m;
}

const ClientRow kClientRows[] = {
    {"auth", auth(),
     R"({"type":"auth","token":"t0k","client_name":"desk","prefer_leader":true,)"
     R"("client_kind":{"kind":"app","platform":"linux-x64","app_version":"1.15.6"}})"},
    {"prove_identity", client::ProveIdentity{"n1"}, R"({"type":"prove_identity","nonce":"n1"})"},
    {"pair_start", pair_start(),
     R"({"type":"pair_start","client_nonce":"cn","client_name":"desk","client_kind":{"kind":"cli","platform":"linux"}})"},
    {"pair_proof", client::PairProof{"cp"}, R"({"type":"pair_proof","client_proof":"cp"})"},
    {"keepalive", client::Keepalive{}, R"({"type":"keepalive"})"},
    {"unknown", client::Unknown{}, R"({"type":"unknown"})"},
};

ServerMessage auth_result() {
  server::AuthResult m;
  m.success = true;
  m.message = "m";
  m.daemon_version = "0.9.1";
  m.platform = "linux";
  m.cluster_token = "ct";
  m.node_name = "nn";
  m.build_date = "2026-01-02";
  m.connection_id = "cid";
  return m;
}

ServerMessage pair_result() {
  server::PairResult m;
  m.success = false;
  m.failure = PairFailureLocked{-3};
  m.server_proof = "sp";
  m.node_id = "n";
  m.token = "tk";
  m.cluster_token = "ct";
  return m;
}

ServerMessage pair_challenge() {
  server::PairChallenge m;
  m.kind = PairingKind::Custom;
  m.salt = "s";
  m.iterations = 100000;
  m.server_nonce = "sn";
  return m;
}

ServerMessage node_claim() {
  server::NodeClaim m;
  m.node_id = uuid();
  m.node_name = "nn";
  m.endpoint_id = "e";
  m.account = "a";
  m.issued_at = -5;
  m.signature = "sig";
  return m;
}

const ServerRow kServerRows[] = {
    {"auth_result", auth_result(),
     R"({"type":"auth_result","success":true,"message":"m","daemon_version":"0.9.1","platform":"linux",)"
     R"("cluster_token":"ct","node_name":"nn","build_date":"2026-01-02","connection_id":"cid"})",
     std::nullopt},
    {"identity_proof", server::IdentityProof{"node-1", "np", std::string("cp")},
     R"({"type":"identity_proof","node_id":"node-1","node_proof":"np","cluster_proof":"cp"})", std::nullopt},
    {"pair_challenge", pair_challenge(),
     R"({"type":"pair_challenge","kind":"custom","salt":"s","iterations":100000,"server_nonce":"sn"})", std::nullopt},
    {"pair_result", pair_result(),
     R"({"type":"pair_result","success":false,"failure":{"kind":"locked","until_ms":-3},"server_proof":"sp",)"
     R"("node_id":"n","token":"tk","cluster_token":"ct"})",
     std::nullopt},
    {"keepalive_ack", server::KeepaliveAck{}, R"({"type":"keepalive_ack"})", std::nullopt},
    {"redirect", server::Redirect{"10.0.0.2:7000"}, R"({"type":"redirect","leader_address":"10.0.0.2:7000"})",
     std::nullopt},
    {"error", server::Error{"boom"}, R"({"type":"error","message":"boom"})", std::nullopt},
    {"unsupported_request", server::UnsupportedRequest{"x", "m"},
     R"({"type":"unsupported_request","request_type":"x","message":"m"})", std::nullopt},
    {"tls_setup_ack", server::TlsSetupAck{std::string("n"), true, "m"},
     R"({"type":"tls_setup_ack","node_id":"n","ok":true,"message":"m"})", std::nullopt},
    {"tunnel_setup_ack", server::TunnelSetupAck{false, "m"}, R"({"type":"tunnel_setup_ack","ok":false,"message":"m"})",
     std::nullopt},
    {"node_claim", node_claim(),
     R"({"type":"node_claim","node_id":"$U","node_name":"nn","endpoint_id":"e","account":"a","issued_at":-5,"signature":"sig"})",
     R"({"account":"a","endpoint_id":"e","issued_at":-5,"node_id":"$U","node_name":"nn","signature":"sig"})"},
    {"unknown", server::Unknown{}, R"({"type":"unknown"})", std::nullopt},
};

using ConnectionClient = ClientRows;
TEST_P(ConnectionClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, ConnectionClient, testing::ValuesIn(kClientRows), row_name_of);

using ConnectionServer = ServerRows;
TEST_P(ConnectionServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, ConnectionServer, testing::ValuesIn(kServerRows), row_name_of);

}  // namespace
}  // namespace connection_golden_test
}  // namespace marnox::protocol::golden
