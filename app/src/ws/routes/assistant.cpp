// The routes of the assistant's messages: the OpenRouter key state handed over as the
// record itself, its error under the settings' event name, and the node's note of a
// proposed action, which the page reads from the chat's transcript instead. The MCP server
// list goes by the standard rule and needs no row.
#include "marnox/app/domains.hpp"
#include "route_rows.hpp"

namespace marnox::app::assistant {
namespace {

namespace server = protocol::server;
using namespace ws::routes;

const ws::RouteRow kRows[] = {
    {checked_index<server::OpenRouterSettings>(), ws::RouteKind::RecordAlone, "kolm:openrouter-settings", "settings"},
    rule_as<server::OpenRouterSettingsError>("kolm:openrouter-settings-error"),
    unrouted<server::AssistantActionProposed>(),
};

}  // namespace

std::span<const ws::RouteRow> routes() { return kRows; }

}  // namespace marnox::app::assistant
