#pragma once
// When the message the node is answering reached it.
#include <chrono>
#include <optional>

namespace marnox::testsupport::sim {

// Set by the connection's thread before it hands a message to the domains: on a plain link,
// the kernel's receive time of the read that completed the message. The node's own turn (its
// thread still writing what was queued before, or not yet run on a busy machine) then does
// not count as the client's time. None: the time it is answered.
inline thread_local std::optional<std::chrono::steady_clock::time_point> t_message_arrived;

inline std::chrono::steady_clock::time_point message_arrival() {
  return t_message_arrived.value_or(std::chrono::steady_clock::now());
}

}  // namespace marnox::testsupport::sim
