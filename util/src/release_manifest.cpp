#include "marnox/util/release_manifest.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "marnox/util/version.hpp"

namespace marnox::util::release_manifest {

const release_signing::VerifiedArtifact* VerifiedManifest::find(protocol::RemoteArtifactKind kind,
                                                                std::string_view platform) const {
  for (const auto& a : artifacts)
    if (a.artifact.kind == kind && a.artifact.platform == platform) return &a;
  return nullptr;
}

Expected<VerifiedManifest> verify_manifest_with(protocol::RemoteUpdateManifest m,
                                                const Expected<std::vector<release_signing::PinnedKey>>& keys) {
  if (m.artifacts.empty()) return unexpected(std::string("the manifest lists no artifacts"));
  VerifiedManifest out;
  version::ReleaseVersion highest{};
  for (auto& a : m.artifacts) {
    const bool duplicate = std::any_of(out.artifacts.begin(), out.artifacts.end(), [&](const auto& v) {
      return v.artifact.kind == a.kind && v.artifact.platform == a.platform;
    });
    if (duplicate)
      return unexpected(fmt::format("duplicate artifact for {}/{}", protocol::kind_text(a.kind), a.platform));
    auto v = release_signing::verify_artifact_with(std::move(a), keys);
    if (!v) return unexpected(v.error());
    // Verification parsed the version already, so this cannot fail.
    if (auto parsed = version::parse_release_version(v->artifact.version); parsed && *parsed > highest)
      highest = *parsed;
    out.build_date = std::max(out.build_date, v->artifact.build_date);
    out.artifacts.push_back(std::move(*v));
  }
  out.version = fmt::format("{}.{}.{}", highest.major, highest.minor, highest.patch);
  return out;
}

Expected<VerifiedManifest> verify_manifest(protocol::RemoteUpdateManifest m) {
  return verify_manifest_with(std::move(m), release_signing::production_keys());
}

}  // namespace marnox::util::release_manifest
