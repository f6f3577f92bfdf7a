// The plugins records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/plugins.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CLIENT_MESSAGE(client::ListPlugins)
MARNOX_CLIENT_MESSAGE(client::RemovePlugin)
MARNOX_CLIENT_MESSAGE(client::GetPluginStatus)
MARNOX_CLIENT_MESSAGE(client::GetPluginLog)
MARNOX_CLIENT_MESSAGE(client::RenderPluginView)
MARNOX_CLIENT_MESSAGE(client::PluginViewAction)

MARNOX_SERVER_MESSAGE(server::PluginRemoved)
MARNOX_SERVER_MESSAGE(server::PluginLog)
MARNOX_SERVER_MESSAGE(server::PluginError)

}  // namespace marnox::protocol
