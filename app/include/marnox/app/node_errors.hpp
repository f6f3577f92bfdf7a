#pragma once
// The node's error texts: what an error ends (the waiters it fails) and whether the user
// is told.
#include <string_view>
#include <vector>

#include "marnox/protocol/codec_types.hpp"

namespace marnox::app::ws {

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

}  // namespace marnox::app::ws
