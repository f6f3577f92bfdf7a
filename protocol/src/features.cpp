// The feature-flag records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/features.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(FeatureSource)
MARNOX_CODEC_INSTANTIATE(RemoteFlagState)
MARNOX_CODEC_INSTANTIATE(ResolvedFeature)
MARNOX_CODEC_INSTANTIATE(ClusterFeatureConfig)

MARNOX_CLIENT_MESSAGE(client::SetClusterFeatureConfig)

MARNOX_SERVER_MESSAGE(server::FeatureFlags)

}  // namespace marnox::protocol
