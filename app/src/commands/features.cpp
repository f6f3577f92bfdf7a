// set_cluster_feature_config: the user's wanted cluster configuration, forwarded unchanged
// to the connected node. The outcome comes back only in a later "kolm:feature-flags".
#include "marnox/protocol/codec_impl.hpp"

#include <map>
#include <string>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/features.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::features {
namespace {

struct ClusterConfigArgs {
  bool early_access = false;
  std::map<std::string, bool> overrides;
};
MARNOX_RECORD(ClusterConfigArgs, "ClusterConfigArgs",
              field("earlyAccess", &ClusterConfigArgs::early_access),
              field("overrides", &ClusterConfigArgs::overrides));

Task<Status<>> set_cluster_feature_config(CallContext& ctx, const ClusterConfigArgs& a) {
  protocol::ClientMessage msg{protocol::client::SetClusterFeatureConfig{a.early_access, a.overrides}};
  auto task = ws::send(*ctx.state, msg);
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

const CommandRow kRows[] = {
    command<&set_cluster_feature_config>("set_cluster_feature_config", Repeats::LastWins),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::features
