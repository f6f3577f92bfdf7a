// The company workspace records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/company.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool CompanyOwnerActionAssignRole::operator==(const CompanyOwnerActionAssignRole&) const = default;
bool CompanyOwnerActionSetPaused::operator==(const CompanyOwnerActionSetPaused&) const = default;
bool CompanyLabels::operator==(const CompanyLabels&) const = default;
bool CompanyPaths::operator==(const CompanyPaths&) const = default;
bool CompanyConfig::operator==(const CompanyConfig&) const = default;
bool CompanyPrState::operator==(const CompanyPrState&) const = default;
bool CompanyItem::operator==(const CompanyItem&) const = default;
bool CompanyRun::operator==(const CompanyRun&) const = default;
bool CompanyComment::operator==(const CompanyComment&) const = default;
bool CompanyThread::operator==(const CompanyThread&) const = default;
bool CompanyDispatchPick::operator==(const CompanyDispatchPick&) const = default;
bool CompanyQueueItem::operator==(const CompanyQueueItem&) const = default;
bool CompanyDispatcherStatus::operator==(const CompanyDispatcherStatus&) const = default;
bool CompanyDispatcher::operator==(const CompanyDispatcher&) const = default;
bool CompanySnapshot::operator==(const CompanySnapshot&) const = default;
bool CompanyDoc::operator==(const CompanyDoc&) const = default;
bool CompanyLedgerLine::operator==(const CompanyLedgerLine&) const = default;
bool CompanyLedger::operator==(const CompanyLedger&) const = default;
bool CompanyDocs::operator==(const CompanyDocs&) const = default;
bool CompanyUsageWindow::operator==(const CompanyUsageWindow&) const = default;
bool CompanyRoleUsage::operator==(const CompanyRoleUsage&) const = default;
bool CompanyUsageRun::operator==(const CompanyUsageRun&) const = default;
bool CompanySpendKey::operator==(const CompanySpendKey&) const = default;
bool CompanySpendModel::operator==(const CompanySpendModel&) const = default;
bool CompanySpend::operator==(const CompanySpend&) const = default;
bool CompanyUsage::operator==(const CompanyUsage&) const = default;
bool client::SaveCompany::operator==(const SaveCompany&) const = default;
bool client::DeleteCompany::operator==(const DeleteCompany&) const = default;
bool client::SetCompanyToken::operator==(const SetCompanyToken&) const = default;
bool client::GetCompanySnapshot::operator==(const GetCompanySnapshot&) const = default;
bool client::RefreshCompany::operator==(const RefreshCompany&) const = default;
bool client::GetCompanyThread::operator==(const GetCompanyThread&) const = default;
bool client::PostCompanyComment::operator==(const PostCompanyComment&) const = default;
bool client::CreateCeoThread::operator==(const CreateCeoThread&) const = default;
bool client::GetCompanyDocs::operator==(const GetCompanyDocs&) const = default;
bool client::GetCompanyUsage::operator==(const GetCompanyUsage&) const = default;
bool client::ResolveCompanyItem::operator==(const ResolveCompanyItem&) const = default;
bool client::CompanyOwnerAction::operator==(const CompanyOwnerAction&) const = default;
bool server::Companies::operator==(const Companies&) const = default;
bool server::CompanyTokenSaved::operator==(const CompanyTokenSaved&) const = default;
bool server::CompanySnapshot::operator==(const CompanySnapshot&) const = default;
bool server::CompanyThread::operator==(const CompanyThread&) const = default;
bool server::CompanyDocs::operator==(const CompanyDocs&) const = default;
bool server::CompanyUsage::operator==(const CompanyUsage&) const = default;
bool server::CompanyActionResult::operator==(const CompanyActionResult&) const = default;
bool server::CompanyError::operator==(const CompanyError&) const = default;

// An owner action's fields are read from its taken-apart content on either path: surplus
// elements are counted in sequence, also in a command argument.
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<CompanyOwnerAction> = true;

MARNOX_COMPANY_CODECS(MARNOX_CODEC_INSTANTIATE)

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
MARNOX_CLIENT_MESSAGE(client::SaveCompany)
MARNOX_CLIENT_MESSAGE(client::ResolveCompanyItem)
MARNOX_CLIENT_MESSAGE(client::CompanyOwnerAction)

MARNOX_SERVER_MESSAGE(server::CompanyActionResult)
MARNOX_SERVER_MESSAGE(server::CompanyError)
MARNOX_SERVER_MESSAGE(server::Companies)
MARNOX_SERVER_MESSAGE(server::CompanyTokenSaved)
MARNOX_SERVER_MESSAGE(server::CompanySnapshot)
MARNOX_SERVER_MESSAGE(server::CompanyThread)
MARNOX_SERVER_MESSAGE(server::CompanyDocs)
MARNOX_SERVER_MESSAGE(server::CompanyUsage)

}  // namespace marnox::protocol
