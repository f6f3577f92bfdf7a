#pragma once
// The writer of one node link: the only code that writes to the link's socket. Everyone
// else queues messages through a PrioritySink (commands and routes through ws::Link),
// whose priority lane (pings, pongs, probes, PTY input and resize) is always drained
// before the normal lane.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "marnox/app/async.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app::ws {

// A message on its way to the node: what the sink's lanes queue and the link's write half
// writes, as a WebSocket message or as one frame of a tunnel.
struct OutgoingMessage {
  enum class Kind { Text, Binary, Ping, Pong, Close };
  Kind kind = Kind::Text;
  std::string data;  // text, or the raw payload bytes
  static OutgoingMessage text(std::string t) { return {Kind::Text, std::move(t)}; }
  static OutgoingMessage ping(std::string p) { return {Kind::Ping, std::move(p)}; }
  static OutgoingMessage pong(std::string p) { return {Kind::Pong, std::move(p)}; }
  bool operator==(const OutgoingMessage&) const = default;
};

// The write half of a link (plain TCP, TLS or tunnel). send() waits until the socket
// accepts the message, writes and flushes it; an error ends the writer. Only the link's
// writer writes, one message at a time: send() is never entered while another is in flight.
class WsWriteHalf {
 public:
  virtual ~WsWriteHalf() = default;
  // Whichever task writes the link (the handshake, then the link's writer), on its executor.
  Task<Status<>> send(OutgoingMessage msg) {
#ifdef NDEBUG
    return send_impl(std::move(msg));
#else
    return sole_call(writing_, "WsWriteHalf::send", send_impl(std::move(msg)));
#endif
  }

 protected:
  virtual Task<Status<>> send_impl(OutgoingMessage msg) = 0;

 private:
  [[maybe_unused]] base::SoleCall writing_;
};

inline constexpr const char* kWriterGone = "ws writer task gone";
// A write overtaken by the link's end: the read half saw the node close (or break) the link
// first and holds that outcome; whether this message left is not known.
inline constexpr const char* kLinkEnded = "the link ended before the write completed";

class PrioritySink : public std::enable_shared_from_this<PrioritySink> {
 public:
  static constexpr std::size_t kPriorityCapacity = 64;
  static constexpr std::size_t kNormalCapacity = 256;

  // Starts the writer task on `ex`; returns the shared handle and the task's handle.
  static std::pair<std::shared_ptr<PrioritySink>, TaskHandle> spawn(asio::any_io_executor ex,
                                                                    std::unique_ptr<WsWriteHalf> write_half);
  ~PrioritySink();

  // The caller holds this sink until the task completes.
  Task<Status<>> send_priority(OutgoingMessage m);
  Task<Status<>> send_normal(OutgoingMessage m);
  // send_priority() when the lane has room; nothing when it is full.
  std::optional<Status<>> try_send_priority(OutgoingMessage& m);
  std::optional<std::chrono::steady_clock::duration> receive_rtt_pong(std::string_view payload);

  // What the writer task and the handles share: the lanes, the writer's wake-up and the
  // round-trip probe. Defined beside the writer (link_writer.cpp); a sender reaches them only
  // through this sink.
  struct Shared;

 private:
  explicit PrioritySink(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  std::shared_ptr<Shared> s_;
};

}  // namespace marnox::app::ws
