#pragma once
// Reaching a node: the route attempts of a connect (dial, then authenticate), the
// authentication handshake that keeps the access token back until the node has proven its
// identity key, and the race that tries several routes side by side and keeps the first
// that authenticates.
//
// The declarations name the dialer's results without its header (Beast's WebSocket stream,
// TLS): a unit that dials includes util/ws_dial.hpp.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/util/host.hpp"
#include "marnox/util/identity.hpp"

namespace marnox::util::ws_dial {
struct DialError;
struct Dialed;
}  // namespace marnox::util::ws_dial

namespace marnox::app::ws {

inline constexpr std::string_view kClientLogTarget = "marnox_app_lib::ws::client";

// ---------------------------------------------------------------------------------------
// Pongs seen by any link's reader (counted there, once each). probe_connection compares counts, not clock readings, so
// a pong that lands in the same millisecond as the previous one is still noticed.
void count_pong(AppState& state);
std::uint64_t pong_count(const AppState& state);

// How a link was made, as log events write it: "Plain", "Tls" or "Tunnel".
const char* route_debug(ConnectRoute r);

// ---------------------------------------------------------------------------------------
// Addresses

// util::host::parse_host_port, except that an unbracketed host with more than one ":" is
// refused: splitting "fe80::1" at its last colon would dial a different host.
std::optional<util::host::HostPort> parse_host_port(std::string_view address);

// ---------------------------------------------------------------------------------------
// Errors

using Key = util::identity::Key;

// A refused change of a pinned identity. Its text starts with "IDENTITY_CHANGED:".
struct IdentityChanged {
  std::string address;  // the route label
  Key expected{};
  Key presented{};
  std::string text() const;
};

// One failed attempt or handshake. `message` is the outermost sentence (what the race and
// the commands show); the causes below it stay available for logs and explanations.
struct ConnectError {
  enum class Kind {
    Other,
    IdentityMismatch,    // the TLS dial saw another key than the pin
    IdentityUnverified,  // the node did not prove it holds the token
    IdentityChanged,     // a pinned node presented another key and could not prove it
  };
  Kind kind = Kind::Other;
  std::string message;
  std::vector<std::string> causes;
  std::optional<IdentityChanged> changed;

