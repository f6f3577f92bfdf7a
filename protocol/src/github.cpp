// The GitHub integration records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/github.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(GithubChecks)
MARNOX_CODEC_INSTANTIATE(GithubPrFile)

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

MARNOX_SERVER_MESSAGE(server::GithubActionResult)
MARNOX_SERVER_MESSAGE(server::GithubCheckLog)
MARNOX_SERVER_MESSAGE(server::GithubError)

}  // namespace marnox::protocol
