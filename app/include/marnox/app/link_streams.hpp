#pragma once
// Private to the link sources (app/src/ws): the read halves of the node links as
// MessageStreams, a dialed WebSocket (plain or TLS) and the tunnel adapter. The read half
// shares the socket with the link's writer.
#include <memory>

#include "marnox/app/link_stream.hpp"
#include "marnox/util/ws_dial.hpp"

// Declared only: the units of the WebSocket links need nothing of the tunnel but its name.
namespace marnox::tunnel {
class TunnelStream;
}

namespace marnox::app::ws {

// Beast answers pings inside its read, so these streams yield text, binary, pong and close.
// A pong is handed over as soon as it arrives, also while no data message is complete.
// Destroying the stream closes the socket: by then the link is over.
std::unique_ptr<MessageStream> beast_read_half(std::shared_ptr<util::ws_dial::PlainWebSocket> ws);
std::unique_ptr<MessageStream> beast_read_half(std::shared_ptr<util::ws_dial::TlsWebSocket> ws);

// The tunnel's receiving half; its I/O errors become read errors with their message.
std::unique_ptr<MessageStream> tunnel_read_half(tunnel::TunnelStream stream);

}  // namespace marnox::app::ws
