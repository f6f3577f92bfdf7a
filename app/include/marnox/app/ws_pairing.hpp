#pragma once
// Pairing: obtaining a node's token from a pairing code or custom password. Both sides
// prove they know the same secret over the node's key and two fresh nonces, without either
// sending it; only then does the node hand over its credentials.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/client_kind.hpp"

namespace marnox::app::ws {

inline constexpr const char* kPairingServerUnverifiedText =
    "the node could not prove it knows the pairing secret; its reply was discarded";

// What a successful pairing hands back. The verifier and nonces never leave `pair`.
struct PairOutcome {
  std::string node_id;
  std::string token;
  std::optional<std::string> cluster_token;
  std::optional<std::string> daemon_version;
  std::optional<std::string> platform;
  std::optional<std::string> connection_id;
};

// The pairing exchange on one open link whose node key is `node_key`. Borrows the link:
// the caller closes it whatever the outcome. No time-out of its own. The key derivation
// runs on the blocking pool.
Task<Expected<PairOutcome, ConnectError>> pair(std::optional<std::string> client_name,
                                               std::optional<protocol::ClientKind> client_kind, MessageStream& in,
                                               WsWriteHalf& out, std::string secret, Key node_key);

// ---------------------------------------------------------------------------------------
// The pairing race: every route is opened in a stagger, the first link that opens pairs.

// One route of a pairing; tunnel routes carry their endpoint id, direct ones their address.
struct PairCandidate {
  bool tunnel = false;
  std::string address;  // direct: as given; tunnel: the endpoint id text
  std::optional<std::string> relay_url;
  std::optional<std::string> pin;
};

// A link opened for pairing, with the key the node presented on it.
struct OpenedLink {
  std::unique_ptr<MessageStream> in;
  std::unique_ptr<WsWriteHalf> out;
  std::string label;
  Key node_key{};
};

// Opens a tunnel to an endpoint id (through the relay URL when given).
using TunnelOpenFn = std::function<Task<Expected<LinkHalves, ConnectError>>(
    std::string endpoint_id, std::optional<std::string> relay_url)>;

struct PairTimings {
  std::chrono::steady_clock::duration stagger = std::chrono::milliseconds(300);
  std::chrono::steady_clock::duration reach_deadline = std::chrono::seconds(45);
  std::chrono::steady_clock::duration exchange = std::chrono::seconds(30);
};

struct PairRoutes {
  DialFn dial = default_dial();
  TunnelOpenFn open_tunnel;
  PairTimings timings;
};

struct PairedNode {
  std::string label;
  std::string identity;  // the node key as 64 lowercase hex digits
  PairOutcome outcome;
};

// Fails with the outermost text of whatever stopped it.
Task<Expected<PairedNode, std::string>> pair_any(std::vector<PairCandidate> candidates,
                                                 std::optional<std::string> client_name, std::string secret,
                                                 PairRoutes routes);

}  // namespace marnox::app::ws
