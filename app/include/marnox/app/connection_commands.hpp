#pragma once
// The connection commands: connect, the link commands (is_connected, disconnect,
// probe_connection) and the saved-profile commands (get_profiles, save_profile,
// rename_profile, delete_profile); their rows are in domains.hpp.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/app/dispatcher.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::protocol {
class Value;
}

namespace marnox::app {

// The race's own types, declared here and defined in handshake.hpp.
namespace ws {
struct Candidate;
struct RaceWinner;
}  // namespace ws

inline constexpr std::string_view kConnectionLogTarget = "marnox_app_lib::commands::connection";

// A tunnel endpoint named by the user interface: an object {id, relay_url} or an array
// [id] / [id, relay_url].
struct PilkNodeArg {
  std::string id;
  std::optional<std::string> relay_url;
};
MARNOX_RECORD(PilkNodeArg, "PilkNodeArg", field<&PilkNodeArg::id>(),
              field<&PilkNodeArg::relay_url>(ArrayDefault));
// One tunnel endpoint read as a command argument is; error: the reader's text.
Expected<PilkNodeArg> read_pilk_node(const protocol::Value& v);
Expected<PilkNodeArg> read_pilk_node(const boost::json::value& v);

// The connect command's arguments, in the order they are read.
struct ConnectArgs {
  std::vector<std::string> addresses;
  std::string token;
  std::optional<std::string> profile_name;
  std::vector<PilkNodeArg> pilk_nodes;
  std::optional<std::uint64_t> preferred_address_count;
  std::optional<std::uint64_t> preferred_pilk_count;
};
MARNOX_RECORD(ConnectArgs, "ConnectArgs", camel_case_keys,
              field<&ConnectArgs::addresses>(),
              field<&ConnectArgs::token>(Masked),
              field<&ConnectArgs::profile_name>(),
              field<&ConnectArgs::pilk_nodes>(DefaultWhenMissing),
              field<&ConnectArgs::preferred_address_count>(),
              field<&ConnectArgs::preferred_pilk_count>());

struct ConnectResult {
  std::string address;
  std::optional<std::string> daemon_version;
  std::optional<std::string> platform;
  std::optional<std::string> cluster_token;
  std::optional<std::string> connection_id;
  std::optional<std::string> identity;
  bool identity_changed = false;
  ConnectRoute route = ConnectRoute::Plain;
  std::optional<std::string> identity_refusal;
};
MARNOX_RECORD(ConnectResult, "ConnectResult",
              field<&ConnectResult::address>(),
              field<&ConnectResult::daemon_version>(),
              field<&ConnectResult::platform>(),
              field<&ConnectResult::cluster_token>(),
              field<&ConnectResult::connection_id>(),
              field<&ConnectResult::identity>(),
              field<&ConnectResult::identity_changed>(),
              field<&ConnectResult::route>(),
              field<&ConnectResult::identity_refusal>());

// Both addresses parse and name the same host text and port.
bool same_address(std::string_view a, std::string_view b);
// The identity pinned for a route address in the profile, if any.
std::optional<std::string> pin_for_address(const ConnectionProfile* profile, std::string_view address);
namespace commands {
// The relay URL stored for a tunnel endpoint id in the saved profiles (first match in stored
// order; only the named profile when a name is given).
Task<std::optional<std::string>> relay_url_for_endpoint(std::shared_ptr<AppState> state, std::string endpoint_id,
                                                        std::optional<std::string> profile_name);
}  // namespace commands
// The race's candidates in the user's order (addresses, then pilkNodes), with their pins
// and fallback flags; `relays` holds the relay URL stored for each tunnel address.
std::vector<ws::Candidate> build_candidates(const ConnectArgs& args, const ConnectionProfile* profile,
                                           const std::map<std::string, std::optional<std::string>>& relays = {});

using RaceFn = std::function<Task<Expected<ws::RaceWinner, std::string>>(
    std::vector<ws::Candidate>, std::string token, std::optional<std::string> client_name)>;

// The connect command after its arguments are read: the race of its candidates and the
// link it installs, which discovery holds; `race` is ws::try_connect_any.
Task<Expected<ConnectResult>> run_connect(std::shared_ptr<AppState> state, ConnectArgs args, RaceFn race);

// Link commands.
Task<bool> is_connected(AppState& state);
Task<void> disconnect(AppState& state);
Task<Expected<bool>> probe_connection(AppState& state, std::uint64_t timeout_ms);

// Saved profiles: applies `change` to a copy of the live list, writes the copy, and only
// then makes it the live list. The caller holds the write lock of the list.
using ProfileChange = std::function<Status<>(std::vector<ConnectionProfile>&)>;
using ProfileWriter = std::function<Status<>(const std::vector<ConnectionProfile>&)>;
Status<> commit_profiles(std::vector<ConnectionProfile>& live, const ProfileChange& change,
                         const ProfileWriter& writer);

// Node entries for a profile given with only the legacy address list.
ConnectionProfile with_legacy_addresses_as_nodes(ConnectionProfile profile);

Task<Status<>> save_profile(AppState& state, ConnectionProfile profile,
                            const ProfileWriter& writer = profiles::save_profiles);
Task<Status<>> rename_profile(AppState& state, std::string old_name, std::string new_name,
                              const ProfileWriter& writer = profiles::save_profiles);
Task<Status<>> delete_profile(AppState& state, std::string name,
                              const ProfileWriter& writer = profiles::save_profiles);

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::ConnectResult)
MARNOX_CODEC_EXTERN(marnox::app::PilkNodeArg)
MARNOX_CODEC_EXTERN(std::vector<marnox::app::PilkNodeArg>)
