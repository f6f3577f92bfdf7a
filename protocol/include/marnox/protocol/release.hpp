#pragma once
// Release manifests as update servers publish them, and the signatures their artefacts
// carry. The client only reads these; every rule on the values belongs to verification
// (util/release_signing.hpp), the reader checks JSON types only.
#include <cstdint>
#include <string>
#include <vector>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

struct ReleaseSignature {
  std::string key_id;
  std::string sig;
  bool operator==(const ReleaseSignature&) const = default;
};
MARNOX_RECORD(ReleaseSignature, "ReleaseSignature",
              field<&ReleaseSignature::key_id>(),
              field<&ReleaseSignature::sig>());

enum class RemoteArtifactKind { Daemon, Cli, AppInstaller, AndroidApk };
MARNOX_UNIT_ENUM(RemoteArtifactKind, "RemoteArtifactKind",
                 unit<RemoteArtifactKind::Daemon>(),
                 unit<RemoteArtifactKind::Cli>(),
                 unit<RemoteArtifactKind::AppInstaller>(),
                 unit<RemoteArtifactKind::AndroidApk>());
// The wire text of a kind, as statements and error texts spell it.
std::string_view kind_text(RemoteArtifactKind k);

struct RemoteArtifact {
  RemoteArtifactKind kind{};
  std::string platform;
  std::string filename;
  std::string sha256;
  std::uint64_t size = 0;
  std::string url;
  std::string build_date;
  std::string version;
  std::vector<ReleaseSignature> signatures;
  bool operator==(const RemoteArtifact&) const = default;
};
MARNOX_RECORD(RemoteArtifact, "RemoteArtifact",
              field<&RemoteArtifact::kind>(),
              field<&RemoteArtifact::platform>(),
              field<&RemoteArtifact::filename>(),
              field<&RemoteArtifact::sha256>(),
              field<&RemoteArtifact::size>(),
              field<&RemoteArtifact::url>(),
              field<&RemoteArtifact::build_date>(DefaultWhenMissing),
              field<&RemoteArtifact::version>(),
              field<&RemoteArtifact::signatures>());

struct RemoteUpdateManifest {
  std::string version;
  std::string build_date;
  std::vector<RemoteArtifact> artifacts;
  bool operator==(const RemoteUpdateManifest&) const = default;
};
MARNOX_RECORD(RemoteUpdateManifest, "RemoteUpdateManifest",
              field<&RemoteUpdateManifest::version>(),
              field<&RemoteUpdateManifest::build_date>(DefaultWhenMissing),
              field<&RemoteUpdateManifest::artifacts>());

}  // namespace marnox::protocol

MARNOX_CODEC_EXTERN(marnox::protocol::ReleaseSignature)
MARNOX_CODEC_EXTERN(marnox::protocol::RemoteArtifactKind)
MARNOX_CODEC_EXTERN(marnox::protocol::RemoteArtifact)
MARNOX_CODEC_EXTERN(marnox::protocol::RemoteUpdateManifest)

// These records' codecs are defined once, in release.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_RELEASE_CODECS(X) \
  X(ReleaseSignature)            \
  X(RemoteArtifactKind)          \
  X(RemoteArtifact)              \
  X(RemoteUpdateManifest)
namespace marnox::protocol {
MARNOX_RELEASE_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
