#pragma once
// A bare WebSocket client for testing the simulated node itself: it authenticates, sends
// texts and reads the node's answers with a time limit.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "marnox/testsupport/ws_client.hpp"

namespace marnox::testsupport {

class SimClient {
 public:
  explicit SimClient(std::uint16_t port, const std::string& token = "node-token") : ws_(port) {
    send(R"({"type":"auth","token":")" + token + R"("})");
    auth_reply = read();
  }

  void send(const std::string& text) { ws_.send(text); }

  // The next text message, or none when nothing arrives in time (the client is then done:
  // the timed-out read is cancelled).
  std::optional<std::string> read(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return ws_.read_within(limit);
  }

  std::optional<std::string> auth_reply;

 private:
  WsClient ws_;
};

}  // namespace marnox::testsupport
