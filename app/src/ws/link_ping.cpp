// The keep-alive ping task of a node link and the link-health check it runs.
#include <boost/json/serialize.hpp>

#include <atomic>
#include <random>

#include "marnox/app/app_log.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/state.hpp"

namespace marnox::app::ws {

namespace log = app_log;

namespace {

std::atomic<std::int64_t> g_wall_advance_ms{0};
std::atomic<std::int64_t> g_ping_period_ns{std::chrono::nanoseconds(kPingPeriod).count()};
std::atomic<std::int64_t> g_frontend_wait_ns{std::chrono::nanoseconds(kFrontendDiagnosticsWait).count()};
std::atomic<std::int64_t> g_pairing_secret_wait_ns{std::chrono::nanoseconds(LinkTimings{}.pairing_secret_wait).count()};
std::atomic<std::int64_t> g_local_addresses_wait_ns{
    std::chrono::nanoseconds(LinkTimings{}.local_addresses_wait).count()};

}  // namespace

void set_link_timings(LinkTimings t) {
  g_ping_period_ns.store(std::chrono::nanoseconds(t.ping_period).count());
  g_frontend_wait_ns.store(std::chrono::nanoseconds(t.frontend_wait).count());
  g_pairing_secret_wait_ns.store(std::chrono::nanoseconds(t.pairing_secret_wait).count());
  g_local_addresses_wait_ns.store(std::chrono::nanoseconds(t.local_addresses_wait).count());
}

LinkTimings link_timings() {
  LinkTimings t;
  t.ping_period = std::chrono::nanoseconds(g_ping_period_ns.load());
  t.frontend_wait = std::chrono::nanoseconds(g_frontend_wait_ns.load());
  t.pairing_secret_wait = std::chrono::nanoseconds(g_pairing_secret_wait_ns.load());
  t.local_addresses_wait = std::chrono::nanoseconds(g_local_addresses_wait_ns.load());
  return t;
}

void advance_wall_clock(std::int64_t ms) { g_wall_advance_ms.fetch_add(ms); }

std::int64_t wall_clock_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() +
                  g_wall_advance_ms.load();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

void check_link_health(const Emitter& emit, AppState& state, std::int64_t now_ms) {
  if (now_ms < 0) now_ms = 0;
  const std::int64_t last = state.last_pong_ms.load();
  // A link without any pong time is never stale; a clock that went back reads as fresh.
  const std::int64_t gap = last > 0 ? now_ms - last : 0;
  if (gap > kStaleAfterMs) {
    state.connection_stale.store(true);
    log::warn(kLogTarget, "ws: pong gap exceeds threshold - connection stale (holding)",
              {{"gap_ms", std::to_string(gap)}});
    boost::json::object o;
    o["seconds"] = gap / 1000;
    (void)emit("kolm:connection-stale", boost::json::serialize(o));
  } else if (state.connection_stale.exchange(false)) {
    log::info(kLogTarget, "ws: pong resumed - connection fresh again", {{"gap_ms", std::to_string(gap)}});
    (void)emit("kolm:connection-fresh", "{}");
  }
}

Task<Status<>> send_ping(PrioritySink& sink) {
  // A version-4 UUID's 16 bytes, in the UUID's byte order.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string payload(16, '\0');
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t r = rng();
    for (int b = 0; b < 8; ++b) payload[i * 8 + b] = static_cast<char>((r >> (8 * b)) & 0xFF);
  }
  payload[6] = static_cast<char>((static_cast<unsigned char>(payload[6]) & 0x0F) | 0x40);
  payload[8] = static_cast<char>((static_cast<unsigned char>(payload[8]) & 0x3F) | 0x80);
  OutgoingMessage ping = OutgoingMessage::ping(std::move(payload));
  co_return co_await sink.send_priority(std::move(ping));
}

namespace {

Task<void> run_ping(Emitter emit, std::shared_ptr<AppState> state, std::shared_ptr<PrioritySink> sink,
                    PingOptions options) {
  auto wall = options.wall_ms ? options.wall_ms : std::function<std::int64_t()>(wall_clock_ms);
  const auto period = options.period.value_or(link_timings().ping_period);
  SteadyTimer timer(co_await asio::this_coro::executor);
  // The timer's first tick is due at once and only starts the count; ticks that fall due
  // while a ping waits for room are not skipped (each deadline is the previous plus one
  // period, so an overdue one completes at once).
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    next += period;
    timer.expires_at(next);
    auto [ec] = co_await timer.async_wait();
    auto cs = co_await asio::this_coro::cancellation_state;
    if (ec || cs.cancelled() != asio::cancellation_type::none) co_return;
    check_link_health(emit, *state, wall());
    auto sent = co_await send_ping(*sink);
    if (!sent) {
      log::debug(kLogTarget, "ws: ping failed, exiting task", {{"error", sent.error()}});
      co_return;
    }
    log::debug(kLogTarget, "ws: ping sent");
  }
}

}  // namespace

TaskHandle spawn_ping_task(asio::any_io_executor ex, Emitter emit, std::shared_ptr<AppState> state,
                           std::shared_ptr<PrioritySink> sink, PingOptions options) {
  return spawn_task(ex, run_ping(std::move(emit), std::move(state), std::move(sink), std::move(options)));
}

}  // namespace marnox::app::ws
