// The git and worktree commands: each checks its arguments, queues one request for the node
// and resolves once it is queued. The answers come back as events, never as results.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/git.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::git {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

struct ProjectArgs {
  std::string project_id;
};
MARNOX_RECORD(ProjectArgs, "ProjectArgs", field("projectId", &ProjectArgs::project_id));

struct DiffArgs {
  std::string project_id;
  std::string path;
  bool staged = false;
};
MARNOX_RECORD(DiffArgs, "DiffArgs",
              field("projectId", &DiffArgs::project_id),
              field("path", &DiffArgs::path),
              field("staged", &DiffArgs::staged));

struct CommitArgs {
  std::string project_id;
  std::string message;
};
MARNOX_RECORD(CommitArgs, "CommitArgs",
              field("projectId", &CommitArgs::project_id),
              field("message", &CommitArgs::message));

struct PathsArgs {
  std::string project_id;
  std::vector<std::string> paths;
};
MARNOX_RECORD(PathsArgs, "PathsArgs",
              field("projectId", &PathsArgs::project_id),
              field("paths", &PathsArgs::paths));

// The project id of a worktree is read as a UUID with the other arguments, so a malformed
// one is an argument error here, unlike the other git commands.
struct WorktreeArgs {
  Uuid project_id;
  std::string short_desc;
  std::optional<std::string> base_ref;
};
MARNOX_RECORD(WorktreeArgs, "WorktreeArgs",
              field("projectId", &WorktreeArgs::project_id),
              field("shortDesc", &WorktreeArgs::short_desc),
              field("baseRef", &WorktreeArgs::base_ref));


// The UUID parser's own text is the whole error.
template <class Build>
Task<Status<>> with_project(CallContext& ctx, const std::string& text, Build build) {
  auto id = Uuid::parse(text);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(*ctx.state, build(*id));
  co_return co_await std::move(task);
}

Task<Status<>> git_status(CallContext& ctx, const ProjectArgs& a) {
  auto task = with_project(ctx, a.project_id, [](Uuid id) { return protocol::ClientMessage{client::GitStatus{id}}; });
  co_return co_await std::move(task);
}

Task<Status<>> git_diff(CallContext& ctx, const DiffArgs& a) {
  auto task = with_project(ctx, a.project_id, [&](Uuid id) {
    return protocol::ClientMessage{client::GitDiff{id, a.path, a.staged}};
  });
  co_return co_await std::move(task);
}

Task<Status<>> git_commit(CallContext& ctx, const CommitArgs& a) {
  auto task = with_project(ctx, a.project_id, [&](Uuid id) {
    return protocol::ClientMessage{client::GitCommit{id, a.message}};
  });
  co_return co_await std::move(task);
}

Task<Status<>> git_push(CallContext& ctx, const ProjectArgs& a) {
  auto task = with_project(ctx, a.project_id, [](Uuid id) { return protocol::ClientMessage{client::GitPush{id}}; });
  co_return co_await std::move(task);
}

Task<Status<>> git_pull(CallContext& ctx, const ProjectArgs& a) {
  auto task = with_project(ctx, a.project_id, [](Uuid id) { return protocol::ClientMessage{client::GitPull{id}}; });
  co_return co_await std::move(task);
}

Task<Status<>> git_stage(CallContext& ctx, const PathsArgs& a) {
  auto task = with_project(ctx, a.project_id, [&](Uuid id) {
    return protocol::ClientMessage{client::GitStage{id, a.paths}};
  });
  co_return co_await std::move(task);
}

Task<Status<>> git_unstage(CallContext& ctx, const PathsArgs& a) {
  auto task = with_project(ctx, a.project_id, [&](Uuid id) {
    return protocol::ClientMessage{client::GitUnstage{id, a.paths}};
  });
  co_return co_await std::move(task);
}

Task<Status<>> git_create_worktree(CallContext& ctx, const WorktreeArgs& a) {
  auto task = ws::send(*ctx.state, protocol::ClientMessage{client::CreateWorktree{a.project_id, a.short_desc, a.base_ref}});
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&git_status>("git_status"),
    command<&git_diff>("git_diff"),
    command<&git_commit>("git_commit"),
    command<&git_push>("git_push"),
    command<&git_pull>("git_pull"),
    command<&git_stage>("git_stage"),
    command<&git_unstage>("git_unstage"),
    command<&git_create_worktree>("git_create_worktree"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::git
