// set_cluster_feature_config: the user's wanted cluster configuration, forwarded unchanged
// to the connected node. The outcome comes back only in a later "kolm:feature-flags".
#include "marnox/app/domains.hpp"
#include "forward_row.hpp"
#include "marnox/protocol/features.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::features {
namespace {

const CommandRow kRows[] = {
    forward<protocol::client::SetClusterFeatureConfig>("set_cluster_feature_config", Repeats::LastWins),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::features
