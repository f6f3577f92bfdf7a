#pragma once
// The two catalogues by name only, for headers that pass messages around without looking
// inside them.
namespace marnox::protocol {
struct ClientMessage;
struct ServerMessage;
}  // namespace marnox::protocol
