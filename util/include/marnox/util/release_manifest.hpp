#pragma once
// A release manifest reduced to what verified: all of its artefacts, each signed by a pinned
// key, or nothing at all.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/release.hpp"
#include "marnox/util/release_signing.hpp"

namespace marnox::util::release_manifest {

struct VerifiedManifest {
  // Derived from the signed artefacts; the manifest's own version and date are unsigned and
  // ignored.
  std::string version;
  std::string build_date;
  std::vector<release_signing::VerifiedArtifact> artifacts;

  const release_signing::VerifiedArtifact* find(protocol::RemoteArtifactKind kind, std::string_view platform) const;
};

Expected<VerifiedManifest> verify_manifest(protocol::RemoteUpdateManifest m);
// The same against a given key set.
Expected<VerifiedManifest> verify_manifest_with(protocol::RemoteUpdateManifest m,
                                                const Expected<std::vector<release_signing::PinnedKey>>& keys);

}  // namespace marnox::util::release_manifest
