// The company workspace commands. A company lives on its host node, which answers every
// request later and at its own pace; each command reads its arguments, builds one client
// message and queues it on the active link, resolving with null once it is queued. The
// page pairs the answers (events) with its requests by the request id it chose or by the
// company id. A configuration argument is decoded and written again, so keys it does not
// define are dropped and its defaults are filled in; the repository token is moved into
// its message and kept nowhere after the call.

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/company.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::company {
namespace {

namespace client = protocol::client;

// ---- configurations and the token ---------------------------------------------------------------

// ---- what the node reports -----------------------------------------------------------------------

// ---- the owner's actions ----------------------------------------------------------------------------
// Texts go as given (blanks and empty texts included) and request ids are the page's own:
// two requests with one id are both sent.

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListCompanies>("company_list", kRepeats),
    forward<client::SaveCompany>("company_save", kRepeats),
    forward<client::DeleteCompany>("company_delete", kRepeats),
    // The token lives in the arguments and the message only, both gone when the call ends.
    forward<client::SetCompanyToken>("company_set_token", kRepeats),
    forward<client::GetCompanySnapshot>("company_snapshot", kRepeats),
    forward<client::RefreshCompany>("company_refresh", kRepeats),
    forward<client::GetCompanyThread>("company_thread", kRepeats),
    forward<client::PostCompanyComment>("company_comment", kRepeats),
    forward<client::CreateCeoThread>("company_create_ceo_thread", kRepeats),
    forward<client::ResolveCompanyItem>("company_resolve", kRepeats),
    forward<client::GetCompanyDocs>("company_docs", kRepeats),
    forward<client::GetCompanyUsage>("company_usage", kRepeats),
    forward<client::CompanyOwnerAction>("company_owner_action", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::company
