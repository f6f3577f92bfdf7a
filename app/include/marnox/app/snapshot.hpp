#pragma once
// One-call picture of the connection for windows that missed the earlier events.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/protocol/codec.hpp"

namespace marnox::app {
class AppState;

struct ConnectionSnapshot {
  bool connected = false;
  std::optional<std::string> address;
  std::optional<std::string> active_profile_name;
  std::optional<std::string> daemon_version;
  std::optional<std::string> daemon_platform;
  std::optional<std::string> connection_id;
  std::vector<protocol::JsonValue> sessions;
};
MARNOX_RECORD(ConnectionSnapshot, "ConnectionSnapshot", field("connected", &ConnectionSnapshot::connected),
              field("address", &ConnectionSnapshot::address),
              field("activeProfileName", &ConnectionSnapshot::active_profile_name),
              field("daemonVersion", &ConnectionSnapshot::daemon_version),
              field("daemonPlatform", &ConnectionSnapshot::daemon_platform),
              field("connectionId", &ConnectionSnapshot::connection_id),
              field("sessions", &ConnectionSnapshot::sessions));

// Three read locks, one after another, never held together.
Task<ConnectionSnapshot> connection_snapshot(std::shared_ptr<AppState> state);

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::ConnectionSnapshot)