  static ConnectError other(std::string message, std::vector<std::string> causes = {});
  // The message followed by each cause, each after ": ".
  std::string full_text() const;
};

inline constexpr const char* kIdentityUnverifiedText =
    "the node could not prove it holds this token for the identity it presented; the token was not sent";

// ---------------------------------------------------------------------------------------
// Handshake

// What the node reported at authentication.
struct AuthInfo {
  std::optional<std::string> daemon_version;
  std::optional<std::string> platform;
  std::optional<std::string> cluster_token;
  std::optional<std::string> connection_id;
  std::optional<std::string> identity;  // the presented key as 64 lowercase hex digits
  std::optional<IdentityChanged> identity_refusal;  // filled by the race
  bool identity_changed = false;
  ConnectRoute route = ConnectRoute::Plain;
};

struct HandshakeTimeouts {
  std::chrono::steady_clock::duration identity = std::chrono::seconds(8);
  std::chrono::steady_clock::duration auth_send = std::chrono::seconds(8);
  std::chrono::steady_clock::duration auth_read = std::chrono::seconds(8);
};

struct HandshakeInput {
  std::string token;
  std::optional<std::string> client_name;
  std::string label;                // "{host}:{port}" or "pilk:{id}"
  std::optional<Key> presented;     // the key the transport authenticated
  std::optional<Key> expected;      // the pin
  ConnectRoute route = ConnectRoute::Plain;
  HandshakeTimeouts timeouts;
};

// Runs the identity step when the presented key is not already trusted, then `auth`.
// Until the identity step has passed, nothing but the fresh nonce leaves the client.
Task<Expected<AuthInfo, ConnectError>> authenticate(MessageStream& in, WsWriteHalf& out, HandshakeInput input);

// The identity step alone: the node's `node_id` when it proved the token over the key.
Task<Expected<std::string, ConnectError>> prove_identity(MessageStream& in, WsWriteHalf& out,
                                                         std::string_view token, const Key& presented);

// ---------------------------------------------------------------------------------------
// A dialed, authenticated link

struct AuthedLink {
  std::unique_ptr<MessageStream> in;
  std::unique_ptr<WsWriteHalf> out;
  asio::any_io_executor executor;  // the link's own strand
  AuthInfo info;
};

// The two halves of a dialed WebSocket, sharing it.
struct LinkHalves {
  std::unique_ptr<MessageStream> in;
  std::unique_ptr<WsWriteHalf> out;
  asio::any_io_executor executor;
};
LinkHalves split_link(util::ws_dial::Dialed dialed);

// ---------------------------------------------------------------------------------------
// Route attempts

using DialFn = std::function<Task<Expected<util::ws_dial::Dialed, util::ws_dial::DialError>>(
    std::string host, std::uint16_t port, bool force_tls, std::optional<Key> pin)>;
// util::ws_dial::open_ws with its 8 s time-out.
DialFn default_dial();

// Turns a failed TLS dial into a message about the node (not a node, or an older release);
// a plain loopback dial's error comes back unchanged.
Task<ConnectError> explain_dial_failure(const std::string& host, std::uint16_t port, bool force_tls,
                                        const util::ws_dial::DialError& error);

// Dials (once more without the pin when the node presents another key) and authenticates.
Task<Expected<AuthedLink, ConnectError>> connect_and_auth_with(const DialFn& dial, std::string host,
                                                              std::uint16_t port, bool force_tls,
                                                              std::optional<Key> pin, std::string token,
                                                              std::optional<std::string> client_name,
                                                              HandshakeTimeouts timeouts = {});

// ---------------------------------------------------------------------------------------
// Route race

// One route of a race: a direct address, or a tunnel endpoint id (`address` then holds the
// id) with its relay URL.
struct Candidate {
  std::string address;
  std::optional<std::string> pin;  // as stored in the profile
  bool fallback = false;
  bool tunnel = false;
  std::optional<std::string> relay_url;
};

struct RaceTimings {
  std::chrono::steady_clock::duration stagger = std::chrono::milliseconds(300);
  // Extra delay of direct routes when the race also has tunnel routes.
  std::chrono::steady_clock::duration tunnel_offset = std::chrono::milliseconds(500);
  std::chrono::steady_clock::duration fallback_hold = std::chrono::seconds(8);
  std::chrono::steady_clock::duration deadline = std::chrono::seconds(45);
};

// Start delays of the route tasks: tunnel routes first, then direct ones, k x stagger each,
// direct ones plus the tunnel offset when there is any tunnel route.
std::vector<std::chrono::steady_clock::duration> start_delays(std::size_t tunnel_routes,
                                                              std::size_t direct_routes,
                                                              const RaceTimings& timings);

// The one-way flag that releases fallback routes; set once, when no preferred route is left.
// Setting it closes a channel that nothing is ever sent on: a closed channel ends every
// receive waiting on it, and every later one at once.
class ReleaseSignal {
 public:
  explicit ReleaseSignal(const asio::any_io_executor& ex);
  ~ReleaseSignal();
  // Any thread.
  void set();
  bool is_set() const;
  // Returns when the flag is set or after `hold`, whichever comes first, or when the awaiting
  // task is cancelled; on its executor.
  Task<void> wait(std::chrono::steady_clock::duration hold);

 private:
  Channel<void(boost::system::error_code)> released_;
};

// False when the wait was cancelled: the race is over and the route must not start.
Task<bool> wait_for_turn(std::chrono::steady_clock::duration delay, std::shared_ptr<ReleaseSignal> release,
                         bool fallback, std::chrono::steady_clock::duration hold);

struct RaceWinner {
  std::string label;
  AuthedLink link;
};

// One attempt of a direct route, after its turn came: address as given, pin text, token and
// client name. The race supplies the turn.
using DirectAttempt = std::function<Task<Expected<AuthedLink, ConnectError>>(
    std::string address, std::optional<std::string> pin, std::string token, std::optional<std::string> client_name)>;

// The direct attempt of a connect: parse, read the pin, dial (no forced TLS), authenticate.
DirectAttempt direct_attempt(DialFn dial = default_dial(), HandshakeTimeouts timeouts = {});

// One attempt of a tunnel route, after its turn came: endpoint id text, relay URL, pin
// text, token and client name.
using TunnelAttempt = std::function<Task<Expected<AuthedLink, ConnectError>>(
    std::string endpoint_id, std::optional<std::string> relay_url, std::optional<std::string> pin, std::string token,
    std::optional<std::string> client_name)>;

// The tunnel attempt of a connect: open the tunnel through the shared dialer, then
// authenticate with the endpoint id as the presented key (pilk_transport.cpp).
TunnelAttempt tunnel_attempt(HandshakeTimeouts timeouts = {});

// Without a tunnel attempt, tunnel candidates fail at their turn.
Task<Expected<RaceWinner, std::string>> try_connect_any_with(std::vector<Candidate> candidates, std::string token,
                                                            std::optional<std::string> client_name,
                                                            DirectAttempt attempt, RaceTimings timings = {},
                                                            TunnelAttempt tunnel = {});
Task<Expected<RaceWinner, std::string>> try_connect_any(std::vector<Candidate> candidates, std::string token,
                                                       std::optional<std::string> client_name);

}  // namespace marnox::app::ws
