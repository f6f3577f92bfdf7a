// The release manifest records, compiled once.
#include "marnox/protocol/release.hpp"

#include "marnox/protocol/codec_impl.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(ReleaseSignature)
MARNOX_CODEC_INSTANTIATE(RemoteArtifactKind)
MARNOX_CODEC_INSTANTIATE(RemoteArtifact)
MARNOX_CODEC_INSTANTIATE(RemoteUpdateManifest)

std::string_view kind_text(RemoteArtifactKind k) { return unit_wire_text(k); }

}  // namespace marnox::protocol
