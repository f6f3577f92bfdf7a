// The cluster commands: status, synchronisation, node administration, the cluster
// configuration and preferences, the pairing secret, adoption, trust, node claims and the
// node's local addresses. Each sends one message through the active link; only
// set_pairing_secret and the local-address request wait for the node's answer, in their
// reply slots.
#include "marnox/protocol/codec_impl.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/app/app_log.hpp"
#include "marnox/app/cluster_commands.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/link.hpp"
#include "forward_row.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/windows.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/util/identity.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::PairingSecretReply)

namespace marnox::app {

namespace client = protocol::client;

namespace cluster {

Expected<protocol::AdoptCredential> adopt_credential(std::string_view kind, std::string_view credential) {
  std::string trimmed = windows::trim_unicode(credential);
  if (trimmed.empty()) return unexpected(std::string("enter the node's pairing code or token"));
  if (kind == "pairing_code") return protocol::AdoptCredential{protocol::AdoptPairingCode{std::move(trimmed)}};
  if (kind == "token") return protocol::AdoptCredential{protocol::AdoptToken{std::move(trimmed)}};
  return unexpected("unknown credential kind: " + std::string(kind));
}

Expected<std::optional<std::string>> normalize_identity(const std::optional<std::string>& identity) {
  if (!identity) return std::optional<std::string>{};
  const std::string trimmed = windows::trim_unicode(*identity);
  if (trimmed.empty()) return std::optional<std::string>{};
  auto key = util::identity::parse_identity_hex(trimmed);
  if (!key) return unexpected("invalid node identity: " + key.error());
  return std::optional<std::string>(util::identity::identity_hex(*key));
}

Task<Expected<std::vector<std::string>>> request_local_addresses(std::shared_ptr<AppState> state) {
  auto exchange = ws::exchange(*state, state->room<Replies>().local_addresses, client::GetLocalAddresses{},
                               ws::link_timings().local_addresses_wait);
  auto r = co_await std::move(exchange);
  if (!r)
    co_return unexpected(std::move(r.error()).say("local addresses reply channel closed",
                                                  "timed out waiting for local addresses"));
  co_return std::move(*r);
}

namespace {

namespace log = app_log;
constexpr std::string_view kTarget = "marnox_app_lib::commands::cluster";
constexpr std::uint16_t kDefaultPeerPort = 9179;

// The log lines of the forwarding rows: the command and its arguments as the page gave them.
void note_command(const ArgSource& src) { log::info(kTarget, src.command()); }
void note_node(const ArgSource& src) { log::info(kTarget, src.command(), {{"node_id", src.text("nodeId")}}); }
void note_rename(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"node_id", src.text("nodeId")}, {"name", src.text("name")}});
}
// The list was read, so it is one.
void note_commands(const ArgSource& src) {
  const protocol::Value* list = src.find("commands");
  log::info(kTarget, src.command(),
            {{"node_id", src.text("nodeId")}, {"count", std::to_string(list ? list->as_array().size() : 0)}});
}

// Not a forwarding row: it waits for the node's answer, and the answer names no request,
// so the slot pairs it with whichever request waits; a newer request takes the slot, and
// the older one fails at once.
Task<Expected<PairingSecretReply>> set_pairing_secret(CallContext& ctx, const client::SetPairingSecret& a) {
  log::info(kTarget, "set_pairing_secret");
  auto exchange = ws::exchange(*ctx.state, ctx.state->room<Replies>().pairing_secret, client::SetPairingSecret{a},
                               ws::link_timings().pairing_secret_wait);
  auto r = co_await std::move(exchange);
  if (!r)
    co_return unexpected(std::move(r.error()).say("pairing secret reply channel closed",
                                                  "timed out waiting for the node to set the pairing code"));
  if (!*r) co_return unexpected(std::move(r->error()));
  auto reply = protocol::from_json<PairingSecretReply>(**r);
  if (!reply) co_return unexpected(reply.error().what());
  co_return std::move(*reply);
}

Task<Expected<std::vector<std::string>>> get_local_addresses(CallContext& ctx) {
  auto request = request_local_addresses(ctx.state);
  co_return co_await std::move(request);
}

struct AdoptArgs {
  std::string remote_ip;
  std::uint16_t remote_port = 0;
  std::string credential_kind;
  std::string credential;
  std::optional<std::string> expected_identity;
  std::optional<std::string> our_advertise_address;
  std::optional<std::string> remote_display_name;
  std::optional<std::uint16_t> peer_port;
};
MARNOX_RECORD(AdoptArgs, "AdoptArgs", camel_case_keys, field<&AdoptArgs::remote_ip>(),
              field<&AdoptArgs::remote_port>(), field<&AdoptArgs::credential_kind>(),
              field<&AdoptArgs::credential>(Masked),
              field<&AdoptArgs::expected_identity>(),
              field<&AdoptArgs::our_advertise_address>(),
              field<&AdoptArgs::remote_display_name>(),
              field<&AdoptArgs::peer_port>());

