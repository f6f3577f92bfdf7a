// The feature-flag records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/features.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_FEATURES_CODECS(MARNOX_CODEC_INSTANTIATE)
template struct Codec<std::map<std::string, bool>>;

MARNOX_CLIENT_MESSAGE(client::SetClusterFeatureConfig)

MARNOX_SERVER_MESSAGE(server::FeatureFlags)

}  // namespace marnox::protocol
