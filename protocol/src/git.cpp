// The git records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/git.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_GIT_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::GitStatus)
MARNOX_CLIENT_MESSAGE(client::GitDiff)
MARNOX_CLIENT_MESSAGE(client::GitCommit)
MARNOX_CLIENT_MESSAGE(client::GitPush)
MARNOX_CLIENT_MESSAGE(client::GitPull)
MARNOX_CLIENT_MESSAGE(client::GitStage)
MARNOX_CLIENT_MESSAGE(client::GitUnstage)
MARNOX_CLIENT_MESSAGE(client::CreateWorktree)
MARNOX_CLIENT_MESSAGE(client::ListWorktrees)
MARNOX_CLIENT_MESSAGE(client::RemoveWorktree)

MARNOX_SERVER_MESSAGE(server::GitDiffResult)
MARNOX_SERVER_MESSAGE(server::GitError)
MARNOX_SERVER_MESSAGE(server::GitActionResult)
MARNOX_SERVER_MESSAGE(server::GitActionError)
MARNOX_SERVER_MESSAGE(server::WorktreeRemoved)
MARNOX_SERVER_MESSAGE(server::WorktreeError)
MARNOX_SERVER_MESSAGE(server::GitStatusResult)
MARNOX_SERVER_MESSAGE(server::WorktreeCreated)
MARNOX_SERVER_MESSAGE(server::WorktreeList)

}  // namespace marnox::protocol
