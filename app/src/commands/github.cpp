// The GitHub commands. Accounts, tokens, polling and actions all live on the nodes; each
// command here reads its arguments (ids as UUIDs, numbers as unsigned 64-bit integers,
// texts unchanged), builds one client message and queues it, resolving with null once it
// is queued. The node answers later with a message that reaches the user interface as an
// event; the user interface pairs it with its request (by the request id it chose for an
// action). The token of `github_set_token` goes into its message and is kept nowhere.
#include <optional>
#include <string>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "send_request.hpp"

namespace marnox::app::github {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

Task<Status<>> github_accounts_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListGithubAccounts{});
  co_return co_await std::move(task);
}

struct SaveArgs {
  protocol::GithubAccountConfig account;
};
MARNOX_RECORD(SaveArgs, "SaveArgs", field("account", &SaveArgs::account));

Task<Status<>> github_account_save(CallContext& ctx, const SaveArgs& a) {
  auto task = send_request(ctx, client::SaveGithubAccount{a.account});
  co_return co_await std::move(task);
}

struct IdArgs {
  Uuid id;
};
MARNOX_RECORD(IdArgs, "IdArgs", field("id", &IdArgs::id));

Task<Status<>> github_account_delete(CallContext& ctx, const IdArgs& a) {
  auto task = send_request(ctx, client::DeleteGithubAccount{a.id});
  co_return co_await std::move(task);
}

struct TokenArgs {
  Uuid account_id;
  std::string token;
};
MARNOX_RECORD(TokenArgs, "TokenArgs", field("accountId", &TokenArgs::account_id), field("token", &TokenArgs::token, Masked));

Task<Status<>> github_set_token(CallContext& ctx, const TokenArgs& a) {
  auto task = send_request(ctx, client::SetGithubToken{a.account_id, a.token});
  co_return co_await std::move(task);
}

struct ImportArgs {
  Uuid account_id;
  std::optional<std::string> run_as_user;
};
MARNOX_RECORD(ImportArgs, "ImportArgs", field("accountId", &ImportArgs::account_id),
              field("runAsUser", &ImportArgs::run_as_user));

Task<Status<>> github_import_gh_token(CallContext& ctx, const ImportArgs& a) {
  auto task = send_request(ctx, client::ImportGithubTokenFromGh{a.account_id, a.run_as_user});
  co_return co_await std::move(task);
}

struct AccountArgs {
  Uuid account_id;
};
MARNOX_RECORD(AccountArgs, "AccountArgs", field("accountId", &AccountArgs::account_id));

Task<Status<>> github_snapshot(CallContext& ctx, const AccountArgs& a) {
  auto task = send_request(ctx, client::GetGithubSnapshot{a.account_id});
  co_return co_await std::move(task);
}

Task<Status<>> github_refresh(CallContext& ctx, const AccountArgs& a) {
  auto task = send_request(ctx, client::RefreshGithub{a.account_id});
  co_return co_await std::move(task);
}

struct NumberArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t number{};
};
MARNOX_RECORD(NumberArgs, "NumberArgs", field("accountId", &NumberArgs::account_id), field("repo", &NumberArgs::repo),
              field("number", &NumberArgs::number));

Task<Status<>> github_pull(CallContext& ctx, const NumberArgs& a) {
  auto task = send_request(ctx, client::GetGithubPull{a.account_id, a.repo, a.number});
  co_return co_await std::move(task);
}

Task<Status<>> github_issue(CallContext& ctx, const NumberArgs& a) {
  auto task = send_request(ctx, client::GetGithubIssue{a.account_id, a.repo, a.number});
  co_return co_await std::move(task);
}

// The action commands: the action's own type decides which kinds are accepted.
struct PullActionArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t number{};
  protocol::GithubPullAction action;
  std::string request_id;
};
MARNOX_RECORD(PullActionArgs, "PullActionArgs", field("accountId", &PullActionArgs::account_id),
              field("repo", &PullActionArgs::repo), field("number", &PullActionArgs::number),
              field("action", &PullActionArgs::action), field("requestId", &PullActionArgs::request_id));

Task<Status<>> github_pull_action(CallContext& ctx, const PullActionArgs& a) {
  auto task = send_request(ctx, client::GithubPullAction{a.account_id, a.repo, a.number, a.action, a.request_id});
  co_return co_await std::move(task);
}

