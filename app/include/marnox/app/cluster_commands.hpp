#pragma once
// The cluster commands' own pieces that other code and tests reach: the reply of
// set_pairing_secret, the checks of adopt_node's input and the local-address request.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/async.hpp"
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
MARNOX_RECORD(PairingSecretReply, "PairingSecretReply", field("code", &PairingSecretReply::code, Masked),
              field("link", &PairingSecretReply::link, Masked), field("status", &PairingSecretReply::status));

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::PairingSecretReply)

namespace marnox::app {
namespace cluster {

// White space trimmed from the credential; blank fails (before the kind is looked at);
// the kind is "pairing_code" or "token", exactly.
Expected<protocol::AdoptCredential> adopt_credential(std::string_view kind, std::string_view credential);
// Absent or blank gives none; otherwise 64 lowercase hex digits after trimming.
Expected<std::optional<std::string>> normalize_identity(const std::optional<std::string>& identity);
// Parks in pending_local_addresses, asks the node, waits for its list.
Task<Expected<std::vector<std::string>>> request_local_addresses(std::shared_ptr<AppState> state);

}  // namespace cluster
}  // namespace marnox::app
