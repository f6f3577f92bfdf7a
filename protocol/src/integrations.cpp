// The integrations records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/integrations.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CLIENT_MESSAGE(client::ListCompanies)
MARNOX_CLIENT_MESSAGE(client::DeleteCompany)
MARNOX_CLIENT_MESSAGE(client::SetCompanyToken)
MARNOX_CLIENT_MESSAGE(client::GetCompanySnapshot)
MARNOX_CLIENT_MESSAGE(client::RefreshCompany)
MARNOX_CLIENT_MESSAGE(client::GetCompanyThread)
MARNOX_CLIENT_MESSAGE(client::PostCompanyComment)
MARNOX_CLIENT_MESSAGE(client::CreateCeoThread)
MARNOX_CLIENT_MESSAGE(client::GetCompanyDocs)
MARNOX_CLIENT_MESSAGE(client::GetCompanyUsage)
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
MARNOX_CLIENT_MESSAGE(client::ListAzureDevopsAccounts)
MARNOX_CLIENT_MESSAGE(client::DeleteAzureDevopsAccount)
MARNOX_CLIENT_MESSAGE(client::SetAzureDevopsToken)
MARNOX_CLIENT_MESSAGE(client::UseAzureDevopsAzCli)
MARNOX_CLIENT_MESSAGE(client::GetAzureDevopsSnapshot)
MARNOX_CLIENT_MESSAGE(client::RefreshAzureDevops)
MARNOX_CLIENT_MESSAGE(client::GetAzureDevopsPull)
MARNOX_CLIENT_MESSAGE(client::GetAzureDevopsBuild)
MARNOX_CLIENT_MESSAGE(client::GetAzureDevopsBuildLog)
MARNOX_CLIENT_MESSAGE(client::GetAzureDevopsWorkItem)

MARNOX_SERVER_MESSAGE(server::CompanyActionResult)
MARNOX_SERVER_MESSAGE(server::CompanyError)
MARNOX_SERVER_MESSAGE(server::GithubActionResult)
MARNOX_SERVER_MESSAGE(server::GithubCheckLog)
MARNOX_SERVER_MESSAGE(server::GithubError)
MARNOX_SERVER_MESSAGE(server::AzureDevopsBuildLog)
MARNOX_SERVER_MESSAGE(server::AzureDevopsActionResult)
MARNOX_SERVER_MESSAGE(server::AzureDevopsError)

}  // namespace marnox::protocol
