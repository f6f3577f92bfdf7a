// The git and worktree commands: each checks its arguments, queues one request for the node
// and resolves once it is queued. The answers come back as events, never as results.

#include "marnox/app/domains.hpp"
#include "forward_row.hpp"
#include "marnox/protocol/git.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::git {
namespace {

namespace client = protocol::client;

const CommandRow kRows[] = {
    // The UUID reader's own text is the whole failure of a project id.
    forward<client::GitStatus, &bare_id_fault>("git_status"),
    forward<client::GitDiff, &bare_id_fault>("git_diff"),
    forward<client::GitCommit, &bare_id_fault>("git_commit"),
    forward<client::GitPush, &bare_id_fault>("git_push"),
    forward<client::GitPull, &bare_id_fault>("git_pull"),
    forward<client::GitStage, &bare_id_fault>("git_stage"),
    forward<client::GitUnstage, &bare_id_fault>("git_unstage"),
    // Its project id is read as a UUID with the other arguments: a malformed one is an
    // argument error, unlike the other git commands.
    forward<client::CreateWorktree>("git_create_worktree"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::git
