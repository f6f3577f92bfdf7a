#pragma once
// The git records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// One changed path of a status reply. `status` is the node's own text for the change.
struct GitChange {
  std::string path{};
  std::string status{};
  std::optional<std::string> old_path{};
  bool operator==(const GitChange&) const = default;
};
MARNOX_RECORD(GitChange, "GitChange",
              field("path", &GitChange::path),
              field("status", &GitChange::status),
              field("old_path", &GitChange::old_path, OmitWhenAbsent));

// A git worktree a node made for a project.
struct WorktreeInfo {
  std::string path{};
  Uuid project_id{};
  std::string branch{};
  std::string base_sha{};
  std::string head_sha{};
  bool dirty{};
  std::optional<Uuid> team_id{};
  UtcTime created_at{};
  bool operator==(const WorktreeInfo&) const = default;
};
MARNOX_RECORD(WorktreeInfo, "WorktreeInfo",
              field("path", &WorktreeInfo::path),
              field("project_id", &WorktreeInfo::project_id),
              field("branch", &WorktreeInfo::branch),
              field("base_sha", &WorktreeInfo::base_sha),
              field("head_sha", &WorktreeInfo::head_sha),
              field("dirty", &WorktreeInfo::dirty),
              field("team_id", &WorktreeInfo::team_id),
              field("created_at", &WorktreeInfo::created_at));

MARNOX_CODEC_EXTERN(GitChange)
MARNOX_CODEC_EXTERN(WorktreeInfo)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Git and worktrees

struct GitStatus {
  Uuid project_id{};
  bool operator==(const GitStatus&) const = default;
};
MARNOX_RECORD(GitStatus, "GitStatus", field("project_id", &GitStatus::project_id).on_page(PageIdText));

struct GitDiff {
  Uuid project_id{};
  std::string path{};
  bool staged{};
  bool operator==(const GitDiff&) const = default;
};
MARNOX_RECORD(GitDiff, "GitDiff",
              field("project_id", &GitDiff::project_id).on_page(PageIdText),
              field("path", &GitDiff::path),
              field("staged", &GitDiff::staged));

struct GitCommit {
  Uuid project_id{};
  std::string message{};
  bool operator==(const GitCommit&) const = default;
};
MARNOX_RECORD(GitCommit, "GitCommit",
              field("project_id", &GitCommit::project_id).on_page(PageIdText),
              field("message", &GitCommit::message));

struct GitPush {
  Uuid project_id{};
  bool operator==(const GitPush&) const = default;
};
MARNOX_RECORD(GitPush, "GitPush", field("project_id", &GitPush::project_id).on_page(PageIdText));

struct GitPull {
  Uuid project_id{};
  bool operator==(const GitPull&) const = default;
};
MARNOX_RECORD(GitPull, "GitPull", field("project_id", &GitPull::project_id).on_page(PageIdText));

struct GitStage {
  Uuid project_id{};
  std::vector<std::string> paths{};
  bool operator==(const GitStage&) const = default;
};
MARNOX_RECORD(GitStage, "GitStage",
              field("project_id", &GitStage::project_id).on_page(PageIdText),
              field("paths", &GitStage::paths));

struct GitUnstage {
  Uuid project_id{};
  std::vector<std::string> paths{};
  bool operator==(const GitUnstage&) const = default;
};
MARNOX_RECORD(GitUnstage, "GitUnstage",
              field("project_id", &GitUnstage::project_id).on_page(PageIdText),
              field("paths", &GitUnstage::paths));

struct CreateWorktree {
  Uuid project_id{};
  std::string short_desc{};
  std::optional<std::string> base_ref{};
  bool operator==(const CreateWorktree&) const = default;
};
MARNOX_RECORD(CreateWorktree, "CreateWorktree",
              field("project_id", &CreateWorktree::project_id),
              field("short_desc", &CreateWorktree::short_desc),
              field("base_ref", &CreateWorktree::base_ref, OmitWhenAbsent));

struct ListWorktrees {
  Uuid project_id{};
  bool operator==(const ListWorktrees&) const = default;
};
MARNOX_RECORD(ListWorktrees, "ListWorktrees", field("project_id", &ListWorktrees::project_id));

