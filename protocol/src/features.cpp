// The feature-flag records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/features.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool RemoteFlagRollout::operator==(const RemoteFlagRollout&) const = default;
bool ResolvedFeature::operator==(const ResolvedFeature&) const = default;
bool ClusterFeatureConfig::operator==(const ClusterFeatureConfig&) const = default;
bool client::SetClusterFeatureConfig::operator==(const SetClusterFeatureConfig&) const = default;
bool server::FeatureFlags::operator==(const FeatureFlags&) const = default;

MARNOX_FEATURES_CODECS(MARNOX_CODEC_INSTANTIATE)
template struct Codec<std::map<std::string, bool>>;

MARNOX_CLIENT_MESSAGE(client::SetClusterFeatureConfig)

MARNOX_SERVER_MESSAGE(server::FeatureFlags)

}  // namespace marnox::protocol