// The adoption itself is the connected node's: the input is checked before the node is
// asked anything, and a failed address request leaves it without an adopt_node.
Task<Status<>> adopt_node(CallContext& ctx, const AdoptArgs& a) {
  log::info(kTarget, "adopt_node: delegating to daemon",
            {{"remote_ip", a.remote_ip},
             {"remote_port", std::to_string(a.remote_port)},
             {"name", a.remote_display_name.value_or("")},
             {"credential_kind", a.credential_kind}});
  auto credential = adopt_credential(a.credential_kind, a.credential);
  if (!credential) co_return unexpected(credential.error());
  auto identity = normalize_identity(a.expected_identity);
  if (!identity) co_return unexpected(identity.error());
  std::optional<std::string> advertise;
  if (a.our_advertise_address && !a.our_advertise_address->empty()) {
    advertise = a.our_advertise_address;
  } else {
    const std::uint16_t port = a.peer_port.value_or(kDefaultPeerPort);
    auto request = request_local_addresses(ctx.state);
    auto addresses = co_await std::move(request);
    if (!addresses) co_return unexpected(addresses.error());
    if (!addresses->empty()) advertise = addresses->front() + ":" + std::to_string(port);
  }
  client::AdoptNode m{a.remote_ip, a.remote_port, std::move(*credential), std::move(*identity), std::move(advertise),
                      a.remote_display_name};
  protocol::ClientMessage msg{std::move(m)};
  auto task = ws::send(*ctx.state, std::move(msg));
  co_return co_await std::move(task);
}

// Not a forwarding row: the node id is trimmed and must be a UUID, and the identity is
// trimmed, required and sent in its canonical hex form.
Task<Status<>> trust_peer_identity(CallContext& ctx, const client::TrustPeerIdentity& a) {
  log::info(kTarget, "trust_peer_identity", {{"node_id", a.node_id}});
  const std::string node_id = windows::trim_unicode(a.node_id);
  if (auto id = protocol::Uuid::parse(node_id); !id) co_return unexpected(named_id_fault("node_id", id.error()));
  auto identity = normalize_identity(a.identity);
  if (!identity) co_return unexpected(identity.error());
  if (!*identity) co_return unexpected(std::string("enter the node identity to trust"));
  protocol::ClientMessage msg{client::TrustPeerIdentity{node_id, **identity}};
  auto task = ws::send(*ctx.state, std::move(msg));
  co_return co_await std::move(task);
}

// Not a forwarding row: it logs the node id as read, not as given.
Task<Status<>> request_node_claim(CallContext& ctx, const client::SignNodeClaim& a) {
  log::info(kTarget, "request_node_claim", {{"node_id", a.node_id ? a.node_id->to_string() : std::string()}});
  protocol::ClientMessage msg{a};
  auto task = ws::send(*ctx.state, std::move(msg));
  co_return co_await std::move(task);
}

// Looks for node daemons from this machine; needs no link.
Task<Expected<std::vector<protocol::DiscoveredNode>>> scan_for_daemons(CallContext& ctx) {
  auto scan = discovery::scan_for_daemons(ctx.state);
  auto nodes = co_await std::move(scan);
  co_return nodes;
}

const CommandRow kRows[] = {
    forward<client::ClusterStatus>("cluster_status"),
    forward<client::TriggerSync>("trigger_sync"),
    // The node id goes to the node as the user interface wrote it, without parsing.
    forward<client::RemoveNode, nullptr, Lane::Normal, &note_node>("remove_node"),
    // The UUID reader's own text is the whole failure of a node id.
    forward<client::RenameNode, &bare_id_fault, Lane::Normal, &note_rename>("rename_node"),
    forward<client::UpdateNodeDefaults, &bare_id_fault, Lane::Normal, &note_node>("update_node_defaults"),
    // The node's whole list is replaced, so a list with one bad element sends nothing: that
    // element's text is the whole failure, once the node id is converted.
    forward<client::UpdateNodeCommands, &bare_id_fault, Lane::Normal, &note_commands>("update_node_commands"),
    forward<client::GetClusterConfig>("get_cluster_config"),
    forward<client::UpdateClusterConfig, nullptr, Lane::Normal, &note_command>("update_cluster_config"),
    forward<client::GetClusterPreferences>("request_cluster_preferences"),
    forward<client::SetClusterPreferences>("save_cluster_preferences"),
    command<&set_pairing_secret>("set_pairing_secret"),
    command<&get_local_addresses>("get_local_addresses"),
    command<&adopt_node>("adopt_node"),
    command<&trust_peer_identity>("trust_peer_identity"),
    command<&request_node_claim, &named_id_fault>("request_node_claim"),
    command<&scan_for_daemons>("scan_for_daemons"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace cluster
}  // namespace marnox::app
