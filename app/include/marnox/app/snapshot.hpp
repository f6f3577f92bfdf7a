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
MARNOX_RECORD(ConnectionSnapshot, "ConnectionSnapshot", camel_case_keys, field<&ConnectionSnapshot::connected>(),
              field<&ConnectionSnapshot::address>(),
              field<&ConnectionSnapshot::active_profile_name>(),
              field<&ConnectionSnapshot::daemon_version>(),
              field<&ConnectionSnapshot::daemon_platform>(),
              field<&ConnectionSnapshot::connection_id>(),
              field<&ConnectionSnapshot::sessions>());

// Three read locks, one after another, never held together.
Task<ConnectionSnapshot> connection_snapshot(std::shared_ptr<AppState> state);

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::ConnectionSnapshot)
