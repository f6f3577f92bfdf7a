#pragma once
// The ping task of one node link, which keeps the link alive and reports staleness, and
// the timings of the links (which test hosts shorten).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "marnox/app/link_context.hpp"
#include "marnox/app/task.hpp"

namespace marnox::app {
class TaskHandle;
namespace ws {
class PrioritySink;
}
}  // namespace marnox::app

namespace marnox::app::ws {

inline constexpr std::chrono::milliseconds kPingPeriod{15000};
inline constexpr std::int64_t kStaleAfterMs = 30000;
// How long the user interface has to answer a node's request for its diagnostics.
inline constexpr std::chrono::seconds kFrontendDiagnosticsWait{5};

struct PingOptions {
  // The process's link timings (below) when unset.
  std::optional<std::chrono::steady_clock::duration> period;
  // Wall clock in milliseconds since the Unix epoch; wall_clock_ms when empty.
  std::function<std::int64_t()> wall_ms;
};

// Timings of the links started from now on. Only test hosts change them, to run the ping
// schedule, staleness and the front-end diagnostics wait without waiting for real.
struct LinkTimings {
  std::chrono::steady_clock::duration ping_period = kPingPeriod;
  std::chrono::steady_clock::duration frontend_wait = kFrontendDiagnosticsWait;
  // How long set_pairing_secret and the local-address request wait for the node's answer.
  std::chrono::steady_clock::duration pairing_secret_wait = std::chrono::seconds(50);
  std::chrono::steady_clock::duration local_addresses_wait = std::chrono::seconds(5);
};
void set_link_timings(LinkTimings timings);
LinkTimings link_timings();
// Moves the event loop's wall clock (wall_clock_ms) forward by `ms`.
void advance_wall_clock(std::int64_t ms);

// Starts the ping task of one link: first check and ping one period after the start, then
// one per period; ends when a ping cannot be queued or when aborted.
TaskHandle spawn_ping_task(asio::any_io_executor ex, Emitter emit, std::shared_ptr<AppState> state,
                           std::shared_ptr<PrioritySink> sink, PingOptions options = {});

// One check of the link's health at wall time `now_ms`: reports stale or fresh.
void check_link_health(const Emitter& emit, AppState& state, std::int64_t now_ms);

// Queues a ping carrying 16 fresh random bytes on the priority lane.
Task<Status<>> send_ping(PrioritySink& sink);

// Wall-clock milliseconds since the Unix epoch (0 before the epoch), plus any advance.
std::int64_t wall_clock_ms();

}  // namespace marnox::app::ws