struct IssueActionArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t number{};
  protocol::GithubIssueAction action;
  std::string request_id;
};
MARNOX_RECORD(IssueActionArgs, "IssueActionArgs", field("accountId", &IssueActionArgs::account_id),
              field("repo", &IssueActionArgs::repo), field("number", &IssueActionArgs::number),
              field("action", &IssueActionArgs::action), field("requestId", &IssueActionArgs::request_id));

Task<Status<>> github_issue_action(CallContext& ctx, const IssueActionArgs& a) {
  auto task = send_request(ctx, client::GithubIssueAction{a.account_id, a.repo, a.number, a.action, a.request_id});
  co_return co_await std::move(task);
}

struct RunArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t run_id{};
};
MARNOX_RECORD(RunArgs, "RunArgs", field("accountId", &RunArgs::account_id), field("repo", &RunArgs::repo),
              field("runId", &RunArgs::run_id));

Task<Status<>> github_run(CallContext& ctx, const RunArgs& a) {
  auto task = send_request(ctx, client::GetGithubRun{a.account_id, a.repo, a.run_id});
  co_return co_await std::move(task);
}

struct RunActionArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t run_id{};
  protocol::GithubRunAction action;
  std::string request_id;
};
MARNOX_RECORD(RunActionArgs, "RunActionArgs", field("accountId", &RunActionArgs::account_id),
              field("repo", &RunActionArgs::repo), field("runId", &RunActionArgs::run_id),
              field("action", &RunActionArgs::action), field("requestId", &RunActionArgs::request_id));

Task<Status<>> github_run_action(CallContext& ctx, const RunActionArgs& a) {
  auto task = send_request(ctx, client::GithubRunAction{a.account_id, a.repo, a.run_id, a.action, a.request_id});
  co_return co_await std::move(task);
}

struct CheckLogArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t check_run_id{};
};
MARNOX_RECORD(CheckLogArgs, "CheckLogArgs", field("accountId", &CheckLogArgs::account_id),
              field("repo", &CheckLogArgs::repo), field("checkRunId", &CheckLogArgs::check_run_id));

Task<Status<>> github_check_log(CallContext& ctx, const CheckLogArgs& a) {
  auto task = send_request(ctx, client::GetGithubCheckLog{a.account_id, a.repo, a.check_run_id});
  co_return co_await std::move(task);
}

// A required node id: unlike the other domains' node ids, none does not mean the
// connected node.
struct ProjectReposArgs {
  Uuid node_id;
};
MARNOX_RECORD(ProjectReposArgs, "ProjectReposArgs", field("nodeId", &ProjectReposArgs::node_id));

Task<Status<>> github_project_repos(CallContext& ctx, const ProjectReposArgs& a) {
  auto task = send_request(ctx, client::GetProjectRepos{a.node_id});
  co_return co_await std::move(task);
}

struct WorktreeArgs {
  Uuid project_id;
  std::uint64_t number{};
  std::optional<std::string> source_branch;
};
MARNOX_RECORD(WorktreeArgs, "WorktreeArgs", field("projectId", &WorktreeArgs::project_id),
              field("number", &WorktreeArgs::number), field("sourceBranch", &WorktreeArgs::source_branch));

Task<Status<>> github_create_pull_worktree(CallContext& ctx, const WorktreeArgs& a) {
  auto task = send_request(ctx, client::CreatePullWorktree{a.project_id, a.number, a.source_branch});
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&github_accounts_list>("github_accounts_list"),
    command<&github_account_save>("github_account_save"),
    command<&github_account_delete>("github_account_delete"),
    command<&github_set_token>("github_set_token"),
    command<&github_import_gh_token>("github_import_gh_token"),
    command<&github_snapshot>("github_snapshot"),
    command<&github_refresh>("github_refresh"),
    command<&github_pull>("github_pull"),
    command<&github_pull_action>("github_pull_action"),
    command<&github_check_log>("github_check_log"),
    command<&github_project_repos>("github_project_repos"),
    command<&github_create_pull_worktree>("github_create_pull_worktree"),
    command<&github_issue>("github_issue"),
    command<&github_issue_action>("github_issue_action"),
    command<&github_run>("github_run"),
    command<&github_run_action>("github_run_action"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::github
