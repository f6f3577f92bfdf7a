// The release manifest records' codecs.
#include "marnox/protocol/release.hpp"

#include "marnox/protocol/codec_impl.hpp"

namespace marnox::protocol {

MARNOX_RELEASE_CODECS(MARNOX_CODEC_INSTANTIATE)

std::string_view kind_text(RemoteArtifactKind k) {
  // From the kind's own table, so the statement and the wire can never spell it apart.
  constexpr auto desc = marnox_describe(type_tag<RemoteArtifactKind>{});
  for (const auto& u : desc.values)
    if (u.value == k) return u.wire;
  return {};
}

}  // namespace marnox::protocol
