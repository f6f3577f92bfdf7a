#pragma once
// Node links over the tunnel: the one process-wide tunnel endpoint (bound on first use,
// rebound after a possible network change) and `open_pilk`, which turns an endpoint id
// into a link shaped like a WebSocket link.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <string>

#include "marnox/app/async.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/app/ws_pairing.hpp"
#include "marnox/tunnel/endpoint.hpp"

namespace marnox::app::ws {

inline constexpr std::string_view kPilkLogTarget = "marnox_app_lib::ws::pilk_transport";

// Where every tunnel goes when its route names no relay of its own, and the home relay of
// the client's endpoint: the setting TUNNEL_RELAY_URL (MARNOX_ or KOLM_ prefix), else the
// deployment's relay.
inline constexpr std::string_view kDefaultRelayUrl = "https://relay.quelt.dev";
std::string default_relay_url();

// The endpoint id of a "pilk:{id}" or "tunnel:{id}" route address, if it is one.
std::optional<std::string_view> tunnel_endpoint_of(std::string_view address);

// One bound endpoint, shared by every link opened through it. When the last reference
// goes, the endpoint is closed on the run time, unawaited, from whichever thread let go.
class Dialer {
 public:
  explicit Dialer(std::shared_ptr<tunnel::endpoint::Endpoint> endpoint) : endpoint_(std::move(endpoint)) {}
  ~Dialer();
  Dialer(const Dialer&) = delete;
  Dialer& operator=(const Dialer&) = delete;
  const std::shared_ptr<tunnel::endpoint::Endpoint>& endpoint() const { return endpoint_; }

 private:
  std::shared_ptr<tunnel::endpoint::Endpoint> endpoint_;
};

class DialerSlot {
 public:
  // The current dialer; binds one with a fresh secret key when there is none or after a
  // mark. The slot's lock is held across the whole bind, so concurrent callers share it.
  Task<Expected<std::shared_ptr<Dialer>, tunnel::endpoint::TunnelError>> get();
  // Marks the slot and tells the current endpoint; open links keep their own endpoint.
  Task<void> network_change();
  // The next get() binds a fresh endpoint.
  void mark() { mark_.store(true); }
  bool marked() const { return mark_.load(); }
  // Whether an endpoint is bound right now (for tests and diagnostics).
  Task<std::shared_ptr<Dialer>> current();
  // The default relay: the home relay of each bind and the relay of routes without one;
  // default_relay_url() when unset.
  void set_relay_url(std::optional<std::string> url);
  std::string relay_url() const;

 private:
  AsyncMutex mu_;
  std::shared_ptr<Dialer> slot_;
  std::atomic<bool> mark_{false};
  std::optional<std::string> relay_url_;
};

// The process's one slot.
DialerSlot& dialer();

struct PilkTimeouts {
  std::chrono::steady_clock::duration bind = std::chrono::seconds(8);
  std::chrono::steady_clock::duration connect = std::chrono::seconds(8);
  std::chrono::steady_clock::duration stream = std::chrono::seconds(8);
};

// A link to the endpoint through the route's relay or the default one. Each half holds a
// reference to the dialer it was opened through. A failure other than the bind marks the
// slot for a rebind.
Task<Expected<LinkHalves, ConnectError>> open_pilk(std::string endpoint_id, std::optional<std::string> relay_url,
                                                   PilkTimeouts timeouts = {});

// open_pilk as the pairing race's tunnel opener.
TunnelOpenFn pilk_opener();

}  // namespace marnox::app::ws
