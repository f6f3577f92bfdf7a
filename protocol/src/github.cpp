// The GitHub integration records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/github.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(GithubMergeMethod)
MARNOX_CODEC_INSTANTIATE(GithubChecks)
MARNOX_CODEC_INSTANTIATE(GithubReviewDecision)
MARNOX_CODEC_INSTANTIATE(RepoHost)
MARNOX_CODEC_INSTANTIATE(GithubAccountConfig)
MARNOX_CODEC_INSTANTIATE(GithubAuth)
MARNOX_CODEC_INSTANTIATE(GithubRateLimit)
MARNOX_CODEC_INSTANTIATE(ProjectRepo)
MARNOX_CODEC_INSTANTIATE(GithubPull)
MARNOX_CODEC_INSTANTIATE(GithubWorkflowRun)
MARNOX_CODEC_INSTANTIATE(GithubRepo)
MARNOX_CODEC_INSTANTIATE(GithubIssue)
MARNOX_CODEC_INSTANTIATE(GithubSnapshot)
MARNOX_CODEC_INSTANTIATE(GithubReview)
MARNOX_CODEC_INSTANTIATE(GithubComment)
MARNOX_CODEC_INSTANTIATE(GithubIssueDetail)
MARNOX_CODEC_INSTANTIATE(GithubRunJob)
MARNOX_CODEC_INSTANTIATE(GithubRunDetail)
MARNOX_CODEC_INSTANTIATE(GithubCheckRun)
MARNOX_CODEC_INSTANTIATE(GithubPrFile)
MARNOX_CODEC_INSTANTIATE(GithubPullDetail)
MARNOX_CODEC_INSTANTIATE(GithubPullAction)
MARNOX_CODEC_INSTANTIATE(GithubIssueAction)
MARNOX_CODEC_INSTANTIATE(GithubRunAction)
MARNOX_CODEC_INSTANTIATE(std::vector<GithubAccountConfig>)
MARNOX_CODEC_INSTANTIATE(std::vector<ProjectRepo>)
MARNOX_CODEC_INSTANTIATE(std::vector<GithubPrFile>)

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
