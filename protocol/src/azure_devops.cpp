// The Azure DevOps records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/azure_devops.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool AzureDevopsAccountConfig::operator==(const AzureDevopsAccountConfig&) const = default;
bool AzureDevopsAuth::operator==(const AzureDevopsAuth&) const = default;
bool AzureDevopsRepo::operator==(const AzureDevopsRepo&) const = default;
bool AzureDevopsReviewer::operator==(const AzureDevopsReviewer&) const = default;
bool AzureDevopsPull::operator==(const AzureDevopsPull&) const = default;
bool AzureDevopsPolicy::operator==(const AzureDevopsPolicy&) const = default;
bool AzureDevopsBuild::operator==(const AzureDevopsBuild&) const = default;
bool AzureDevopsWorkItem::operator==(const AzureDevopsWorkItem&) const = default;
bool AzureDevopsLinkedPull::operator==(const AzureDevopsLinkedPull&) const = default;
bool AzureDevopsSnapshot::operator==(const AzureDevopsSnapshot&) const = default;
bool AzureDevopsComment::operator==(const AzureDevopsComment&) const = default;
bool AzureDevopsThread::operator==(const AzureDevopsThread&) const = default;
bool AzureDevopsPullDetail::operator==(const AzureDevopsPullDetail&) const = default;
bool AzureDevopsTimelineRecord::operator==(const AzureDevopsTimelineRecord&) const = default;
bool AzureDevopsBuildDetail::operator==(const AzureDevopsBuildDetail&) const = default;
bool AzureDevopsWorkItemDetail::operator==(const AzureDevopsWorkItemDetail&) const = default;
bool AzureDevopsPullVote::operator==(const AzureDevopsPullVote&) const = default;
bool AzureDevopsPullComment::operator==(const AzureDevopsPullComment&) const = default;
bool AzureDevopsPullReply::operator==(const AzureDevopsPullReply&) const = default;
bool AzureDevopsPullSetThreadStatus::operator==(const AzureDevopsPullSetThreadStatus&) const = default;
bool AzureDevopsPullComplete::operator==(const AzureDevopsPullComplete&) const = default;
bool AzureDevopsPullSetAutoComplete::operator==(const AzureDevopsPullSetAutoComplete&) const = default;
bool AzureDevopsWorkItemComment::operator==(const AzureDevopsWorkItemComment&) const = default;
bool AzureDevopsWorkItemSetState::operator==(const AzureDevopsWorkItemSetState&) const = default;
bool client::DeleteAzureDevopsAccount::operator==(const DeleteAzureDevopsAccount&) const = default;
bool client::SetAzureDevopsToken::operator==(const SetAzureDevopsToken&) const = default;
bool client::UseAzureDevopsAzCli::operator==(const UseAzureDevopsAzCli&) const = default;
bool client::GetAzureDevopsSnapshot::operator==(const GetAzureDevopsSnapshot&) const = default;
bool client::RefreshAzureDevops::operator==(const RefreshAzureDevops&) const = default;
bool client::GetAzureDevopsPull::operator==(const GetAzureDevopsPull&) const = default;
bool client::GetAzureDevopsBuild::operator==(const GetAzureDevopsBuild&) const = default;
bool client::GetAzureDevopsBuildLog::operator==(const GetAzureDevopsBuildLog&) const = default;
bool client::GetAzureDevopsWorkItem::operator==(const GetAzureDevopsWorkItem&) const = default;
bool client::SaveAzureDevopsAccount::operator==(const SaveAzureDevopsAccount&) const = default;
bool client::AzureDevopsPullAction::operator==(const AzureDevopsPullAction&) const = default;
bool client::AzureDevopsBuildAction::operator==(const AzureDevopsBuildAction&) const = default;
bool client::AzureDevopsWorkItemAction::operator==(const AzureDevopsWorkItemAction&) const = default;
bool server::AzureDevopsBuildLog::operator==(const AzureDevopsBuildLog&) const = default;
bool server::AzureDevopsActionResult::operator==(const AzureDevopsActionResult&) const = default;
bool server::AzureDevopsError::operator==(const AzureDevopsError&) const = default;
bool server::AzureDevopsAccounts::operator==(const AzureDevopsAccounts&) const = default;
bool server::AzureDevopsTokenSaved::operator==(const AzureDevopsTokenSaved&) const = default;
bool server::AzureDevopsSnapshot::operator==(const AzureDevopsSnapshot&) const = default;
bool server::AzureDevopsPullDetail::operator==(const AzureDevopsPullDetail&) const = default;
bool server::AzureDevopsBuildDetail::operator==(const AzureDevopsBuildDetail&) const = default;
bool server::AzureDevopsWorkItemDetail::operator==(const AzureDevopsWorkItemDetail&) const = default;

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
