#pragma once
// The answers to a node's requests for this client's diagnostics: the app log, and the
// user interface's own, which the page has a while to give.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "marnox/app/async.hpp"
#include "marnox/app/link_context.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::ws {

// The node's requests for the user interface's diagnostics not answered yet, kept in
// AppState::room: whichever of the page's answer and the time-out takes an id out answers.
struct FrontendDiagnosticsRequests {
  MutexCell<std::set<protocol::Uuid>> pending;
};

// Registers the request as pending, asks the user interface for it and starts the task that
// answers with an error when nobody answers within `wait` (the link timings' when unset).
Task<void> relay_frontend_diagnostics_request(const LinkContext& link, protocol::Uuid request_id,
                                              std::optional<std::uint32_t> lines,
                                              std::optional<std::chrono::steady_clock::duration> wait = {});

// Reads the app log on the blocking pool and answers on the link the request came on.
void start_app_log_reply(std::shared_ptr<AppState> state, std::uint64_t generation, protocol::Uuid request_id,
                         std::optional<std::uint32_t> lines);

// Queues an answer on whichever link is active; with `only_generation`, only when the active
// link is that one. Failures are logged and the answer is dropped.
Task<void> send_response_via_active_sink(AppState& state, protocol::ClientMessage msg,
                                         std::optional<std::uint64_t> only_generation = std::nullopt);

}  // namespace marnox::app::ws
