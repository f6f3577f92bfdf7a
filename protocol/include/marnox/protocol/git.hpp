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
              field<&GitChange::path>(),
              field<&GitChange::status>(),
              field<&GitChange::old_path>(OmitWhenAbsent));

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
              field<&WorktreeInfo::path>(),
              field<&WorktreeInfo::project_id>(),
              field<&WorktreeInfo::branch>(),
              field<&WorktreeInfo::base_sha>(),
              field<&WorktreeInfo::head_sha>(),
              field<&WorktreeInfo::dirty>(),
              field<&WorktreeInfo::team_id>(),
              field<&WorktreeInfo::created_at>());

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
MARNOX_RECORD(GitStatus, "GitStatus", field<&GitStatus::project_id>().on_page(PageIdText));

struct GitDiff {
  Uuid project_id{};
  std::string path{};
  bool staged{};
  bool operator==(const GitDiff&) const = default;
};
MARNOX_RECORD(GitDiff, "GitDiff",
              field<&GitDiff::project_id>().on_page(PageIdText),
              field<&GitDiff::path>(),
              field<&GitDiff::staged>());

struct GitCommit {
  Uuid project_id{};
  std::string message{};
  bool operator==(const GitCommit&) const = default;
};
MARNOX_RECORD(GitCommit, "GitCommit",
              field<&GitCommit::project_id>().on_page(PageIdText),
              field<&GitCommit::message>());

struct GitPush {
  Uuid project_id{};
  bool operator==(const GitPush&) const = default;
};
MARNOX_RECORD(GitPush, "GitPush", field<&GitPush::project_id>().on_page(PageIdText));

struct GitPull {
  Uuid project_id{};
  bool operator==(const GitPull&) const = default;
};
MARNOX_RECORD(GitPull, "GitPull", field<&GitPull::project_id>().on_page(PageIdText));

struct GitStage {
  Uuid project_id{};
  std::vector<std::string> paths{};
  bool operator==(const GitStage&) const = default;
};
MARNOX_RECORD(GitStage, "GitStage",
              field<&GitStage::project_id>().on_page(PageIdText),
              field<&GitStage::paths>());

struct GitUnstage {
  Uuid project_id{};
  std::vector<std::string> paths{};
  bool operator==(const GitUnstage&) const = default;
};
MARNOX_RECORD(GitUnstage, "GitUnstage",
              field<&GitUnstage::project_id>().on_page(PageIdText),
              field<&GitUnstage::paths>());

struct CreateWorktree {
  Uuid project_id{};
  std::string short_desc{};
  std::optional<std::string> base_ref{};
  bool operator==(const CreateWorktree&) const = default;
};
MARNOX_RECORD(CreateWorktree, "CreateWorktree",
              field<&CreateWorktree::project_id>(),
              field<&CreateWorktree::short_desc>(),
              field<&CreateWorktree::base_ref>(OmitWhenAbsent));

struct ListWorktrees {
  Uuid project_id{};
  bool operator==(const ListWorktrees&) const = default;
};
MARNOX_RECORD(ListWorktrees, "ListWorktrees", field<&ListWorktrees::project_id>());

struct RemoveWorktree {
  Uuid project_id{};
  std::string path{};
  bool force{};
  bool operator==(const RemoveWorktree&) const = default;
};
MARNOX_RECORD(RemoveWorktree, "RemoveWorktree",
              field<&RemoveWorktree::project_id>(),
              field<&RemoveWorktree::path>(),
              field<&RemoveWorktree::force>());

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
              field<&GitStatusResult::project_id>(),
              field<&GitStatusResult::is_repo>(),
              field<&GitStatusResult::branch>(OmitWhenAbsent | NoArrayDefault),
              field<&GitStatusResult::upstream>(OmitWhenAbsent | NoArrayDefault),
              field<&GitStatusResult::ahead>(DefaultWhenMissing),
              field<&GitStatusResult::behind>(DefaultWhenMissing),
              field<&GitStatusResult::staged>(),
              field<&GitStatusResult::unstaged>(),
              field<&GitStatusResult::untracked>());

struct WorktreeCreated {
  WorktreeInfo worktree{};
  bool operator==(const WorktreeCreated&) const = default;
};
MARNOX_RECORD(WorktreeCreated, "WorktreeCreated", field<&WorktreeCreated::worktree>());

struct WorktreeList {
  Uuid project_id{};
  std::vector<WorktreeInfo> worktrees{};
  bool operator==(const WorktreeList&) const = default;
};
MARNOX_RECORD(WorktreeList, "WorktreeList",
              field<&WorktreeList::project_id>(),
              field<&WorktreeList::worktrees>());

struct GitDiffResult {
  Uuid project_id{};
  std::string path{};
  bool staged{};
  std::string patch{};
  bool operator==(const GitDiffResult&) const = default;
};
MARNOX_RECORD(GitDiffResult, "GitDiffResult",
              field<&GitDiffResult::project_id>(),
              field<&GitDiffResult::path>(),
              field<&GitDiffResult::staged>(),
              field<&GitDiffResult::patch>());

struct GitError {
  Uuid project_id{};
  std::string message{};
  bool operator==(const GitError&) const = default;
};
MARNOX_RECORD(GitError, "GitError",
              field<&GitError::project_id>(),
              field<&GitError::message>());

struct GitActionResult {
  Uuid project_id{};
  GitAction action{};
  std::string message{};
  bool operator==(const GitActionResult&) const = default;
};
MARNOX_RECORD(GitActionResult, "GitActionResult",
              field<&GitActionResult::project_id>(),
              field<&GitActionResult::action>(),
              field<&GitActionResult::message>());

struct GitActionError {
  Uuid project_id{};
  GitAction action{};
  std::string message{};
  bool operator==(const GitActionError&) const = default;
};
MARNOX_RECORD(GitActionError, "GitActionError",
              field<&GitActionError::project_id>(),
              field<&GitActionError::action>(),
              field<&GitActionError::message>());

struct WorktreeRemoved {
  Uuid project_id{};
  std::string path{};
  bool operator==(const WorktreeRemoved&) const = default;
};
MARNOX_RECORD(WorktreeRemoved, "WorktreeRemoved",
              field<&WorktreeRemoved::project_id>(),
              field<&WorktreeRemoved::path>());

struct WorktreeError {
  Uuid project_id{};
  std::string message{};
  bool operator==(const WorktreeError&) const = default;
};
MARNOX_RECORD(WorktreeError, "WorktreeError",
              field<&WorktreeError::project_id>(),
              field<&WorktreeError::message>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in git.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_GIT_CODECS(X) \
  X(GitChange)               \
  X(WorktreeInfo)
namespace marnox::protocol {
MARNOX_GIT_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
