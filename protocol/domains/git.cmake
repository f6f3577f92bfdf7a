# The messages whose records live in marnox/protocol/git.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(git
  CLIENT
    117 GitStatus git_status
    118 GitDiff git_diff
    119 GitCommit git_commit
    120 GitPush git_push
    121 GitPull git_pull
    122 GitStage git_stage
    123 GitUnstage git_unstage
    133 CreateWorktree create_worktree
    134 ListWorktrees list_worktrees
    135 RemoveWorktree remove_worktree
  SERVER
    89 GitDiffResult git_diff_result
    90 GitError git_error
    91 GitActionResult git_action_result
    92 GitActionError git_action_error
    93 WorktreeRemoved worktree_removed
    94 WorktreeError worktree_error
    187 GitStatusResult git_status_result
    188 WorktreeCreated worktree_created
    189 WorktreeList worktree_list)
