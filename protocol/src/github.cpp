// The GitHub integration records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/github.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_GITHUB_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::ListGithubAccounts)
MARNOX_CLIENT_MESSAGE(client::DeleteGithubAccount)
MARNOX_CLIENT_MESSAGE(client::SetGithubToken)
MARNOX_CLIENT_MESSAGE(client::ImportGithubTokenFromGh)
MARNOX_CLIENT_MESSAGE(client::GetGithubSnapshot)
MARNOX_CLIENT_MESSAGE(client::RefreshGithub)
MARNOX_CLIENT_MESSAGE(client::GetGithubPull)
MARNOX_CLIENT_MESSAGE(client::GetGithubCheckLog)
MARNOX_CLIENT_MESSAGE(client::GetProjectRepos)
MARNOX_CLIENT_MESSAGE(client::CreatePullWorktree)
MARNOX_CLIENT_MESSAGE(client::GetGithubIssue)
MARNOX_CLIENT_MESSAGE(client::GetGithubRun)
MARNOX_CLIENT_MESSAGE(client::SaveGithubAccount)
MARNOX_CLIENT_MESSAGE(client::GithubPullAction)
MARNOX_CLIENT_MESSAGE(client::GithubIssueAction)
MARNOX_CLIENT_MESSAGE(client::GithubRunAction)

// GitHub values take null alone in their one-key object form, from a node too (company and
// Azure DevOps messages that carry GitHub values also take `{}` there).
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubActionResult)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubCheckLog)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubError)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubAccounts)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubTokenSaved)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubSnapshot)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubPullDetail)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubIssueDetail)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubRunDetail)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::ProjectRepos)

}  // namespace marnox::protocol
