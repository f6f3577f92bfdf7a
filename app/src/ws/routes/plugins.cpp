// The routes of the plugin answers. Each is handed to the user interface whole: the
// decoded message written once by the message writer ("type" first, declaration order,
// each record's omissions, unknown keys gone), under the event name the catalogue's
// whole-message table gives it. Nothing else happens to them: no reply slot, no state, no
// log line.
#include "marnox/app/domains.hpp"
#include "marnox/protocol/messages/whole_events.hpp"
#include "route_rows.hpp"

namespace marnox::app::plugins {
namespace {

namespace server = protocol::server;

template <class T>
ws::RouteRow whole() {
  return {ws::routes::checked_index<T>(), ws::RouteKind::Whole,
          protocol::whole_message_event(protocol::tag_of<T>()).value_or(std::string_view{})};
}

const ws::RouteRow kRows[] = {
    whole<server::Plugins>(),
    whole<server::PluginInspected>(),
    whole<server::PluginSaved>(),
    whole<server::PluginRemoved>(),
    whole<server::PluginStatus>(),
    whole<server::PluginLog>(),
    whole<server::PluginViewRendered>(),
    whole<server::PluginCommandFinished>(),
    whole<server::PluginError>(),
};

}  // namespace

std::span<const ws::RouteRow> routes() { return kRows; }

}  // namespace marnox::app::plugins
