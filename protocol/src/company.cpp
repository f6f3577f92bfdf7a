// The company workspace records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/company.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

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
