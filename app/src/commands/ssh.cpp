// The SSH commands: each reads its arguments, checks the ids it is given, queues one request
// for the node and answers null. The node does the SSH work and answers later with a message
// that the routes turn into a "kolm:ssh-..." event; no command waits for it. The secrets
// pass through unchanged and are never logged.
#include <optional>
#include <string>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/helpers.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/ssh.hpp"

namespace marnox::app::ssh {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

// The connection's or credential's id, checked before the node id.
Expected<Uuid> parse_id(const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) return unexpected("invalid id: " + id.error());
  return *id;
}


struct NodeArgs {
  std::optional<std::string> node_id;
};
MARNOX_RECORD(NodeArgs, "NodeArgs", field("nodeId", &NodeArgs::node_id));

struct IdArgs {
  std::string id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(IdArgs, "IdArgs", field("id", &IdArgs::id), field("nodeId", &IdArgs::node_id));

Task<Status<>> ssh_list(CallContext& ctx, const NodeArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::ListSshConnections{*node});
  co_return co_await std::move(task);
}

struct SaveArgs {
  protocol::SshConnection connection;
  std::optional<std::string> password;
  std::optional<std::string> passphrase;
  std::optional<std::string> private_key;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(SaveArgs, "SaveArgs",
              field("connection", &SaveArgs::connection),
              field("password", &SaveArgs::password, Masked),
              field("passphrase", &SaveArgs::passphrase, Masked),
              field("privateKey", &SaveArgs::private_key, Masked),
              field("nodeId", &SaveArgs::node_id));

Task<Status<>> ssh_save(CallContext& ctx, const SaveArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::SaveSshConnection{a.connection, a.password, a.passphrase, a.private_key, *node});
  co_return co_await std::move(task);
}

Task<Status<>> ssh_delete(CallContext& ctx, const IdArgs& a) {
  auto id = parse_id(a.id);
  if (!id) co_return unexpected(id.error());
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::DeleteSshConnection{*id, *node});
  co_return co_await std::move(task);
}

struct ConnectArgs {
  std::string id;
  std::optional<std::string> node_id;
  std::optional<protocol::ClientIdentity> owner;
};
MARNOX_RECORD(ConnectArgs, "ConnectArgs",
              field("id", &ConnectArgs::id),
              field("nodeId", &ConnectArgs::node_id),
              field("owner", &ConnectArgs::owner));

Task<Status<>> ssh_connect(CallContext& ctx, const ConnectArgs& a) {
  auto id = parse_id(a.id);
  if (!id) co_return unexpected(id.error());
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::ConnectSsh{*id, *node, a.owner});
  co_return co_await std::move(task);
}

struct InstallKeyArgs {
  std::string id;
  std::string password;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(InstallKeyArgs, "InstallKeyArgs",
              field("id", &InstallKeyArgs::id),
              field("password", &InstallKeyArgs::password, Masked),
              field("nodeId", &InstallKeyArgs::node_id));

Task<Status<>> ssh_install_key(CallContext& ctx, const InstallKeyArgs& a) {
  auto id = parse_id(a.id);
  if (!id) co_return unexpected(id.error());
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::InstallSshKey{*id, a.password, *node});
  co_return co_await std::move(task);
}

Task<Status<>> ssh_list_credentials(CallContext& ctx, const NodeArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::ListSshCredentials{*node});
  co_return co_await std::move(task);
}

struct SaveCredentialArgs {
  protocol::SshCredential credential;
  std::optional<std::string> secret;
  std::optional<std::string> passphrase;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(SaveCredentialArgs, "SaveCredentialArgs",
              field("credential", &SaveCredentialArgs::credential),
              field("secret", &SaveCredentialArgs::secret, Masked),
              field("passphrase", &SaveCredentialArgs::passphrase, Masked),
              field("nodeId", &SaveCredentialArgs::node_id));

Task<Status<>> ssh_save_credential(CallContext& ctx, const SaveCredentialArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::SaveSshCredential{a.credential, a.secret, a.passphrase, *node});
  co_return co_await std::move(task);
}

Task<Status<>> ssh_delete_credential(CallContext& ctx, const IdArgs& a) {
  auto id = parse_id(a.id);
  if (!id) co_return unexpected(id.error());
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::DeleteSshCredential{*id, *node});
  co_return co_await std::move(task);
}

struct MoveArgs {
  std::string id;
  std::string name;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(MoveArgs, "MoveArgs",
              field("id", &MoveArgs::id),
              field("name", &MoveArgs::name),
              field("nodeId", &MoveArgs::node_id));

Task<Status<>> ssh_move_secret_to_vault(CallContext& ctx, const MoveArgs& a) {
  auto id = parse_id(a.id);
  if (!id) co_return unexpected(id.error());
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(node.error());
  auto task = ws::send(*ctx.state, client::MoveSshSecretToVault{*id, a.name, *node});
  co_return co_await std::move(task);
}

// The records arrive as the page parsed them: of a repeated key the last one counts.
const CommandRow kRows[] = {
    command<&ssh_list>("ssh_list"),
    command<&ssh_save>("ssh_save", Repeats::LastWins),
    command<&ssh_delete>("ssh_delete"),
    command<&ssh_connect>("ssh_connect", Repeats::LastWins),
    command<&ssh_install_key>("ssh_install_key"),
    command<&ssh_list_credentials>("ssh_list_credentials"),
    command<&ssh_save_credential>("ssh_save_credential", Repeats::LastWins),
    command<&ssh_delete_credential>("ssh_delete_credential"),
    command<&ssh_move_secret_to_vault>("ssh_move_secret_to_vault"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::ssh
