#pragma once
// A bare WebSocket client over loopback TCP, for tests that talk to the simulated node
// itself rather than through the client. Its Beast stream lives in the support library
// (ws_client.cpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

namespace marnox::testsupport {

class WsClient {
 public:
  // Connects to 127.0.0.1:`port` and makes the WebSocket handshake on /ws; throws when
  // either fails.
  explicit WsClient(std::uint16_t port);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The largest message a read takes before it fails the link.
  void read_message_max(std::size_t bytes);
  // One text message; throws when the link fails.
  void send(const std::string& text);
  // The next message, or the error that ended the link (and an empty text).
  std::string read(boost::system::error_code& ec);
  // The next message, or none when nothing arrives within `limit` (the client is then done:
  // the timed-out read is cancelled).
  std::optional<std::string> read_within(std::chrono::milliseconds limit);
  // A ping, and a close frame with the normal code; each throws when the link fails.
  void ping(const std::string& payload);
  void close();
  // The payload of every pong read so far, in order.
  const std::vector<std::string>& pongs() const;

 private:
  struct Link;
  std::unique_ptr<Link> link_;
};

}  // namespace marnox::testsupport
