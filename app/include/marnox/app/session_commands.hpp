#pragma once
// The session commands' waits for a node's answer, settable so that tests need not wait
// them out, the size cap of a file handed to a session, and the slots in which those
// commands wait for the node's answers.
#include <chrono>
#include <cstddef>
#include <string>

#include "marnox/app/reply_slots.hpp"
#include "marnox/protocol/codec_types.hpp"

namespace marnox::app::sessions {

struct SessionTimings {
  std::chrono::steady_clock::duration create_wait = std::chrono::seconds(30);
  std::chrono::steady_clock::duration kill_wait = std::chrono::seconds(15);  // per attempt
  std::chrono::steady_clock::duration kill_retry_pause = std::chrono::milliseconds(150);
  std::chrono::steady_clock::duration attachment_wait = std::chrono::seconds(60);
  // From the side channel's request to its answer, after the handshake.
  std::chrono::steady_clock::duration side_channel_wait = std::chrono::seconds(30);
};
// Any thread; commands read the timings when they start.
void set_session_timings(SessionTimings timings);
SessionTimings session_timings();

inline constexpr std::size_t kAttachmentCapBytes = 10 * 1024 * 1024;

// Kept in AppState::room; the node's answers (and its errors) complete them.
struct Replies {
  // The node names no request in its answer to a create.
  SingleSlot<Expected<std::string>> create;
  KeyedSlots<protocol::Uuid, Status<>> kills;
  // Keyed by the request id of each attachment.
  KeyedSlots<std::string, Expected<std::string>> file_saves;
};

}  // namespace marnox::app::sessions
