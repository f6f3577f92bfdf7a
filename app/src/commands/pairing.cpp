// The pair node command and the network-change command of the tunnel dialer.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/pairing_commands.hpp"

#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/pilk_transport.hpp"
#include "marnox/util/identity.hpp"
#include "marnox/util/pairing.hpp"
#include "marnox/util/text.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::PairNodeResult)

namespace marnox::app {

Task<Expected<PairNodeResult>> run_pair_node(std::shared_ptr<AppState> state, PairNodeArgs args,
                                             ws::PairRoutes routes) {
  app_log::info(kConnectionLogTarget, "pair_node: pairing",
                {{"address_count", std::to_string(args.addresses.size())},
                 {"pilk_count", std::to_string(args.pilk_nodes.size())},
                 {"pinned", args.expected_identity ? "true" : "false"}});
  if (args.addresses.empty() && args.pilk_nodes.empty())
    co_return unexpected(std::string("at least one address is required"));

  std::optional<std::string> pin;
  if (args.expected_identity) {
    auto trimmed = util::text::trim(*args.expected_identity);
    if (!trimmed.empty()) {
      auto key = util::identity::parse_identity_hex(trimmed);
      if (!key) co_return unexpected(fmt::format("invalid node identity: {}", key.error()));
      pin = util::identity::identity_hex(*key);
    }
  }

  std::vector<ws::PairCandidate> candidates;
  for (auto& a : args.addresses) {
    if (auto id = ws::tunnel_endpoint_of(a)) {
      auto lookup = commands::relay_url_for_endpoint(state, std::string(*id), std::nullopt);
      auto relay = co_await std::move(lookup);
      candidates.push_back(ws::PairCandidate{true, std::string(*id), std::move(relay), pin});
    } else {
      candidates.push_back(ws::PairCandidate{false, a, std::nullopt, pin});
    }
  }
  for (auto& n : args.pilk_nodes) candidates.push_back(ws::PairCandidate{true, n.id, n.relay_url, pin});

  auto paired = co_await ws::pair_any(std::move(candidates), args.profile_name, std::move(args.code), std::move(routes));
  if (!paired) {
    app_log::warn(kConnectionLogTarget, "pair_node: pairing failed", {{"error", paired.error()}});
    co_return unexpected(paired.error());
  }
  app_log::info(kConnectionLogTarget, "pair_node: paired",
                {{"address", paired->label}, {"node_id", paired->outcome.node_id}});
  PairNodeResult result;
  result.address = paired->label;
  result.node_id = paired->outcome.node_id;
  result.identity = paired->identity;
  result.token = paired->outcome.token;
  result.cluster_token = paired->outcome.cluster_token;
  co_return result;
}

ws::PairRoutes default_pair_routes() {
  ws::PairRoutes r;
  r.open_tunnel = ws::pilk_opener();
  return r;
}

namespace pairing {
namespace {

// Trades the pairing code for the node's credentials on a connection of its own.
Task<Expected<PairNodeResult>> pair_node(CallContext& ctx, const PairNodeArgs& a) {
  auto task = run_pair_node(ctx.state, a, default_pair_routes());
  co_return co_await std::move(task);
}

Task<Status<>> network_changed(CallContext&) {
  auto task = ws::dialer().network_change();
  co_await std::move(task);
  co_return Unit{};
}

const CommandRow kRows[] = {
    command<&pair_node>("pair_node"),
    command<&network_changed>("network_changed"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace pairing
}  // namespace marnox::app
