#pragma once
// The pair node command: a node's credentials from its pairing code or custom password.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marnox/app/connection_commands.hpp"
#include "marnox/app/dispatcher.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/ws_pairing.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app {

struct PairNodeArgs {
  std::vector<std::string> addresses;
  std::vector<PilkNodeArg> pilk_nodes;
  std::string code;
  std::optional<std::string> expected_identity;
  std::optional<std::string> profile_name;
};
MARNOX_RECORD(PairNodeArgs, "PairNodeArgs", camel_case_keys, field<&PairNodeArgs::addresses>(),
              field<&PairNodeArgs::pilk_nodes>(DefaultWhenMissing),
              field<&PairNodeArgs::code>(Masked),
              field<&PairNodeArgs::expected_identity>(),
              field<&PairNodeArgs::profile_name>());


struct PairNodeResult {
  std::string address;
  std::string node_id;
  std::string identity;
  std::string token;
  std::optional<std::string> cluster_token;
};
MARNOX_RECORD(PairNodeResult, "PairNodeResult",
              field<&PairNodeResult::address>(),
              field<&PairNodeResult::node_id>(),
              field<&PairNodeResult::identity>(),
              field<&PairNodeResult::token>(),
              field<&PairNodeResult::cluster_token>());

// The command's body after its arguments are read. Changes nothing in the state: it only
// reads the saved profiles for relay URLs.
Task<Expected<PairNodeResult>> run_pair_node(std::shared_ptr<AppState> state, PairNodeArgs args,
                                             ws::PairRoutes routes);

// The routes pair_node uses: the WebSocket dialer and the shared tunnel dialer.
ws::PairRoutes default_pair_routes();

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::PairNodeResult)
