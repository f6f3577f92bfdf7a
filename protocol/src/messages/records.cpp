// The codecs of the small shared records and enumerations, which their headers declare.
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

MARNOX_CLIENT_KIND_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_CLIENT_NOTICE_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_CONNECTED_CLIENT_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_PAIRING_CODECS(MARNOX_CODEC_INSTANTIATE)
MARNOX_SHARED_TYPES_CODECS(MARNOX_CODEC_INSTANTIATE)

ClientKind app_client_kind() {
  return ClientKindApp{std::string(kClientPlatform), std::string(kClientVersion)};
}

}  // namespace marnox::protocol
