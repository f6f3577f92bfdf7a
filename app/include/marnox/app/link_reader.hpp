#pragma once
// The reader of one node link: turns what the node sends into events and reply-slot
// completions, strictly in arrival order, and hands its events over in batches.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/app/async.hpp"
#include "marnox/app/link_context.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/output_payload.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/web/event_batch.hpp"

namespace marnox::web {
class EventBatch;
}

namespace marnox::app::ws {

// Starts the reader of one link on a strand of its own over `ex` (for a node link, the
// worker pool: never the link's own thread, which only moves bytes). It owns the stream; it ends
// after the stream ends (deciding with the generation whether to report the disconnect) or
// when aborted, in which case it emits and records nothing.
TaskHandle spawn_reader(asio::any_io_executor ex, Emitter emit, std::shared_ptr<AppState> state,
                        std::unique_ptr<MessageStream> stream, std::shared_ptr<PrioritySink> sink,
                        std::uint64_t generation, std::optional<std::string> connection_id);

// The reader's loop, run by spawn_reader's task; exposed so tests can drive it directly.
Task<void> run_reader(Emitter emit, std::shared_ptr<AppState> state, std::unique_ptr<MessageStream> stream,
                      std::shared_ptr<PrioritySink> sink, std::uint64_t generation,
                      std::optional<std::string> connection_id);

struct CloseOutcome {
  std::string reason;
  std::string category;  // "server_close" or "socket_error"
};

// The last step of a reader whose stream ended: takes the link out if it is still the
// current one and reports "kolm:disconnected", otherwise leaves a record for the connect
// attempt (or nothing).
Task<void> finish_reader(const Emitter& emit, AppState& state, std::uint64_t generation, CloseOutcome outcome);

// Queues a pong with `payload` on the priority lane.
Task<Status<>> send_pong(PrioritySink& sink, std::string payload);

// The readers' batches are handed over at this size, or earlier when the reader would wait.
inline constexpr std::size_t kEventBatchBytes = 256u << 10;

// What a decode failure of a text frame leaves in the log: the readable tag (if any), the
// frame's length and the decoder's message with the values it quotes from the frame
// shortened (names from our own tables stay whole). Never the text.
struct UndecodableFrame {
  std::optional<std::string> tag;
  std::size_t len = 0;
  std::string error;
};
// Reads one text frame of the node as a server message, its tree in `tree_memory` if given
// (the reader's, kept from one message to the next).
Expected<protocol::ServerMessage, UndecodableFrame> decode_frame(std::string_view frame_text,
                                                                 protocol::TreeMemory* tree_memory = nullptr);

}  // namespace marnox::app::ws
