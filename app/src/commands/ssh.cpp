// The SSH commands: each reads its arguments, checks the ids it is given ("invalid id: ..."
// before "invalid node_id: ..."; an empty node id is none), queues one request for the node
// and answers null. The node does the SSH work and answers later with a message
// that the routes turn into a "kolm:ssh-..." event; no command waits for it. The secrets
// pass through unchanged and are never logged.
#include "marnox/app/domains.hpp"
#include "forward_row.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/ssh.hpp"

namespace marnox::app::ssh {
namespace {

namespace client = protocol::client;

// The records arrive as the page parsed them: of a repeated key the last one counts.
const CommandRow kRows[] = {
    forward<client::ListSshConnections, &named_id_fault>("ssh_list"),
    forward<client::SaveSshConnection, &named_id_fault>("ssh_save", Repeats::LastWins),
    forward<client::DeleteSshConnection, &named_id_fault>("ssh_delete"),
    forward<client::ConnectSsh, &named_id_fault>("ssh_connect", Repeats::LastWins),
    forward<client::InstallSshKey, &named_id_fault>("ssh_install_key"),
    forward<client::ListSshCredentials, &named_id_fault>("ssh_list_credentials"),
    forward<client::SaveSshCredential, &named_id_fault>("ssh_save_credential", Repeats::LastWins),
    forward<client::DeleteSshCredential, &named_id_fault>("ssh_delete_credential"),
    forward<client::MoveSshSecretToVault, &named_id_fault>("ssh_move_secret_to_vault"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::ssh
