// The git records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/git.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool GitChange::operator==(const GitChange&) const = default;
bool WorktreeInfo::operator==(const WorktreeInfo&) const = default;
bool client::GitStatus::operator==(const GitStatus&) const = default;
bool client::GitDiff::operator==(const GitDiff&) const = default;
bool client::GitCommit::operator==(const GitCommit&) const = default;
bool client::GitPush::operator==(const GitPush&) const = default;
bool client::GitPull::operator==(const GitPull&) const = default;
bool client::GitStage::operator==(const GitStage&) const = default;
bool client::GitUnstage::operator==(const GitUnstage&) const = default;
bool client::CreateWorktree::operator==(const CreateWorktree&) const = default;
bool client::ListWorktrees::operator==(const ListWorktrees&) const = default;
bool client::RemoveWorktree::operator==(const RemoveWorktree&) const = default;
bool server::GitStatusResult::operator==(const GitStatusResult&) const = default;
bool server::WorktreeCreated::operator==(const WorktreeCreated&) const = default;
bool server::WorktreeList::operator==(const WorktreeList&) const = default;
bool server::GitDiffResult::operator==(const GitDiffResult&) const = default;
bool server::GitError::operator==(const GitError&) const = default;
bool server::GitActionResult::operator==(const GitActionResult&) const = default;
bool server::GitActionError::operator==(const GitActionError&) const = default;
bool server::WorktreeRemoved::operator==(const WorktreeRemoved&) const = default;
bool server::WorktreeError::operator==(const WorktreeError&) const = default;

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
