#pragma once
// The cluster commands' own pieces that other code and tests reach: the reply of
// set_pairing_secret, the checks of adopt_node's input, the local-address request and the
// slots in which those requests wait for the node's answer.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/app/reply_slots.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app {

class AppState;

// What set_pairing_secret answers: the node's code and link go only to the request that
// asked for them.
struct PairingSecretReply {
  std::optional<std::string> code;
  std::optional<std::string> link;
  protocol::PairingStatus status;
  bool operator==(const PairingSecretReply&) const = default;
};
MARNOX_RECORD(PairingSecretReply, "PairingSecretReply", field<&PairingSecretReply::code>(Masked),
              field<&PairingSecretReply::link>(Masked), field<&PairingSecretReply::status>());

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::PairingSecretReply)

namespace marnox::app {
namespace cluster {

// White space trimmed from the credential; blank fails (before the kind is looked at);
// the kind is "pairing_code" or "token", exactly.
Expected<protocol::AdoptCredential> adopt_credential(std::string_view kind, std::string_view credential);
// Absent or blank gives none; otherwise 64 lowercase hex digits after trimming.
Expected<std::optional<std::string>> normalize_identity(const std::optional<std::string>& identity);
// Kept in AppState::room; the node's answers name no request.
struct Replies {
  SingleSlot<std::vector<std::string>> local_addresses;
  // The pairing-secret answer as the JSON text of the command's reply, or the node's error.
  SingleSlot<Expected<std::string>> pairing_secret;
};

// Waits in the local-address slot for the node's list.
Task<Expected<std::vector<std::string>>> request_local_addresses(std::shared_ptr<AppState> state);

}  // namespace cluster
}  // namespace marnox::app
