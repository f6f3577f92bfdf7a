#pragma once
// The server event loop of one node link: the reader that turns what the node sends into
// events and reply-slot completions, strictly in arrival order; the ping task that keeps
// the link alive and reports staleness; the dispatcher with the node error policy; and the
// answers to a node's requests for this client's diagnostics.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "marnox/app/artifact_chunk_outcome.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/priority_sink.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::app::ws {

// The module path the event loop logs under.
inline constexpr std::string_view kLogTarget = "marnox_app::ws::event_loop";

// ---------------------------------------------------------------------------------------
// The read half of a link

// One item read from a link.
struct InboundMessage {
  enum class Kind { Text, Binary, Ping, Pong, Close, Raw };
  Kind kind = Kind::Text;
  std::string data;  // the text, or the payload bytes
  static InboundMessage text(std::string t) { return {Kind::Text, std::move(t)}; }
  static InboundMessage binary(std::string b) { return {Kind::Binary, std::move(b)}; }
  static InboundMessage ping(std::string p) { return {Kind::Ping, std::move(p)}; }
  static InboundMessage pong(std::string p) { return {Kind::Pong, std::move(p)}; }
  static InboundMessage close() { return {Kind::Close, {}}; }
};

// None: the stream ended without a close frame. Error: the read error's message.
using ReadResult = std::optional<Expected<InboundMessage, std::string>>;

// The receiving half of a link (a WebSocket, or the tunnel adapter). One reader at a time:
// next() is never entered while an earlier next() has not completed.
class MessageStream {
 public:
  virtual ~MessageStream() = default;
  // Whichever task reads the link (the handshake, then the link's reader), on its executor.
  Task<ReadResult> next() {
#ifdef NDEBUG
    return next_impl();
#else
    return sole_call(reading_, "MessageStream::next", next_impl());
#endif
  }
  // The reading task, between reads. True when next() would complete without waiting for
  // the transport. A stream that cannot tell says false, and the reader then hands over
  // its events before every read.
  bool ready() const { return ready_impl(); }

 protected:
  virtual Task<ReadResult> next_impl() = 0;
  virtual bool ready_impl() const { return false; }

 private:
  [[maybe_unused]] base::SoleCall reading_;
};

// ---------------------------------------------------------------------------------------
// Events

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

// ---------------------------------------------------------------------------------------
// Reader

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

// The payload of "kolm:output": {"data","seq","session_id"}.
std::string output_event_json(std::string_view data, std::uint64_t seq, const protocol::Uuid& session);

// Appends "kolm:output" for one output frame to `batch`, checking that the payload is UTF-8
// while it is escaped, in one pass from the frame's bytes. A frame that is no output frame
// or whose payload is not UTF-8 as a whole leaves the batch unchanged.
enum class OutputFrame { Appended, NotOutput, NotUtf8 };
OutputFrame append_output_event(web::EventBatch& batch, std::string_view frame);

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
// Reads one text frame of the node as a server message.
Expected<protocol::ServerMessage, UndecodableFrame> decode_frame(std::string_view frame_text);

// ---------------------------------------------------------------------------------------
// Ping task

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

// ---------------------------------------------------------------------------------------
// Dispatcher

// Handles one decoded message: events, cached session state and reply slots. Never fails.
// `frame_bytes`, the size of the message's text, sizes the payload the standard rule writes
// (about as long as the text), so a large list's payload is written without regrowing.
Task<void> dispatch_event(const LinkContext& link, protocol::ServerMessage msg, std::size_t frame_bytes = 0);

// The payload of a message by the standard rule: every field under its own name (an absent
// optional as null), no "type", keys in lexicographic order.
boost::json::object rule_payload(const protocol::ServerMessage& msg);

// "kolm:" and the tag with "_" replaced by "-".
std::string rule_event_name(std::string_view tag);

// Serialises an object with its keys in lexicographic order.
std::string sorted_json(const boost::json::object& object);

// The client-update module's side of streamed artefact chunks. Until it registers itself,
// no verified download is pending, so every chunk is "ignored".
using ArtifactIgnored = client_artifacts::NotPending;
using ArtifactProgress = client_artifacts::Progress;
using ArtifactComplete = client_artifacts::Complete;
using ArtifactFailed = client_artifacts::Failed;
using ArtifactOutcome = client_artifacts::ChunkOutcome;
struct ArtifactHooks {
  std::function<Task<ArtifactOutcome>(std::shared_ptr<AppState>, const protocol::server::ClientArtifactChunk&)>
      receive_chunk;
  std::function<Task<void>(std::shared_ptr<AppState>, protocol::ClientArtifactKind, const std::string& platform)>
      abandon_pending;
};
// Registers the hooks (at start-up, before any link exists).
void set_artifact_hooks(ArtifactHooks hooks);

// ---------------------------------------------------------------------------------------
// Node error policy

struct ServerErrorPolicy {
  bool no_uuid = false;  // the text holds no UUID: the session-creation waiter is failed
  bool report = false;   // raise "kolm:error"
};
ServerErrorPolicy server_error_policy(std::string_view text);
// Every UUID written in the text, in order.
std::vector<protocol::Uuid> uuids_in(std::string_view text);
// The UUIDs the text names as sessions ("session <uuid>"), in order.
std::vector<protocol::Uuid> named_sessions_in(std::string_view text);
// The awaited kills (in the given order) that an error with this text ends.
std::vector<protocol::Uuid> kills_failed_by(std::string_view text, const std::vector<protocol::Uuid>& awaited);

// ---------------------------------------------------------------------------------------
// Remote diagnostics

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
