// The connection records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/connection.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool client::Auth::operator==(const Auth&) const = default;
bool client::ProveIdentity::operator==(const ProveIdentity&) const = default;
bool client::PairStart::operator==(const PairStart&) const = default;
bool client::PairProof::operator==(const PairProof&) const = default;
bool server::AuthResult::operator==(const AuthResult&) const = default;
bool server::IdentityProof::operator==(const IdentityProof&) const = default;
bool server::PairChallenge::operator==(const PairChallenge&) const = default;
bool server::PairResult::operator==(const PairResult&) const = default;
bool server::Redirect::operator==(const Redirect&) const = default;
bool server::Error::operator==(const Error&) const = default;
bool server::UnsupportedRequest::operator==(const UnsupportedRequest&) const = default;
bool server::TlsSetupAck::operator==(const TlsSetupAck&) const = default;
bool server::TunnelSetupAck::operator==(const TunnelSetupAck&) const = default;
bool server::NodeClaim::operator==(const NodeClaim&) const = default;

MARNOX_CLIENT_MESSAGE(client::Auth)
MARNOX_CLIENT_MESSAGE(client::ProveIdentity)
MARNOX_CLIENT_MESSAGE(client::PairStart)
MARNOX_CLIENT_MESSAGE(client::PairProof)
MARNOX_CLIENT_MESSAGE(client::Keepalive)
MARNOX_CLIENT_MESSAGE(client::Unknown)

MARNOX_SERVER_MESSAGE(server::AuthResult)
MARNOX_SERVER_MESSAGE(server::IdentityProof)
MARNOX_SERVER_MESSAGE(server::PairChallenge)
MARNOX_SERVER_MESSAGE(server::PairResult)
MARNOX_SERVER_MESSAGE(server::KeepaliveAck)
MARNOX_SERVER_MESSAGE(server::Redirect)
MARNOX_SERVER_MESSAGE(server::Error)
MARNOX_SERVER_MESSAGE(server::UnsupportedRequest)
MARNOX_SERVER_MESSAGE(server::TlsSetupAck)
MARNOX_SERVER_MESSAGE(server::TunnelSetupAck)
MARNOX_SERVER_MESSAGE(server::NodeClaim)
MARNOX_SERVER_MESSAGE(server::Unknown)

}  // namespace marnox::protocol
