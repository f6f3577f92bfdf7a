// The GitHub integration records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/github.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool GithubAccountConfig::operator==(const GithubAccountConfig&) const = default;
bool GithubAuth::operator==(const GithubAuth&) const = default;
bool GithubRateLimit::operator==(const GithubRateLimit&) const = default;
bool ProjectRepo::operator==(const ProjectRepo&) const = default;
bool GithubPull::operator==(const GithubPull&) const = default;
bool GithubWorkflowRun::operator==(const GithubWorkflowRun&) const = default;
bool GithubRepo::operator==(const GithubRepo&) const = default;
bool GithubIssue::operator==(const GithubIssue&) const = default;
bool GithubSnapshot::operator==(const GithubSnapshot&) const = default;
bool GithubReview::operator==(const GithubReview&) const = default;
bool GithubComment::operator==(const GithubComment&) const = default;
bool GithubIssueDetail::operator==(const GithubIssueDetail&) const = default;
bool GithubRunJob::operator==(const GithubRunJob&) const = default;
bool GithubRunDetail::operator==(const GithubRunDetail&) const = default;
bool GithubCheckRun::operator==(const GithubCheckRun&) const = default;
bool GithubPrFile::operator==(const GithubPrFile&) const = default;
bool GithubPullDetail::operator==(const GithubPullDetail&) const = default;
bool GithubActionApprove::operator==(const GithubActionApprove&) const = default;
bool GithubActionRequestChanges::operator==(const GithubActionRequestChanges&) const = default;
bool GithubActionComment::operator==(const GithubActionComment&) const = default;
bool GithubActionMerge::operator==(const GithubActionMerge&) const = default;
bool client::DeleteGithubAccount::operator==(const DeleteGithubAccount&) const = default;
bool client::SetGithubToken::operator==(const SetGithubToken&) const = default;
bool client::ImportGithubTokenFromGh::operator==(const ImportGithubTokenFromGh&) const = default;
bool client::GetGithubSnapshot::operator==(const GetGithubSnapshot&) const = default;
bool client::RefreshGithub::operator==(const RefreshGithub&) const = default;
bool client::GetGithubPull::operator==(const GetGithubPull&) const = default;
bool client::GetGithubCheckLog::operator==(const GetGithubCheckLog&) const = default;
bool client::GetProjectRepos::operator==(const GetProjectRepos&) const = default;
bool client::CreatePullWorktree::operator==(const CreatePullWorktree&) const = default;
bool client::GetGithubIssue::operator==(const GetGithubIssue&) const = default;
bool client::GetGithubRun::operator==(const GetGithubRun&) const = default;
bool client::SaveGithubAccount::operator==(const SaveGithubAccount&) const = default;
bool client::GithubPullAction::operator==(const GithubPullAction&) const = default;
bool client::GithubIssueAction::operator==(const GithubIssueAction&) const = default;
bool client::GithubRunAction::operator==(const GithubRunAction&) const = default;
bool server::GithubActionResult::operator==(const GithubActionResult&) const = default;
bool server::GithubCheckLog::operator==(const GithubCheckLog&) const = default;
bool server::GithubError::operator==(const GithubError&) const = default;
bool server::GithubAccounts::operator==(const GithubAccounts&) const = default;
bool server::GithubTokenSaved::operator==(const GithubTokenSaved&) const = default;
bool server::GithubSnapshot::operator==(const GithubSnapshot&) const = default;
bool server::GithubPullDetail::operator==(const GithubPullDetail&) const = default;
bool server::GithubIssueDetail::operator==(const GithubIssueDetail&) const = default;
bool server::GithubRunDetail::operator==(const GithubRunDetail&) const = default;
bool server::ProjectRepos::operator==(const ProjectRepos&) const = default;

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