struct RemoveWorktree {
  Uuid project_id{};
  std::string path{};
  bool force{};
  bool operator==(const RemoveWorktree&) const = default;
};
MARNOX_RECORD(RemoveWorktree, "RemoveWorktree",
              field("project_id", &RemoveWorktree::project_id),
              field("path", &RemoveWorktree::path),
              field("force", &RemoveWorktree::force));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Git and worktrees

// `branch` and `upstream` are left out of the text when unknown; `ahead` and `behind`
// count 0 when missing. By position every field is needed, the lists come last.
struct GitStatusResult {
  Uuid project_id{};
  bool is_repo{};
  std::optional<std::string> branch{};
  std::optional<std::string> upstream{};
  std::uint32_t ahead{};
  std::uint32_t behind{};
  std::vector<GitChange> staged{};
  std::vector<GitChange> unstaged{};
  std::vector<std::string> untracked{};
  bool operator==(const GitStatusResult&) const = default;
};
MARNOX_RECORD(GitStatusResult, "GitStatusResult",
              field("project_id", &GitStatusResult::project_id),
              field("is_repo", &GitStatusResult::is_repo),
              field("branch", &GitStatusResult::branch, OmitWhenAbsent | NoArrayDefault),
              field("upstream", &GitStatusResult::upstream, OmitWhenAbsent | NoArrayDefault),
              field("ahead", &GitStatusResult::ahead, DefaultWhenMissing),
              field("behind", &GitStatusResult::behind, DefaultWhenMissing),
              field("staged", &GitStatusResult::staged),
              field("unstaged", &GitStatusResult::unstaged),
              field("untracked", &GitStatusResult::untracked));

struct WorktreeCreated {
  WorktreeInfo worktree{};
  bool operator==(const WorktreeCreated&) const = default;
};
MARNOX_RECORD(WorktreeCreated, "WorktreeCreated", field("worktree", &WorktreeCreated::worktree));

struct WorktreeList {
  Uuid project_id{};
  std::vector<WorktreeInfo> worktrees{};
  bool operator==(const WorktreeList&) const = default;
};
MARNOX_RECORD(WorktreeList, "WorktreeList",
              field("project_id", &WorktreeList::project_id),
              field("worktrees", &WorktreeList::worktrees));

struct GitDiffResult {
  Uuid project_id{};
  std::string path{};
  bool staged{};
  std::string patch{};
  bool operator==(const GitDiffResult&) const = default;
};
MARNOX_RECORD(GitDiffResult, "GitDiffResult",
              field("project_id", &GitDiffResult::project_id),
              field("path", &GitDiffResult::path),
              field("staged", &GitDiffResult::staged),
              field("patch", &GitDiffResult::patch));

struct GitError {
  Uuid project_id{};
  std::string message{};
  bool operator==(const GitError&) const = default;
};
MARNOX_RECORD(GitError, "GitError",
              field("project_id", &GitError::project_id),
              field("message", &GitError::message));

struct GitActionResult {
  Uuid project_id{};
  GitAction action{};
  std::string message{};
  bool operator==(const GitActionResult&) const = default;
};
MARNOX_RECORD(GitActionResult, "GitActionResult",
              field("project_id", &GitActionResult::project_id),
              field("action", &GitActionResult::action),
              field("message", &GitActionResult::message));

struct GitActionError {
  Uuid project_id{};
  GitAction action{};
  std::string message{};
  bool operator==(const GitActionError&) const = default;
};
MARNOX_RECORD(GitActionError, "GitActionError",
              field("project_id", &GitActionError::project_id),
              field("action", &GitActionError::action),
              field("message", &GitActionError::message));

struct WorktreeRemoved {
  Uuid project_id{};
  std::string path{};
  bool operator==(const WorktreeRemoved&) const = default;
};
MARNOX_RECORD(WorktreeRemoved, "WorktreeRemoved",
              field("project_id", &WorktreeRemoved::project_id),
              field("path", &WorktreeRemoved::path));

struct WorktreeError {
  Uuid project_id{};
  std::string message{};
  bool operator==(const WorktreeError&) const = default;
};
MARNOX_RECORD(WorktreeError, "WorktreeError",
              field("project_id", &WorktreeError::project_id),
              field("message", &WorktreeError::message));

}  // namespace marnox::protocol::server
