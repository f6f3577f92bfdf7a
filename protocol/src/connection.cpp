// The connection records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/connection.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
