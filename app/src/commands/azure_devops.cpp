// The Azure DevOps commands. Accounts, their credentials and every read and action live on
// the node that hosts them; each command here reads its arguments, builds one request and
// queues it, resolving with null once it is queued. The node's answer reaches the user
// interface only as an event, so nothing waits for it, and nothing of a request (a token
// above all) is kept or logged here.

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/azure_devops.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::azure_devops {
namespace {

namespace client = protocol::client;

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListAzureDevopsAccounts>("azure_devops_accounts_list", kRepeats),
    // The id is the record's own: the client makes none up.
    forward<client::SaveAzureDevopsAccount>("azure_devops_account_save", kRepeats),
    forward<client::DeleteAzureDevopsAccount>("azure_devops_account_delete", kRepeats),
    // The token goes to the node once; no copy stays here and no answer brings it back.
    forward<client::SetAzureDevopsToken>("azure_devops_set_token", kRepeats),
    // The sign-in itself happens on the node, as the user named there; the name is sent as
    // given, blanks and all, for the node to judge.
    forward<client::UseAzureDevopsAzCli>("azure_devops_use_az_cli", kRepeats),
    forward<client::GetAzureDevopsSnapshot>("azure_devops_snapshot", kRepeats),
    forward<client::RefreshAzureDevops>("azure_devops_refresh", kRepeats),
    forward<client::GetAzureDevopsPull>("azure_devops_pull", kRepeats),
    // The request id is the caller's own text: the answer echoes it, and nothing here checks it.
    forward<client::AzureDevopsPullAction>("azure_devops_pull_action", kRepeats),
    forward<client::GetAzureDevopsBuild>("azure_devops_build", kRepeats),
    forward<client::GetAzureDevopsBuildLog>("azure_devops_build_log", kRepeats),
    forward<client::AzureDevopsBuildAction>("azure_devops_build_action", kRepeats),
    forward<client::GetAzureDevopsWorkItem>("azure_devops_work_item", kRepeats),
    forward<client::AzureDevopsWorkItemAction>("azure_devops_work_item_action", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::azure_devops
