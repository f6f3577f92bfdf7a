// The Azure DevOps records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/azure_devops.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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

MARNOX_SERVER_MESSAGE(server::AzureDevopsBuildLog)
MARNOX_SERVER_MESSAGE(server::AzureDevopsActionResult)
MARNOX_SERVER_MESSAGE(server::AzureDevopsError)

}  // namespace marnox::protocol
