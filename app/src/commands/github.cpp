// The GitHub commands. Accounts, tokens, polling and actions all live on the nodes; each
// command here reads its arguments (ids as UUIDs, numbers as unsigned 64-bit integers,
// texts unchanged), builds one client message and queues it, resolving with null once it
// is queued. The node answers later with a message that reaches the user interface as an
// event; the user interface pairs it with its request (by the request id it chose for an
// action). The token of `github_set_token` goes into its message and is kept nowhere.
#include <optional>
#include <string>

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::github {
namespace {

namespace client = protocol::client;

const CommandRow kRows[] = {
    forward<client::ListGithubAccounts>("github_accounts_list"),
    forward<client::SaveGithubAccount>("github_account_save"),
    forward<client::DeleteGithubAccount>("github_account_delete"),
    forward<client::SetGithubToken>("github_set_token"),
    forward<client::ImportGithubTokenFromGh>("github_import_gh_token"),
    forward<client::GetGithubSnapshot>("github_snapshot"),
    forward<client::RefreshGithub>("github_refresh"),
    forward<client::GetGithubPull>("github_pull"),
    // The action commands: the action's own type decides which kinds are accepted.
    forward<client::GithubPullAction>("github_pull_action"),
    forward<client::GetGithubCheckLog>("github_check_log"),
    // A required node id: unlike the other domains' node ids, none does not mean the
    // connected node.
    forward<client::GetProjectRepos>("github_project_repos"),
    forward<client::CreatePullWorktree>("github_create_pull_worktree"),
    forward<client::GetGithubIssue>("github_issue"),
    forward<client::GithubIssueAction>("github_issue_action"),
    forward<client::GetGithubRun>("github_run"),
    forward<client::GithubRunAction>("github_run_action"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::github
