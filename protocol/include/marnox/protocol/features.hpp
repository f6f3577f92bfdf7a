#pragma once
// The feature-flag records: each flag as a node resolved it and the configuration the
// whole cluster shares. The client only passes them from the node to the user interface,
// and the user's changes of the cluster configuration back to the node.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// What decided a flag's `enabled`.
enum class FeatureSource : std::uint8_t { Default, Remote, EarlyAccess, Cluster, Node };
MARNOX_UNIT_ENUM(FeatureSource, "FeatureSource",
                 unit<FeatureSource::Default>(),
                 unit<FeatureSource::Remote>(),
                 unit<FeatureSource::EarlyAccess>(),
                 unit<FeatureSource::Cluster>(),
                 unit<FeatureSource::Node>());

// A flag's state in the node's remote flag source; the tag "state" may also be the index.
struct RemoteFlagOff {
  bool operator==(const RemoteFlagOff&) const = default;
};
MARNOX_RECORD(RemoteFlagOff, "Off");
struct RemoteFlagBeta {
  bool operator==(const RemoteFlagBeta&) const = default;
};
MARNOX_RECORD(RemoteFlagBeta, "Beta");
// `percent` is passed on as the node sent it; nothing here says it is at most 100.
struct RemoteFlagRollout {
  std::uint8_t percent = 0;
  bool operator==(const RemoteFlagRollout&) const = default;
};
MARNOX_RECORD(RemoteFlagRollout, "Rollout", field<&RemoteFlagRollout::percent>());
struct RemoteFlagOn {
  bool operator==(const RemoteFlagOn&) const = default;
};
MARNOX_RECORD(RemoteFlagOn, "On");

struct RemoteFlagState : std::variant<RemoteFlagOff, RemoteFlagBeta, RemoteFlagRollout, RemoteFlagOn> {
  using variant::variant;
};
MARNOX_TAGGED(RemoteFlagState, "RemoteFlagState", "state",
              alt<RemoteFlagOff>("off"),
              alt<RemoteFlagBeta>("beta"),
              alt<RemoteFlagRollout>("rollout"),
              alt<RemoteFlagOn>("on"));

struct ResolvedFeature {
  std::string id{};
  bool enabled = false;
  FeatureSource source{};
  std::optional<RemoteFlagState> remote{};
  bool operator==(const ResolvedFeature&) const = default;
};
MARNOX_RECORD(ResolvedFeature, "ResolvedFeature",
              field<&ResolvedFeature::id>(),
              field<&ResolvedFeature::enabled>(),
              field<&ResolvedFeature::source>(),
              field<&ResolvedFeature::remote>(OmitWhenAbsent));

// `updated_at` is the node's stamp, passed on unread.
struct ClusterFeatureConfig {
  bool early_access = false;
  std::map<std::string, bool> overrides{};
  std::int64_t updated_at = 0;
  bool operator==(const ClusterFeatureConfig&) const = default;
};
MARNOX_RECORD(ClusterFeatureConfig, "ClusterFeatureConfig",
              field<&ClusterFeatureConfig::early_access>(DefaultWhenMissing),
              field<&ClusterFeatureConfig::overrides>(DefaultWhenMissing),
              field<&ClusterFeatureConfig::updated_at>(DefaultWhenMissing));

// How a feature defaults and how it is described are the node's business: the client never
// reads, writes or shows either, so both are named here and nothing more, with no variants,
// fields or codec tables that a node could come to depend on.
enum class FeatureDefault : std::uint8_t {};
struct FeatureSpec {
  bool operator==(const FeatureSpec&) const = default;
};

MARNOX_CODEC_EXTERN(FeatureSource)
MARNOX_CODEC_EXTERN(RemoteFlagState)
MARNOX_CODEC_EXTERN(ResolvedFeature)
MARNOX_CODEC_EXTERN(ClusterFeatureConfig)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// The whole wanted configuration of the cluster, for the connected node.
struct SetClusterFeatureConfig {
  bool early_access{};
  std::map<std::string, bool> overrides{};
  bool operator==(const SetClusterFeatureConfig&) const = default;
};
MARNOX_RECORD(SetClusterFeatureConfig, "SetClusterFeatureConfig",
              field<&SetClusterFeatureConfig::early_access>(),
              field<&SetClusterFeatureConfig::overrides>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

struct FeatureFlags {
  std::vector<ResolvedFeature> flags{};
  ClusterFeatureConfig cluster{};
  bool operator==(const FeatureFlags&) const = default;
};
MARNOX_RECORD(FeatureFlags, "FeatureFlags",
              field<&FeatureFlags::flags>(),
              field<&FeatureFlags::cluster>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in features.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_FEATURES_CODECS(X) \
  X(FeatureSource)                \
  X(RemoteFlagState)              \
  X(ResolvedFeature)              \
  X(ClusterFeatureConfig)         \
  X(RemoteFlagOff)                \
  X(RemoteFlagBeta)               \
  X(RemoteFlagRollout)            \
  X(RemoteFlagOn)
namespace marnox::protocol {
MARNOX_FEATURES_CODECS(MARNOX_CODEC_EXTERN)
// The overrides of a configuration and of its request (a comma in the type keeps it out of the list).
extern template struct Codec<std::map<std::string, bool>>;
}  // namespace marnox::protocol
