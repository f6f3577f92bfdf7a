#pragma once
// The one way a forwarding command queues its request: the catalogue alternative becomes a
// client message held in the coroutine's own frame (AppState::send takes it by reference
// and writes it after a suspension). Success means queued, not answered.
#include <utility>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app {

// Runs on the command's strand; the only wait is for room on the link's normal lane.
template <class M>
Task<Status<>> send_request(CallContext& ctx, M message) {
  protocol::ClientMessage msg{std::move(message)};
  auto task = ctx.state->send(msg);
  co_return co_await std::move(task);
}

}  // namespace marnox::app
