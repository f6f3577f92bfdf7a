// Codec instantiations of the small shared records and enumerations, so that every user of
// their headers links against one copy.
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool ClientKindApp::operator==(const ClientKindApp&) const = default;
bool ClientKindCli::operator==(const ClientKindCli&) const = default;
bool ClientNotice::operator==(const ClientNotice&) const = default;
bool ConnectedClientInfo::operator==(const ConnectedClientInfo&) const = default;
bool ChatFileUpload::operator==(const ChatFileUpload&) const = default;
bool PairFailureLocked::operator==(const PairFailureLocked&) const = default;

MARNOX_CLIENT_KIND_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_CLIENT_NOTICE_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_CONNECTED_CLIENT_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_PAIRING_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_SHARED_TYPES_CODECS(MARNOX_CODEC_INSTANTIATE)

ClientKind app_client_kind() {
  return ClientKindApp{std::string(kClientPlatform), std::string(kClientVersion)};
}

}  // namespace marnox::protocol
