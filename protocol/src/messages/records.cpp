// Codec instantiations of the small shared records and enumerations, so that every user of
// their headers links against one copy.
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(ClientKind)
MARNOX_CODEC_INSTANTIATE(ClientNoticeLevel)
MARNOX_CODEC_INSTANTIATE(ClientNoticeCode)
MARNOX_CODEC_INSTANTIATE(ClientNotice)
MARNOX_CODEC_INSTANTIATE(ConnectedClientInfo)
MARNOX_CODEC_INSTANTIATE(PairingKind)
MARNOX_CODEC_INSTANTIATE(PairFailure)
MARNOX_CODEC_INSTANTIATE(AgentProvider)
MARNOX_CODEC_INSTANTIATE(PtyResizeStatus)
MARNOX_CODEC_INSTANTIATE(GitAction)
MARNOX_CODEC_INSTANTIATE(TaskMovePhase)
MARNOX_CODEC_INSTANTIATE(WorkerReportSource)
MARNOX_CODEC_INSTANTIATE(NotesSyncDirection)
MARNOX_CODEC_INSTANTIATE(SshFailureReason)
MARNOX_CODEC_INSTANTIATE(ClientArtifactKind)
MARNOX_CODEC_INSTANTIATE(ChatFileUpload)

ClientKind app_client_kind() {
  return ClientKindApp{std::string(kClientPlatform), std::string(kClientVersion)};
}

}  // namespace marnox::protocol
