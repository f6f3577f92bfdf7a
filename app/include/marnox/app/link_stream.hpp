#pragma once
// The receiving half of a node link, as the handshake and then the link's reader see it.
#include <optional>
#include <string>
#include <utility>

#include "marnox/app/async.hpp"
#include "marnox/base/contract.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app::ws {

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
  // The reading task: the data of a message it is done with, for the stream to read a later
  // message into instead of allocating (a flood is thousands of messages a second). A stream
  // that keeps none drops it.
  void give_back(std::string data) { give_back_impl(std::move(data)); }

 protected:
  virtual Task<ReadResult> next_impl() = 0;
  virtual bool ready_impl() const { return false; }
  virtual void give_back_impl(std::string) {}

 private:
  [[maybe_unused]] base::SoleCall reading_;
};

}  // namespace marnox::app::ws
