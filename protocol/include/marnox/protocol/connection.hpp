#pragma once
// The connection records: requests this client sends and what nodes answer.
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
// Connection, authentication and pairing

struct Auth {
  std::string token{};
  std::optional<std::string> client_name{};
  bool prefer_leader{};
  std::optional<ClientKind> client_kind{};
  bool operator==(const Auth&) const = default;
};
MARNOX_RECORD(Auth, "Auth",
              field<&Auth::token>(Masked),
              field<&Auth::client_name>(),
              field<&Auth::prefer_leader>(),
              field<&Auth::client_kind>());

struct ProveIdentity {
  std::string nonce{};
  bool operator==(const ProveIdentity&) const = default;
};
MARNOX_RECORD(ProveIdentity, "ProveIdentity", field<&ProveIdentity::nonce>());

struct PairStart {
  std::string client_nonce{};
  std::optional<std::string> client_name{};
  std::optional<ClientKind> client_kind{};
  bool operator==(const PairStart&) const = default;
};
MARNOX_RECORD(PairStart, "PairStart",
              field<&PairStart::client_nonce>(),
              field<&PairStart::client_name>(),
              field<&PairStart::client_kind>());

struct PairProof {
  std::string client_proof{};
  bool operator==(const PairProof&) const = default;
};
MARNOX_RECORD(PairProof, "PairProof", field<&PairProof::client_proof>());

struct Keepalive {
  bool operator==(const Keepalive&) const = default;
};
MARNOX_RECORD(Keepalive, "Keepalive");

// ---------------------------------------------------------------------------------------
// Protocol

// Never sent on purpose; written, it is the tag alone.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
MARNOX_RECORD(Unknown, "Unknown");

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Connection, authentication and pairing

struct AuthResult {
  bool success{};
  std::optional<std::string> message{};
  std::optional<std::string> daemon_version{};
  std::optional<std::string> platform{};
  std::optional<std::string> cluster_token{};
  std::optional<std::string> node_name{};
  std::optional<std::string> build_date{};
  std::optional<std::string> connection_id{};
  bool operator==(const AuthResult&) const = default;
};
MARNOX_RECORD(AuthResult, "AuthResult",
              field<&AuthResult::success>(),
              field<&AuthResult::message>(ArrayDefault),
              field<&AuthResult::daemon_version>(ArrayDefault),
              field<&AuthResult::platform>(ArrayDefault),
              field<&AuthResult::cluster_token>(OmitWhenAbsent | Masked),
              field<&AuthResult::node_name>(OmitWhenAbsent),
              field<&AuthResult::build_date>(OmitWhenAbsent),
              field<&AuthResult::connection_id>(OmitWhenAbsent));

struct IdentityProof {
  std::string node_id{};
  std::string node_proof{};
  std::optional<std::string> cluster_proof{};
  bool operator==(const IdentityProof&) const = default;
};
MARNOX_RECORD(IdentityProof, "IdentityProof",
              field<&IdentityProof::node_id>(),
              field<&IdentityProof::node_proof>(),
              field<&IdentityProof::cluster_proof>(OmitWhenAbsent));

struct PairChallenge {
  PairingKind kind{};
  std::string salt{};
  std::uint32_t iterations{};
  std::string server_nonce{};
  bool operator==(const PairChallenge&) const = default;
};
MARNOX_RECORD(PairChallenge, "PairChallenge",
              field<&PairChallenge::kind>(),
              field<&PairChallenge::salt>(),
              field<&PairChallenge::iterations>(),
              field<&PairChallenge::server_nonce>());

struct PairResult {
  bool success{};
  std::optional<PairFailure> failure{};
  std::optional<std::string> server_proof{};
  std::optional<std::string> node_id{};
  std::optional<std::string> token{};
  std::optional<std::string> cluster_token{};
  bool operator==(const PairResult&) const = default;
};
MARNOX_RECORD(PairResult, "PairResult",
              field<&PairResult::success>(),
              field<&PairResult::failure>(OmitWhenAbsent),
              field<&PairResult::server_proof>(OmitWhenAbsent),
              field<&PairResult::node_id>(OmitWhenAbsent),
              field<&PairResult::token>(OmitWhenAbsent | Masked),
              field<&PairResult::cluster_token>(OmitWhenAbsent | Masked));

struct KeepaliveAck {
  bool operator==(const KeepaliveAck&) const = default;
};
MARNOX_RECORD(KeepaliveAck, "KeepaliveAck");

struct Redirect {
  std::string leader_address{};
  bool operator==(const Redirect&) const = default;
};
MARNOX_RECORD(Redirect, "Redirect", field<&Redirect::leader_address>());

// Carries no request id.
struct Error {
  std::string message{};
  bool operator==(const Error&) const = default;
};
MARNOX_RECORD(Error, "Error", field<&Error::message>());

struct UnsupportedRequest {
  std::string request_type{};
  std::string message{};
  bool operator==(const UnsupportedRequest&) const = default;
};
MARNOX_RECORD(UnsupportedRequest, "UnsupportedRequest",
              field<&UnsupportedRequest::request_type>(),
              field<&UnsupportedRequest::message>());

struct TlsSetupAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const TlsSetupAck&) const = default;
};
MARNOX_RECORD(TlsSetupAck, "TlsSetupAck",
              field<&TlsSetupAck::node_id>(),
              field<&TlsSetupAck::ok>(),
              field<&TlsSetupAck::message>());

// No node id, unlike the other acknowledgements.
struct TunnelSetupAck {
  bool ok{};
  std::string message{};
  bool operator==(const TunnelSetupAck&) const = default;
};
MARNOX_RECORD(TunnelSetupAck, "TunnelSetupAck",
              field<&TunnelSetupAck::ok>(),
              field<&TunnelSetupAck::message>());

struct NodeClaim {
  std::optional<Uuid> node_id{};
  std::string node_name{};
  std::string endpoint_id{};
  std::string account{};
  std::int64_t issued_at{};  // passed on unchecked
  std::string signature{};
  bool operator==(const NodeClaim&) const = default;
};
MARNOX_RECORD(NodeClaim, "NodeClaim",
              field<&NodeClaim::node_id>(),
              field<&NodeClaim::node_name>(),
              field<&NodeClaim::endpoint_id>(),
              field<&NodeClaim::account>(),
              field<&NodeClaim::issued_at>(),
              field<&NodeClaim::signature>());

// ---------------------------------------------------------------------------------------
// Protocol

// Every message whose tag this client does not know. It keeps nothing of the message.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
MARNOX_RECORD(Unknown, "Unknown");

}  // namespace marnox::protocol::server
