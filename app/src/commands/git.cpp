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

// The message of each git command: the project id, then the command's other arguments.
client::GitStatus status(Uuid id, const ProjectArgs&) { return {id}; }
client::GitDiff diff(Uuid id, const DiffArgs& a) { return {id, a.path, a.staged}; }
client::GitCommit commit(Uuid id, const CommitArgs& a) { return {id, a.message}; }
client::GitPush push(Uuid id, const ProjectArgs&) { return {id}; }
client::GitPull pull(Uuid id, const ProjectArgs&) { return {id}; }
client::GitStage stage(Uuid id, const PathsArgs& a) { return {id, a.paths}; }
client::GitUnstage unstage(Uuid id, const PathsArgs& a) { return {id, a.paths}; }

template <class F>
struct ArgsOf;
template <class M, class A>
struct ArgsOf<M (*)(Uuid, const A&)> {
  using type = A;
};

// The body of a git command whose message `Build` makes. The UUID parser's own text is the
// whole error.
template <auto Build>
Task<Status<>> on_project(CallContext& ctx, const typename ArgsOf<decltype(Build)>::type& a) {
  auto id = Uuid::parse(a.project_id);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(*ctx.state, protocol::ClientMessage{Build(*id, a)});
  co_return co_await std::move(task);
}

Task<Status<>> git_create_worktree(CallContext& ctx, const WorktreeArgs& a) {
  auto task = ws::send(*ctx.state, protocol::ClientMessage{client::CreateWorktree{a.project_id, a.short_desc, a.base_ref}});
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&on_project<&status>>("git_status"),
    command<&on_project<&diff>>("git_diff"),
    command<&on_project<&commit>>("git_commit"),
    command<&on_project<&push>>("git_push"),
    command<&on_project<&pull>>("git_pull"),
    command<&on_project<&stage>>("git_stage"),
    command<&on_project<&unstage>>("git_unstage"),
    command<&git_create_worktree>("git_create_worktree"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::git
