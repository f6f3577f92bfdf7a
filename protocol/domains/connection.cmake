# The messages whose records live in marnox/protocol/connection.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(connection
  CLIENT
    0 Auth auth
    1 ProveIdentity prove_identity
    2 PairStart pair_start
    3 PairProof pair_proof
    109 Keepalive keepalive
  SERVER
    0 AuthResult auth_result
    1 IdentityProof identity_proof
    2 PairChallenge pair_challenge
    3 PairResult pair_result
    4 KeepaliveAck keepalive_ack
    35 Redirect redirect
    37 Error error
    38 UnsupportedRequest unsupported_request
    53 TlsSetupAck tls_setup_ack
    54 TunnelSetupAck tunnel_setup_ack
    55 NodeClaim node_claim)
