// The rows of connect and the link commands, the link commands' bodies, and the tunnel
// endpoint argument. Connect's race and the link it installs are discovery's.
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/sessions.hpp"

#include <boost/asio/steady_timer.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/app/link.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::ConnectResult)
MARNOX_CODEC_INSTANTIATE(marnox::app::PilkNodeArg)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::PilkNodeArg>)

namespace marnox::app {

Expected<PilkNodeArg> read_pilk_node(const protocol::Value& v) {
  protocol::ArgumentReadingScope scope;
  PilkNodeArg out;
  std::string err;
  if (!protocol::Codec<PilkNodeArg>::read(v, out, err)) return unexpected(std::move(err));
  return out;
}

Expected<PilkNodeArg> read_pilk_node(const boost::json::value& v) {
  protocol::Document doc;
  return read_pilk_node(protocol::tree_from_json_value(v, doc));
}

Task<bool> is_connected(AppState& state) {
  co_return state.active_connection() != nullptr;
}

Task<void> disconnect(AppState& state) {
  app_log::info(kConnectionLogTarget, "disconnect: disconnecting from daemon");
  // Advancing first makes the ending link stale for its reader and refuses the install of
  // any attempt still racing.
  state.next_generation();
  co_await state.clear_connection();
  {
    auto cache = co_await state.session_cache.write();
    cache->clear();
  }
  {
    auto attached = co_await state.attached_sessions.write();
    attached->clear();
  }
}

Task<Expected<bool>> probe_connection(AppState& state, std::uint64_t timeout_ms) {
  auto link = ws::Link::current(state);
  if (!link) co_return false;
  const std::uint64_t seen = ws::pong_count(state);
  auto ping = link->send_frame(ws::OutgoingMessage::ping(""));
  if (auto queued = co_await std::move(ping); !queued) co_return unexpected(queued.error());
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  SteadyTimer timer(co_await asio::this_coro::executor);
  for (;;) {
    if (Clock::now() >= deadline) co_return false;
    timer.expires_after(std::chrono::milliseconds(50));
    if (auto [ec] = co_await timer.async_wait(); ec) co_return unexpected(ec.message());
    if (ws::pong_count(state) > seen) co_return true;
  }
}

namespace connection {
namespace {

// Races the addresses and endpoints given and installs the first link that answers.
Task<Expected<ConnectResult>> connect(CallContext& ctx, const ConnectArgs& a) {
  auto task = run_connect(ctx.state, a, ws::try_connect_any);
  co_return co_await std::move(task);
}

Task<Expected<bool>> is_connected(CallContext& ctx) {
  auto task = app::is_connected(*ctx.state);
  co_return co_await std::move(task);
}

Task<Status<>> disconnect(CallContext& ctx) {
  auto task = app::disconnect(*ctx.state);
  co_await std::move(task);
  co_return Unit{};
}

struct ProbeArgs {
  std::uint64_t timeout_ms = 0;
};
MARNOX_RECORD(ProbeArgs, "ProbeArgs", camel_case_keys, field<&ProbeArgs::timeout_ms>());

// Pings the active link and waits up to the time given for its pong.
Task<Expected<bool>> probe_connection(CallContext& ctx, const ProbeArgs& a) {
  auto task = app::probe_connection(*ctx.state, a.timeout_ms);
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&connect>("connect"),
    command<&is_connected>("is_connected"),
    command<&disconnect>("disconnect"),
    command<&probe_connection>("probe_connection"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace connection
}  // namespace marnox::app
