// The company workspace records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/company.hpp"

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

MARNOX_SERVER_MESSAGE(server::CompanyActionResult)
MARNOX_SERVER_MESSAGE(server::CompanyError)

}  // namespace marnox::protocol
