// The Azure DevOps records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/azure_devops.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

std::string default_base_url() { return "https://dev.azure.com"; }

// An action's fields are read by the node-message rules wherever it comes from, so surplus
// array elements are counted in sequence in a command argument too.
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<AzureDevopsPullAction> = true;
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<AzureDevopsBuildAction> = true;
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<AzureDevopsWorkItemAction> = true;

MARNOX_AZURE_DEVOPS_CODECS(MARNOX_CODEC_INSTANTIATE)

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
MARNOX_CLIENT_MESSAGE(client::SaveAzureDevopsAccount)
MARNOX_CLIENT_MESSAGE(client::AzureDevopsPullAction)
MARNOX_CLIENT_MESSAGE(client::AzureDevopsBuildAction)
MARNOX_CLIENT_MESSAGE(client::AzureDevopsWorkItemAction)

MARNOX_SERVER_MESSAGE(server::AzureDevopsBuildLog)
MARNOX_SERVER_MESSAGE(server::AzureDevopsActionResult)
MARNOX_SERVER_MESSAGE(server::AzureDevopsError)
MARNOX_SERVER_MESSAGE(server::AzureDevopsAccounts)
MARNOX_SERVER_MESSAGE(server::AzureDevopsTokenSaved)
MARNOX_SERVER_MESSAGE(server::AzureDevopsSnapshot)
MARNOX_SERVER_MESSAGE(server::AzureDevopsPullDetail)
MARNOX_SERVER_MESSAGE(server::AzureDevopsBuildDetail)
MARNOX_SERVER_MESSAGE(server::AzureDevopsWorkItemDetail)

}  // namespace marnox::protocol
