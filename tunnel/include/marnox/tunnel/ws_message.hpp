#pragma once
// The messages a node link carries, WebSocket-shaped: text, binary, ping, pong and close.
// A tunnel link carries the same messages as a WebSocket link, one frame each.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace marnox::tunnel {

enum class WsKind { Text, Binary, Ping, Pong, Close };

struct CloseReason {
  std::uint16_t code = 1000;
  std::string reason;
  bool operator==(const CloseReason&) const = default;
};

// One message of a node link, as a WebSocket link carries it and a tunnel frames it.
struct WebSocketMessage {
  WsKind kind = WsKind::Text;
  std::string payload;               // UTF-8 text, or the bytes of binary, ping and pong
  std::optional<CloseReason> close;  // only for Close; never crosses a tunnel

  static WebSocketMessage text(std::string s) { return {WsKind::Text, std::move(s), {}}; }
  static WebSocketMessage binary(std::string b) { return {WsKind::Binary, std::move(b), {}}; }
  static WebSocketMessage ping(std::string b) { return {WsKind::Ping, std::move(b), {}}; }
  static WebSocketMessage pong(std::string b) { return {WsKind::Pong, std::move(b), {}}; }
  static WebSocketMessage close_with(std::optional<CloseReason> r = {}) {
    return {WsKind::Close, {}, std::move(r)};
  }
  bool operator==(const WebSocketMessage&) const = default;
};

}  // namespace marnox::tunnel
