# The messages whose records live in marnox/protocol/github.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(github
  CLIENT
    203 ListGithubAccounts list_github_accounts
    204 DeleteGithubAccount delete_github_account
    205 SetGithubToken set_github_token
    206 ImportGithubTokenFromGh import_github_token_from_gh
    207 GetGithubSnapshot get_github_snapshot
    208 RefreshGithub refresh_github
    209 GetGithubPull get_github_pull
    210 GetGithubCheckLog get_github_check_log
    211 GetProjectRepos get_project_repos
    212 CreatePullWorktree create_pull_worktree
    213 GetGithubIssue get_github_issue
    214 GetGithubRun get_github_run
    271 SaveGithubAccount save_github_account
    272 GithubPullAction github_pull_action
    273 GithubIssueAction github_issue_action
    274 GithubRunAction github_run_action
  SERVER
    142 GithubActionResult github_action_result
    143 GithubCheckLog github_check_log
    144 GithubError github_error
    229 GithubAccounts github_accounts
    230 GithubTokenSaved github_token_saved
    231 GithubSnapshot github_snapshot
    232 GithubPullDetail github_pull_detail
    233 GithubIssueDetail github_issue_detail
    234 GithubRunDetail github_run_detail
    235 ProjectRepos project_repos)
