#pragma once
// What the tasks of one node link share: how they raise events and which link they serve.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::app {
class AppState;
}

namespace marnox::app::ws {

// The module path the link's tasks log under.
inline constexpr std::string_view kLogTarget = "marnox_app::ws::event_loop";

// Emits one event (name, payload as JSON text) to every window without waiting for any
// handler; an error when the event could not be queued. Called on the link's tasks.
using Emitter = std::function<Status<>(std::string_view name, std::string json_text)>;

// Emits through AppState::emit_json (which never reports a failure).
Emitter state_emitter(std::shared_ptr<AppState> state);

// What the dispatcher knows of the link a message came on.
struct LinkContext {
  Emitter emit;
  std::shared_ptr<AppState> state;
  std::uint64_t generation = 0;
};

}  // namespace marnox::app::ws
